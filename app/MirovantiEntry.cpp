/*
 * Decides from the command line and environment which role this process takes, then becomes it. A
 * hook or server role runs here and never comes back to main, while the application role is loaded
 * from a library. Quit signals are blocked before anything else and released only for the hook and
 * server roles. Only the application claims the single-instance lock, so servers can run beside
 * it.
 */
#include "app/MirovantiEntry.h"

#include "core/Agent/AppHooks.h"
#include "core/Agent/BrowserMCP.h"
#include "core/Agent/ToolChoiceHook.h"
#include "core/Brisenta/BrisentaDesignMCP.h"
#include "core/Design/DesignKnowledgeMCP.h"
#include "core/Design/DesignStudioMCP.h"
#include "core/Engines/GeminiMCPConfigCore.h"
#include "core/Memory/MemoryMCP.h"
#include "core/Models/AppPaths.h"
#include "core/Foundation/SingleInstance.h"
#include "core/Net/HttpRequest.h"
#include "core/System/ChildProcess.h"
#include "core/Tasks/TasksMCP.h"

#include <QDir>
#include <QFileInfo>
#include <csignal>
#include <cstdio>
#include <dlfcn.h>

namespace mirovanti::MirovantiEntry {

namespace {

using Mode = EntryPlan::Mode;
namespace Config = GeminiMCPConfigCore;

// How long a start waits for the copy holding the lock to answer or let it go:
// one still loading answers once its window is up; a quitting one ends its
// engines within a few seconds and is killed after its grace.
constexpr int holderWait = 30000;

// Tries three sources in order: "--read-only", an explicit "--project", then the session's
// environment. The first two return before the gate is consulted, so they stay served. With both
// "--read-only" and "--project /a" the plan is read-only and /a is ignored.
EntryPlan designStudioPlan(const QStringList& args, const Environment& env, const QString& cwd, bool sessionScoped)
{
    EntryPlan plan {.mode = Mode::DesignStudio};
    if (args.contains(QStringLiteral("--read-only"))) {
        plan.mode = Mode::DesignStudioReadOnly;
        plan.workProject = argument(QStringLiteral("--work-project"), args).value_or(QString());
        plan.workPath = argument(QStringLiteral("--work"), args).value_or(cwd);
        return plan;
    }
    if (const auto project = argument(QStringLiteral("--project"), args)) {
        plan.projectPath = *project;
        plan.workPath = argument(QStringLiteral("--work"), args);
        // The flag wins over the environment. With neither, the path stays unset and is passed to
        // the server as an empty string.
        if (!plan.workPath)
            plan.workPath = Config::identity(Config::designWorkVariable, env);
        return plan;
    }
    plan.gateName = DesignStudioMCP::serverName;
    plan.served = Config::serves(plan.gateName, sessionScoped, env);
    // A work project in the environment makes the plan read-only even without the flag, and the
    // current directory stands in for a missing work path.
    if (const auto workProject = Config::identity(Config::designWorkProjectVariable, env)) {
        plan.mode = Mode::DesignStudioReadOnly;
        plan.workProject = *workProject;
        plan.workPath = Config::identity(Config::designWorkVariable, env).value_or(cwd);
        return plan;
    }
    plan.projectPath = Config::identity(Config::designProjectVariable, env).value_or(cwd);
    plan.workPath = argument(QStringLiteral("--work"), args);
    if (!plan.workPath)
        plan.workPath = Config::identity(Config::designWorkVariable, env);
    return plan;
}

// SIG_BLOCK holds the quit signals until the application can run its quit
// sequence (it takes them over once its handler is in place); SIG_UNBLOCK
// gives a server mode the default action back.
void holdQuitSignals(int how)
{
    sigset_t quitSignals;
    sigemptyset(&quitSignals);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&quitSignals, signal);
    // The mask belongs to the calling thread and is inherited by threads it creates later, so
    // blocking has to happen before others are started.
    pthread_sigmask(how, &quitSignals, nullptr);
}

[[noreturn]] void run(const EntryPlan& plan)
{
    holdQuitSignals(SIG_UNBLOCK);
    if (plan.mode == Mode::DesignStudio || plan.mode == Mode::DesignStudioReadOnly)
        DesignStudioMCP::registerTeamTools();
    // This call must not return for a refused server, or the switch below would start it after
    // all.
    if (!plan.served)
        Config::serveNothing(plan.gateName);
    // The cases have no break because each role ends the process itself; one that returned would
    // fall through into the next server.
    switch (plan.mode) {
    case Mode::AgyHook: ToolChoiceHook::runAgyHook();
    case Mode::Browser: BrowserMCP::run();
    case Mode::DesignKnowledge: DesignKnowledgeMCP::run();
    case Mode::DesignStudio: DesignStudioMCP::run(plan.projectPath, plan.workPath.value_or(QString()));
    case Mode::DesignStudioReadOnly:
        DesignStudioMCP::runReadOnly(plan.workProject, plan.workPath.value_or(QString()));
    case Mode::CanvasDesign: BrisentaDesignMCP::run(plan.projectPath);
    case Mode::Memory: MemoryMCP::run(plan.projectPath);
    case Mode::Tasks: TasksMCP::run(plan.projectPath);
    case Mode::Application: break;
    }
    std::abort(); // the application role never gets here
}

// The application lives in a library beside the executable.
int runApplication(int argc, char** argv)
{
    // Resolving the link gives the real executable, so a start through a symlink elsewhere still
    // finds the library: /opt/m/app leads to /opt/m/libmirovanti_app.so.
    const QString library = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath()
        + QStringLiteral("/libmirovanti_app.so");
    // RTLD_NOW resolves the library's functions at load, so a missing one fails here and not in
    // mid-run; RTLD_GLOBAL offers its symbols to libraries loaded later.
    void* handle = ::dlopen(QFile::encodeName(library).constData(), RTLD_NOW | RTLD_GLOBAL);
    // The symbol is looked up only when the library opened, so the error printed below still
    // describes a failed load.
    const auto entry = handle ? reinterpret_cast<int (*)(int, char**)>(::dlsym(handle, "mirovanti_application_main"))
                              : nullptr;
    if (!entry) {
        std::fprintf(stderr, "Mirovanti: cannot load the application: %s\n", ::dlerror());
        return 1;
    }
    return entry(argc, argv);
}

} // namespace

