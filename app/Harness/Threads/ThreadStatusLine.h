#pragma once

// What a thread's status line says, without widgets: the headline with its
// tone, the detail, the moment the running time counts from, and for a
// child thread the workspace it writes in. Recomputed on every refresh.

#include "core/Agent/BuildJob.h"
#include "core/Session/ThreadActivity.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

namespace mirovanti {

class HarnessSession;

struct ThreadStatusLine {
    enum class Tone { secondary, orange, red };

    QString headline;
    Tone tone = Tone::secondary;
    QString detail;
    // The detail is a failure's reason, a sentence read from its start; also
    // once the thread is closed.
    bool reason = false;
    QDateTime since;
    // "workspace: worktree" or "workspace: shared"; none for a main conversation.
    std::optional<QString> workspace;

    // The line of `activity` alone: headline, tone and detail.
    static ThreadStatusLine label(const ThreadActivity& activity, bool failed, const std::optional<QString>& note);
    // A thread at rest whose last engine start failed.
    static bool failed(const ThreadActivity& activity, const HarnessSession& session);
    // The turn count at rest, the open question while waiting on the person.
    static std::optional<QString> note(const ThreadActivity& activity, const HarnessSession& session);
    // The thread's whole line, from its activity over the build jobs.
    static ThreadStatusLine of(const HarnessSession& session, const std::vector<BuildJob>& jobs);
    // The same from the activity already worked out.
    static ThreadStatusLine of(const HarnessSession& session, const ThreadActivity& activity);
    // Minutes and seconds, with hours in front past an hour: "1:05", "1:02:05".
    static QString elapsed(qint64 seconds);

    friend bool operator==(const ThreadStatusLine&, const ThreadStatusLine&) = default;
};

} // namespace mirovanti
