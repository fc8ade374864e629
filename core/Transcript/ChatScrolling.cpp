/*
 * Updates whether the chat follows its end, the one pending scroll token and the number of rows
 * shown; the three structs share no state.
 */
#include "core/Transcript/ChatScrolling.h"

#include <algorithm>

namespace mirovanti {

void ChatFollowState::wheel(bool scrolledUp, bool momentum, bool atEnd)
{
    if (!scrolledUp) {
        lastScrollWasDown = true;
        isFollowing = isFollowing || atEnd;
    } else if (!(momentum && atEnd)) {
        // The coasting end of a gesture at the end does not let go.
        isFollowing = false;
        lastScrollWasDown = false;
    }
}

void ChatFollowState::reachedEnd()
{
    if (lastScrollWasDown)
        isFollowing = true;
}

std::optional<QUuid> ChatScrollRequests::request()
{
    if (pending)
        return std::nullopt;
    pending = QUuid::createUuid();
    return pending;
}

bool ChatScrollRequests::consume(const QUuid& token)
{
    // A cancelled or superseded token no longer matches, so a late scroll is turned away.
    if (pending != token)
        return false;
    pending.reset();
    return true;
}

void ChatWindow::liveRowsChanged(int before, int after, int earlier)
{
    if (after > before)
        visibleCount += after - before;
    const int total = after + earlier;
    // With 50 visible and 40 rows left the count drops to 40; with 10 left it stops at 30.
    if (total < visibleCount)
        visibleCount = std::max(total, initialCount);
}

void ChatWindow::earlierRowsDropped(int count)
{
    visibleCount = std::max(initialCount, visibleCount - count);
}

} // namespace mirovanti