std::optional<QString> argument(const QString& flag, const QStringList& arguments)
{
    const qsizetype at = arguments.indexOf(flag);
    if (at < 0 || at + 1 >= arguments.size())
        return std::nullopt;
    return arguments.at(at + 1);
}

EntryPlan plan(const QStringList& args, const Environment& env, const QString& cwd)
{
    const bool sessionScoped = args.contains(Config::sessionEnvironmentFlag);
    // The session's project variable counts only when the session flag is given; without the flag
    // it is ignored.
    const std::optional<QString> sessionProject
        = sessionScoped ? Config::identity(Config::projectVariable, env) : std::nullopt;
    // Servers that only a session may refuse.
    const auto sessionGate = [&](Mode mode, const QString& name) {
        EntryPlan plan {.mode = mode, .gateName = name};
        // Without the session flag the server is always served. The design servers differ: they
        // put the question to the gate in both cases.
        plan.served = !sessionScoped || Config::serves(name, true, env);
        return plan;
    };
    const auto withProject = [&](EntryPlan plan) {
        // An explicit "--project" comes first, then the session's project, then the current
        // directory.
        plan.projectPath = argument(QStringLiteral("--project"), args).value_or(sessionProject.value_or(cwd));
        return plan;
    };

    // Whole elements are compared, so "--mcp" does not match "--mcp-memory". The order of these
    // tests matters only when several mode flags are given: the first one tested wins.
    if (args.contains(QStringLiteral("--agy-hook")))
        return {.mode = Mode::AgyHook};
    if (args.contains(QStringLiteral("--mcp-browser")))
        return sessionGate(Mode::Browser, QStringLiteral("mirovanti-browser"));
    if (args.contains(QStringLiteral("--mcp-design-knowledge"))) {
        EntryPlan plan {.mode = Mode::DesignKnowledge, .gateName = DesignKnowledgeMCP::serverName};
        plan.served = Config::serves(plan.gateName, sessionScoped, env);
        return plan;
    }
    if (args.contains(QStringLiteral("--mcp-design-studio")))
        return designStudioPlan(args, env, cwd, sessionScoped);
    if (args.contains(QStringLiteral("--mcp-design")))
        return {.mode = Mode::CanvasDesign, .projectPath = argument(QStringLiteral("--project"), args).value_or(cwd)};
    if (args.contains(QStringLiteral("--mcp-memory")))
        return withProject(sessionGate(Mode::Memory, MemoryMCP::serverName));
    if (args.contains(QStringLiteral("--mcp")))
        return withProject(sessionGate(Mode::Tasks, TasksMCP::serverName));
    return {};
}

bool stepAsideForRunningCopy()
{
    // The claim covers the legacy ids as well, so a copy running under one of them also counts as
    // the running copy.
    const SingleInstance::Claim claim
        = SingleInstance::claim(QStringList {AppPaths::bundleID()} + AppPaths::legacyBundleIDs(), holderWait);
    if (claim.held)
        return false;
    // Nobody answered within the wait, yet the lock is still taken. This start gives up too, and
    // main exits with 0 in both cases.
    if (!claim.answered) {
        std::fputs("Mirovanti is still starting or quitting; start it again in a moment.\n", stderr);
        return true;
    }
    const QString shown = claim.answered->isEmpty() ? QStringLiteral("another copy") : *claim.answered;
    std::fputs(qPrintable(QStringLiteral("Mirovanti is already running (%1).\n").arg(shown)), stderr);
    return true;
}

int main(int argc, char** argv)
{
    // Before anything that takes time: a quit signal from here on waits for the quit sequence.
    holdQuitSignals(SIG_BLOCK);
    AppPaths::migrateDefaultsIfNeeded();
    (void)AppPaths::support();
    installAppHooks();

    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    // Planning comes before the lock is claimed, so a server role never waits for a running
    // application.
    const EntryPlan entry = plan(arguments, processEnvironment(), QDir::currentPath());
    if (entry.mode != Mode::Application)
        run(entry);

    if (stepAsideForRunningCopy())
        return 0;
    AppPaths::migrateWebDataIfNeeded();
    // A desktop session starts programs with 1,024 descriptors: the clients of
    // the loopback servers, which share half of them, would be a few hundred.
    const quint64 files = ChildProcess::raiseDescriptorLimit();
    // Twice one server's connection limit is wanted, since the servers share half of the
    // descriptors: a limit of 500 would want 1,000. Falling short only prints a message and the
    // start goes on.
    if (const quint64 wanted = 2 * quint64(HttpLimits().maxConnections); files < wanted)
        std::fprintf(stderr, "Mirovanti may open %llu descriptors (the hard limit); its loopback servers want %llu.\n",
            static_cast<unsigned long long>(files), static_cast<unsigned long long>(wanted));
    return runApplication(argc, argv);
}

} // namespace mirovanti::MirovantiEntry
