#pragma once

// The JSON wire forms in which transcript rows, pages of rows, queued and
// uncertain turns and open questions leave the app and come back: the phone
// server, the host daemon link and the local session runtime speak them.

#include "core/Harness/EngineTurnQueue.h"
#include "core/Harness/HarnessItem.h"
#include "core/Harness/UserQuestionRequest.h"

#include <QHash>

namespace mirovanti {

namespace HarnessWire {

// Tool strings in a wire item, and in a page item, are cut to these lengths (characters).
constexpr qsizetype itemTextLimit = 2000;
constexpr qsizetype pageTextLimit = 1500;
constexpr qsizetype defaultPageSize = 40;

Json item(const HarnessItem& row);
// The wire item with the arguments and result whole.
Json fullItem(const HarnessItem& row);

inline QString kind(HarnessItem::Kind kind) { return toString(kind); }
inline QString status(HarnessItem::Status status) { return toString(status); }
std::optional<HarnessItem::Kind> kindFromWire(const QString& text);
// "ok" and "error"; every other text is pending.
HarnessItem::Status statusFromWire(const QString& text);

// Queued turns of the person (peer messages are not listed).
Json queued(const std::vector<EngineTurn>& turns);
Json uncertain(const std::vector<EngineTurn>& turns);
Json questions(const std::vector<UserQuestionRequest>& requests);

// A page of wire items ending before `before` or starting after `after`;
// with none of the three given, the list unchanged.
Json page(const Json& items, const std::optional<QString>& limit, const std::optional<QString>& before,
          const std::optional<QString>& after);

// Readers never fail: a malformed object gives nothing.
std::optional<HarnessItem> itemFromWire(const Json& object);
std::optional<UserQuestionRequest> questionFromWire(const Json& object);

} // namespace HarnessWire

// What one audience already holds of a conversation's reply and reasoning
// texts, so that only the new tail of a growing text is sent.
class HarnessItemDeltas {
public:
    // One delta object per changed reply or reasoning row, in row order.
    Json flush(const std::vector<HarnessItem>& items, const QUuid& conversation);

    const QHash<QString, QString>& previous() const { return m_previous; }

private:
    QHash<QString, QString> m_previous;
};

} // namespace mirovanti
