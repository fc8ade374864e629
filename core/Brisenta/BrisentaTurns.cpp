// Codex and agy: one process per turn, the next turn resuming the thread or
// conversation the engine reported.
#include "core/Brisenta/BrisentaAgent.h"

#include "core/Agent/CodexMCPConfig.h"
#include "core/Agent/ShellEnvironment.h"
#include "core/Brisenta/BrisentaError.h"
#include "core/Brisenta/BrisentaSession.h"
#include "core/Brisenta/EngineConversationID.h"
#include "core/Brisenta/ExecutableLookup.h"
#include "core/Harness/HarnessText.h"

#include <QDir>
#include <QFileInfo>

namespace mirovanti {

// Records a session and starts a process only if there is an initial prompt. The launch settings
// are copied into the session because runTurn() builds a new command line from them for each turn.
QUuid BrisentaAgent::spawnTurns(const SpawnArgs& args, Receiver onEvent, bool gemini)
{
    std::optional<QString> cwd = args.cwd;
    // The artifact folder takes the place of the given working folder, but only if it is a
    // directory after mkpath(); when it could not be made, args.cwd stays in force.
    if (args.artifactFile && !args.artifactFile->isEmpty()) {
        QDir().mkpath(*args.artifactFile);
        if (QFileInfo(*args.artifactFile).isDir())
            cwd = args.artifactFile;
    }
    // Without a folder agy would work in the application's own one.
    if (gemini && (!cwd || cwd->isEmpty()))
        throw BrisentaError(QStringLiteral("couldn't start agy: the conversation has no working folder."));

    auto created = std::make_shared<Session>();
    created->isCodex = !gemini;
    created->isGemini = gemini;
    created->onEvent = std::move(onEvent);
    const QString engine = gemini ? QStringLiteral("agy") : QStringLiteral("codex");
    // A given command wins over the lookup. When the lookup finds nothing the bare engine name is
    // kept, which leaves the failure to the launch in runTurn(), where it is reported as an event.
    created->command = args.command ? *args.command
                                    : ExecutableLookup::which(engine, std::nullopt, QDir::homePath()).value_or(engine);
    created->cwd = cwd;
    created->model = args.model;
    created->referenceDir = args.referenceDir;
    // An id that does not fit the engine is dropped, so the first turn opens a new conversation
    // and carries the briefing.
    if (args.resume && isEngineConversationID(gemini ? HarnessProvider::gemini : HarnessProvider::codex, *args.resume))
        created->threadID = args.resume;
    created->toolDirectory = args.toolDirectory;
    created->environment = args.extraEnvironment;
    created->profileID = args.profileID;
    created->briefing = args.systemPrompt;
    created->effort = args.reasoningEffort;
    if (gemini) {
        created->referenceDirs = args.referenceDirs;
        created->permissionMode = args.permissionMode;
    } else {
        // The sandbox and MCP settings are worked out here once; runTurn() passes the stored
        // values on as they are.
        created->sandbox = codexSandbox(args.permissionMode);
        const auto mapping = codexSpawnMapping(args, CodexMCPConfig::codexProfileTransports(codexHome(args)));
        created->codexMCPConfig = args.codexMCPConfig + mapping.overrides;
    }

    const QUuid id = QUuid::createUuid();
    // The session must be registered before runTurn(), which looks it up by id and returns
    // silently if it is not there.
    m_sessions.insert(id, created);
    send({{"type", "_provider"},
          {"provider", gemini ? "gemini" : "codex"},
          {"model", args.model.value_or(QString()).toStdString()}},
         id);
    // A prompt of nothing but spaces and tabs starts no turn, and the session then waits for its
    // first one.
    if (args.initialPrompt && !text::trimmedSpacesAndTabs(*args.initialPrompt).isEmpty())
        runTurn(id, *args.initialPrompt, gemini ? std::vector<HarnessImagePayload>() : args.images);
    return id;
}

// Does not check for a turn that is still running, so the caller must. A second launch would
// replace target->handle, and the first process's remaining lines and its exit would then be
// ignored.
void BrisentaAgent::runTurn(const QUuid& sessionID, const QString& text, const std::vector<HarnessImagePayload>& images)
{
    const auto target = session(sessionID);
    if (!target)
        return;
    const bool gemini = target->isGemini;
    // Cleared so that turnExited() does not report this turn as interrupted because the one before
    // it was.
    target->interrupted = false;
    QString prompt = text;
    // A resumed thread already has its briefing.
    if (!target->threadID && target->briefing && !target->briefing->isEmpty())
        prompt = *target->briefing + QStringLiteral("\n\n") + prompt;
    const QStringList arguments =
        gemini ? geminiArguments(prompt, target->model, target->effort, target->threadID, target->cwd.value_or(QString()),
                                 target->referenceDir, target->referenceDirs)
               : codexArguments(target->threadID, target->sandbox, target->effort, target->model, target->cwd,
                                target->referenceDir, target->codexMCPConfig, images, prompt);

    Environment environment = processEnvironment();
    // The session's tool directory comes first, so its programs are found before others of the
    // same name; empty parts are left out because an empty PATH entry means the current folder.
    QStringList path;
    for (const QString& part : {target->toolDirectory.value_or(QString()), ShellEnvironment::path()})
        if (!part.isEmpty())
            path << part;
    environment.insert(QStringLiteral("PATH"), path.join(QLatin1Char(':')));
    const QString provider = gemini ? QStringLiteral("gemini") : QStringLiteral("codex");
    noteDefaultHooks(provider);
    (gemini ? environmentHooks().gemini : environmentHooks().codex)(target->profileID, target->cwd, environment);
    // Inserted last so that the session's own variables win over the inherited ones, the PATH
    // built above and whatever the hook has set.
    environment.insert(target->environment);

    EngineLaunchRequest request {target->command,
                                 arguments,
                                 environment,
                                 target->cwd && !target->cwd->isEmpty() ? target->cwd : std::nullopt,
                                 target->toolDirectory,
                                 EngineStdinMode::null, // the prompt travels on the command line
                                 sessionID,
                                 provider};
    // Both callbacks share this run, which ties each line and the exit to the process they came
    // from. They compare run->handle with target->handle, so they take effect only once both are
    // set below.
    auto run = std::make_shared<TurnRun>();
    run->sessionID = sessionID;
    try {
        settleEnginePath(request);
        // Becomes null when the agent is destroyed, so a callback that arrives later does nothing.
        const QPointer<BrisentaAgent> self(this);
        run->handle = m_launcher->launch(
            request,
            [self, run](const QString& line, bool isError) {
                if (self)
                    self->turnLine(run, line, isError);
            },
            [self, run](const EngineExit& exit) {
                if (self)
                    self->turnExited(run, exit);
            });
    } catch (const std::exception& error) {
        const std::string message =
            QStringLiteral("couldn't start %1: %2").arg(target->command, QString::fromUtf8(error.what())).toStdString();
        // A failed launch is sent in the form of the engine's own closing event, so the receiver
        // can treat it like any other failed turn.
        if (gemini)
            send({{"event", "result"}, {"result", {{"status", "ERROR"}, {"response", ""}, {"error", message}}}},
                 sessionID);
        else
            send({{"type", "turn.failed"}, {"error", {{"message", message}}}}, sessionID);
        // Each queued turn still runs, in order, with its own outcome.
        runNextQueuedTurn(sessionID);
        return;
    }
    target->handle = run->handle;
    recordIdentity(target);
}

void BrisentaAgent::turnLine(const std::shared_ptr<TurnRun>& run, const QString& line, bool isError)
{
    const auto target = session(run->sessionID);
    // Lines of a process that is no longer the session's own are dropped.
    if (!run->handle || !target || target->handle != run->handle)
        return;
    if (isError) {
        if (target->isCodex && text::trimmedSpacesAndTabs(line) == QLatin1String("Reading additional input from stdin..."))
            return;
        send({{"type", "_stderr"}, {"text", line.toStdString()}}, run->sessionID);
        return;
    }
    // A line that is not a JSON object becomes null here. textField() finds nothing in it, so it
    // matches no case below and is delivered unchanged.
    const Json object = parseObjectLine(line);
    if (target->isGemini) {
        // Each valid id agy reports replaces the previous one, whereas Codex keeps its first. Once
        // an id is stored, later turns resume it and leave out the briefing.
        if (textField(object, "event") == QStringLiteral("init")) {
            if (const auto conversation = textField(object, "conversation_id");
                conversation && isEngineConversationID(HarnessProvider::gemini, *conversation))
                target->threadID = conversation;
        } else if (textField(object, "event") == QStringLiteral("result")) {
            // Held until the process ends, so that turnExited() can weigh it together with the
            // exit status and the receiver does not see the turn finish while its process still
            // runs.
            run->terminal = line;
            return;
        }
    } else {
        const auto type = textField(object, "type");
        if (!target->threadID && type == QStringLiteral("thread.started"))
            if (const auto thread = textField(object, "thread_id");
                thread && isEngineConversationID(HarnessProvider::codex, *thread))
                target->threadID = thread; // the first one stays for the session
        if (type == QStringLiteral("turn.completed") || type == QStringLiteral("turn.failed")) {
            run->terminal = line;
            return;
        }
    }
    deliver(target, line);
}

void BrisentaAgent::turnExited(const std::shared_ptr<TurnRun>& run, const EngineExit& exit)
{
    const auto target = session(run->sessionID);
    if (!run->handle || !target || target->handle != run->handle)
        return; // killed or replaced
    // Released before any event goes out, so a receiver that answers the event with a new turn
    // finds the session free.
    target->handle.reset();
    // An interrupted turn sends only this event; a closing line already held back is dropped.
    if (target->interrupted)
        send({{"type", "_interrupted"}}, run->sessionID);
    else
        deliver(target, target->isGemini ? geminiExitEvent(run->terminal, exit.status)
                                         : codexExitEvent(run->terminal, exit.status));
    runNextQueuedTurn(run->sessionID);
}

void BrisentaAgent::runNextQueuedTurn(const QUuid& sessionID)
{
    const auto target = session(sessionID);
    // A turn the receiver started meanwhile runs first; the queue follows it.
    if (!target || target->handle || target->pendingTurns.empty())
        return;
    auto [text, images] = std::move(target->pendingTurns.front());
    // Removed before the launch because a failed launch calls this method again. With three turns
    // queued and none able to start, three failures are sent in order and the calls end at the
    // empty queue.
    target->pendingTurns.pop_front();
    runTurn(sessionID, text, target->isGemini ? std::vector<HarnessImagePayload>() : images);
}

// Applies from the next launch, since a running process keeps the arguments it was started with.
// Unknown sessions and agy sessions are left alone.
void BrisentaAgent::setCodexEffort(const QUuid& sessionID, const std::optional<QString>& effort)
{
    if (const auto target = session(sessionID); target && target->isCodex)
        target->effort = effort;
}

} // namespace mirovanti
