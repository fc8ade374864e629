#pragma once

#include <QString>
#include <optional>

namespace mirovanti::MeetVoice {

// The meeting agent marks a line it means to be spoken with "SAY:"; the saved
// summary reads as plain prose without those marks. Pure, any thread.
QString withoutSayMarker(const QString& text);
// The rest of one line after its "SAY:" mark (past quote, list and emphasis
// marks, any letter case); none when the line has no such mark.
std::optional<QString> afterSayPrefix(const QString& line);

} // namespace mirovanti::MeetVoice
