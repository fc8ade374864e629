// Turn entry, the journal, the queue drain, queued-turn controls and delivery.

#include "app/Harness/Session/HarnessSession.h"

#include "core/Agent/AgentProcessPolicy.h"
#include "core/Brisenta/BrisentaAgent.h"
#include "app/Brisenta/ClaudePrewarm.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/StoredFile.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/HostFutures.h"
#include "core/Harness/TurnEffortPolicy.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "app/Remote/PhonePush.h"
#include "core/Session/ReplyLanguage.h"
#include "core/Session/SessionCore.h"
#include "core/Session/TurnEndSteps.h"
#include "app/Harness/Parts/HarnessPastedText.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

namespace mirovanti {

namespace {

// The id is derived from the turn's own id, so the drain, steering and delivery all name the same
// transcript row. Whichever comes first appends it, and the others find it through hasRow and add
// nothing. A steer that is put back also finds its row by this id to remove it.
QString turnRowID(const QUuid& turnID)
{
    return QStringLiteral("turn-") + uuidText(turnID);
}

bool hasRow(const std::vector<HarnessItem>& items, const QString& id)
{
    return std::any_of(items.begin(), items.end(), [&](const HarnessItem& row) { return row.id() == id; });
}

// Callers run this on a copy of the session's questions and compare sizes afterwards, so
// setUserQuestions is called when something was really dropped and not on each turn.
void dropAnswersAsTurn(std::vector<UserQuestionRequest>& questions)
{
    std::erase_if(questions, [](const UserQuestionRequest& question) { return question.answersAsTurn; });
}

// How long a person's turn waits for retrieved context before it is delivered without any.
constexpr auto retrievalBudget = std::chrono::milliseconds(1500);

} // namespace

// ---- Turn entry ---------------------------------------------------------------------------

bool HarnessSession::send(const QString& text, bool fromPeer, bool requiresFullAccess,
                          const std::optional<QString>& shown)
{
    const QFuture<bool> taken = sendTaken(text, fromPeer, requiresFullAccess, shown);
    // An unfinished future counts as taken: waiting here would block until the defined agent
    // arrives. So true can mean that the send is parked, while false means it was refused at once.
    return !taken.isFinished() || awaitHostResult(taken);
}

// Hands the text to the remote link, refuses it, parks it until the defined agent is in, or fixes
// the engine and puts the turn in the journal. The parked case gives an unfinished future; the
// other paths answer with a ready one.
QFuture<bool> HarnessSession::sendTaken(const QString& text, bool fromPeer, bool requiresFullAccess,
                                        const std::optional<QString>& shown)
{
    if (remoteLink)
        return QtFuture::makeReadyFuture(remoteLink->say(*this, text, fromPeer, requiresFullAccess));
    if (isStrandedRemote()) {
        appendNote(RemoteOnlyError().message(), true);
        return QtFuture::makeReadyFuture(false);
    }
    if (m_awaitedAgent) {
        // The engine is chosen once the defined agent is in: the send's outcome is known then. A
        // conversation gone first drops the promise, which ends it cancelled.
        auto outcome = std::make_shared<QPromise<bool>>();
        outcome->start();
        // It carries the attachments it was asked with, whatever the composer holds by then: the
        // phone's are set for the send alone.
        const std::vector<HarnessAttachment> carried = fromPeer ? std::vector<HarnessAttachment> {} : m_attachments;
        // The parked send calls sendTaken again, so the engine is resolved with the agent known
        // rather than with what was known when the person pressed send.
        m_sendsAwaitingAgent.push_back([this, text, fromPeer, requiresFullAccess, shown, outcome, carried] {
            // enqueueTurn reads its attachments from m_attachments, so the carried ones are
            // swapped in for this call and the present composer is held aside.
            std::vector<HarnessAttachment> composer = std::exchange(m_attachments, carried);
            // The agent is in: the send answers at once.
            const bool taken = awaitHostResult(sendTaken(text, fromPeer, requiresFullAccess, shown));
            // A taken send removes just what it carried. With [a] carried and [a, b] in the
            // composer by now, [b] is left; a refused send leaves [a, b] whole, so nothing the
            // person attached is lost.
            if (taken)
                std::erase_if(composer, [&](const HarnessAttachment& sent) {
                    return std::find(carried.begin(), carried.end(), sent) != carried.end();
                });
            // This must follow the send: enqueueTurn empties m_attachments when it takes a
            // person's message, which would wipe the composer if it were restored earlier.
            setAttachments(std::move(composer));
            outcome->addResult(taken);
            outcome->finish();
        });
        return outcome->future();
    }
    const EngineAvailability::Resolution resolution = engineResolution();
    if (!resolution.selection) {
        setStartupError(resolution.message());
        return QtFuture::makeReadyFuture(false);
    }
    // Kept beyond this call because codexTurnEffort falls back on it when the current resolution
    // yields no effort.
    launchSelection = resolution.selection;
    m_engineResolutionMessage = resolution.message();
    const ThreadRole& role = resolution.selection->role;
    if (canChooseMainModel())
        setMainRole(role);
    if (isBrowserAgent() && !isDesignAgent && resolution.selection->profileID)
        browserProfiles.insert(toString(role.provider), *resolution.selection->profileID);
    // A Claude role that names no model runs on opus, so the session doesn't keep a model left
    // from an earlier choice.
    if (role.provider == HarnessProvider::claude)
        setModel(role.claudeModel().value_or(HarnessModel::opus));
    return QtFuture::makeReadyFuture(
        enqueueTurn(text, fromPeer, std::nullopt, std::nullopt, requiresFullAccess, shown));
}

// Takes a message from another thread: checks the hop limit, journals it as a peer turn, then
// tries to slip it into the running turn. True means the message was taken, not that the engine
// has seen it.
bool HarnessSession::receive(const QString& from, const QUuid& thread, const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    // The load is the hops already made plus the queued peer turns from other senders. With two
    // hops made, one queued turn from A and one from B, a new message from A counts 2 + 1 = 3 and
    // is refused if the limit is 3. The sender's own queued turns don't count against it.
    int load = m_peerHops;
    for (const EngineTurn& turn : m_queuedTurns)
        if (turn.fromPeer && turn.peerSender != thread)
            ++load;
    if (load >= TurnEndSteps::peerLimit(kind))
        return false;
    const QString prompt = threadMessage(from, thread, trimmed);
    // Cleared before anything is sent, so a value found afterwards belongs to this message. A
    // successful sendQueuedTurnNow sets it.
    m_lastSteeredTurnID.reset();
    if (remoteLink)
        return remoteLink->say(*this, prompt, true, false);
    // A running process already holds its conversation, so a session to resume is recorded just
    // when there is no process.
    const std::optional<QString> resume = m_processID ? std::nullopt : m_claudeSessionID;
    if (!enqueueTurn(prompt, true, resume, thread, false))
        return false;
    // The result can be ignored. If the session was idle, enqueueTurn has already drained the turn
    // and the phase is preparing, so steering declines and the normal delivery goes on. If it was
    // busy and steering isn't possible, the turn waits in the queue.
    if (m_lastEnqueuedTurnID)
        sendQueuedTurnNow(*m_lastEnqueuedTurnID);
    // The opener itself sent this turn, so it knows what the turn is about.
    if (openedBy == thread)
        toldOpener = true;
    return true;
}

// Writes the turn to the journal first and changes the session's state after that, then tries to
// drain. A closed session, or a message with neither text nor attachments, is refused; attachments
// alone are enough.
bool HarnessSession::enqueueTurn(const QString& text, bool fromPeer, const std::optional<QString>& resuming,
                                 const std::optional<QUuid>& sender, bool requiresFullAccess,
                                 const std::optional<QString>& shown)
{
    if (isClosed)
        return false;
    std::shared_ptr<TurnLatency> timing;
    if (provider() == HarnessProvider::claude && TurnLatency::enabled())
        timing = std::make_shared<TurnLatency>();
    const QString trimmed = text.trimmed();
    // The composer's attachments belong to the person, so a peer's message must not take them
    // along.
    const std::vector<HarnessAttachment> attachments = fromPeer ? std::vector<HarnessAttachment> {} : m_attachments;
    if (trimmed.isEmpty() && attachments.empty())
        return false;
    EngineTurn turn;
    std::vector<HarnessAttachment> kept;
    // A failure in here returns before the composer is cleared, so the person's attachments are
    // still there to send again.
    try {
        EngineTurnQueue& journal = queue();
        const QString folder = QFileInfo(journal.url()).path() + QStringLiteral("/attachments");
        std::vector<QUrl> locations;
        for (const HarnessAttachment& attachment : attachments) {
            // The journal is given the locations of the persisted attachments, in a folder beside
            // it, and not those the composer held.
            kept.push_back(attachment.persisted(folder));
            locations.push_back(kept.back().url);
        }
        // A blank shown text is stored as none, so the transcript row falls back to the prompt
        // instead of being empty.
        turn = journal.enqueue(trimmed, locations, fromPeer, resuming, sender, requiresFullAccess,
                               shown && !shown->trimmed().isEmpty() ? shown : std::nullopt);
    } catch (const std::exception& error) {
        engineFailure(QString::fromUtf8(error.what()));
        return false;
    }
    // receive reads this id right after the call to know which turn to steer.
    m_lastEnqueuedTurnID = turn.id;
    cancelAgyQuotaRetry();
    if (timing)
        m_turnTimings.insert(turn.id, timing);
    else
        m_turnTimings.remove(turn.id);
    // A person's message settles open questions and empties the composer, and its transcript row
    // waits until the turn is taken. A peer's message touches neither questions nor composer and
    // is entered at once as a context row.
    if (!fromPeer) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        lastUserMessageAt = now;
        if (HarnessSession* owner = integrationOwner())
            owner->threadHumanQuestions.answer(id, trimmed);
        std::vector<UserQuestionRequest> questions = m_userQuestions;
        dropAnswersAsTurn(questions);
        if (questions.size() != m_userQuestions.size())
            setUserQuestions(std::move(questions));
        activityClock.lastActivity = now;
        setAttachments({});
        registerDraft();
    } else {
        registerDraft();
        core().append(HarnessItem(core().nextID(), HarnessItem::Kind::context, transcript(trimmed, kept)));
    }
    // The person's new message may be in a new language; its row comes when the turn is taken.
    std::vector<HarnessItem> withMessage = m_items;
    // The row goes into a local copy, for language detection alone; it has no id and never reaches
    // the transcript.
    if (!fromPeer)
        withMessage.push_back(HarnessItem(QString(), HarnessItem::Kind::user, transcript(trimmed, kept)));
    const std::optional<QString> detected = ReplyLanguage::detected(withMessage);
    // When no language can be told from the text, the one in use is kept.
    savedReplyLanguage = detected ? detected : userLanguage();
    persistSession();
    refreshQueue();
    // Comes last, so the turn is journaled and the session saved before it can start. If the
    // session is busy the drain returns at once and the turn waits.
    drainTurns();
    return true;
}

