// The sign-in flows against the real claude and codex, with fresh account
// homes and no network: each prints a sign-in link that the flow takes, and
// Cancel ends the CLI and leaves the login port free.

#include "core/System/PortListeners.h"
#include "app/Models/AppSettings.h"
#include "app/Models/ClaudeSignIn.h"
#include "app/Models/CodexSignIn.h"
#include "app/Models/EngineProfiles.h"
#include "tests/support/RealPeer.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Starts each sign-in flow on a new profile, waits for its link, then cancels and checks that the
// process is gone. The proxy variables are set in the test's own environment, which child
// processes inherit, so they must be in place before a flow starts.
class SignInPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        isolateRealPeers();
        // No network: nothing the CLIs reach for answers.
        qputenv("HTTPS_PROXY", "http://127.0.0.1:9");
        qputenv("HTTP_PROXY", "http://127.0.0.1:9");
    }
    void TearDown() override
    {
        // Unset again, or later tests in this process and their children would keep the dead
        // proxy.
        qunsetenv("HTTPS_PROXY");
        qunsetenv("HTTP_PROXY");
        EXPECT_TRUE(leftoversGone());
    }
};

TEST_F(SignInPeer, ClaudePrintsASignInLinkThatTheFlowTakes)
{
    const QString cli = realPeerCLI(QStringLiteral("claude"));
    if (cli.isEmpty())
        SKIP_MISSING(realPeerMissing(QStringLiteral("claude")));
    AppSettings::shared().setClaudeCommand(cli);
    // The result is dereferenced at once, so adding the profile has to succeed.
    const EngineProfile fresh = *ClaudeProfiles::shared().addProfile(QStringLiteral("Sign-in peer"));
    auto signIn = ClaudeSignIn::make(fresh, ClaudeProfiles::shared());
    signIn->start();
    ASSERT_TRUE(waitUntil([&] { return signIn->authorizeURL().has_value(); }, 60000)) << signIn->phase().text.toStdString();
    EXPECT_EQ(signIn->authorizeURL()->scheme(), QStringLiteral("https"));
    // Read while the flow still runs, since after the cancel it may no longer know the process.
    const qint32 pid = signIn->processID();
    signIn->cancel();
    EXPECT_TRUE(waitUntil([&] { return processGone(pid); }));
    // The setting is shared, so the plain command name is put back for later tests.
    AppSettings::shared().setClaudeCommand(QStringLiteral("claude"));
}

TEST_F(SignInPeer, CodexPrintsASignInLinkAndCancelFreesItsPort)
{
    const QString cli = realPeerCLI(QStringLiteral("codex"));
    if (cli.isEmpty())
        SKIP_MISSING(realPeerMissing(QStringLiteral("codex")));
    // Here the CLI is found through PATH and not through a setting. Its own folder comes first so
    // that this copy is picked, and the system folders keep basic tools reachable.
    qputenv("PATH", (QFileInfo(cli).path() + QStringLiteral(":/usr/bin:/bin")).toUtf8());
    const EngineProfile fresh = *CodexProfiles::shared().addProfile(QStringLiteral("Sign-in peer"));
    auto signIn = CodexSignIn::make(fresh, CodexProfiles::shared());
    signIn->startBrowserLogin();
    ASSERT_TRUE(waitUntil([&] { return signIn->authorizeURL().has_value(); }, 60000)) << signIn->phase().text.toStdString();
    EXPECT_EQ(signIn->authorizeURL()->scheme(), QStringLiteral("https"));
    const qint32 pid = signIn->processID();
    signIn->cancel();
    EXPECT_TRUE(waitUntil([&] { return processGone(pid); }));
    // Checked apart from the process id, because a child of the CLI could still hold the socket
    // after the CLI itself has ended.
    EXPECT_TRUE(waitUntil([&] { return PortListeners::listeningSockets(CodexSignIn::loginPort).isEmpty(); }))
        << "the login port is free again";
}

} // namespace
