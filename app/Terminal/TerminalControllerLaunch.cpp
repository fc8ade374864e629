// What a terminal session runs: the executable, its arguments and its
// environment for every kind, role and engine, here and on a remote host.

#include "app/Terminal/TerminalController.h"

#include "app/Agent/AgentPrompts.h"
#include "app/Agent/BrowserControlServer.h"
#include "core/Agent/ShellEnvironment.h"
#include "core/Brisenta/ExecutableLookup.h"
#include "app/Brisenta/BrisentaBrief.h"
#include "app/Brisenta/BrisentaDesignMCPConfig.h"
#include "core/Brisenta/BrisentaFiles.h"
#include "app/CLI/ProjectCLIs.h"
#include "core/Foundation/Json.h"
#include "core/Foundation/Overloaded.h"
#include "core/Foundation/ShellQuote.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Host/HostFileTurns.h"
#include "core/Host/LocalHost.h"
#include "app/Host/HostRegistry.h"
#include "app/Host/SSHConnection.h"
#include "core/Models/AppEnv.h"
#include "core/Models/AppPaths.h"
#include "app/Models/AppSettings.h"
#include "app/Models/EngineProfiles.h"
#include "app/Store/ProjectStore.h"

#include <QDir>
#include <QFileInfo>

namespace mirovanti {

namespace {

const QString loginShellAgain = QStringLiteral(R"(exec "${SHELL:-bash}" -l)");

// The zsh start-up files: each loads the person's own file from their
// ZDOTDIR; .zshrc also shortens the prompt. zsh reads them from ZDOTDIR, which
// the terminal points here. The files read after the person's last ones
// (.zshrc, and .zlogin for a login shell) end on the tool-folders step, in sh
// emulation, since a .zprofile may have set PATH afresh.
const QString homeZdotdir = AppEnv::shell(QStringLiteral("HOME_ZDOTDIR"), QStringLiteral("$HOME"));

QString zshToolsFirst(const std::optional<QString>& step)
{
    return step ? QStringLiteral("emulate sh -c ") + shellQuoted(QStringLiteral(". ") + shellQuoted(*step)) : QString();
}

QString zshrcWrapper(const std::optional<QString>& step)
{
    QString text = QStringLiteral("# Written by Mirovanti. Loads your own setup, then shortens the prompt.\n")
        + QStringLiteral("ZDOTDIR=\"") + homeZdotdir + QStringLiteral("\"\n")
        + QStringLiteral("[ -f \"$ZDOTDIR/.zshrc\" ] && source \"$ZDOTDIR/.zshrc\"\n")
        + QStringLiteral("PROMPT='%F{244}%1~%f %# '\n") + QStringLiteral("RPROMPT=''");
    if (step)
        text += QLatin1Char('\n') + zshToolsFirst(step);
    return text;
}

// .zshenv, .zprofile and .zlogin come before and after .zshrc: they source
// the person's file of the same name and leave ZDOTDIR here, so zsh goes on
// to this folder's next file. A ZDOTDIR the person's .zshenv sets is where
// the later files are then looked for.
QString zshLoader(const QString& name, const std::optional<QString>& step)
{
    QString text = QStringLiteral("# Written by Mirovanti. Loads your own %1.\n").arg(name)
        + QStringLiteral("__mirovanti_zdotdir=\"$ZDOTDIR\"\n") + QStringLiteral("ZDOTDIR=\"") + homeZdotdir
        + QStringLiteral("\"\n") + QStringLiteral("[ -f \"$ZDOTDIR/%1\" ] && source \"$ZDOTDIR/%1\"\n").arg(name);
    if (name == QLatin1String(".zshenv"))
        text += QStringLiteral("export MIROVANTI_HOME_ZDOTDIR=\"$ZDOTDIR\"\n");
    if (name == QLatin1String(".zlogin") && step)
        text += zshToolsFirst(step) + QLatin1Char('\n');
    return text + QStringLiteral("ZDOTDIR=\"$__mirovanti_zdotdir\"\nunset __mirovanti_zdotdir\n");
}

// The one step every start-up file ends on: MIROVANTI_TOOL_PATH (the tool
// folders and the engines' folders) first on PATH, each once, the rest after
// in its order, since a profile (Debian's /etc/profile among them) may set
// PATH afresh. Plain POSIX: bash, dash and zsh (in sh emulation) run it alike.
QString toolsFirst()
{
    return QStringLiteral("# Written by Mirovanti. Puts the app's tool folders first on PATH.\n"
                          "__mirovanti_first=\"")
        + AppEnv::shell(QStringLiteral("TOOL_PATH"), QString())
        + QStringLiteral("\"\n"
                         "if [ -n \"$__mirovanti_first\" ]; then\n"
                         "    __mirovanti_rest=$(IFS=:; set -f; for __mirovanti_folder in $PATH; do\n"
                         "        case \":$__mirovanti_first:\" in *\":$__mirovanti_folder:\"*) ;; *) printf '%s:' \"$__mirovanti_folder\" ;; esac\n"
                         "    done)\n"
                         "    __mirovanti_rest=\"${__mirovanti_rest%:}\"\n"
                         "    export PATH=\"$__mirovanti_first${__mirovanti_rest:+:$__mirovanti_rest}\"\n"
                         "fi\n"
                         "unset __mirovanti_first __mirovanti_rest\n");
}

// The step's file, written afresh; none when it cannot be written.
std::optional<QString> toolsFirstFile()
{
    const QString file = AppPaths::support(QStringLiteral("shell/tools-first.sh"));
    makeSupportFolder(QFileInfo(file).path());
    try {
        writeSupportFile(file, toolsFirst().toUtf8());
    } catch (const Error&) {
        return std::nullopt;
    }
    return file;
}

// A line that runs the step, for a start-up file that ends on it.
QString runToolsFirst(const std::optional<QString>& step)
{
    return step ? QStringLiteral(". ") + shellQuoted(*step) + QLatin1Char('\n') : QString();
}

// bash named so starts on this file instead of as a login shell: it reads
// what a login shell reads, then runs the step.
QString bashStartup(const std::optional<QString>& step)
{
    return QStringLiteral("# Written by Mirovanti. Loads your login setup, then puts the app's tool folders first.\n"
                          "[ -r /etc/profile ] && . /etc/profile\n"
                          "for __mirovanti_file in \"$HOME/.bash_profile\" \"$HOME/.bash_login\" \"$HOME/.profile\"; do\n"
                          "    if [ -r \"$__mirovanti_file\" ]; then . \"$__mirovanti_file\"; break; fi\n"
                          "done\n"
                          "unset __mirovanti_file\n")
        + runToolsFirst(step);
}

// Every other POSIX shell reads the file ENV names as it starts
// interactively, after a login shell's profile: it loads the person's own ENV
// file, then runs the step.
QString posixStartup(const std::optional<QString>& step)
{
    return QStringLiteral("# Written by Mirovanti. Loads your own ENV file, then puts the app's tool folders first.\n"
                          "__mirovanti_own=\"")
        + AppEnv::shell(QStringLiteral("HOME_ENV"), QString())
        + QStringLiteral("\"\n"
                         "if [ -n \"$__mirovanti_own\" ] && [ -r \"$__mirovanti_own\" ]; then . \"$__mirovanti_own\"; fi\n"
                         "unset __mirovanti_own\n")
        + runToolsFirst(step);
}

// bash reached any other way (a wrapper script that execs it, as a login
// shell or not) reads only the person's files; what it runs before its first
// prompt comes from the environment, so the step runs there, once. A
// PROMPT_COMMAND the person's files add to keeps it; one they replace it with
// does not.
QString firstPromptHook(const QString& step)
{
    return QStringLiteral("if [ -z \"${__mirovanti_tools_first-}\" ]; then __mirovanti_tools_first=1; . ")
        + shellQuoted(step) + QStringLiteral("; fi");
}

// bash in its own mode, told by the name it runs under: bash as sh reads
// ENV, not --rcfile, and a file of another name may be anything.
bool namedBash(const QString& shell)
{
    return QFileInfo(shell).fileName() == QLatin1String("bash");
}

// The canvas project's root of a design session's folder.
QString designRoot(const QString& workingDirectory)
{
    QString root = workingDirectory;
    const QString designFolder = QStringLiteral("/.mirovanti/design");
    if (root.endsWith(designFolder))
        root.chop(designFolder.size());
    return root;
}

QString roleName(const std::optional<SessionRole>& role)
{
    return toString(role.value_or(SessionRole::general));
}

TerminalController::Launch failingLaunch(const QString& message)
{
    return {QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), QStringLiteral(R"(printf '%s\n' "$1"; exit 1)"), QStringLiteral("sh"), message}};
}

} // namespace

