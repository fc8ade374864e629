// The thread's activity status, and the questions its workers leave for the
// person.

#include "app/Harness/Session/HarnessSession.h"

namespace mirovanti {

namespace {

// The running job of the thread, else its first waiting one.
std::optional<ThreadActivity::Job> buildJob(const std::vector<BuildJob>& jobs, const QUuid& threadID)
{
    // The id's text in any case is the same as parsing it, and much cheaper with many jobs and threads.
    const QString wanted = uuidText(threadID);
    const BuildJob* found = nullptr;
    for (const BuildJob& job : jobs) {
        if (!job.threadID || job.threadID->compare(wanted, Qt::CaseInsensitive) != 0)
            continue;
        // A running job ends the search, even if a waiting one was noted before. For waiting A,
        // waiting B, running C the result is C; without C it is A.
        if (job.state == QLatin1String("running")) {
            found = &job;
            break;
        }
        if (job.state == QLatin1String("waiting") && !found)
            found = &job;
    }
    if (!found)
        return std::nullopt;
    // Job times are seconds with a fraction, so 1.5 becomes 1500 ms. A job without a start time
    // shows when it was queued.
    const auto seconds = [](double value) { return QDateTime::fromMSecsSinceEpoch(qRound64(value * 1000), Qt::UTC); };
    return ThreadActivity::Job {found->state == QLatin1String("running"),
                                seconds(found->startedAt.value_or(found->queuedAt)), found->command()};
}

} // namespace

// Works out the state from this thread and, recursively, from the threads it opened. visited is
// passed by value, so each branch tracks only its own path.
ThreadActivity HarnessSession::threadActivity(const std::vector<BuildJob>& jobs, QSet<QUuid> visited) const
{
    // Threads that open each other in a circle would recurse without end. Reporting finished here
    // also keeps the repeated thread out of the worker count.
    if (visited.contains(id))
        return {ThreadActivity::State::finished, activityClock.lastActivity, std::nullopt, 0};
    visited.insert(id);
    const bool busy = m_isBusy || !m_queuedTurns.empty();
    int workers = 0;
    // Workers are counted only for an idle, open thread. A worker counts in any state but
    // finished, which includes one that itself waits on its own workers.
    if (!busy && !isClosed)
        for (const HarnessSession* worker : conversations(projectID))
            if (worker->openedBy == id && !worker->isClosed
                && worker->threadActivity(jobs, visited).state != ThreadActivity::State::finished)
                ++workers;
    const HarnessSession* owner = integrationOwner();
    // A pending AskUserQuestion row counts only while the thread is busy, so one left behind by an
    // ended turn does not keep the question open.
    const bool question = !m_userQuestions.empty() || m_question
        || (owner && owner->threadHumanQuestions.hasOpenQuestion(id))
        || (m_isBusy && std::any_of(m_items.begin(), m_items.end(), [](const HarnessItem& row) {
               return row.kind() == HarnessItem::Kind::tool && row.status() == HarnessItem::Status::pending
                   && row.name() == QLatin1String("AskUserQuestion");
           }));
    // A startup error rules out only finishedAt as a sign of completion. A worker report or an
    // ended turn still counts.
    const bool finished = m_latestWorkerReport || hasEndedTurn() || (finishedAt && !m_startupError);
    return ThreadActivity::resolve(busy, isClosed, finished, question, workers, buildJob(jobs, id), activity(),
                                   m_isBusy ? activityClock.toolSince : std::nullopt, activityClock.turnSince,
                                   activityClock.lastActivity);
}

// ---- Questions of worker threads -----------------------------------------------------------

void HarnessSession::publishHumanQuestion()
{
    if (isClosed)
        return;
    HarnessSession* owner = integrationOwner();
    if (!owner)
        return;
    // The question is tied to the latest assistant row, found by searching from the end. The
    // literal stays only when there is no such row.
    QString fallbackID = QStringLiteral("question");
    for (auto row = m_items.rbegin(); row != m_items.rend(); ++row)
        if (row->kind() == HarnessItem::Kind::assistant) {
            fallbackID = row->id();
            break;
        }
    owner->threadHumanQuestions.capture(id, title(), m_latestWorkerReport, m_question, fallbackID);
}

std::vector<ThreadHumanQuestions::Entry> HarnessSession::openThreadQuestions() const
{
    std::vector<ThreadHumanQuestions::Entry> open;
    // Entries of closed or vanished workers are left out of the result but stay in the store.
    for (const ThreadHumanQuestions::Entry& entry : threadHumanQuestions.entries()) {
        const HarnessSession* worker = thread(entry.threadID, projectID);
        if (!entry.answer && worker && !worker->isClosed)
            open.push_back(entry);
    }
    return open;
}

void HarnessSession::answerThreadHumanQuestion(const ThreadHumanQuestions::Entry& entry, const QString& text)
{
    // Looked up again by id because the caller's copy may be out of date. An entry answered or
    // removed meanwhile is ignored, so no second answer is sent.
    const auto& entries = threadHumanQuestions.entries();
    const auto open = std::find_if(entries.begin(), entries.end(), [&](const ThreadHumanQuestions::Entry& candidate) {
        return candidate.id == entry.id && !candidate.answer;
    });
    if (open == entries.end())
        return;
    // Copied out first, because remove() below changes the list that open points into.
    const QUuid workerID = open->threadID;
    // A worker that no longer exists has its questions removed. One that now belongs to another
    // owner gets no message from here.
    HarnessSession* worker = thread(workerID, projectID);
    if (!worker)
        threadHumanQuestions.remove(workerID);
    else if (worker->integrationOwner() == this)
        // Its turn entry marks the entry answered once the message is taken.
        worker->send(text, false, false);
}

} // namespace mirovanti
