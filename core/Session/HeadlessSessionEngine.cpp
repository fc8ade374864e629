/*
 * Carries one turn to an engine process and settles how that delivery ends. begin() resets the
 * per-turn state, marks the turn sent, spawns a process when none is running and writes the
 * message; output lines come back through ingest() to the core. acknowledgeTurn() moves a sent
 * turn on, while engineProcessClosed() and settleResume() deal with a process that ended and a
 * conversation that could not be resumed. They share m_processID, empty when no process is held,
 * and m_processGeneration, which ties output lines to the process they came from.
 */
#include "core/Session/HeadlessSession.h"

#include "core/Brisenta/BrisentaAgent.h"
#include "core/Brisenta/EngineConversationID.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"
#include "core/Session/ReplyLanguage.h"
#include "core/Session/SessionCore.h"
#include "core/Session/TurnEndSteps.h"

#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>

// The engine side of a headless session: a turn handed over by the queue is
// delivered to an engine process started through the broker, and the core's
// reports about the process and the turn are settled here.

namespace mirovanti {

namespace {

const QStringList headlessImageExtensions = {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                             QStringLiteral("gif"), QStringLiteral("webp")};

// Judged by the suffix alone, in any letter case, so "photo.PNG" counts and the file need not
// exist.
bool headlessIsImage(const QUrl& url)
{
    return headlessImageExtensions.contains(QFileInfo(url.toLocalFile()).suffix().toLower());
}

// Call it for files that passed headlessIsImage(): any suffix not tested here, not just jpg and
// jpeg, ends up as image/jpeg.
QString headlessMediaType(const QUrl& url)
{
    const QString extension = QFileInfo(url.toLocalFile()).suffix().toLower();
    if (extension == QLatin1String("png"))
        return QStringLiteral("image/png");
    if (extension == QLatin1String("gif"))
        return QStringLiteral("image/gif");
    if (extension == QLatin1String("webp"))
        return QStringLiteral("image/webp");
    return QStringLiteral("image/jpeg");
}

// None when the key is absent or holds anything but a JSON integer; 1.0 or "1" is refused rather
// than converted.
std::optional<qint64> headlessWholeNumber(const Json& event, const char* key)
{
    const auto value = event.find(key);
    if (value == event.end() || !value->is_number_integer())
        return std::nullopt;
    return value->get<qint64>();
}

} // namespace

// The text for both the visible row and the engine's message. Prompt "Look" with /tmp/a.png gives
// "Look", a blank line, "Attached:" and "- /tmp/a.png (image)"; without a prompt the list stands
// alone.
QString HeadlessSession::transcript(const EngineTurn& turn)
{
    if (turn.attachments.empty())
        return turn.prompt;
    QStringList lines;
    for (const QUrl& url : turn.attachments)
        lines << QStringLiteral("- ") + url.toLocalFile() + (headlessIsImage(url) ? QStringLiteral(" (image)") : QString());
    const QString list = QStringLiteral("Attached:\n") + lines.join(QLatin1Char('\n'));
    return turn.prompt.isEmpty() ? list : turn.prompt + QStringLiteral("\n\n") + list;
}

// A missing file counts as fitting, so begin() still tries to read it instead of leaving it out
// silently. A file of exactly inlineImageLimit bytes fits too.
bool HeadlessSession::fitsImageBlock(const QUrl& url)
{
    const QFileInfo file(url.toLocalFile());
    return !file.exists() || file.size() <= inlineImageLimit;
}

SpawnArgs HeadlessSession::spawnArguments(const std::optional<QString>& resume) const
{
    SpawnArgs args;
    args.provider = toString(m_config.provider);
    args.profileConnectors = m_config.profileConnectors;
    args.command = m_config.command;
    args.reasoningEffort = m_config.effort;
    args.cwd = m_config.workingPath;
    args.permissionMode = m_config.permission;
    args.model = m_config.model;
    switch (m_config.provider) {
    case HarnessProvider::claude:
        // A running Claude process already holds its conversation, so nothing is resumed. For a
        // new one the turn's own resume id wins over the stored one; the other two engines use
        // just their stored thread id.
        args.resume = m_processID ? std::nullopt : resume ? resume : m_claudeSessionID;
        break;
    case HarnessProvider::codex:
        args.resume = m_codexThreadID;
        break;
    case HarnessProvider::gemini:
        args.resume = m_geminiThreadID;
        break;
    }
    args.referenceDirs = m_config.referenceDirs;
    args.toolDirectory = m_config.toolDirectory;
    args.systemPrompt = m_config.systemPrompt;
    args.allowsUserQuestions = m_config.provider == HarnessProvider::claude;
    args.mcpConfig = m_config.mcpConfig;
    args.codexMCPConfig = m_config.codexMCPConfig;
    args.extraEnvironment = m_config.extraEnvironment;
    args.extraEnvironment.insert(QStringLiteral("THREAD"), uuidText(m_config.id));
    return args;
}

// Expects the turn to be the journal's active one. An unreadable image leaves as an Error after
// the turn was marked sent and the process started, so the caller has to handle a turn that is
// already under way.
void HeadlessSession::begin(const EngineTurn& given)
{
    EngineTurn turn = given;
    std::vector<UserQuestionRequest> open;
    // Questions answered by a new turn are dropped, since a turn is now starting; the others stay
    // open.
    for (const UserQuestionRequest& question : m_userQuestions)
        if (!question.answersAsTurn)
            open.push_back(question);
    setUserQuestions(std::move(open));
    m_stopRequested = false;
    setStartupError(std::nullopt);
    m_failureKind.reset();
    m_turnRecord = {};
    // Taken before the turn's row is appended, so a newly added row falls inside the turn's range.
    m_turnStartIndex = m_items.size();

    // The row id comes from the turn id, so a turn that is begun again after a rejected resume
    // does not show its prompt twice.
    const QString rowID = QStringLiteral("turn-") + uuidText(turn.id);
    if (std::none_of(m_items.begin(), m_items.end(), [&](const HarnessItem& row) { return row.id() == rowID; }))
        appendItem(HarnessItem({.id = rowID,
                                .kind = turn.fromPeer ? HarnessItem::Kind::context : HarnessItem::Kind::user,
                                .text = transcript(turn)}));

    setEnginePhase(SessionEnginePhase::preparing);
    setBusy(true);
    // Marked sent before any byte reaches the engine: acknowledgeTurn() and the retry in
    // settleResume() both require this state.
    if (m_journal)
        m_journal->transition(turn.id, EngineTurn::State::sent);
    persistSession();

    // A stored engine id that is not of its engine's form never reaches a command line.
    const std::optional<QString> stored = cliID();
    if ((stored && !isEngineConversationID(m_config.provider, *stored))
        || (turn.resume && !isEngineConversationID(m_config.provider, *turn.resume))) {
        // One malformed id drops both, because spawnArguments() would otherwise fall back from the
        // turn's id to the stored one. The engine then starts without history, which the note
        // tells the person.
        turn.resume.reset();
        setCLIIdentity(std::nullopt);
        appendItem(HarnessItem({.id = uuidText(QUuid::createUuid()), .kind = HarnessItem::Kind::note,
                                .text = TurnEndSteps::historyLostNote(m_config.provider)}));
        persistSession();
    }

    const SpawnArgs args = spawnArguments(turn.resume);
    m_resumeAttempted = args.resume.has_value();
    if (m_resumeAttempted)
        m_lastResumeOutcome.reset();
    setEnginePhase(SessionEnginePhase::running);

    // A process is kept across turns, so a later turn is written to the one already running.
    if (!m_processID) {
        setGeminiResuming(m_config.provider == HarnessProvider::gemini ? args.resume : std::nullopt);
        // Set before the spawn, as the callback compares against it. Lines from a process whose
        // generation has been replaced are dropped, and the QPointer covers a session destroyed
        // before its process.
        m_processGeneration = QUuid::createUuid();
        const QUuid generation = m_processGeneration;
        QPointer<HeadlessSession> self(this);
        m_processID = BrisentaAgent::shared().spawn(args, [self, generation](const QString& line) {
            if (self && self->m_processGeneration == generation)
                self->ingest(line);
        });
    }
    if (!m_processID) {
        finishTurn(EngineTurn::State::failed);
        return;
    }

    std::vector<HarnessImagePayload> images;
    for (const QUrl& url : turn.attachments)
        if (headlessIsImage(url))
            images.push_back({url});
    QString message;
    if (m_pendingHandoffSummary)
        message = *m_pendingHandoffSummary + QStringLiteral("\n\n");
    // The reply language is added to the message alone; the visible row shows the plain
    // transcript.
    message += transcript(turn) + ReplyLanguage::context(m_replyLanguage);
    // Remembers which turn carried the summary. The pending summary itself is not cleared here.
    m_handoffCarrier = m_pendingHandoffSummary ? std::optional(turn.id) : std::nullopt;

    bool accepted = false;
    // Claude gets image blocks followed by one text block; the other engines get the text with the
    // image URLs beside it.
    if (m_config.provider == HarnessProvider::claude) {
        Json blocks = Json::array();
        for (const QUrl& url : turn.attachments) {
            // An image over the limit is not inlined, but its path still reaches the engine
            // through the transcript's list.
            if (!headlessIsImage(url) || !fitsImageBlock(url))
                continue;
            // A file the person attached: a FIFO or a device in its place fails rather than waits.
            QByteArray bytes;
            try {
                bytes = HostFiles::pickedByPerson(LocalHost::shared()).read(url.toLocalFile());
            } catch (const HostError& error) {
                throw Error(QStringLiteral("Could not read the image %1: %2").arg(url.toLocalFile(), error.message()));
            }
            blocks.push_back({{"type", "image"},
                              {"source",
                               {{"type", "base64"}, {"media_type", headlessMediaType(url)},
                                {"data", bytes.toBase64().toStdString()}}}});
        }
        if (!message.isEmpty())
            blocks.push_back({{"type", "text"}, {"text", message}});
        accepted = BrisentaAgent::shared().write(*m_processID, blocks, turn.id);
    } else {
        accepted = BrisentaAgent::shared().write(*m_processID, message, images, turn.id);
    }
    // A refused write leaves open what the engine received, hence uncertain rather than failed.
    // The check on the active turn keeps a turn that was settled meanwhile from being finished
    // again.
    if (!accepted && m_journal && m_journal->active() && m_journal->active()->id == turn.id)
        finishTurn(EngineTurn::State::uncertain);
}

void HeadlessSession::ingest(const QString& line)
{
    if (m_isClosed)
        return;
    // Parsing without exceptions: a line that is not JSON yields a non-object, skips the exit
    // fields and still goes to the core.
    const Json event = Json::parse(line.toStdString(), nullptr, false);
    if (event.is_object() && event.value("type", "") == "_closed") {
        // Stored before the core sees the line, because engineProcessClosed() decides the turn's
        // end from these two fields.
        m_exitCode = headlessWholeNumber(event, "exitCode");
        m_exitSignal = headlessWholeNumber(event, "signal");
    }
    core().ingest(line);
}

void HeadlessSession::engineProcessClosed()
{
    m_processID.reset();
    // A fresh generation makes lines still arriving from the ended process fail the comparison in
    // begin()'s callback.
    m_processGeneration = QUuid::createUuid();
    core().closeUserQuestions(std::nullopt);
    m_engineContext.reset();
    // A known lost conversation explains the exit, so it is settled as such and the exit code is
    // not examined.
    if (m_resumeMissing) {
        setResumeMissing(false);
        settleResume(SessionResumeOutcome::historyLost(), m_config.provider, false);
    } else if (m_journal && m_journal->active()) {
        // With a turn still active, exit code 0 or no code at all gives uncertain; code 1 gives an
        // error note and failed. A signal takes precedence over a code, and the else branch can
        // read m_exitCode because it is then present and non-zero.
        if (!m_exitSignal && (!m_exitCode || *m_exitCode == 0)) {
            finishTurn(EngineTurn::State::uncertain);
        } else {
            const QString text = m_exitSignal
                ? QStringLiteral("Engine process ended with signal %1.").arg(*m_exitSignal)
                : QStringLiteral("Engine process exited with code %1.").arg(*m_exitCode);
            appendItem(HarnessItem({.id = uuidText(QUuid::createUuid()), .kind = HarnessItem::Kind::note,
                                    .text = failureNote(text, std::nullopt), .isError = true}));
            finishTurn(EngineTurn::State::failed);
        }
    } else {
        setBusy(false);
    }
    persistSession();
    // Cleared last, so the end of the next process is not judged by this one's values.
    m_exitCode.reset();
    m_exitSignal.reset();
}

// Any outcome except lost history is just recorded. For lost history `continuing`, or Gemini,
// means the turn goes on in the same process; otherwise the stored id is dropped, the process
// retired and a turn not yet acknowledged is queued for another try.
void HeadlessSession::settleResume(const SessionResumeOutcome& outcome, HarnessProvider provider, bool continuing)
{
    m_lastResumeOutcome = outcome;
    if (!std::holds_alternative<SessionResumeOutcome::HistoryLost>(outcome.value))
        return;
    QString note = TurnEndSteps::historyLostNote(provider);
    // The summary becomes pending again, so the next begin() puts it in front of its message, and
    // the retry's own note replaces the general one.
    if (m_handoffRetry) {
        m_pendingHandoffSummary = m_handoffRetry->summary;
        note = m_handoffRetry->note;
        m_handoffCarrier.reset();
        m_handoffRetry.reset();
    }
    appendItem(HarnessItem({.id = uuidText(QUuid::createUuid()), .kind = HarnessItem::Kind::note, .text = note}));
    if (continuing || provider == HarnessProvider::gemini) {
        persistSession();
        return;
    }
    // Cleared before the turn is tried again, or spawnArguments() would offer the same lost
    // conversation.
    if (provider == HarnessProvider::claude)
        setClaudeSessionID(std::nullopt);
    else
        setCodexThreadID(std::nullopt);
    retireProcess();
    const std::optional<EngineTurn> active = m_journal ? m_journal->active() : std::nullopt;
    if (!active) {
        setBusy(false);
        persistSession();
        return;
    }
    // Past sent, the engine may already have acted on the turn, and sending it again could repeat
    // that work.
    if (active->state != EngineTurn::State::sent) {
        finishTurn(EngineTurn::State::uncertain);
        return;
    }
    try {
        m_journal->rejectedResume(active->id);
    } catch (const std::exception& error) {
        engineFailure(error);
        finishTurn(EngineTurn::State::failed);
        return;
    }
    setBusy(false);
    persistSession();
    scheduleDrain();
}

// True means the loss has been settled here; false leaves the message to the caller. When
// m_resumeMissing is already set the message is not classified at all.
bool HeadlessSession::codexResumeLost(const std::optional<QString>& message)
{
    if (m_config.provider != HarnessProvider::codex || !m_codexThreadID)
        return false;
    if (!m_resumeMissing) {
        const auto outcome = SessionResumeOutcome::classify(HarnessProvider::codex, message.value_or(QString()));
        if (!outcome || !std::holds_alternative<SessionResumeOutcome::HistoryLost>(outcome->value))
            return false;
    }
    // Reset first, so the process's end does not settle the same loss a second time.
    setResumeMissing(false);
    settleResume(SessionResumeOutcome::historyLost(), HarnessProvider::codex, false);
    return true;
}

// Without an id the active turn is meant. A repeated or late acknowledgement does nothing, as the
// turn is no longer in sent.
void HeadlessSession::acknowledgeTurn(const std::optional<QUuid>& turnID)
{
    const std::optional<EngineTurn> active = m_journal ? m_journal->active() : std::nullopt;
    if (!active || (turnID && *turnID != active->id) || active->state != EngineTurn::State::sent)
        return;
    // An acknowledgement with no outcome recorded so far is the evidence that the attempted resume
    // worked.
    if (m_resumeAttempted && !m_lastResumeOutcome)
        m_lastResumeOutcome = SessionResumeOutcome::restored();
    try {
        m_journal->transition(active->id, EngineTurn::State::acknowledged);
    } catch (const std::exception& error) {
        engineFailure(error);
    }
}

QString HeadlessSession::failureNote(const QString& message, std::optional<qint64> code)
{
    return TurnEndSteps::failureNote(message, code, m_failureKind);
}

void HeadlessSession::wrote(const QString& path)
{
    m_turnRecord.changed(path);
}

// Pending commands are skipped because their result is not known yet; any finished status but ok
// is recorded as not passed.
void HeadlessSession::ran(const HarnessItem& item)
{
    if (item.kind() == HarnessItem::Kind::tool && item.name() == QLatin1String("Bash")
        && item.status() != HarnessItem::Status::pending)
        m_turnRecord.checked(item.id(), item.argumentSummary(), item.status() == HarnessItem::Status::ok);
}

bool HeadlessSession::answerEngineQuestion(const QUuid& processID, const QString& requestID,
                                           const UserQuestionRequest::Answers& answers)
{
    return BrisentaAgent::shared().answerQuestion(processID, requestID, answers);
}

} // namespace mirovanti