const QStringList& TerminalController::inheritedNoise()
{
    static const QStringList names = {
        QStringLiteral("CLAUDECODE"),          QStringLiteral("CLAUDE_CODE_CHILD_SESSION"),
        QStringLiteral("CLAUDE_CODE_ENTRYPOINT"), QStringLiteral("CLAUDE_CODE_EXECPATH"),
        QStringLiteral("CLAUDE_CODE_SESSION_ID"), QStringLiteral("CLAUDE_EFFORT"),
        QStringLiteral("CLAUDE_PID"),          QStringLiteral("TERM_SESSION_ID"),
        QStringLiteral("TERM_PROGRAM_VERSION"), QStringLiteral("XPC_SERVICE_NAME"),
        QStringLiteral("XPC_FLAGS"),           QStringLiteral("__CFBundleIdentifier"),
        QStringLiteral("__CF_USER_TEXT_ENCODING"),
    };
    return names;
}

QStringList TerminalController::launchArguments(const QString& shell, const std::optional<QString>& codebase) const
{
    const std::optional<QString> startup = namedBash(shell) ? bashStartupFile() : std::nullopt;
    const QStringList interactive = startup ? QStringList {QStringLiteral("--rcfile"), *startup} : QStringList {QStringLiteral("-l")};
    const QString login = QStringLiteral("-l");
    const QString thenShell = QStringLiteral("; exec ") + shellQuoted(shell)
        + (startup ? QStringLiteral(" --rcfile ") + shellQuoted(*startup) : QStringLiteral(" -l"));
    const QString account = engineAccountPrefix(m_provider, m_engineProfileID, m_workingDirectory);
    const auto inShell = [&](const QString& accountPrefix, const QString& command) {
        const QString engine = command.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
        const bool isEngine = engine == QLatin1String("claude") || engine == QLatin1String("codex")
            || engine == QLatin1String("agy");
        return QStringList {login, QStringLiteral("-c"),
                            toolPathPrefix(m_role, m_projectID, isEngine ? engine : QString()) + accountPrefix + command
                                + thenShell};
    };
    return std::visit(
        Overloaded {
            [&](const SessionSpec::Kind::Shell&) { return interactive; },
            [&](const SessionSpec::Kind::Web&) { return interactive; },
            [&](const SessionSpec::Kind::Claude&) {
                switch (m_provider) {
                case HarnessProvider::codex:
                    return inShell(account, QStringLiteral("codex"));
                case HarnessProvider::gemini:
                    return inShell(account, QStringLiteral("agy"));
                case HarnessProvider::claude:
                    break;
                }
                return inShell({}, claudeCommand(m_role, m_projectID, m_workingDirectory, codebase));
            },
            [&](const SessionSpec::Kind::Command& command) {
                if (m_provider != HarnessProvider::claude)
                    return inShell(account, command.line);
                // A command of a Claude session still picks the account of the engine it names.
                const HarnessProvider named = commandProvider(command.line).value_or(HarnessProvider::claude);
                return inShell(engineAccountPrefix(named, m_engineProfileID, m_workingDirectory), command.line);
            },
        },
        m_kind.value);
}