// Opens the journal on first use and keeps it for the session's life here. The recovery of cut-off
// turns belongs to that first opening: run later, it could catch a turn that this session is
// itself preparing.
EngineTurnQueue& HarnessSession::queue()
{
    if (!m_journal) {
        const QString folder = engineFolder();
        makePrivateFolder(folder);
        m_journal = std::make_unique<EngineTurnQueue>(folder + QStringLiteral("/turns.json"));
        // A turn whose preparation (its worktree, its context) the program's end cut off waits to be sent
        // again, as one cut off at the engine does: queued, it would read as working while nothing runs.
        for (const QUuid& cut : m_journal->cutOffWhilePreparing())
            m_journal->transition(cut, EngineTurn::State::uncertain);
        // Safe from recursion because m_journal is already set and refreshQueue reads it directly
        // instead of calling queue().
        refreshQueue();
    }
    return *m_journal;
}

// Copies the journal's pending and uncertain turns into the lists the session reads elsewhere, so
// it must follow each journal change. It doesn't open a journal that isn't open yet; the lists are
// then empty.
void HarnessSession::refreshQueue()
{
    m_queuedTurns = m_journal ? m_journal->pending() : std::vector<EngineTurn> {};
    m_uncertainTurns = m_journal ? m_journal->uncertain() : std::vector<EngineTurn> {};
    Q_EMIT changed();
}

