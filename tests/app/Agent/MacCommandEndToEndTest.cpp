// The mac command as an agent runs it: the script the control server wrote,
// curl to the running server, the mac routes and the real desktop, on an X
// server of the test's own with another application's window to drive.
#include "app/Agent/BrowserBridge.h"
#include "app/Agent/BrowserControlServer.h"
#include "app/Agent/MacBridge.h"
#include "app/MacControl/MacControl.h"
#include "core/Host/LocalHost.h"
#include "core/Models/AppPaths.h"
#include "core/System/ChildProcess.h"
#include "tests/app/MacControl/AccessibleForm.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/XvfbDesktop.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// The other application, until its window closes.
TEST(MacCommandForm, ShowsTheFormUntilItCloses)
{
    const QString name = qEnvironmentVariable("MAC_COMMAND_FORM_APP");
    if (name.isEmpty())
        GTEST_SKIP() << "started by the MacCommandOnTheDesktop test";
    QCoreApplication::setApplicationName(name);
    test::AccessibleForm form(name, 0, false);
    form.move(100, 100);
    form.show();
    form.activateWindow();
    EXPECT_TRUE(test::waitUntil([&] { return !form.isVisible(); }, 600000));
}

QString macCommand(const QStringList& arguments)
{
    HostProcessSpec spec(AppPaths::support(QStringLiteral("agent/bin/mac")));
    spec.arguments = arguments;
    QFuture<HostProcessResult> running = LocalHost::shared().run(spec);
    EXPECT_TRUE(test::waitUntil([&] { return running.isFinished(); }, 60000));
    return running.isFinished() ? QString::fromUtf8(running.result().stdout) : QString();
}

TEST(MacCommandOnTheDesktop, ClicksAndReadsAnotherApplication)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "runs on Xvfb, started by MacCommandUnderXvfb";
    ChildProcess::Options app;
    app.executable = QCoreApplication::applicationFilePath();
    app.arguments = { QStringLiteral("--gtest_filter=MacCommandForm.*") };
    app.environment = ChildProcess::currentEnvironment();
    app.environment.insert(QStringLiteral("MAC_COMMAND_FORM_APP"), QStringLiteral("TestApp"));
    app.environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    const std::unique_ptr<ChildProcess> form = ChildProcess::start(app);
    ASSERT_TRUE(test::waitUntil(
        [] { return MacControl::frontmostApp().value_or(MacControl::AppInfo {}).name == QLatin1String("TestApp"); },
        30000));

    BrowserControlServer server;
    server.setHandler(&BrowserBridge::perform);
    MacBridge::install();
    server.start();

    EXPECT_EQ(macCommand({ "perms" }), "Accessibility: granted\nScreen Recording: granted\n");
    const QString tree = macCommand({ "ui", "TestApp" });
    EXPECT_TRUE(tree.contains("  a1 Button “Send”\n")) << tree.toStdString();
    EXPECT_TRUE(tree.contains("“Not sent”")) << tree.toStdString();

    // A click at the middle of the button, where the person would click.
    const QString inspected = macCommand({ "inspect", "a1" });
    const QRegularExpressionMatch position
        = QRegularExpression(QStringLiteral("AXPosition: \\((-?\\d+), (-?\\d+)\\)")).match(inspected);
    const QRegularExpressionMatch size
        = QRegularExpression(QStringLiteral("AXSize: \\((\\d+), (\\d+)\\)")).match(inspected);
    ASSERT_TRUE(position.hasMatch() && size.hasMatch()) << inspected.toStdString();
    const int x = position.captured(1).toInt() + size.captured(1).toInt() / 2;
    const int y = position.captured(2).toInt() + size.captured(2).toInt() / 2;
    EXPECT_EQ(macCommand({ "tap", QString::number(x), QString::number(y) }),
        QStringLiteral("Clicked %1,%2.\n").arg(x).arg(y));
    QString after;
    EXPECT_TRUE(test::waitUntil([&] {
        after = macCommand({ "ui", "TestApp" });
        return after.contains("“Sent 1”");
    })) << after.toStdString();
    // Another program's window takes whole wheel notches only: the nearest number, said in the answer.
    EXPECT_EQ(macCommand({ "scroll", "0", "-100" }), "Scrolled 3 wheel notches (about 120 px down).\n");
    EXPECT_EQ(macCommand({ "scroll", "-10", "0" }), "Scrolled 1 wheel notch (about 40 px right).\n");

    BrowserBridge::setRoute(BrowserBridge::RouteOwner::mac, {});
    form->sendSignal(SIGKILL);
    form->waitForFinished();
}

TEST(MacCommandUnderXvfb, DrivesAnotherApplication)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        GTEST_SKIP() << "already on the X server";
    test::XvfbDesktop desktop;
    if (!desktop.start())
        SKIP_MISSING(desktop.missing.toStdString());
    ChildProcess::ExitStatus status;
    const QByteArray output
        = test::runThisProgram(desktop.environment(), QStringLiteral("MacCommandOnTheDesktop.*"), status);
    EXPECT_EQ(status, (ChildProcess::ExitStatus { false, 0 })) << output.toStdString();
    EXPECT_FALSE(output.contains("SKIPPED")) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << output.toStdString();
}

} // namespace