Environment TerminalController::environment() const
{
    Environment environment = processEnvironment();
    for (const QString& name : inheritedNoise())
        environment.remove(name);
    for (auto it = environment.begin(); it != environment.end();) {
        if (it.key().startsWith(QLatin1String("ITERM_")))
            it = environment.erase(it);
        else
            ++it;
    }
    ClaudeProfiles::shared().apply(m_claudeProfileID, environment);
    // A codex typed in any terminal of the project uses the project's account.
    CodexProfiles::shared().apply(ProjectStore::codexProfileID(m_workingDirectory), environment);
    ProjectCLIs::shared().apply(environment, m_workingDirectory, false);

    QStringList path = toolDirectories(m_role, m_projectID);
    const QString current = environment.value(QStringLiteral("PATH"));
    const QString inherited = current.isEmpty() ? ShellEnvironment::path() : current;
    // What a start-up file puts first again after a profile set PATH afresh:
    // the tool folders and the folders of the engines found now.
    QStringList first = path;
    for (const QString& engine : {QStringLiteral("claude"), QStringLiteral("codex"), QStringLiteral("agy")})
        if (const std::optional<QString> found = ExecutableLookup::which(engine, inherited, QDir::homePath()))
            if (const QString folder = QFileInfo(*found).absolutePath(); !first.contains(folder))
                first << folder;
    AppEnv::set(QStringLiteral("TOOL_PATH"), first.join(QLatin1Char(':')), environment);
    path << inherited;
    environment.insert(QStringLiteral("PATH"), path.join(QLatin1Char(':')));
    if (const std::optional<QString> startup = posixStartupFile()) {
        if (const QString own = environment.value(QStringLiteral("ENV")); !own.isEmpty() && own != *startup)
            AppEnv::set(QStringLiteral("HOME_ENV"), own, environment);
        environment.insert(QStringLiteral("ENV"), *startup);
    }
    if (const std::optional<QString> step = toolsFirstFile()) {
        // An app started from one of its own terminals inherits the hook already.
        const QString hook = firstPromptHook(*step);
        const QString own = environment.value(QStringLiteral("PROMPT_COMMAND"));
        environment.insert(QStringLiteral("PROMPT_COMMAND"),
                           own.startsWith(hook) ? own : own.isEmpty() ? hook : hook + QStringLiteral("; ") + own);
    }

    if (AppSettings::shared().resolvedShell().endsWith(QLatin1String("zsh"))) {
        if (const std::optional<QString> wrapper = promptDirectory()) {
            AppEnv::set(QStringLiteral("HOME_ZDOTDIR"),
                        environment.value(QStringLiteral("ZDOTDIR"), QDir::homePath()), environment);
            environment.insert(QStringLiteral("ZDOTDIR"), *wrapper);
        }
    }
    AppEnv::set(QStringLiteral("STAGE"),
                m_role == SessionRole::design ? QStringLiteral("design")
                                              : QStringLiteral("project:") + uuidText(m_projectID),
                environment);
    environment.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
    environment.insert(QStringLiteral("COLORTERM"), QStringLiteral("truecolor"));
    environment.insert(QStringLiteral("TERM_PROGRAM"), QStringLiteral("Mirovanti"));
    environment.insert(QStringLiteral("TERM_PROGRAM_VERSION"), QStringLiteral("1.0"));
    if (environment.value(QStringLiteral("LANG")).isEmpty())
        environment.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
    return environment;
}