// ---- Queue drain --------------------------------------------------------------------------

void HarnessSession::drainTurns()
{
    // No engine starts before the defined agent is in: its answer drains.
    if (isClosed || m_isBusy || m_completing || m_integrating || m_agyQuotaPaused || switchingProfile
        || runningProfileMove || isQuitting() || m_awaitedAgent)
        return;
    // A waiting profile move goes before the next turn. The exchange makes it run once, and
    // runningProfileMove holds back further drains until the move reports its end, which drains
    // again.
    if (pendingProfileMove) {
        auto move = std::exchange(pendingProfileMove, nullptr);
        runningProfileMove = true;
        // The move may report back after the session is gone, so its callback checks a guarded
        // pointer instead of using this.
        QPointer<HarnessSession> self(this);
        QTimer::singleShot(0, this, [self, move] {
            move([self] {
                if (!self)
                    return;
                self->runningProfileMove = false;
                self->drainTurns();
            });
        });
        return;
    }
    // A wedged process is given up before a turn is taken. Its id is cleared here, so delivery
    // finds no process and starts a new one.
    if (m_isWedged) {
        m_isWedged = false;
        renewProcessGeneration();
        if (const auto old = std::exchange(m_processID, std::nullopt))
            BrisentaAgent::shared().kill(*old, false);
    }
    std::optional<EngineTurn> turn;
    try {
        turn = queue().takeNext();
    } catch (const std::exception& error) {
        engineFailure(QString::fromUtf8(error.what()));
        return;
    }
    if (!turn) {
        refreshQueue();
        return;
    }
    // Must come before delivery, because the permission has to be in force when the engine gets
    // this turn.
    if (turn->requiresFullAccess.value_or(false))
        setPermission(HarnessPermission::bypassPermissions);
    m_permissionRefusalMessages.clear();
    // take also removes the entry, so a turn's timing isn't left in the map after it has started.
    m_turnTiming = m_turnTimings.take(turn->id);
    if (m_turnTiming)
        m_turnTiming->mark(QStringLiteral("dequeued"),
                           {{"process_available", m_processID.has_value()},
                            {"prewarm_available", m_prewarm && m_prewarm->processID()
                                                      && BrisentaAgent::shared().isRunning(*m_prewarm->processID())}});
    // Counts peer turns in a row: peer, peer, person gives 1, 2, 0. receive weighs this against
    // its limit, which is what stops threads from answering each other without end.
    m_peerHops = turn->fromPeer ? m_peerHops + 1 : 0;
    toldOpener = false;
    setQuestion(std::nullopt);
    setStartupError(std::nullopt);
    std::vector<UserQuestionRequest> questions = m_userQuestions;
    dropAnswersAsTurn(questions);
    if (questions.size() != m_userQuestions.size())
        setUserQuestions(std::move(questions));
    activityClock.lastActivity = QDateTime::currentDateTimeUtc();
    m_stopRequested = false;
    // Taken before the user's row is appended, so that row lies at or after the start of the turn.
    m_turnStartIndex = int(m_items.size());
    // The person sees the shown text when there is one, while the engine later gets the prompt. A
    // peer's message already has its context row from enqueueTurn.
    if (!turn->fromPeer && !hasRow(m_items, turnRowID(turn->id)))
        core().append(HarnessItem(turnRowID(turn->id), HarnessItem::Kind::user,
                                  transcript(turn->shown.value_or(turn->prompt), queuedAttachments(*turn))));
    setEnginePhase(SessionEnginePhase::preparing);
    // Set before the deferred work below, so a drain called in between returns at once and can't
    // take a second turn.
    setBusy(true);
    refreshQueue();
    chooseWorkspace(false);
    m_workspaceTurnFinished = false;
    // Just a thread with a parent, in a mode other than shared, needs a worktree, and then once:
    // later turns find m_isolatedWorkspace set.
    const bool needsWorktree =
        parentID && m_workspaceMode != WorkerWorkspaceMode::shared && !m_isolatedWorkspace;
    // A token for this preparation. Clearing or replacing m_retrievalTask makes the deferred step
    // below give up, which is how a turn is called off before it reaches the engine.
    const QUuid task = QUuid::createUuid();
    m_retrievalTask = task;
    if (needsWorktree) {
        m_preparingWorkspace = true;
        const QString note = QStringLiteral("workspace-preparing");
        // The note has a fixed id, so a later attempt doesn't add it to the transcript a second
        // time.
        if (!hasRow(m_items, note))
            core().append(HarnessItem(note, HarnessItem::Kind::note,
                                      QStringLiteral("Preparing this thread's isolated worktree — the first turn "
                                                     "starts once it is ready.")));
    }
    // Runs from the event loop, after the caller has returned, so it holds its own copy of the
    // turn and checks the token before it does anything.
    QTimer::singleShot(0, this, [this, task, needsWorktree, taken = *turn] {
        if (m_retrievalTask != task) {
            m_preparingWorkspace = false;
            return;
        }
        if (needsWorktree)
            prepareWorktree(taken);
        else
            drainTask(taken);
    });
}

