/*
 * Builds a thread's status line in layers. of() gets a base line from label(), fed by failed() and
 * note(), and then lets the interrupted, not integrated and closed cases overwrite parts of it in
 * that order. A later case wins over an earlier one, so the order of the blocks is their priority.
 */
#include "app/Harness/Threads/ThreadStatusLine.h"

#include "app/Harness/Session/HarnessSession.h"
#include "core/Foundation/EnumNames.h"

namespace mirovanti {

namespace {

// "queued for build" → "Queued For Build".
QString statusHeadline(ThreadActivity::State state)
{
    QStringList words = toString(state).split(u' ');
    for (QString& word : words)
        if (!word.isEmpty())
            word = word.left(1).toUpper() + word.mid(1).toLower();
    return words.join(u' ');
}

// Zero takes the plural: 0 gives "0 turns" and 1 gives "1 turn". The plural is a bare "s", so the
// noun has to form it that way.
QString statusCount(int count, const QString& noun)
{
    return QString::number(count) + u' ' + noun + (count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

ThreadStatusLine ThreadStatusLine::label(const ThreadActivity& activity, bool failed,
                                         const std::optional<QString>& note)
{
    using State = ThreadActivity::State;
    ThreadStatusLine line;
    if (failed) {
        line.headline = QStringLiteral("Failed");
        line.tone = Tone::red;
        line.reason = true;
    } else {
        line.headline = statusHeadline(activity.state);
        line.tone = activity.state == State::waitingOnYou ? Tone::orange : Tone::secondary;
    }
    // The first match wins: the activity's own detail, then the note, then a text for the state.
    // Two workers with neither detail nor note read "2 workers · last activity".
    if (activity.detail)
        line.detail = *activity.detail;
    else if (note)
        line.detail = *note;
    else if (activity.state == State::waitingOnWorkers)
        line.detail = statusCount(activity.workerCount, QStringLiteral("worker")) + QStringLiteral(" · last activity");
    else if (activity.state == State::working)
        line.detail = QStringLiteral("Thinking");
    else
        line.detail = QStringLiteral("Last activity");
    line.since = activity.since;
    return line;
}

bool ThreadStatusLine::failed(const ThreadActivity& activity, const HarnessSession& session)
{
    // An interim activity hides a startup error that the session still holds.
    if (activity.isInterim())
        return false;
    const std::optional<QString> error = session.startupError();
    return error && !error->isEmpty();
}

std::optional<QString> ThreadStatusLine::note(const ThreadActivity& activity, const HarnessSession& session)
{
    // Three turns with an unseen reply give "Replied · 3 turns", and "3 turns" once it is seen.
    // States without a note leave the choice of detail to label().
    switch (activity.state) {
    case ThreadActivity::State::idle:
    case ThreadActivity::State::finished: {
        const QString turns = statusCount(session.turnCount(), QStringLiteral("turn"));
        return session.hasUnseenReply() ? QStringLiteral("Replied · ") + turns : turns;
    }
    case ThreadActivity::State::waitingOnYou:
        return session.question();
    default:
        return std::nullopt;
    }
}

ThreadStatusLine ThreadStatusLine::of(const HarnessSession& session, const std::vector<BuildJob>& jobs)
{
    return of(session, session.threadActivity(jobs));
}

ThreadStatusLine ThreadStatusLine::of(const HarnessSession& session, const ThreadActivity& activity)
{
    ThreadStatusLine line = label(activity, failed(activity, session), note(activity, session));
    if (!session.uncertainTurns().empty() && !activity.isInterim()) {
        line.headline = QStringLiteral("Interrupted");
        line.tone = Tone::orange;
        line.detail = QStringLiteral("Waiting to be sent again");
    }
    // Tested after the interrupted case, so a failed integration is what shows when both hold.
    if (const auto& unapplied = session.integrationFailure(); unapplied && !activity.isInterim()) {
        line.headline = QStringLiteral("Not integrated");
        line.tone = Tone::red;
        line.detail = *unapplied;
        line.reason = true;
    }
    // A closed thread ends there, whatever its last run did.
    if (session.isClosed) {
        // Just the headline and tone change. A closed thread whose work was not integrated
        // therefore keeps that failure as its detail.
        line.headline = QStringLiteral("Closed");
        line.tone = Tone::secondary;
    }
    if (session.parentID)
        line.workspace = QStringLiteral("workspace: ") + session.workspaceLabel();
    return line;
}

QString ThreadStatusLine::elapsed(qint64 seconds)
{
    // A negative span, as from a start time ahead of the clock, shows as "0:00".
    seconds = std::max<qint64>(0, seconds);
    const qint64 hours = seconds / 3600;
    // For 3725 seconds, hours are 1, minutes are 62 % 60 = 2 and the tail is "05", giving
    // "1:02:05". Minutes are padded to two digits just behind an hour, so 65 seconds give "1:05".
    const qint64 minutes = seconds / 60 % 60;
    const QString tail = QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (hours > 0)
        return QStringLiteral("%1:%2:").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')) + tail;
    return QStringLiteral("%1:").arg(minutes) + tail;
}

} // namespace mirovanti