std::optional<QString> TerminalController::promptDirectory()
{
    const QString folder = AppPaths::support(QStringLiteral("shell"));
    makeSupportFolder(folder);
    const std::optional<QString> step = toolsFirstFile();
    try {
        for (const QString& name : {QStringLiteral(".zshenv"), QStringLiteral(".zprofile"), QStringLiteral(".zlogin")})
            writeSupportFile(folder + QLatin1Char('/') + name, zshLoader(name, step).toUtf8());
        writeSupportFile(folder + QStringLiteral("/.zshrc"), zshrcWrapper(step).toUtf8());
    } catch (const Error&) {
        return std::nullopt;
    }
    return folder;
}

std::optional<QString> TerminalController::bashStartupFile()
{
    const QString file = AppPaths::support(QStringLiteral("shell/bashrc"));
    makeSupportFolder(QFileInfo(file).path());
    try {
        writeSupportFile(file, bashStartup(toolsFirstFile()).toUtf8());
    } catch (const Error&) {
        return std::nullopt;
    }
    return file;
}

std::optional<QString> TerminalController::posixStartupFile()
{
    const QString file = AppPaths::support(QStringLiteral("shell/profile.sh"));
    makeSupportFolder(QFileInfo(file).path());
    try {
        writeSupportFile(file, posixStartup(toolsFirstFile()).toUtf8());
    } catch (const Error&) {
        return std::nullopt;
    }
    return file;
}

