// Agents use the workbench's terminal tabs: list, start, type into, read and
// stop them. A session started here is an ordinary tab of the project.

#include "app/Harness/Commands/ManagerCommands.h"

#include "app/Engines/EngineAvailability.h"
#include "app/Harness/Parts/OneShotEngine.h"
#include "app/Models/BrowserMCPConfig.h"
#include "app/Models/EngineProfileStore.h"
#include "app/Store/ProjectStore.h"
#include "app/Terminal/AppTerminalView.h"
#include "app/Terminal/TerminalController.h"
#include "app/Terminal/TerminalRegistry.h"
#include "core/Foundation/SupportFiles.h"

#include <QSet>

namespace mirovanti::ManagerCommands {

namespace {

Json terminalError(const QString& sentence)
{
    return Json { { "error", sentence } };
}

// The questions an engine asks before it takes any input; keys typed then answer the question instead.
const char* const startupQuestions[] = {
    "Is this a project you created or one you trust?",
    "Do you trust the files in this folder?",
};

// The start-up question the session's last lines show, if any.
std::optional<QString> pendingStartupQuestion(const TerminalController& controller)
{
    // The question stands above its choices and their hint; a dozen lines hold them all.
    QStringList lines = controller.recentOutput(40).split(QLatin1Char('\n'));
    lines.removeIf([](const QString& line) { return line.trimmed().isEmpty(); });
    const QString last = lines.mid(std::max<qsizetype>(0, lines.size() - 12)).join(QLatin1Char(' ')).simplified();
    for (const char* question : startupQuestions)
        if (last.contains(QString::fromUtf8(question).simplified()))
            return QString::fromUtf8(question);
    return std::nullopt;
}

// The program a session was started to run in its shell ("claude", "codex",
// "agy" or a command's first word), once it has ended and handed the terminal
// to the interactive shell started after it (the shell that ran it with -c
// has been replaced); none while it runs, for a plain shell, and where this
// machine cannot look (a session on a server).
std::optional<QString> endedProgram(const TerminalController& controller)
{
    QString program;
    if (std::holds_alternative<SessionSpec::Kind::Claude>(controller.kind().value))
        program = controller.provider() == HarnessProvider::codex ? QStringLiteral("codex")
            : controller.provider() == HarnessProvider::gemini    ? QStringLiteral("agy")
                                                                  : QStringLiteral("claude");
    else if (const auto* command = std::get_if<SessionSpec::Kind::Command>(&controller.kind().value))
        program = command->line.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    const AppTerminalView* view = controller.termView();
    if (program.isEmpty() || controller.hostID() || !view || !controller.isRunning() || view->processID() <= 0)
        return std::nullopt;
    // Once replaced, the shell that ran the program never comes back, though what replaced it may look
    // so for a moment: a login shell that is a script starts the real one (`-c` again, or a command line
    // read empty mid-exec). Ended stays ended for that process.
    static QSet<std::pair<QUuid, qint64>> ended;
    const std::pair key(controller.sessionID(), qint64(view->processID()));
    if (ended.contains(key))
        return program;
    const std::optional<QByteArray> commandLine = readRegularFile(QStringLiteral("/proc/%1/cmdline").arg(view->processID()));
    if (!commandLine)
        return std::nullopt;
    const QList<QByteArray> arguments = commandLine->split('\0');
    if (arguments.size() < 2 || arguments.contains("-c"))
        return std::nullopt;
    ended.insert(key);
    return program;
}

} // namespace

Json exitStatus(const TerminalController& controller)
{
    return controller.exitCode() ? Json(*controller.exitCode()) : Json(nullptr);
}

std::optional<SessionSpec> addTerminal(ProjectStore& store, const Project& project, const SessionSpec::Kind& kind,
    const std::optional<QString>& title, const std::optional<QUuid>& profileID, const SessionStartHooks& hooks)
{
    if (!store.project(project.id))
        return std::nullopt;
    const std::optional<SessionSpec> spec = store.addSession(kind, title, profileID, project.id);
    if (!spec)
        return std::nullopt;
    const Project current = store.project(project.id).value_or(project);
    if (hooks.spawn)
        hooks.spawn(*spec, current);
    else
        TerminalRegistry::shared().controller(*spec, current);
    return spec;
}

Json sessions(const ProjectStore& store)
{
    Json entries = Json::array();
    for (const Project& project : store.projects())
        for (const SessionSpec& spec : project.sessions)
            if (const TerminalController* controller = TerminalRegistry::shared().existingController(spec.id))
                entries.push_back(Json { { "id", uuidText(spec.id) },
                                         { "project", project.name },
                                         { "title", controller->reportedTitle().value_or(spec.title) },
                                         { "running", controller->isRunning() && !endedProgram(*controller) },
                                         { "exit", exitStatus(*controller) } });
    const auto count = entries.size();
    return Json { { "sessions", std::move(entries) }, { "count", count } };
}

TerminalController* session(const Json& body)
{
    const auto it = body.find("session");
    if (it == body.end() || !it->is_string())
        return nullptr;
    const QString wanted = QString::fromStdString(it->get<std::string>()).trimmed();
    if (wanted.isEmpty())
        return nullptr;
    if (const std::optional<QUuid> id = parseUuid(wanted))
        if (TerminalController* exact = TerminalRegistry::shared().existingController(*id))
            return exact;
    const QString prefix = wanted.toLower();
    TerminalController* found = nullptr;
    for (TerminalController* controller : TerminalRegistry::shared().controllers())
        if (uuidText(controller->sessionID()).toLower().startsWith(prefix)) {
            if (found)
                return nullptr;
            found = controller;
        }
    return found;
}

Json sessionStart(const Json& body, ProjectStore& store, const Project& project, const SessionStartHooks& hooks)
{
    const QString prompt = text(body, "prompt").value_or(QString());
    const QString kindWord = text(body, "kind").value_or(QStringLiteral("claude"));
    const bool shell = kindWord == QLatin1String("shell") && prompt.isEmpty();

    SessionSpec::Kind kind = SessionSpec::Kind::shell();
    std::optional<QUuid> profileID;
    std::optional<QString> fallbackNote;
    QString engine;
    if (!shell) {
        std::optional<ThreadRole> preferred;
        if (const auto named = body.find("engine"); named != body.end()) {
            if (named->is_string())
                preferred = engineRole(QString::fromStdString(named->get<std::string>()), ThreadKind::build);
            if (!preferred)
                return terminalError(QStringLiteral(
                    "invalid engine; use gemini[/<model>], codex[/<model>[/<effort>]], or claude[/<alias>]"));
        }
        EngineAvailability& availability = hooks.resolver ? *hooks.resolver : EngineAvailability::shared();
        const EngineAvailability::Resolution resolution = availability.resolve(
            preferred, std::nullopt, project.id, OneShotEngine::profiles(project), !preferred, true, false);
        if (!resolution.selection)
            return terminalError(resolution.message().value_or(
                QStringLiteral("No engine available; install an engine and sign in in Settings → Engines.")));
        const HarnessProvider provider = resolution.selection->role.provider;
        engine = toString(provider);
        const std::optional<QString> model
            = preferred && !preferred->model.isEmpty() ? std::optional(preferred->model) : std::nullopt;
        if (provider != HarnessProvider::claude || model || !prompt.isEmpty())
            kind = SessionSpec::Kind::command(TerminalController::interactiveCommand(
                provider, model, prompt.isEmpty() ? std::nullopt : std::optional(prompt)));
        else
            kind = SessionSpec::Kind::claude();
        if (provider != HarnessProvider::claude)
            profileID = resolution.selection->profileID;
        if (std::holds_alternative<EngineAvailability::Fallback>(resolution.reason))
            fallbackNote = resolution.message();
    }

    // A claude started here would first ask whether to trust the folder, and the agent's keys would answer it.
    if (!shell && engine == toString(HarnessProvider::claude) && !project.hostID)
        BrowserMCPConfig::markTrusted(EngineProfileStore::of(HarnessProvider::claude).profile(project.claudeProfileID),
            project.path);

    const std::optional<QString> title = text(body, "title");
    const std::optional<SessionSpec> spec = addTerminal(
        store, project, kind, shell ? std::optional(title.value_or(QStringLiteral("shell"))) : title, profileID, hooks);
    if (!spec)
        return terminalError(QStringLiteral("couldn't add a session to ") + project.name);

    Json reply { { "started", uuidText(spec->id) },
                 { "project", project.name },
                 { "title", spec->title },
                 { "note", fallbackNote.value_or(
                               QStringLiteral("the session is running; read it with `mirovanti session output`")) } };
    if (!shell)
        reply["engine"] = engine;
    return reply;
}

Json sessionSend(const Json& body)
{
    TerminalController* controller = session(body);
    if (!controller)
        return terminalError(QStringLiteral("no such session"));
    const std::optional<QString> line = text(body, "text");
    if (!line)
        return terminalError(QStringLiteral("nothing to send"));
    if (!controller->isRunning())
        return terminalError(QStringLiteral("that session has finished"));
    // Typed into the shell left behind, the text would run as a command.
    if (const std::optional<QString> ended = endedProgram(*controller))
        return terminalError(QStringLiteral("the ") + *ended
            + QStringLiteral(" in that session has exited; read `session output`"));
    if (const std::optional<QString> question = pendingStartupQuestion(*controller))
        return terminalError(QStringLiteral("that session is waiting at its start-up question \"") + *question
            + QStringLiteral("\" — the person answers it in the session's tab; nothing was sent"));
    if (AppTerminalView* view = controller->termView())
        view->send(*line + QLatin1Char('\r'));
    return Json { { "sent", line->size() } };
}

Json sessionOutput(const Json& body)
{
    const TerminalController* controller = session(body);
    if (!controller)
        return terminalError(QStringLiteral("no such session"));
    const auto lines = body.find("lines");
    const qint64 wanted = lines != body.end() && lines->is_number_integer() ? lines->get<qint64>() : 40;
    return Json { { "running", controller->isRunning() && !endedProgram(*controller) },
                  { "exit", exitStatus(*controller) },
                  { "output", controller->recentOutput(int(std::clamp<qint64>(wanted, 1, 200))) } };
}

Json sessionStop(const Json& body, ProjectStore& store)
{
    const TerminalController* controller = session(body);
    if (!controller)
        return terminalError(QStringLiteral("no such session"));
    const QUuid id = controller->sessionID();
    store.closeSession(id, controller->projectID());
    // A session the store no longer lists still has its terminal to end.
    TerminalRegistry::shared().close(id);
    return Json { { "stopped", uuidText(id) } };
}

std::optional<ApprovalTexts> approval(const QString& command, const Project& project, bool force,
                                        const std::optional<QString>& remote)
{
    if (command != QLatin1String("git/push"))
        return std::nullopt;
    const QString verb = force ? QStringLiteral("Force-push") : QStringLiteral("Push");
    QString detail = QStringLiteral("%1 %2 to %3.").arg(verb, project.name, remote.value_or(QStringLiteral("its remote")));
    if (force)
        detail += QStringLiteral(" This rewrites history others may have pulled.");
    return ApprovalTexts { verb + QLatin1Char(' ') + project.name, detail };
}

} // namespace mirovanti::ManagerCommands
