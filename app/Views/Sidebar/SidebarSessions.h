#pragma once

// The entries the sidebar lists under an active project: agent conversations
// and design chats that work or wait for a reply (their child threads folded
// into them), then running terminals.

#include "core/Foundation/EnumNames.h"
#include "core/Harness/HarnessProvider.h"

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>
#include <vector>

namespace mirovanti {

class HarnessSession;
struct SessionSpec;

struct SidebarSessionItem {
    enum class Destination { agent, design, terminal };
    // Failed: the latest turn ended in an error the person should see.
    enum class Status { working, waiting, failed };

    QUuid id; // the conversation heading the entry, or the terminal session
    QString title;
    std::optional<HarnessProvider> provider; // none for a terminal that runs no agent
    Destination destination = Destination::agent;
    Status status = Status::working;
    int threadCount = 0; // other active conversations of the entry's group
    std::optional<QDateTime> expiresAt; // when the entry stops counting as just finished

    bool operator==(const SidebarSessionItem&) const = default;
};

template <>
struct EnumNames<SidebarSessionItem::Status> {
    static constexpr std::pair<SidebarSessionItem::Status, const char*> table[] = {
        {SidebarSessionItem::Status::working, "Working"},
        {SidebarSessionItem::Status::waiting, "Waiting for reply"},
        {SidebarSessionItem::Status::failed, "Turn failed"}};
};

namespace SidebarSessions {

// How long a finished conversation counts as waiting for the person's reply.
constexpr qint64 waitingWindowSeconds = 900;

// The entries of one project, in the order of the sessions given: one per
// group of an open conversation or design chat with its open descendants
// (a meeting heads none; what it spawned is grouped on its own), kept while
// the group works or finished less than the waiting window ago; then one per
// live terminal. A conversation whose ancestry is broken (a closed or missing
// parent, a cycle) is left out with everything below it.
std::vector<SidebarSessionItem> items(const std::vector<HarnessSession*>& conversations,
                                      const std::vector<HarnessSession*>& designs,
                                      const std::vector<SessionSpec>& terminals,
                                      const std::function<bool(const QUuid&)>& isLive, const QDateTime& now);

} // namespace SidebarSessions
} // namespace mirovanti
