// The hidden pages in a Wayland session: the page tests of this folder run
// again in a process of their own on a headless compositor, and that process
// never gives any surface a window's role, so nothing can be mapped.
#include "core/System/ChildProcess.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

TEST(OffscreenWebWaylandTest, HiddenPagesRenderAndStayUnmappedInAWaylandSession)
{
    const QString weston = QStandardPaths::findExecutable(QStringLiteral("weston"));
    const QString plugin = QLibraryInfo::path(QLibraryInfo::PluginsPath)
                           + QStringLiteral("/platforms/libqwayland-generic.so");
    if (weston.isEmpty() || !QFile::exists(plugin))
        SKIP_MISSING("weston and Qt's Wayland platform plugin are needed (scripts/install-deps installs "
                     "weston and qt6-wayland)");

    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ChildProcess::Options compositor;
    compositor.executable = weston;
    compositor.arguments = { QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--socket=wayland-test"),
                             QStringLiteral("--no-config"), QStringLiteral("--idle-time=0") };
    compositor.environment = ChildProcess::currentEnvironment();
    compositor.environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    compositor.environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    compositor.environment.remove(QStringLiteral("DISPLAY"));
    // Its shell starts helper clients: they go with it.
    compositor.newProcessGroup = true;
    const std::unique_ptr<ChildProcess> session = ChildProcess::start(compositor);
    const QString socket = runtime.filePath(QStringLiteral("wayland-test"));
    const bool up = test::waitUntil([&] { return QFile::exists(socket) || session->exitStatus(); }, 30000);
    const auto stopSession = qScopeGuard([&] {
        session->sendSignal(SIGTERM, true);
        session->waitForFinished(30000);
    });
    ASSERT_TRUE(up && !session->exitStatus()) << "weston did not start";

    QFile log(runtime.filePath(QStringLiteral("tests.log")));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    ChildProcess::Options tests;
    tests.executable = QCoreApplication::applicationFilePath();
    tests.arguments = { QStringLiteral("--gtest_filter=OffscreenWebPageTest.*") };
    tests.environment = ChildProcess::currentEnvironment();
    // Wayland only, with no fall-back: a display that cannot be reached stops the run.
    tests.environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    // A path, since the test main moves XDG_RUNTIME_DIR into the run's own home.
    tests.environment.insert(QStringLiteral("WAYLAND_DISPLAY"), socket);
    // Every request the client sends, to tell which surfaces it gave a role.
    tests.environment.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
    tests.environment.remove(QStringLiteral("DISPLAY"));
    tests.stdoutMode = ChildProcess::Stdio::descriptor(log.handle());
    tests.stderrMode = ChildProcess::Stdio::toStdout();
    const std::unique_ptr<ChildProcess> run = ChildProcess::start(tests);
    ASSERT_TRUE(run->waitForFinished(600000));
    log.close();
    // The child moved the shared offset: read the file afresh.
    QFile written(log.fileName());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray output = written.readAll();
    if (output.contains("[  SKIPPED ]"))
        GTEST_SKIP() << "the page tests skipped:\n" << output.toStdString();
    EXPECT_EQ(run->exitStatus(), (ChildProcess::ExitStatus { false, 0 })) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ]")) << output.toStdString();
    // It spoke to the compositor, and made surfaces, but none became a window.
    EXPECT_TRUE(output.contains(".create_surface(")) << output.toStdString();
    EXPECT_FALSE(output.contains(".get_xdg_surface(")) << output.toStdString();
    EXPECT_FALSE(output.contains(".get_toplevel(")) << output.toStdString();
}

} // namespace
