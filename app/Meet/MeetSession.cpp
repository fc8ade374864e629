/*
 * Runs one meeting as a phase machine: idle, connecting, live, ending, ended. start() subscribes
 * to the board, threads, pointer and browser and gathers the brief; the brief's arrival starts the
 * voice, and the voice becoming ready queues goLive(), which makes the meeting live. From then on
 * voiceChanged() folds the client's state into the published fields, and receiveRow() collects the
 * transcript. leave() stops the voice, takes the summary, drops the subscriptions and saves.
 * Deferred callbacks hold the session through a QPointer, since it may be gone by the time they
 * run.
 */
#include "app/Meet/MeetSession.h"

#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Parts/HarnessThreads.h"
#include "app/Meet/MeetBriefGather.h"
#include "app/Meet/MeetLiveVoice.h"
#include "app/Meet/MeetToolset.h"
#include "app/Meet/MeetWork.h"
#include "app/Tasks/TaskStore.h"
#include "core/Host/ProjectHost.h"
#include "core/Foundation/ReceivedFuture.h"

#include <QLocale>
#include <QPointer>
#include <QSet>
#include <algorithm>
#include <QTimeZone>

namespace mirovanti {

MeetSession::MeetSession(Project project, std::shared_ptr<ProjectHost> host, bool micOn,
    const std::optional<QString>& title, MeetStore store, Clock now, QObject* parent)
    : QObject(parent)
    , m_project(std::move(project))
    , m_host(std::move(host))
    , m_store(std::move(store))
    , m_now(std::move(now))
    , m_micOn(micOn)
{
    const QString trimmed = title ? title->trimmed() : QString();
    // A title of blanks only counts as no title, so "   " becomes the dated default.
    m_title = trimmed.isEmpty() ? defaultTitle(m_now()) : trimmed;
    installBrowserChannel();
    // Captures a copy of the project rather than this, so the command does not depend on the
    // session's lifetime.
    startWorkCommand = [project = m_project](const Json& command) { return MeetWork::start(command, project); };
    // The host stays alive until its brief is read, whatever becomes of the session.
    gatherBrief = [project = m_project, host = m_host] {
        return MeetBrief::gather(project, *host).then([host](const QString& brief) { return brief; });
    };
    makeVoice = &MeetLiveVoice::standard;
}

MeetSession::~MeetSession() = default;

QString MeetSession::defaultTitle(const QDateTime& date)
{
    // The locale is fixed, so 5 March gives "Mar 5 meeting" whatever language the system uses. The
    // date is converted to the system time zone first, which can move it to a neighbouring day.
    return QLocale(QLocale::English, QLocale::UnitedStates)
               .toString(date.toTimeZone(QTimeZone::systemTimeZone()), QStringLiteral("MMM d"))
        + QStringLiteral(" meeting");
}

// ---- Lifecycle ---------------------------------------------------------------------

void MeetSession::start()
{
    // Only the first call passes; a session that has ended cannot be started again.
    if (m_phase.kind != Phase::Kind::idle)
        return;
    setPhase({Phase::Kind::connecting});
    m_startedAt = m_now();
    Q_EMIT startedAtChanged();

    // What the board holds once read is what the meeting found; later tasks count as added in it.
    TaskStore& board = TaskStore::store(m_project);
    receivedBy(this, board.answered()).then(this, [this, store = QPointer(&board)] {
        // The board may answer late: by then the store can be gone or the meeting over, and a
        // subscription added after leave() emptied m_bag would never be disconnected.
        if (!store || isOver())
            return;
        for (const ProjectTask& task : store->plan().allTasks())
            m_baselineTaskIDs.insert(task.id);
        // Connected only once the baseline is filled; otherwise a plan change could arrive while
        // the tasks already on the board are still unknown. The direct call below handles the plan
        // as it stands, without waiting for the next signal.
        m_bag.push_back(connect(store, &TaskStore::planChanged, this, [this, store] {
            if (store)
                planChanged(store->plan());
        }));
        planChanged(store->plan());
    });

    m_bag.push_back(connect(&HarnessThreads::shared(), &HarnessThreads::revisionChanged, this,
        [this] { scheduleRefresh(); }));
    scheduleRefresh();

    m_bag.push_back(connect(&BrowserPointer::shared(), &BrowserPointer::changed, this, [this] { followPointer(); }));
    followPointer();

    m_bag.push_back(connect(&BrowserBridge::projectUse(), &BrowserBridge::ProjectUses::used, this,
        [this](const BrowserBridge::ProjectUse& use) {
            // Put off to a later turn of the event loop, so browserUsed() does not run inside the
            // code that emitted the signal.
            QMetaObject::invokeMethod(this, [self = QPointer(this), use] {
                if (self)
                    self->browserUsed(use);
            }, Qt::QueuedConnection);
        }));

    gatherBrief().then(this, [self = QPointer(this)](const QString& brief) {
        // A brief that arrives after the meeting left connecting is dropped.
        if (!self || self->m_phase.kind != Phase::Kind::connecting)
            return;
        // Set before startVoice(), which passes the brief on to the voice's toolset.
        self->m_liveBrief = brief;
        self->startVoice();
    });
}

// The ending phase is set before anything else, so a slot that calls back into leave() during the
// work gets none instead of a second save, and the isOver() checks already hold.
std::optional<MeetingRecord> MeetSession::leave()
{
    if (m_phase.kind == Phase::Kind::ended)
        return m_phase.record;
    if (m_phase.kind == Phase::Kind::ending)
        return std::nullopt;
    setPhase({Phase::Kind::ending});
    if (m_voice)
        m_voice->stop(QStringLiteral("Meeting ended."));
    // The threads are refreshed once more before the status text is built, because that text
    // becomes the saved summary.
    refreshThreads();
    const QString summary = meetingStatus();
    for (const QMetaObject::Connection& connection : m_bag)
        disconnect(connection);
    m_bag.clear();
    for (const QMetaObject::Connection& connection : std::as_const(m_threadBusy))
        disconnect(connection);
    // The busy connections are kept apart from m_bag, keyed by thread, so they need their own
    // round of disconnecting.
    m_threadBusy.clear();

    QStringList threadTitles;
    for (const ThreadInfo& thread : std::as_const(m_startedThreads))
        threadTitles.append(thread.title);
    std::vector<MeetStore::TranscriptRow> rows;
    for (const MeetTranscriptRow& row : std::as_const(m_transcript))
        rows.emplace_back(row.speaker, row.text);
    try {
        const MeetingRecord record = m_store.save(m_project.id, m_title, m_startedAt, m_now(), m_notes, summary,
            m_addedTaskIDs, threadTitles, rows);
        setPhase({Phase::Kind::ended, record});
        return record;
    } catch (const std::exception& error) {
        setVoiceNotice(QStringLiteral("Could not save the meeting notes: ") + QString::fromUtf8(error.what()));
        // A failed save still ends the meeting, with no record. The notice is set first, so it can
        // already be read when phaseChanged is emitted, and later calls return none without trying
        // again.
        setPhase({Phase::Kind::ended, std::nullopt});
        return std::nullopt;
    }
}

void MeetSession::setPhase(Phase phase)
{
    if (phase == m_phase)
        return;
    // Assigned before the signal, so slots that read phase() see the new one.
    m_phase = std::move(phase);
    Q_EMIT phaseChanged();
}

void MeetSession::setVoiceNotice(const QString& notice)
{
    if (notice == m_voiceNotice)
        return;
    m_voiceNotice = notice;
    Q_EMIT voiceNoticeChanged();
}

void MeetSession::scheduleRefresh()
{
    // Calls are not merged: three in a row queue three refreshes.
    QMetaObject::invokeMethod(this, [self = QPointer(this)] {
        if (self)
            self->refreshThreads();
    }, Qt::QueuedConnection);
}

// ---- Pointer -----------------------------------------------------------------------

void MeetSession::followPointer()
{
    const std::optional<BrowserPointer::Mark>& mark = BrowserPointer::shared().current();
    // A mark without a project counts for this meeting too. A mark of another project changes
    // nothing, so the pointer shown before stays; only the absence of a mark clears it.
    if (!mark)
        setPointer(std::nullopt);
    else if (!mark->projectID || *mark->projectID == m_project.id)
        setPointer(mark);
}

void MeetSession::setPointer(const std::optional<BrowserPointer::Mark>& mark)
{
    if (mark == m_pointer)
        return;
    m_pointer = mark;
    Q_EMIT pointerChanged();
}

// ---- Notes and switches ------------------------------------------------------------

void MeetSession::proposeNote(const QString& text, const QString& source)
{
    const QString trimmed = text.trimmed();
    // m_seenNotes keeps the trimmed text even after the suggestion was accepted or removed, so the
    // same words are not suggested twice. The comparison is exact: "Ship it" and "ship it" are two
    // notes.
    if (trimmed.isEmpty() || m_seenNotes.contains(trimmed))
        return;
    m_seenNotes.insert(trimmed);
    m_suggestedNotes.append({QUuid::createUuid(), trimmed, source});
    Q_EMIT suggestedNotesChanged();
}

void MeetSession::acceptNote(const QUuid& id)
{
    const auto found = std::find_if(m_suggestedNotes.begin(), m_suggestedNotes.end(),
        [&](const SuggestedNote& note) { return note.id == id; });
    if (found == m_suggestedNotes.end())
        return;
    // Copied out first, because erase() invalidates found.
    const QString text = found->text;
    m_suggestedNotes.erase(found);
    Q_EMIT suggestedNotesChanged();
    // Puts exactly one line break between old and new text: "A" and "A\n" both become "A\nB" when
    // "B" is accepted.
    if (m_notes.isEmpty())
        m_notes = text;
    else
        m_notes += (m_notes.endsWith(QLatin1Char('\n')) ? QString() : QStringLiteral("\n")) + text;
    Q_EMIT notesChanged();
}

void MeetSession::setNotes(const QString& notes)
{
    if (notes == m_notes)
        return;
    m_notes = notes;
    Q_EMIT notesChanged();
}

void MeetSession::setSuggestedNotes(const QList<SuggestedNote>& notes)
{
    if (notes == m_suggestedNotes)
        return;
    m_suggestedNotes = notes;
    Q_EMIT suggestedNotesChanged();
}

void MeetSession::setMicOn(bool on)
{
    if (on == m_micOn)
        return;
    m_micOn = on;
    Q_EMIT micOnChanged();
    // Before the voice exists only the field changes; startVoice() applies it to the new client.
    if (m_voice)
        m_voice->setMicMuted(!on);
}

void MeetSession::setCaptionsOn(bool on)
{
    if (on == m_captionsOn)
        return;
    m_captionsOn = on;
    Q_EMIT captionsOnChanged();
}

// ---- Voice -------------------------------------------------------------------------

void MeetSession::startVoice()
{
    if (m_voice || !makeVoice)
        return;
    m_voice = makeVoice(
        MeetToolset::make(*this, m_liveBrief, MeetToolset::languageCodes(personLanguage()), vocabulary()));
    if (!m_voice)
        return;
    // The mute state, the row callback and the subscription are all in place before start(), so
    // whatever the client reports while starting is received.
    m_voice->setMicMuted(!m_micOn);
    m_voice->onRow = [self = QPointer(this)](const MeetTranscriptRow& row) {
        if (self)
            self->receiveRow(row);
    };
    m_bag.push_back(connect(m_voice.get(), &MeetVoiceClient::changed, this, [this] { voiceChanged(); }));
    voiceChanged();
    // Until this is set, an inactive client reads as connecting; afterwards it reads as not
    // connected. Hence voiceChanged() runs once before it and again after start(), whether or not
    // the client emits changed itself.
    m_voiceStarted = true;
    m_voice->start();
    voiceChanged();
}

void MeetSession::reconnect()
{
    // m_reconnecting also blocks a second press while the first start is still queued, when the
    // client is not active yet.
    if (isOver() || !m_voice || m_voice->active() || m_reconnecting)
        return;
    // "Connecting…" shows before the start, even for a link that fails at once.
    m_reconnecting = true;
    voiceChanged();
    QMetaObject::invokeMethod(this, [self = QPointer(this)] {
        if (!self)
            return;
        self->m_reconnecting = false;
        if (self->isOver() || !self->m_voice)
            return;
        // Takes over from m_reconnecting: the first flag covers the wait for this turn, this one
        // the attempt itself, so that voiceChanged() can tell a failed reconnection from a link
        // that merely dropped.
        self->m_reconnectRunning = true;
        self->m_voice->start();
        self->voiceChanged();
    }, Qt::QueuedConnection);
}

std::optional<QString> MeetSession::personLanguage() const
{
    std::vector<HarnessSession*> conversations = HarnessSession::conversations(m_project.id);
    // A conversation that never finished a turn counts as the distant past.
    std::stable_sort(conversations.begin(), conversations.end(), [](HarnessSession* a, HarnessSession* b) {
        // Newest first: conversations finished at 10:00, never and 12:00 come out as 12:00, 10:00,
        // never. The stable sort keeps the unfinished ones in their given order.
        return a->finishedAt && (!b->finishedAt || *a->finishedAt > *b->finishedAt);
    });
    for (HarnessSession* conversation : conversations)
        if (std::optional<QString> language = conversation->userLanguage())
            return language;
    return std::nullopt;
}

QStringList MeetSession::vocabulary() const
{
    QStringList kept;
    QSet<QString> seen;
    for (const QString& candidate : {MeetStore::oneLine(m_project.name), QStringLiteral("Mirovanti"),
             QStringLiteral("Claude"), QStringLiteral("Codex"), QStringLiteral("Gemini"), QStringLiteral("Cloudflare"),
             QStringLiteral("GitHub"), QStringLiteral("Product Hunt"), QStringLiteral("AI Studio")}) {
        // Compared in lower case, and the first spelling wins: a project named "github" stays as
        // written and the later "GitHub" is dropped.
        if (candidate.isEmpty() || seen.contains(candidate.toLower()))
            continue;
        seen.insert(candidate.toLower());
        kept << candidate;
    }
    return kept;
}

// Compares the client's state with the last published values and emits only for what differs, so
// extra calls cost nothing. m_voice must exist; startVoice() and reconnect() check that before
// calling.
void MeetSession::voiceChanged()
{
    if (m_voice->speaking() != m_agentSpeaking) {
        m_agentSpeaking = m_voice->speaking();
        Q_EMIT agentSpeakingChanged();
    }
    if (m_voice->ready() != m_agentReady) {
        m_agentReady = m_voice->ready();
        Q_EMIT agentReadyChanged();
        // After the client has finished publishing its readiness.
        if (m_agentReady)
            QMetaObject::invokeMethod(this, [self = QPointer(this)] {
                if (self)
                    self->goLive();
            }, Qt::QueuedConnection);
    }
    if (m_voice->latestAgentText() != m_caption) {
        m_caption = m_voice->latestAgentText();
        Q_EMIT captionChanged();
    }
    if (m_voice->latestUserText() != m_latestUserText) {
        m_latestUserText = m_voice->latestUserText();
        Q_EMIT latestUserTextChanged();
    }
    // A client that is neither ready nor active counts as not connected only if it was started and
    // no reconnection is waiting.
    const VoiceLink link = m_voice->ready()                                       ? VoiceLink::ready
        : m_voice->active() || !m_voiceStarted || m_reconnecting ? VoiceLink::connecting
                                                                 : VoiceLink::notConnected;
    // A failed Reconnect leaves its trace, even when the voice's own words are the same as before.
    if (link == VoiceLink::ready)
        m_reconnectFailedAt.reset();
    // The flag is cleared on the first outcome, so the failure time is taken once and later
    // changes do not move it. It stays in the notice until the link is ready again.
    if (m_reconnectRunning && link != VoiceLink::connecting) {
        m_reconnectRunning = false;
        if (link == VoiceLink::notConnected)
            m_reconnectFailedAt = m_now();
    }
    // The voice's texts name the chat's Talk button; here the way back is Reconnect.
    const QString notice = QString(m_voice->notice())
                               .replace(QLatin1String("try Talk again"), QLatin1String("press Reconnect"))
                               .replace(QLatin1String("Try Talk again"), QLatin1String("Press Reconnect"));
    // With no words from the voice this gives "Reconnect failed at 14:05:09."; trimmed() removes
    // the space left by the empty second part.
    setVoiceNotice(m_reconnectFailedAt ? QStringLiteral("Reconnect failed at %1. %2")
                                             .arg(m_reconnectFailedAt->time().toString(QStringLiteral("HH:mm:ss")), notice)
                                             .trimmed()
                                       : notice);
    // Set only the first time, so a reconnection does not restart the call's clock.
    // startedAtChanged announces linkedAt as well, which has no signal of its own.
    if (link == VoiceLink::ready && !m_linkedAt) {
        m_linkedAt = m_now();
        Q_EMIT startedAtChanged();
    }
    // Published last, so slots on voiceLinkChanged already find the matching notice and linkedAt.
    if (link != m_voiceLink) {
        m_voiceLink = link;
        Q_EMIT voiceLinkChanged();
    }
}

void MeetSession::goLive()
{
    if (isOver())
        return;
    // A ready voice after a reconnection finds the meeting already live: the greeting is not
    // repeated, but completions that piled up are still delivered.
    if (m_phase.kind == Phase::Kind::connecting) {
        setPhase({Phase::Kind::live});
        if (m_voice)
            m_voice->say(QStringLiteral("The meeting has started. Briefly greet the person, describe the project "
                                        "status from the brief, and ask what to focus on."));
    }
    deliverCompletions();
}

void MeetSession::receiveRow(const MeetTranscriptRow& row)
{
    if (!row.finished)
        return;
    // A row is added once per id, so when the client reports a finished row again, the first text
    // stays.
    if (std::any_of(m_transcript.cbegin(), m_transcript.cend(), [&](const MeetTranscriptRow& r) { return r.id == row.id; }))
        return;
    m_transcript.append(row);
    Q_EMIT transcriptChanged();
    // The person spoke again: other agents' use of the browser may offer again.
    if (row.speaker == QLatin1String("You"))
        m_offersSuppressed = false;
}

} // namespace mirovanti