QStringList TerminalController::toolDirectories(const std::optional<SessionRole>& role, const QUuid& projectID)
{
    BrowserControlServer& server = BrowserControlServer::shared();
    if (role == SessionRole::design)
        return {server.designToolDirectory(projectID)};
    return {server.projectToolDirectory(projectID), AppPaths::support(QStringLiteral("agent/bin"))};
}

QString TerminalController::toolPathPrefix(const std::optional<SessionRole>& role, const QUuid& projectID,
                                          const QString& engine)
{
    QStringList folders;
    for (const QString& folder : toolDirectories(role, projectID))
        folders << doubleQuoteSafe(folder);
    if (!engine.isEmpty())
        if (const std::optional<QString> found = ExecutableLookup::which(engine, std::nullopt, QDir::homePath()))
            folders << doubleQuoteSafe(QFileInfo(*found).absolutePath());
    const QString joined = folders.join(QLatin1Char(':'));
    if (joined.isEmpty())
        return {};
    return QStringLiteral("PATH=\"") + joined + QStringLiteral(":$PATH\" ");
}

QString TerminalController::doubleQuoteSafe(const QString& text)
{
    QString safe;
    for (const QChar character : text) {
        if (character == QLatin1Char('"') || character == QLatin1Char('\\') || character == QLatin1Char('$')
            || character == QLatin1Char('`'))
            safe += QLatin1Char('\\');
        safe += character;
    }
    return safe;
}

QString TerminalController::engineAccountPrefix(HarnessProvider provider, const std::optional<QUuid>& profileID,
                                                const QString& workingDirectory)
{
    switch (provider) {
    case HarnessProvider::claude:
        return {}; // Claude's account travels in the environment
    case HarnessProvider::codex: {
        const std::optional<QUuid> id = profileID ? profileID : ProjectStore::codexProfileID(workingDirectory);
        const std::optional<QString> home = CodexProfiles::shared().profile(id).resolvedDirectory();
        return home ? QStringLiteral("CODEX_HOME=") + shellQuoted(*home) + QLatin1Char(' ') : QString();
    }
    case HarnessProvider::gemini: {
        const std::optional<QUuid> id = profileID ? profileID : ProjectStore::geminiProfileID(workingDirectory);
        const std::optional<QString> home = GeminiProfiles::shared().profile(id).resolvedDirectory();
        if (!home)
            return {};
        GeminiProfiles::prepareDirectory(*home);
        return QStringLiteral("HOME=") + shellQuoted(*home) + QLatin1Char(' ');
    }
    }
    return {};
}

QString TerminalController::claudeCommand(const std::optional<SessionRole>& role, const QUuid& projectID,
                                          const QString& workingDirectory, const std::optional<QString>& codebase)
{
    const AppSettings& settings = AppSettings::shared();
    QString command = settings.claudeCommand();
    if (settings.autocompactBudget() >= 1)
        command += QStringLiteral(" --autocompact ")
            + QString::number(std::clamp<qint64>(settings.autocompactBudget(), 100000, 1000000));
    if (role == SessionRole::design) {
        if (const std::optional<QString> config
            = BrisentaDesignMCPConfig::agentConfigURL(projectID, designRoot(workingDirectory)))
            command += QStringLiteral(" --mcp-config ") + shellQuoted(*config);
        if (codebase)
            command += QStringLiteral(" --add-dir ") + shellQuoted(*codebase);
    }
    // One prompt file per role and project, so two projects' terminals never
    // read each other's.
    const QString prompt = AgentPrompts::compose(role.value_or(SessionRole::general), workingDirectory,
                                                 QFileInfo(workingDirectory).fileName());
    // The prompt holds the project's path and briefing: for this user only.
    const QString folder = AppPaths::support(QStringLiteral("prompts"));
    makePrivateFolder(folder);
    const QString file = folder + QStringLiteral("/session-") + roleName(role) + QLatin1Char('-') + uuidText(projectID)
        + QStringLiteral(".md");
    try {
        writeSupportFile(file, prompt.toUtf8(), 0600);
        command += QStringLiteral(" --append-system-prompt-file ") + shellQuoted(file);
    } catch (const Error&) {
        // The session starts without the prompt.
    }
    return command;
}

