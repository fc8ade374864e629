// A program of its own that starts one kind of child the way the application
// does, then waits to be killed: the child-process tests kill it and look at
// what its children left. Each script appends the pids it wants looked at to
// the file named by $PIDS.
//
//   child-process-harness engine|spawn|git|terminal <pid file>
//   child-process-harness claude <pid file> <claude> <model stand-in address> <folder>
//     (a real claude in the folder, told to run the step the stand-in gives)

#include "core/Brisenta/BrisentaAgent.h"
#include "core/Brisenta/FoundationEngineLauncher.h"
#include "core/Host/HostFutures.h"
#include "core/Host/LocalHost.h"
#include "core/System/ChildProcess.h"
#include "tests/support/RealPeer.h"

#include <QCoreApplication>
#include <QDir>
#include <QUuid>
#include <csignal>
#include <cstdio>

using namespace mirovanti;

namespace {

// Starts a grandchild in a session of its own, as an engine's tool does, and
// notes it and the shell that started it.
const QString kEscape = QStringLiteral("setsid sleep 300 </dev/null >/dev/null 2>&1 & echo $$ $! >>\"$PIDS\"");

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication application(argc, argv);
    if (argc != 3 && argc != 6)
        return 2;
    const QString kind = QString::fromLocal8Bit(argv[1]);
    QMap<QString, QString> environment = ChildProcess::currentEnvironment();
    environment.insert(QStringLiteral("PIDS"), QString::fromLocal8Bit(argv[2]));
    qputenv("PIDS", argv[2]);

    std::shared_ptr<EngineProcessHandle> engine;
    std::shared_ptr<HostProcess> run;
    std::unique_ptr<ChildProcess> shell;
    try {
        if (kind == QLatin1String("engine")) {
            // The engine's tool step ends at once; what it started lives on.
            EngineLaunchRequest request;
            request.executable = QStringLiteral("/bin/sh");
            request.arguments = { QStringLiteral("-c"),
                QStringLiteral("sh -c '%1'; echo $$ >>\"$PIDS\"; exec sleep 300").arg(kEscape) };
            request.environment = environment;
            request.stdinMode = EngineStdinMode::null;
            request.sessionID = QUuid::createUuid();
            request.provider = QStringLiteral("claude");
            engine = FoundationEngineLauncher().launch(request, [](const QString&, bool) {}, [](const EngineExit&) {});
        } else if (kind == QLatin1String("spawn")) {
            HostProcessSpec spec(QStringLiteral("/bin/sh"));
            spec.arguments = { QStringLiteral("-c"), kEscape + QStringLiteral("; exec sleep 300") };
            spec.environment = environment;
            run = awaitHostResult(LocalHost::shared().spawn(spec));
        } else if (kind == QLatin1String("git")) {
            // An alias runs a shell below git; git has ended when the call returns.
            const QStringList arguments { QStringLiteral("-c"), QStringLiteral("alias.escape=!") + kEscape,
                QStringLiteral("escape") };
            LocalHost::shared().gitBlocking(arguments, QDir::tempPath(), { { QStringLiteral("PIDS"), environment.value(QStringLiteral("PIDS")) } });
        } else if (kind == QLatin1String("claude") && argc == 6) {
            const QUuid session = BrisentaAgent::shared().spawn(
                test::claudeLaunch(QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[5]),
                    QString::fromLocal8Bit(argv[4])),
                [](const QString&) {});
            BrisentaAgent::shared().write(session, QStringLiteral("Run the step"));
        } else if (kind == QLatin1String("terminal")) {
            ChildProcess::Options options;
            options.executable = QStringLiteral("/bin/sh");
            options.arguments = { QStringLiteral("-c"),
                // Noted once nohup has made the job deaf to the hang-up and become it.
                QStringLiteral("nohup sleep 300 >/dev/null 2>&1 & job=$!; "
                               "while [ \"$(cat /proc/$job/comm 2>/dev/null)\" != sleep ]; do sleep 0.01; done; "
                               "echo $$ $job >>\"$PIDS\"; exec sleep 300") };
            options.environment = environment;
            options.pty = ChildProcess::PtySize {};
            shell = ChildProcess::start(options);
        } else {
            return 2;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "child-process-harness: %s\n", error.what());
        return 1;
    }
    return application.exec();
}