void HarnessSession::drainTask(const EngineTurn& turn)
{
    // The turn may have ended or been replaced while its worktree was made, so it goes on only if
    // it is still the active one.
    const auto active = activeTurn();
    if (!active || active->id != turn.id)
        return;
    beginDesignTurnGuard(turn);
}

// Settles what the engine should resume. A live process needs nothing; otherwise the session's own
// Claude id wins, and a waiting handoff summary rules out the turn's stored id, since the summary
// carries the conversation over instead.
void HarnessSession::deliverDrainedTurn(const EngineTurn& turn)
{
    m_retrievalTask.reset();
    std::optional<QString> resuming;
    if (!m_processID)
        resuming = m_claudeSessionID ? m_claudeSessionID : profileState.pendingSummary ? std::nullopt : turn.resume;
    retrieveAndDeliver(turn.prompt, queuedAttachments(turn), turn.fromPeer, resuming);
}

// ---- Queued-turn controls -------------------------------------------------------------------

bool HarnessSession::canSendQueuedTurnNow() const
{
    // Steering writes to a local Claude process in the middle of a turn, so the turn must have
    // been delivered already: in the preparing phase there is nothing to steer yet.
    return provider() == HarnessProvider::claude && !remoteLink && m_isBusy && !isClosed && !m_completing
        && !m_stopRequested && !switchingProfile && m_enginePhase == SessionEnginePhase::running && activeTurn()
        && m_processID;
}

