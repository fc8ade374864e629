/*
 * Drives HarnessMCPModel, which lists, adds, removes, switches off and signs in to a project's MCP
 * servers. Most tests put a scripted adapter behind the model and change its script between calls,
 * while the sign-in tests also run a conversation with a fake Claude that answers control
 * requests. The model's operations return futures, so a test waits for the future before it reads
 * the model's fields. Models made in one test share the project id, and with it the cached listing
 * and the switched-off servers kept in Defaults.
 */
#include "tests/app/Harness/HarnessFixture.h"
#include "core/Foundation/ArgumentSplit.h"
#include "core/Foundation/Defaults.h"
#include "tests/app/MCPServers/ScriptedMCPAdapter.h"
#include "app/Views/ProjectSettings/HarnessMCPModel.h"
#include "core/Models/AppPaths.h"

#include <QPromise>

using namespace mirovanti;
using namespace mirovanti::test;

// Base fixture for the model tests. The adapter is shared between fixture and model, so a test can
// alter what it lists or returns after the model has been built.
class MCPServersModel : public HarnessFixture {
protected:
    Project project()
    {
        // Uses the fixture's id and not a new one: a second model in the same test must find the
        // first one's cached listing and the same Defaults key.
        Project p;
        p.id = projectID;
        p.path = projectPath();
        return p;
    }
    std::shared_ptr<ScriptedMCPAdapter> adapter = std::make_shared<ScriptedMCPAdapter>();
};