QFuture<std::optional<QString>> TerminalController::designCodebase(const QString& workingDirectory)
{
    const QString root = designRoot(workingDirectory);
    return BrisentaFiles::turns().run(LocalHost::sharedHost(), root, [root](HostFiles& files) {
        const std::optional<QString> codebase = BrisentaBrief::codebase(root, files);
        return codebase && QFileInfo::exists(*codebase) ? codebase : std::nullopt;
    });
}

QString TerminalController::interactiveCommand(HarnessProvider provider, const std::optional<QString>& model,
                                               const std::optional<QString>& prompt)
{
    const bool hasModel = model && !model->isEmpty();
    const bool hasPrompt = prompt && !prompt->isEmpty();
    QStringList words;
    switch (provider) {
    case HarnessProvider::claude:
        words << QStringLiteral("claude");
        if (hasModel)
            words << QStringLiteral("--model") << shellQuoted(*model);
        if (hasPrompt)
            words << shellQuoted(*prompt);
        break;
    case HarnessProvider::codex:
        words << QStringLiteral("codex");
        if (hasModel)
            words << QStringLiteral("-m") << shellQuoted(*model);
        if (hasPrompt)
            words << shellQuoted(*prompt);
        break;
    case HarnessProvider::gemini:
        words << QStringLiteral("agy");
        if (hasModel)
            words << QStringLiteral("--model") << shellQuoted(*model);
        if (hasPrompt)
            words << QStringLiteral("-i") << shellQuoted(*prompt);
        break;
    }
    return words.join(QLatin1Char(' '));
}

std::optional<HarnessProvider> TerminalController::commandProvider(const QString& command)
{
    const QString first = command.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    if (first == QLatin1String("codex"))
        return HarnessProvider::codex;
    if (first == QLatin1String("agy"))
        return HarnessProvider::gemini;
    return std::nullopt;
}

std::optional<QString> TerminalController::remoteCommand(const SessionSpec::Kind& kind, HarnessProvider provider)
{
    return std::visit(Overloaded {
                          [](const SessionSpec::Kind::Command& command) -> std::optional<QString> {
                              const QString line = command.line.trimmed();
                              return line.isEmpty() ? std::nullopt : std::optional(line);
                          },
                          [&](const SessionSpec::Kind::Claude&) -> std::optional<QString> {
                              switch (provider) {
                              case HarnessProvider::codex:
                                  return QStringLiteral("codex");
                              case HarnessProvider::gemini:
                                  return QStringLiteral("agy");
                              case HarnessProvider::claude:
                                  break;
                              }
                              return QStringLiteral("claude");
                          },
                          [](const auto&) -> std::optional<QString> { return std::nullopt; },
                      },
                      kind.value);
}

TerminalController::Launch TerminalController::remoteLaunch(
    const HostRecord* host, const HostConnectionState& state,
    const RemoteProjectCLIs::TerminalEnvironment& toolEnvironment) const
{
    if (!host)
        return failingLaunch(QStringLiteral("Server ") + *m_hostID
                             + QStringLiteral(" is not set up on this computer \u2014 add it from the sidebar, then press Restart."));
    if (state.kind != HostConnectionState::Kind::connected)
        return failingLaunch(host->displayName
                             + QStringLiteral(" is not connected \u2014 connect it from the sidebar, then press Restart."));
    if (SSHConnection::destinationProblem(*host))
        return failingLaunch(host->displayName
                             + QStringLiteral(" has an SSH user or address that cannot be used safely \u2014 correct it "
                                              "in the host settings, then press Restart."));
    QString line = RemoteProjectCLIs::terminalPrefix(toolEnvironment) + QStringLiteral("cd ")
        + remoteShellPath(m_workingDirectory) + QStringLiteral(" && ") + loginShellAgain;
    if (const std::optional<QString> command = remoteCommand(m_kind, m_provider))
        line += QStringLiteral(" -c ") + shellQuoted(*command + QStringLiteral("; ") + loginShellAgain);
    QStringList arguments = SSHConnection::baseArguments(*host, SSHConnection::controlSocketPath(host->id));
    arguments << QStringLiteral("-t") << QStringLiteral("--") << SSHConnection::target(*host) << line;
    return {QStringLiteral("/usr/bin/ssh"), arguments};
}

} // namespace mirovanti