// Moves a queued turn into the one now running. The engine's answer has three outcomes: true means
// it was taken, no value puts the turn back in the queue, and false leaves the running turn's
// state uncertain.
bool HarnessSession::sendQueuedTurnNow(const QUuid& id)
{
    if (!canSendQueuedTurnNow())
        return false;
    const auto active = m_journal->active();
    if (!active)
        return false;
    // A running turn with less than full access can't take on a message that requires it. The turn
    // stays queued, and the drain raises the permission when its time comes.
    for (const EngineTurn& queued : m_journal->pending())
        if (queued.id == id && queued.requiresFullAccess.value_or(false)
            && m_permission != HarnessPermission::bypassPermissions)
            return false;
    std::optional<EngineTurn> turn;
    try {
        // The journal records the steering before the message is written, tied to the turn it
        // joins.
        turn = m_journal->beginSteering(id, active->id);
    } catch (const std::exception& error) {
        engineFailure(QString::fromUtf8(error.what()));
        refreshQueue();
        return false;
    }
    if (!turn)
        return false;
    const std::vector<HarnessAttachment> attachments = queuedAttachments(*turn);
    const QString message = turn->prompt + ReplyLanguage::context(userLanguage());
    // The row is appended and saved before the engine is asked, so the message stands in the
    // transcript ahead of any reply to it.
    if (!turn->fromPeer && !hasRow(m_items, turnRowID(turn->id)))
        core().append(HarnessItem(turnRowID(turn->id), HarnessItem::Kind::user, transcript(turn->prompt, attachments)));
    refreshQueue();
    persistSession();
    const std::optional<bool> taken = BrisentaAgent::shared().steer(*m_processID, blocks(message, attachments), turn->id);
    if (taken == true) {
        m_lastSteeredTurnID = turn->id;
        m_turnTimings.remove(turn->id);
        m_peerHops = turn->fromPeer ? m_peerHops + 1 : 0;
        return true;
    }
    // No value, as distinct from false: the turn returns to the queue to run on its own later.
    if (!taken) {
        try {
            m_journal->deferSteering(turn->id);
        } catch (const std::exception& error) {
            engineFailure(QString::fromUtf8(error.what()));
            refreshQueue();
            return false;
        }
        // The row has to go, or the drain would find it through hasRow and leave it at this early
        // place instead of adding it where the turn really starts.
        if (!turn->fromPeer) {
            std::vector<HarnessItem> items = m_items;
            std::erase_if(items, [&](const HarnessItem& row) { return row.id() == turnRowID(turn->id); });
            setItems(std::move(items));
        }
        refreshQueue();
        persistSession();
        drainTurns();
        return false;
    }
    // Checked again because the active turn may have ended during the steer; a different turn must
    // not be marked uncertain.
    if (const auto now = m_journal->active(); now && now->id == active->id)
        finishTurn(EngineTurn::State::uncertain);
    return false;
}

void HarnessSession::cancelQueuedTurn(const QUuid& id)
{
    if (remoteLink) {
        // The link gets the whole turn, found among the queued turns of the person. The last
        // argument tells a plain cancel from an edit, which passes true.
        for (const EngineTurn& turn : queuedUserTurns())
            if (turn.id == id)
                remoteLink->cancelQueued(*this, turn, false);
        return;
    }
    if (!m_journal)
        return;
    // Looks through pending turns alone, so an id whose turn has already been taken does nothing
    // here.
    for (const EngineTurn& turn : m_journal->pending()) {
        if (turn.id != id)
            continue;
        try {
            m_journal->transition(id, EngineTurn::State::cancelled);
        } catch (const std::exception& error) {
            engineFailure(QString::fromUtf8(error.what()));
            return;
        }
        refreshQueue();
        return;
    }
}