TEST_F(MCPServersModel, SplitsArgumentsAndPairsAsTheAddFormWritesThem)
{
    struct Case {
        QString text;
        QStringList args;
    };
    const std::vector<Case> cases = {
        {"npx server-pkg --root '/a b'", {"npx", "server-pkg", "--root", "/a b"}},
        {"a'b c'd", {"ab cd"}},
        {"x '' y", {"x", "", "y"}},
        {"'don't", {"dont"}},
        {"say 'unclosed text", {"say", "unclosed text"}},
        {"a\\ b", {"a\\", "b"}},
        {"\"it's\" 'say \"hi\"'", {"it's", "say \"hi\""}},
        {"", {}},
        {"  \t\n ", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(splitArguments(c.text), c.args) << c.text.toStdString();
    // Each line is split at its first separator and both sides are trimmed, so " A = b = c " gives
    // A with "b = c". Lines with no key or no separator are skipped, and the later KEY replaces
    // the earlier one.
    const auto env = HarnessMCPModel::parsePairs("KEY=VALUE\n A = b = c \n=x\nNOSEP\nKEY=later", '=');
    EXPECT_EQ(env, (QMap<QString, QString> {{"KEY", "later"}, {"A", "b = c"}}));
    // The carriage return of a CRLF line must not end up in the value, and a colon after the first
    // stays part of it.
    EXPECT_EQ(HarnessMCPModel::parsePairs("X-Team: blue\r\nPath: /a:b", ':'),
              (QMap<QString, QString> {{"X-Team", "blue"}, {"Path", "/a:b"}}));
}

TEST_F(MCPServersModel, OnlyTheNewestCheckPublishesAndTheCacheKeepsGoodListings)
{
    HarnessMCPModel model(project(), nullptr, adapter);
    // Held listings stay open until the test finishes their promises, which lets it answer the two
    // checks in reverse order.
    adapter->holdLists = true;
    QFuture<void> first = model.checkStatuses();
    QFuture<void> second = model.checkStatuses();
    ASSERT_EQ(adapter->heldLists.size(), 2u);
    adapter->listed = {mcpServer("newer")};
    // The second check is answered first. Its result is published, and isChecking goes off
    // although the first is still open.
    adapter->heldLists[1]->addResult(EngineMCPCommandResult {});
    adapter->heldLists[1]->finish();
    ASSERT_TRUE(waitUntil([&] { return second.isFinished(); }));
    EXPECT_FALSE(model.isChecking);
    // The overtaken check now answers with another server. Its future must still finish, but
    // "newer" has to stay in the model.
    adapter->listed = {mcpServer("older")};
    adapter->heldLists[0]->addResult(EngineMCPCommandResult {});
    adapter->heldLists[0]->finish();
    ASSERT_TRUE(waitUntil([&] { return first.isFinished(); }));
    ASSERT_EQ(model.servers.size(), 1u);
    EXPECT_EQ(model.servers[0].name, "newer");

    // A failed listing keeps the servers on screen, empties statuses and is not cached.
    adapter->holdLists = false;
    auto failing = std::make_shared<ScriptedMCPAdapter>(*adapter);
    struct FailingList : ScriptedMCPAdapter {
        QFuture<EngineMCPCommandResult> run(const QStringList&) override
        {
            // The output is only whitespace, so the model cannot show it as the error and falls
            // back to the sentence with the exit status.
            return QtFuture::makeReadyFuture(EngineMCPCommandResult {1, "  \n"});
        }
    };
    auto broken = std::make_shared<FailingList>();
    HarnessMCPModel again(project(), nullptr, broken);
    again.reload(false);
    EXPECT_EQ(again.servers.size(), 1u); // from the cache of the first model
    QFuture<void> check = again.checkStatuses();
    ASSERT_TRUE(waitUntil([&] { return check.isFinished(); }));
    EXPECT_EQ(again.servers.size(), 1u);
    EXPECT_TRUE(again.statuses.isEmpty());
    EXPECT_EQ(again.error, "claude exited with status 1");
}

TEST_F(MCPServersModel, AddChecksTheServerArrivedAndOffersSignInForRemoteOnes)
{
    HarnessMCPModel model(project(), nullptr, adapter);
    // The new server is reported as needing sign-in once it is listed, and that is what makes
    // add() set authorizationOffer.
    adapter->listedStatuses.insert("linear", {ClaudeMCPServers::Status::Kind::needsAuth, {}});
    QFuture<bool> added = model.add(mcpServer("linear", ClaudeMCPServers::Transport::http));
    ASSERT_TRUE(waitUntil([&] { return added.isFinished(); }));
    EXPECT_TRUE(added.result());
    EXPECT_TRUE(model.didChange);
    EXPECT_EQ(model.authorizationOffer, "linear");

    // Reports success without adding anything. The model must not trust the exit status alone: it
    // lists again after an add and looks for the name.
    struct Vanishing : ScriptedMCPAdapter {
        QFuture<EngineMCPCommandResult> add(const MCPServer&) override { return QtFuture::makeReadyFuture(EngineMCPCommandResult {}); }
    };
    HarnessMCPModel lost(project(), nullptr, std::make_shared<Vanishing>());
    QFuture<bool> missing = lost.add(mcpServer("ghost"));
    ASSERT_TRUE(waitUntil([&] { return missing.isFinished(); }));
    EXPECT_FALSE(missing.result());
    EXPECT_EQ(lost.error, "claude reported success, but ghost is not in ~/.claude (shared).");

    // Exit status 2 with text: the command's own message becomes the error, without its line
    // break.
    adapter->nextAdd = {2, "bad transport\n"};
    QFuture<bool> refused = model.add(mcpServer("x"));
    ASSERT_TRUE(waitUntil([&] { return refused.isFinished(); }));
    EXPECT_FALSE(refused.result());
    EXPECT_EQ(model.error, "bad transport");
}

TEST_F(MCPServersModel, RemovingRefusesOurOwnServersAndSwitchingOffIsKeptPerProject)
{
    HarnessMCPModel model(project(), nullptr, adapter);
    MCPServer own = mcpServer("memory");
    // The command path is what marks a server as the app's own, not its name. The refusal happens
    // before the adapter runs, so the future is already finished on return.
    own.command = AppPaths::executable();
    QFuture<void> refused = model.remove(own);
    EXPECT_TRUE(refused.isFinished());
    EXPECT_EQ(model.error, "memory is Mirovanti's own server and cannot be removed here.");
    EXPECT_TRUE(adapter->ran.isEmpty());

    const QString key = "mcpDisabledServers." + uuidText(projectID);
    model.toggle("b");
    model.toggle("a");
    // Stored in sorted order although b was switched off first, so the saved value does not depend
    // on the order of clicks.
    EXPECT_EQ(Defaults::standard().value(key).toStringList(), (QStringList {"a", "b"}));
    model.toggle("a");
    model.toggle("b");
    // Switching the last one on again removes the key and does not leave an empty list behind.
    EXPECT_FALSE(Defaults::standard().contains(key));
    EXPECT_TRUE(model.didChange);

    // A switched-off server that stays in another scope stays switched off.
    adapter->listed = {mcpServer("dup", ClaudeMCPServers::Transport::stdio, ClaudeMCPServers::Scope::user),
                       mcpServer("dup", ClaudeMCPServers::Transport::stdio, ClaudeMCPServers::Scope::local)};
    adapter->readsConfiguration = true;
    model.reload(false);
    model.toggle("dup");
    QFuture<void> removed = model.remove(adapter->listed[1]);
    ASSERT_TRUE(waitUntil([&] { return removed.isFinished(); }));
    ASSERT_EQ(model.servers.size(), 1u);
    EXPECT_TRUE(model.disabled.contains("dup"));
    // Removing the last one of that name switches it on again.
    QFuture<void> last = model.remove(adapter->listed[0]);
    ASSERT_TRUE(waitUntil([&] { return last.isFinished(); }));
    // With no server of that name left, the entry has to go; otherwise a server added later under
    // the same name would start switched off.
    EXPECT_FALSE(model.disabled.contains("dup"));
    EXPECT_FALSE(Defaults::standard().contains(key));
}

TEST_F(MCPServersModel, TheTerminalCommandQuotesForTheShell)
{
    HarnessMCPModel model(project(), nullptr, adapter);
    // Quotes are added only where the shell needs them: o'brien is quoted and escaped, while a
    // plain x below stays bare.
    EXPECT_EQ(model.authorizationCommand("o'brien"), "claude mcp login 'o'\\''brien'");
    // Changed after the model was built, so the command has to follow the adapter's current
    // engine.
    adapter->engine = HarnessProvider::codex;
    EXPECT_EQ(model.authorizationCommand("x"), "codex mcp login x");
}

TEST_F(MCPServersModel, OnlyHttpsOrLoopbackPagesCountAsSignInPages)
{
    struct Case {
        QString url;
        bool safe;
    };
    for (const Case& c : {Case {"https://auth.example/x", true}, Case {"HTTPS://auth.example", true},
                          Case {"http://127.0.0.1:3000/cb", true}, Case {"http://localhost/cb", true},
                          Case {"http://[::1]/cb", true}, Case {"http://auth.example/x", false},
                          Case {"javascript:alert(1)", false}, Case {"file:///etc/passwd", false},
                          Case {"not a url", false}})
        EXPECT_EQ(HarnessMCPModel::isSafeSignInPage(QUrl(c.url, QUrl::StrictMode)), c.safe) << c.url.toStdString();
}

// Adds a live conversation to the model tests, since signing in goes through the session's control
// requests and not through the adapter.
class MCPSignIn : public MCPServersModel {
protected:
    // A conversation whose fake Claude answers the control requests as `control` says.
    HarnessSession& running(const Json& control)
    {
        // The scenario is set before the session is made. The wait then asks for both MCP control
        // and an idle session, so a test can authorize as soon as this returns.
        scenario({{"claude", {{"control", control}}}});
        HarnessSession& session = make();
        session.send("hi", false, false);
        EXPECT_TRUE(waitUntil([&] { return session.canControlMCP() && idle(session); }));
        return session;
    }
    static Json answer(const Json& response) { return {{"response", response}}; }
    static Json connected(const QString& name)
    {
        // Imitates a status reply that lists one connected server, the state that ends a sign-in.
        return answer({{"mcpServers", Json::array({{{"name", name.toStdString()}, {"status", "connected"}}})}});
    }
    // Pages the model asked to open, collected here so that no browser starts.
    std::vector<QUrl> opened;
};

TEST_F(MCPSignIn, ASignInOpensTheSafePageAndEndsWhenTheServerConnects)
{
    HarnessSession& session = running({{"mcp_authenticate", answer({{"authUrl", "https://auth.example/start"},
                                                                     {"callbackExpected", true}})},
                                       {"mcp_oauth_callback_url", "success"},
                                       {"mcp_reconnect", "success"},
                                       {"mcp_status", connected("linear")}});
    HarnessMCPModel model(project(), &session, adapter);
    // Returning true tells the model that the page did open; the watch test below returns false
    // for the other case.
    model.openURL = [this](const QUrl& url) {
        opened.push_back(url);
        return true;
    };
    ASSERT_TRUE(model.canAuthorizeLive());
    QFuture<void> started = model.authorize("linear");
    ASSERT_TRUE(waitUntil([&] { return started.isFinished(); }));
    // The sign-in stays active after authorize() finishes: that future covers only the request and
    // the opening of the page, not the user's part.
    EXPECT_EQ(model.authorizing, "linear");
    EXPECT_TRUE(model.callbackExpected);
    EXPECT_EQ(opened, std::vector {QUrl("https://auth.example/start")});
    // A second sign-in while one is active sends nothing.
    EXPECT_TRUE(model.authorize("other").isFinished());
    EXPECT_EQ(model.authorizing, "linear");
    // Counts what really reached the fake's standard input, because the model's state alone would
    // not show a second request being sent.
    int authenticates = 0;
    for (const Json& line : stdinLines())
        if (line.value("type", "") == "control_request" && line["request"].value("subtype", "") == "mcp_authenticate")
            ++authenticates;
    EXPECT_EQ(authenticates, 1);

    // The pasted address is trimmed before it is sent. The scripted status then reports linear as
    // connected, which clears authorizing with no watch running.
    QFuture<void> pasted = model.submitCallback("  https://localhost/cb?code=1 \n");
    ASSERT_TRUE(waitUntil([&] { return pasted.isFinished(); }));
    EXPECT_FALSE(model.authorizing.has_value());
    EXPECT_EQ(model.statuses.value("linear").kind, ClaudeMCPServers::Status::Kind::connected);
    bool sawTrimmed = false;
    for (const Json& line : stdinLines())
        if (line.value("type", "") == "control_request"
            && line["request"].value("callbackUrl", "") == "https://localhost/cb?code=1")
            sawTrimmed = true;
    EXPECT_TRUE(sawTrimmed);
}

TEST_F(MCPSignIn, AnUnsafeOrMissingPageEndsTheSignInWithItsSentence)
{
    // Plain http on a host that is not loopback fails the sign-in page rule. The sign-in must end
    // then and there, with the page never handed to openURL.
    HarnessSession& session = running({{"mcp_authenticate", answer({{"authUrl", "http://auth.example/x"}})}});
    HarnessMCPModel model(project(), &session, adapter);
    model.openURL = [this](const QUrl& url) {
        opened.push_back(url);
        return true;
    };
    QFuture<void> unsafe = model.authorize("linear");
    ASSERT_TRUE(waitUntil([&] { return unsafe.isFinished(); }));
    EXPECT_EQ(model.error, "Claude returned an invalid authorization URL.");
    EXPECT_FALSE(model.authorizing.has_value());
    EXPECT_TRUE(opened.empty());
}

TEST_F(MCPSignIn, TheWatchPollsUntilConnectedAndStopsWhenTheSignInEnds)
{
    // The array gives one status answer after another: first no servers, then linear connected.
    // The watch therefore has to poll again and not give up on the first answer.
    HarnessSession& session = running({{"mcp_authenticate", answer({{"authUrl", "https://auth.example/start"}})},
                                       {"mcp_status", Json::array({answer({{"mcpServers", Json::array()}}),
                                                                   connected("linear")})}});
    HarnessMCPModel model(project(), &session, adapter);
    // Imitates a browser that will not open. This sets an error but keeps the sign-in, so the user
    // can try the page again.
    model.openURL = [](const QUrl&) { return false; };
    // Shortened so that the second poll comes well within the wait.
    model.watchInterval = std::chrono::milliseconds(50);
    QFuture<void> started = model.authorize("linear");
    ASSERT_TRUE(waitUntil([&] { return started.isFinished(); }));
    EXPECT_EQ(model.error, "Could not open the browser. Use Open browser to try again.");
    EXPECT_EQ(model.authorizing, "linear"); // the sign-in stays active
    QFuture<void> watch = model.watchAuthorization();
    ASSERT_TRUE(waitUntil([&] { return watch.isFinished(); }));
    EXPECT_FALSE(model.authorizing.has_value());

    // The sign-in has ended, so the watch must return a finished future and not start polling.
    QFuture<void> none = model.watchAuthorization(); // nothing to watch
    EXPECT_TRUE(none.isFinished());
}
