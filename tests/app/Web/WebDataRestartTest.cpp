// A login survives a restart: a cookie that a page sets on the default
// browsing profile in one run of the program is sent by the next run over the
// same home. Each run is a process of its own; this test serves the page.

#include "app/Models/BrowserTab.h"
#include "app/Web/WebController.h"
#include "app/Web/WebRegistry.h"
#include "core/System/ChildProcess.h"
#include "tests/app/Web/PageServer.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// The page a run loads, given by the test that starts it.
const char* const webDataRunVariable = "MIROVANTI_WEB_DATA_PAGE";

TEST(WebDataRestart, ACookieOfTheDefaultProfileOutlivesTheRun)
{
    PageServer pages;
    pages.pages.insert(QStringLiteral("/login"), "<title>Signed in</title>");
    pages.headers.insert(QStringLiteral("/login"), {{"Set-Cookie", "session=kept-7; Max-Age=86400; Path=/"}});
    pages.pages.insert(QStringLiteral("/account"), "<title>Account</title>");
    ASSERT_TRUE(pages.listen());

    for (const QString& path : {QStringLiteral("/login"), QStringLiteral("/account")}) {
        const QString logPath = home() + QStringLiteral("/web-run") + path.mid(1) + QStringLiteral(".log");
        QFile output(logPath);
        ASSERT_TRUE(output.open(QIODevice::WriteOnly));
        ChildProcess::Options options;
        options.executable = QCoreApplication::applicationFilePath();
        options.arguments = {QStringLiteral("--gtest_filter=WebDataRestart.OneRun")};
        options.environment = ChildProcess::currentEnvironment();
        options.environment.insert(QStringLiteral("MIROVANTI_TEST_HOME"), home());
        options.environment.insert(QString::fromLatin1(webDataRunVariable), pages.address(path));
        options.stdoutMode = ChildProcess::Stdio::descriptor(output.handle());
        options.stderrMode = ChildProcess::Stdio::toStdout();
        auto run = ChildProcess::start(options);
        // The page is served from this process while the run waits for it.
        ASSERT_TRUE(waitUntil([&] { return run->exitStatus().has_value(); }, 120000));
        output.close();
        QFile log(logPath);
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QByteArray printed = log.readAll();
        EXPECT_EQ(run->exitStatus(), (ChildProcess::ExitStatus {false, 0})) << printed.toStdString();
    }
    ASSERT_EQ(pages.requestsFor(QStringLiteral("/login")), 1);
    ASSERT_EQ(pages.requestsFor(QStringLiteral("/account")), 1);
    const auto account = std::find_if(pages.seen.begin(), pages.seen.end(),
                                      [](const PageServer::Seen& seen) { return seen.target == "/account"; });
    EXPECT_EQ(account->cookie, QStringLiteral("session=kept-7"));
}

// One run of the program, started by the test above.
TEST(WebDataRestart, OneRun)
{
    const QString page = qEnvironmentVariable(webDataRunVariable);
    if (page.isEmpty())
        GTEST_SKIP() << "a run is started by the restart test";
    BrowserTab tab;
    tab.address = page;
    WebController* controller = WebRegistry::shared().controller(tab);
    ASSERT_TRUE(waitUntil([&] { return controller->pageTitle().has_value() && !controller->isLoading(); }));
    // The program's quit ends the web engine's pages and data before the application.
    WebRegistry::shutDownShared();
    // Killed the moment its quit is done, the run keeps what the quit saved.
    std::_Exit(0);
}

} // namespace