// Takes a queued turn of the person back into the composer. The turn is copied first, as its
// prompt and attachments are still needed after the journal has cancelled it.
void HarnessSession::editQueuedTurn(const QUuid& id)
{
    std::optional<EngineTurn> turn;
    for (const EngineTurn& queued : queuedUserTurns())
        if (queued.id == id)
            turn = queued;
    if (!turn)
        return;
    if (remoteLink) {
        remoteLink->cancelQueued(*this, *turn, true);
        return;
    }
    try {
        // Cancelled before the draft is touched: if the journal fails, the turn stays queued and
        // the composer is unchanged, so the text can't end up in both.
        queue().transition(id, EngineTurn::State::cancelled);
    } catch (const std::exception& error) {
        engineFailure(QString::fromUtf8(error.what()));
        return;
    }
    // Pasted texts are written out in full before their list is cleared, since the draft refers to
    // them. A draft "b" with a queued "a" becomes "b", a blank line, then "a".
    const QString expanded = HarnessPastedText::expand(m_draft, m_pastedTexts);
    setDraft(expanded.isEmpty() ? turn->prompt : expanded + QStringLiteral("\n\n") + turn->prompt);
    m_pastedTexts.clear();
    std::vector<HarnessAttachment> attachments = m_attachments;
    for (const HarnessAttachment& attachment : queuedAttachments(*turn))
        attachments.push_back(attachment);
    setAttachments(std::move(attachments));
    refreshQueue();
}

// Settles a turn whose fate at the engine is unknown: it is cancelled, and on retry a new turn
// with the same content is queued. Nothing changes in the journal if a process is still found in
// the worktree.
void HarnessSession::resolveUncertainTurn(const QUuid& id, bool retry)
{
    if (remoteLink) {
        remoteLink->resolve(*this, id, retry);
        return;
    }
    if (!m_journal)
        return;
    std::optional<EngineTurn> turn;
    for (const EngineTurn& uncertain : m_journal->uncertain())
        if (uncertain.id == id)
            turn = uncertain;
    if (!turn)
        return;
    // What the interrupted turn started may still work in the worker's checkout: a new engine
    // beside it would meet its writes there. After a restart the checkout is read back first.
    if (retry)
        readBackWorkspace();
    if (retry && m_isolatedWorkspace) {
        if (const auto left = AgentProcessPolicy::leftRunningIn(m_isolatedWorkspace->workingPath())) {
            appendNote(QStringLiteral("Not sent again: “%1” (process %2) from the interrupted turn still runs in %3. "
                                      "End it, then send again.")
                           .arg(left->command, QString::number(left->pid), m_isolatedWorkspace->workingPath()),
                       true);
            return;
        }
    }
    try {
        m_journal->transition(id, EngineTurn::State::cancelled);
        // The new turn has no sender, so if it came from a peer, receive counts it as load against
        // any thread that writes.
        if (retry)
            m_journal->enqueue(turn->prompt, turn->attachments, turn->fromPeer, turn->resume, std::nullopt,
                               turn->requiresFullAccess.value_or(false), turn->shown);
    } catch (const std::exception& error) {
        engineFailure(QString::fromUtf8(error.what()));
        return;
    }
    refreshQueue();
    drainTurns();
}

// Reports a failure but doesn't end the turn or clear the busy state. A caller with an active turn
// must also call finishTurn, as deliver does, or the queue stays blocked.
void HarnessSession::engineFailure(const QString& description)
{
    setStartupError(description);
    setEnginePhase(SessionEnginePhase::failed);
    PhonePush::shared().emitAlert(id, PhonePush::Kind::error, QStringLiteral("failed"), description);
    appendNote(description, true);
}

// ---- Context retrieval and delivery -------------------------------------------------------

void HarnessSession::retrieveAndDeliver(const QString& prompt, const std::vector<HarnessAttachment>& attachments,
                                        bool fromPeer, const std::optional<QString>& resuming)
{
    // Drops the tokens of an earlier retrieval, so its late answer can't deliver an old prompt
    // into this turn.
    cancelRetrieval();
    // Retrieval is off unless the setting turns it on, and a browser agent never uses it; the turn
    // is then delivered within this call.
    if (isBrowserAgent() || !Defaults::standard().boolValue(QStringLiteral("automaticCodeRetrieval"), false)) {
        deliver(prompt, attachments, fromPeer, resuming, {});
        return;
    }
    // The retrieval and the timer below race to deliver. Each checks m_retrievalID and clears it
    // before delivering, so whichever comes second finds no match and the prompt goes out once.
    const QUuid retrieval = QUuid::createUuid();
    m_retrievalID = retrieval;
    m_retrievalTask = retrieval;
    // A peer's message gets an empty context that is ready at once, which is why no timer is
    // started for it.
    QFuture<QString> context = fromPeer ? QtFuture::makeReadyFuture(QString()) : retrieveContext(prompt, workingPath());
    context.then(this, [this, retrieval, prompt, attachments, fromPeer, resuming](const QString& text) {
        if (m_retrievalID != retrieval || m_retrievalTask != retrieval)
            return;
        m_retrievalTask.reset();
        m_retrievalID.reset();
        deliver(prompt, attachments, fromPeer, resuming, text);
    });
    if (fromPeer)
        return;
    QTimer::singleShot(retrievalBudget, this, [this, retrieval, prompt, attachments, fromPeer, resuming] {
        if (m_retrievalID != retrieval)
            return;
        m_retrievalID.reset();
        deliver(prompt, attachments, fromPeer, resuming, {});
    });
}

