#pragma once

#include "core/Foundation/Json.h"
#include "core/Voice/LiveVoiceToolset.h"

#include <QFuture>
#include <QString>
#include <QStringList>
#include <optional>

namespace mirovanti {

class MeetSession;

// What the meeting's voice model is configured with: the instruction that
// carries the brief, its sixteen tools, recognition hints, and the
// dispatcher that answers every call with one short text. Main thread.
namespace MeetToolset {

// The handler holds the meeting weakly; once it is gone every call answers
// that the meeting has ended.
LiveVoiceToolset make(MeetSession& session, const QString& brief, const QStringList& languageCodes,
    const QStringList& vocabulary);
// The fixed instruction, then the brief as data, cut to 6,000 estimated tokens.
QString instruction(const QString& brief);
// A language's code and "en" ("en" alone for English); none for a name no
// language has.
QStringList languageCodes(const std::optional<QString>& language);
// The sixteen declarations, built once.
const Json& declarations();
// One call, with the arguments as the model sent them.
QFuture<QString> handle(const QString& name, const Json& arguments, MeetSession& session);

} // namespace MeetToolset
} // namespace mirovanti
