#pragma once

// How the chat transcript keeps its end in view and how many rows it shows:
// the follow state moved only by the person's wheel, reaching the end and
// explicit resumes; one pending scroll to the end at a time; the two
// measurements that tell the distance to the end; and the window of root rows.

#include <QUuid>
#include <optional>

namespace mirovanti {

struct ChatFollowState {
    bool isFollowing = true;
    bool lastScrollWasDown = false;

    // A wheel or trackpad movement over the transcript, judged against
    // whether the view was at the end before it moved.
    void wheel(bool scrolledUp, bool momentum, bool atEnd);
    // The visible area arrived at the end: a person who last scrolled down is followed again.
    void reachedEnd();
    // The view came on screen, the engine session changed, the person sent a
    // message or pressed the back-to-end button.
    void resume() { isFollowing = true; }

    friend bool operator==(const ChatFollowState&, const ChatFollowState&) = default;
};

// At most one scroll to the end waits at a time; cancelling is clearing it.
struct ChatScrollRequests {
    std::optional<QUuid> pending;

    // A new token, or none when one is already pending.
    std::optional<QUuid> request();
    // True, clearing it, when the token is the pending one.
    bool consume(const QUuid& token);
    void cancel() { pending.reset(); }
};

// The height of the visible area and the bottom edge of the tail, measured
// from the top of the visible area.
struct ChatMeasurements {
    static constexpr double atEndSlack = 16;
    static constexpr double awayDistance = 140;

    double tailBottom = 0;
    double viewportHeight = 0;

    bool isAtEnd() const { return viewportHeight > 0 && tailBottom - viewportHeight <= atEndSlack; }
    bool isAwayFromEnd() const { return viewportHeight > 0 && tailBottom - viewportHeight > awayDistance; }
    bool showsBackToEnd(const ChatFollowState& follow, bool busy) const
    {
        return !follow.isFollowing || (isAwayFromEnd() && !busy);
    }
};

// The number of root rows the transcript shows, counted from the end.
struct ChatWindow {
    static constexpr int initialCount = 30;
    static constexpr int revealStep = 20;
    static constexpr int archivePage = 60;
    static constexpr int keptEarlierRows = 200;

    int visibleCount = initialCount;

    // The live rows went from `before` to `after`; `earlier` rows are paged in.
    void liveRowsChanged(int before, int after, int earlier);
    // Earlier rows were prepended, `roots` of them root rows.
    void earlierRowsAdded(int roots) { visibleCount += roots; }
    void earlierRowsDropped(int count);
    void revealMore() { visibleCount += revealStep; }
    void reset() { visibleCount = initialCount; }
};

} // namespace mirovanti