void HarnessSession::cancelRetrieval()
{
    m_retrievalTask.reset();
    m_retrievalID.reset();
}

void HarnessSession::deliver(const QString& prompt, const std::vector<HarnessAttachment>& attachments, bool fromPeer,
                             const std::optional<QString>& resuming, const QString& retrievedContext)
{
    // Time may have passed since the turn was taken, so one that was ended meanwhile is dropped
    // here without a word.
    const auto active = activeTurn();
    if (!m_isBusy || !active)
        return;
    // A compaction command reaches the engine alone: anything around it
    // would make it an ordinary message.
    const bool command = fromPeer && prompt.trimmed() == QLatin1String("/compact");
    m_contextPacket.reset();
    if (!command) {
        try {
            m_contextPacket = engineContext().prepare(pendingContext, retrievedContext);
        } catch (const std::exception& error) {
            engineFailure(QString::fromUtf8(error.what()));
            finishTurn(EngineTurn::State::failed);
            return;
        }
    }
    // Remembers how many notes this packet was prepared from, so commitContext leaves notes that
    // arrive later for the next turn.
    m_contextNoteCount = command ? 0 : pendingContext.size();
    QString preamble;
    if (profileState.pendingSummary && !command)
        preamble = QStringLiteral("<session-handoff>\n") + *profileState.pendingSummary
            + QStringLiteral("\n</session-handoff>\n");
    if (m_contextPacket)
        preamble += m_contextPacket->text;
    try {
        // Marked as sent before the write, so the journal never shows a turn as unsent when the
        // engine may already have it.
        m_journal->transition(active->id, EngineTurn::State::sent);
    } catch (const std::exception& error) {
        engineFailure(QString::fromUtf8(error.what()));
        finishTurn(EngineTurn::State::failed);
        return;
    }
    if (!fromPeer) {
        // This turn's own row is left out of the search, as the drain has usually added it
        // already. With no other non-empty user row, this is the first message and gives the
        // thread its title.
        const bool titled = std::any_of(m_items.begin(), m_items.end(), [&](const HarnessItem& row) {
            return row.kind() == HarnessItem::Kind::user && row.id() != turnRowID(active->id)
                && !row.text().trimmed().isEmpty();
        });
        if (!titled)
            beginAutomaticTitle(prompt);
        if (!hasRow(m_items, turnRowID(active->id)))
            core().append(HarnessItem(turnRowID(active->id), HarnessItem::Kind::user, transcript(prompt, attachments)));
        savedReplyLanguage = userLanguage();
        persistSession();
    }
    const QString language = command ? QString() : ReplyLanguage::context(userLanguage());
    setEnginePhase(SessionEnginePhase::running);
    failureKind.reset();
    const HarnessProvider engine = provider();
    switch (engine) {
    case HarnessProvider::codex:
        resumeAttempted = m_codexThreadID.has_value();
        break;
    case HarnessProvider::gemini:
        resumeAttempted = m_geminiThreadID.has_value();
        break;
    case HarnessProvider::claude:
        resumeAttempted = !m_processID && resuming.has_value();
        break;
    }
    // An earlier outcome is kept when this turn resumes nothing.
    if (resumeAttempted)
        lastResumeOutcome.reset();
    noteImageDelivery(attachments);
    const QUuid turnID = active->id;
    // Needs m_processID to be set: it is called at once when a process is running, or after one
    // has been started.
    const auto write = [this, turnID, engine, preamble, prompt, language, attachments] {
        if (m_turnTiming) {
            m_turnTiming->mark(QStringLiteral("process_selected"), {{"process_reused", true}});
            m_turnTiming->mark(QStringLiteral("send"));
        }
        BrisentaAgent& broker = BrisentaAgent::shared();
        bool accepted = false;
        if (engine == HarnessProvider::claude) {
            // Claude gets the attachments as content blocks. The other engines get them described
            // in the text, with the images passed as separate file locations.
            accepted = broker.write(*m_processID, blocks(preamble + prompt + language, attachments), turnID);
        } else {
            // Effort is chosen per turn from the prompt, so it has to be set before the write that
            // starts the turn.
            if (engine == HarnessProvider::codex)
                broker.setCodexEffort(*m_processID, codexTurnEffort(prompt, !attachments.empty()));
            std::vector<HarnessImagePayload> images;
            for (const HarnessAttachment& attachment : attachments)
                if (attachment.isImage)
                    images.push_back({attachment.url});
            accepted = broker.write(*m_processID, preamble + transcript(prompt, attachments) + language, images, turnID);
        }
        // The turn may have ended during the write. Its result is then stale and must not finish
        // or commit anything for another turn.
        const auto now = m_journal->active();
        if (!now || now->id != turnID)
            return;
        // Context counts as delivered when the engine has accepted it. After a refusal the notes
        // stay pending, and the turn is uncertain rather than failed, since part of it may have
        // arrived.
        if (accepted) {
            commitContext();
            startMCPRefresh();
        } else
            finishTurn(EngineTurn::State::uncertain);
    };
    if (m_processID) {
        write();
        return;
    }
    // The engine starts once its prompt's files are read, away from the window's thread.
    const QUuid task = QUuid::createUuid();
    // Uses the same token as retrieval, so cancelRetrieval also calls off a start that is waiting
    // for its files.
    m_retrievalTask = task;
    const auto stillWanted = [this, task, turnID] {
        const auto now = m_journal->active();
        return m_retrievalTask == task && m_isBusy && now && now->id == turnID;
    };
    receivedBy(this, gatherPromptFiles())
        .then(this,
            [this, stillWanted, turnID, resuming, write](const ProjectPromptFiles& files) {
                if (!stillWanted())
                    return;
                m_retrievalTask.reset();
                // A process may have appeared while the files were read; it is then used as it is.
                if (!m_processID) {
                    m_promptFiles = files;
                    start(resuming);
                    if (!m_processID) {
                        // start may already have ended the turn on its own, so it is finished here
                        // just if it is still the active one.
                        if (const auto now = m_journal->active(); now && now->id == turnID)
                            finishTurn(EngineTurn::State::failed);
                        return;
                    }
                }
                write();
            })
        .onFailed(this, [this, stillWanted](const std::exception& error) {
            if (!stillWanted())
                return;
            m_retrievalTask.reset();
            engineFailure(QString::fromUtf8(error.what()));
            finishTurn(EngineTurn::State::failed);
        });
}

