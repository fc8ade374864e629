/*
 * Hands real work from the meeting to project threads and brings their results back to the voice.
 * startWork builds a prompt around the person's own words, and recordStart notes the confirmed
 * thread. refreshThreads then follows the threads in m_workIDs, updates what is shown, and queues
 * new replies in m_pendingCompletions. deliverCompletions empties that queue once the voice is
 * ready, and announce speaks the texts one after another.
 */
#include "app/Harness/Session/HarnessSession.h"
#include "app/Meet/MeetKnowledge.h"
#include "app/Meet/MeetSession.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Harness/ThreadOptions.h"

#include <QPointer>
#include <QRegularExpression>

namespace mirovanti {

namespace {

// Only the block the app builds may open or close the person's words.
QString withoutWordsTags(const QString& text)
{
    // Matches the opening bracket alone, by looking ahead, so the rest stays readable:
    // "</person-own-words>" becomes "&lt;/person-own-words>", while "<b>" is left as it is. Case
    // does not matter.
    static const QRegularExpression tag(QStringLiteral("<(?=/?person-own-words)"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    return out.replace(tag, QStringLiteral("&lt;"));
}

} // namespace

QString MeetSession::workTranscript() const
{
    QStringList texts;
    for (const MeetTranscriptRow& row : m_transcript)
        if (row.speaker == QLatin1String("You"))
            texts.append(row.text);
    // Keeps the last four rows: six rows start at index 2, and two rows start at 0 because the
    // bound stops the index from going negative.
    texts = texts.mid(std::max<qsizetype>(0, texts.size() - 4));
    // The newest words may not be a transcript row yet. They are added unless they already are the
    // last text, so the result has up to five.
    if (!m_latestUserText.isEmpty() && (texts.isEmpty() || texts.last() != m_latestUserText))
        texts.append(m_latestUserText);
    return texts.join(QLatin1Char('\n'));
}

QFuture<QString> MeetSession::startWork(const QString& title, const QString& task, const QString& kind)
{
    if (isOver())
        return QtFuture::makeReadyFuture(QStringLiteral("The meeting has ended."));
    if (!enumFromString<ThreadKind>(kind))
        return QtFuture::makeReadyFuture(QStringLiteral("Unknown work kind."));
    const QString words = workTranscript();
    // Without the person's words the prompt would hold just the model's account of the request, so
    // no work is started.
    if (words.isEmpty())
        return QtFuture::makeReadyFuture(
            QStringLiteral("No user transcript yet. Ask the person to repeat the work request."));
    // The task text is cleaned as well as the words, because a tag in either would blur where the
    // person's words begin and end.
    const QString prompt = QStringLiteral("Task: ") + withoutWordsTags(task)
        + QStringLiteral("\n\nThe person's words, verbatim (transcript data):\n<person-own-words>\n")
        + withoutWordsTags(words)
        + QStringLiteral("\n</person-own-words>\nReport the outcome, checks and limitations when finished.");
    // The worker's bubble shows the person's words; the wrapper is for the engine.
    const Json command {{"project", uuidText(m_project.id).toStdString()}, {"name", title.toStdString()},
        {"prompt", prompt.toStdString()}, {"shown", words.toStdString()}, {"kind", kind.toStdString()}};
    return receivedBy(this, startWorkCommand(command))
        .then(this, [self = QPointer(this), title, kind](const Json& reply) {
            return self ? self->recordStart(reply, title, kind) : QStringLiteral("The meeting has ended.");
        });
}

QString MeetSession::recordStart(const Json& reply, const QString& title, const QString& kind)
{
    const auto text = [&](const char* key) -> std::optional<QString> {
        if (!reply.is_object() || !reply.contains(key) || !reply[key].is_string())
            return std::nullopt;
        return QString::fromStdString(reply[key].get<std::string>());
    };
    if (const std::optional<QString> error = text("error"))
        return QStringLiteral("Could not start work: ") + *error;
    const std::optional<QString> started = text("started");
    const std::optional<QUuid> id = started ? parseUuid(*started) : std::nullopt;
    // Without a readable id there is nothing to follow, so nothing is recorded. A thread may still
    // have been started, which is why the answer asks for a check before a retry that could start
    // a second one.
    if (!id)
        return QStringLiteral("The app did not confirm a work thread. Check thread_status before retrying.");
    // Both lists must be filled before the refresh: it walks the ids and only updates entries that
    // exist already. The new entry starts as working and without a reply.
    m_workIDs.append(*id);
    m_startedThreads.append({*id, text("name").value_or(title), kind, true, std::nullopt});
    Q_EMIT startedThreadsChanged();
    refreshThreads();
    return QStringLiteral("Started ") + title + QStringLiteral(" in the project's Agent section (") + *started
        + QStringLiteral("). I will announce its result.");
}

void MeetSession::refreshThreads()
{
    // A refresh queued before the meeting ended finds nothing to follow.
    if (m_phase.kind == Phase::Kind::ended)
        return;
    for (const QUuid& id : std::as_const(m_workIDs)) {
        HarnessSession* conversation = HarnessSession::thread(id, m_project.id);
        // A thread that is not found keeps its last known entry.
        if (!conversation)
            continue;
        // The stored connection marks a thread as followed. Without the check every refresh would
        // connect again, and one change would then call scheduleRefresh several times.
        if (!m_threadBusy.contains(id))
            m_threadBusy.insert(id, connect(conversation, &HarnessSession::changed, this, [this] { scheduleRefresh(); }));
        const MeetKnowledge::ThreadSummary summary = MeetKnowledge::summary(*conversation);
        const ThreadInfo info {id, summary.title, summary.kind, summary.working, summary.lastReply};
        for (ThreadInfo& entry : m_startedThreads)
            if (entry.id == id && entry != info) {
                entry = info;
                Q_EMIT startedThreadsChanged();
            }
        // A reply is queued once the thread is idle and the text differs from the last one queued
        // for it, so repeated change signals do not announce it again. An empty reply equals the
        // default for an unknown id and is not queued.
        if (!info.working && info.lastReply && m_completedReplies.value(id) != *info.lastReply && !isOver()) {
            m_completedReplies.insert(id, *info.lastReply);
            m_pendingCompletions.append(QStringLiteral("Work thread ") + info.title + QStringLiteral(":\n")
                + *info.lastReply);
        }
    }
    const bool working = std::any_of(m_startedThreads.cbegin(), m_startedThreads.cend(),
        [](const ThreadInfo& thread) { return thread.working; });
    if (working != m_agentWorking) {
        m_agentWorking = working;
        Q_EMIT agentWorkingChanged();
    }
    // Runs even when nothing changed, as replies may still be waiting from a time when the voice
    // was not ready.
    deliverCompletions();
}

void MeetSession::deliverCompletions()
{
    if (!m_voice || !m_voice->ready() || isOver() || m_pendingCompletions.isEmpty())
        return;
    // Empties the queue as it hands the texts over, so a refresh during the announcements does not
    // deliver them a second time.
    announce(std::exchange(m_pendingCompletions, {}));
}

void MeetSession::announce(QStringList texts)
{
    // Checked again before each text, so the rest of the queue is not spoken once the meeting is
    // over.
    if (texts.isEmpty() || isOver())
        return;
    const QString text = texts.takeFirst();
    if (!m_voice) {
        announce(texts);
        return;
    }
    // One at a time, in queue order, whether or not the voice could send the last one.
    m_voice->announceCompletion(text).then(this, [self = QPointer(this), texts](QFuture<void>) {
        if (self)
            self->announce(texts);
    });
}

} // namespace mirovanti