std::optional<QString> HarnessSession::codexTurnEffort(const QString& prompt, bool hasAttachments) const
{
    std::optional<QString> selected;
    // The first role with a non-empty effort wins: the current resolution, the last launch, the
    // chosen role, the agent's, then the default for the kind. If the resolved role leaves effort
    // empty and the launch role says "high", "high" is passed on.
    for (const auto& role : {engineResolution().selection ? std::optional(engineResolution().selection->role)
                                                          : std::nullopt,
                             launchSelection ? std::optional(launchSelection->role) : std::nullopt, chosenRole(),
                             agent ? std::optional(agent->role) : std::nullopt,
                             kind ? std::optional(EngineAvailability::role(*kind, projectID)) : std::nullopt})
        if (role && !role->effort.isEmpty()) {
            selected = role->effort;
            break;
        }
    const bool enabled = Defaults::standard().boolValue(QStringLiteral("autoEffortForShortTurns"), false);
    // The policy has the last word: with the setting on, it may pick another effort for a short
    // prompt.
    return TurnEffortPolicy::resolve(prompt, selected, enabled, hasAttachments);
}

void HarnessSession::noteImageDelivery(const std::vector<HarnessAttachment>& attachments)
{
    if (provider() != HarnessProvider::gemini
        || std::none_of(attachments.begin(), attachments.end(), [](const auto& a) { return a.isImage; }))
        return;
    const auto active = activeTurn();
    // The turn's id is remembered, so a turn delivered again doesn't repeat the note.
    if (!active || m_imageDeliveryNotes.contains(active->id))
        return;
    m_imageDeliveryNotes.insert(active->id);
    appendNote(QStringLiteral("The image reaches agy as a file path, not as image input; it can open the file itself."),
               false);
}

void HarnessSession::commitContext()
{
    // A compaction command has no packet, so notes waiting at that time stay pending for the next
    // ordinary turn.
    if (!m_contextPacket)
        return;
    engineContext().committed(*m_contextPacket);
    // Removes from the front the notes the packet held. With 3 counted and 1 added since, the
    // first 3 go and 1 stays; the minimum keeps the count within a list that has become shorter.
    pendingContext.remove(0, std::min(m_contextNoteCount, pendingContext.size()));
    m_contextPacket.reset();
}

} // namespace mirovanti
