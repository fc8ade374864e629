// Changing the account of a whole project that lives on a server: its
// conversations are moved by the host daemon, here a fake one on a loopback
// socket.

#include "tests/app/Harness/AccountsFixture.h"
#include "app/Harness/Session/RemoteSessionBinding.h"
#include "tests/support/EventStreamSwitch.h"
#include "tests/support/FakeHostDaemon.h"
#include "app/Host/HostRegistry.h"
#include "app/Host/HostdHttpClient.h"
#include "tests/support/NullRemoteLink.h"

#include <QTest>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

const QString switchCapability = QStringLiteral("session-profile-switch");
const QString hostOffline = QStringLiteral("Host offline — connect it in Settings → Hosts");

} // namespace

// Adds to the accounts fixture a project on the host "box", a registry entry for that host and a
// binding whose client talks to the fake daemon. Tests script the daemon's answers per path, start
// a switch, wait for it, and then compare the requests the daemon got, the notes in the
// conversations and the number of commits.
class RemoteAccountSwitch : public HarnessAccounts {
protected:
    void SetUp() override
    {
        // store and projectID, read just below, come from the base class, so its set-up runs
        // first.
        HarnessAccounts::SetUp();
        // A copy: the host id is set on it and not on the store's project, so tests have to pass
        // remote to the calls that take a project.
        remote = *store->project(projectID);
        remote.hostID = QStringLiteral("box");
        HostRecord host;
        host.id = QStringLiteral("box");
        host.displayName = QStringLiteral("Build box");
        HostRegistry::shared().hosts = {host};
        binding.active = true;
        binding.client = std::make_shared<HostdHttpClient>(daemon.address(), QStringLiteral("token"));
        stream.emplace(binding.client->events(), daemon);
        // The stream must be open before a test switches accounts; with it down, a switch that has
        // something to move ends in the offline note and commits nothing.
        ASSERT_TRUE(stream->open());
    }

    // A mirror of a session the host made, on an account the host may have reported.
    HarnessSession& mirror(const std::optional<std::optional<QString>>& hostProfile = std::nullopt)
    {
        HarnessSession& conversation = registered();
        // A session the host made, on an account the host may have reported.
        auto link = std::make_shared<NullRemoteLink>(remote);
        link->created = true;
        // Three states: an outer nullopt is an account the host has not reported, a value holding
        // nullopt is the host's default account, and a value holding a name is that profile. So
        // mirror() is unknown, mirror(std::optional<QString>()) is the default and
        // mirror(std::optional<QString>("claude-Work")) is a named account.
        link->profile = hostProfile;
        link->binding = &binding;
        conversation.remoteLink = link;
        // The pause between attempts while the host answers busy; long enough for the busy test to
        // measure, which expects at least 180 ms between two requests.
        conversation.remoteMoveRetryDelay = std::chrono::milliseconds(200);
        return conversation;
    }
    static RemoteSessionLink& linkOf(HarnessSession& conversation)
    {
        // Only for conversations made by mirror(): remoteLink is dereferenced without a check.
        return *conversation.remoteLink;
    }

    // Switches the project's Claude account to the host's account of that profile; counts the commits.
    void switchRemote(const std::optional<QUuid>& account)
    {
        HarnessSession::changeWholeProjectProfile(HarnessProvider::claude, account, remote, [this] { ++commits; });
    }
    // Waits until the project leaves the set of switches under way. Conversations still waiting
    // for their turn to end do not hold this up, so later requests and notes need a wait of their
    // own. ASSERT_TRUE leaves only this helper; the calling test goes on.
    void settled() const
    {
        ASSERT_TRUE(waitUntil([&] { return !HarnessSession::wholeProjectSwitches().contains(projectID); }));
    }
    static QString profilePath(const HarnessSession& conversation)
    {
        return "/sessions/" + uuidText(conversation.id) + "/profile";
    }
    // Keeps rows of kind note, in order, and puts "error: " before those marked as errors, so one
    // comparison checks text, order and severity.
    static QStringList notes(const HarnessSession& conversation)
    {
        QStringList out;
        for (const HarnessItem& row : conversation.items())
            if (row.kind() == HarnessItem::Kind::note)
                out << QString(row.isError() ? "error: " : "") + row.text();
        return out;
    }

public:
    // Public because the offline test's lambdas reach these members through a
    // RemoteAccountSwitch&, which protected access would not allow from the test's derived class.
    // The daemon comes first so that it outlives the binding's client and the stream switch, which
    // both work against it.
    FakeHostDaemon daemon;
    RemoteSessionBinding binding;
    std::optional<test::EventStreamSwitch> stream;
    Project remote;
    int commits = 0;
};

TEST_F(RemoteAccountSwitch, TheHostMovesTheConversationsNotYetOnTheAccount)
{
    daemon.capabilities(QStringList {switchCapability, "gemini-profiles"});
    // One conversation for each state of the reported account: unknown, already on the target, and
    // on the host's default.
    HarnessSession& unknown = mirror();
    HarnessSession& there = mirror(std::optional<QString>("claude-Work"));
    HarnessSession& defaultOne = mirror(std::optional<QString>());
    linkOf(defaultOne).binding = nullptr; // reached through the registry's binding of the host
    HostRegistry::shared().sessionBindings.insert("box", &binding);
    // Only these two get a scripted answer; the one already on claude-Work must not be asked at
    // all.
    for (HarnessSession* conversation : {&unknown, &defaultOne})
        daemon.answer(profilePath(*conversation), {{200, R"({"mode":"native","profile":"claude-Work"})"}});
    HarnessSession::select(unknown.id, projectID);
    EXPECT_TRUE(HarnessSession::projectNeedsProfileSwitch(HarnessProvider::claude, workAccount, remote))
        << "one is known to run on the host's default account";
    // The default is a change too, since one of the three runs on claude-Work.
    EXPECT_TRUE(HarnessSession::projectNeedsProfileSwitch(HarnessProvider::claude, std::nullopt, remote));

    switchRemote(workAccount);
    settled();
    EXPECT_EQ(commits, 1);
    EXPECT_TRUE(daemon.requestsFor(profilePath(there)).empty());
    for (HarnessSession* conversation : {&unknown, &defaultOne}) {
        const auto requests = daemon.requestsFor(profilePath(*conversation));
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests.front().request.body, R"({"profile":"claude-Work"})") << "no stop: a running turn is never stopped";
        EXPECT_EQ(requests.front().request.header("authorization"), "Bearer token");
        // The profile from the host's answer is written back to the link, which is why the last
        // check of this test finds nothing left to switch.
        EXPECT_EQ(linkOf(*conversation).profile, std::optional<std::optional<QString>>(QString("claude-Work")));
    }
    EXPECT_EQ(notes(defaultOne), QStringList {"Continuing on claude-Work."});
    // The project's summary goes to the selected conversation, after its own note. Its count is 2
    // and not 3, because the conversation already on the account is left out.
    EXPECT_EQ(notes(unknown), QStringList({"Continuing on claude-Work.",
                                          "Switched the project to claude-Work: 2 conversations moved with their history."}));
    EXPECT_EQ(linkOf(unknown).pendingItems.size(), 2u) << "the host does not hold the notes";
    EXPECT_FALSE(HarnessSession::projectNeedsProfileSwitch(HarnessProvider::claude, workAccount, remote));
}

TEST_F(RemoteAccountSwitch, TheHostsDefaultAccountGetsAnEmptyBody)
{
    daemon.capabilities(QStringList {switchCapability});
    HarnessSession& conversation = mirror(std::optional<QString>("claude-Work"));
    // The answer names no profile, yet the link has to end on a reported default, a value holding
    // nullopt, and not on an unknown account.
    daemon.answer(profilePath(conversation), {{200, R"({"mode":"summary"})"}});
    switchRemote(std::nullopt);
    settled();
    ASSERT_EQ(daemon.requestsFor(profilePath(conversation)).size(), 1u);
    EXPECT_EQ(daemon.requestsFor(profilePath(conversation)).front().request.body, "{}");
    EXPECT_EQ(linkOf(conversation).profile, std::optional<std::optional<QString>>(std::optional<QString>()));
    EXPECT_EQ(notes(conversation), QStringList {"Switched the project to Default: 1 continued with a summary."})
        << "a summary shows no note of its own";
}

// Busy has two sources. While the app sees the conversation busy, no request is sent; once it is
// idle, a 409 with the code session_busy leads to another attempt after the retry pause. The
// switch of the project commits and settles without waiting for either.
TEST_F(RemoteAccountSwitch, ABusyConversationIsAskedOnceIdleAndAgainWhileTheHostSaysBusy)
{
    daemon.capabilities(QStringList {switchCapability});
    HarnessSession& conversation = mirror();
    conversation.setBusy(true);
    // The answers are used in order: the first attempt is told the session is busy, the second one
    // succeeds.
    daemon.answer(profilePath(conversation),
                  {{409, R"({"error":{"code":"session_busy","message":"A turn is running."}})"},
                   {200, R"({"mode":"native","profile":"claude-Work"})"}});
    switchRemote(workAccount);
    settled();
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(notes(conversation), QStringList({"This conversation switches to claude-Work when its running turn ends.",
                                               "Switched the project to claude-Work: 1 switches when its running turn "
                                               "ends."}));
    // No event marks a request never sent: a span past the ask's 0.3 s wait, with a margin.
    QTest::qWait(300 + 100);
    EXPECT_TRUE(daemon.requestsFor(profilePath(conversation)).empty()) << "nothing is asked while the app sees it busy";

    // Read before the change to idle, so the measured gap cannot come out shorter than the real
    // wait.
    const qint64 idleAt = daemon.elapsedMs();
    conversation.setBusy(false);
    ASSERT_TRUE(waitUntil([&] { return daemon.requestsFor(profilePath(conversation)).size() == 2; }));
    const auto requests = daemon.requestsFor(profilePath(conversation));
    // Both bounds leave 20 ms of slack under the nominal waits of 300 and 200 ms, for timers that
    // fire a little early.
    EXPECT_GE(requests[0].atMs - idleAt, 280) << "about 0.3 s after it became idle";
    EXPECT_GE(requests[1].atMs - requests[0].atMs, 180) << "again after the retry pause";
    ASSERT_TRUE(waitUntil([&] { return notes(conversation).size() == 3; }));
    EXPECT_EQ(notes(conversation).last(), "Continuing on claude-Work.");
}

TEST_F(RemoteAccountSwitch, AConversationTheHostKeepsBusyIsGivenUpAfterThreeHundredRetries)
{
    daemon.capabilities(QStringList {switchCapability});
    HarnessSession& conversation = mirror();
    // Both waits drop to 1 ms so that some three hundred attempts fit well within the time limit
    // below.
    conversation.remoteMoveFirstDelay = std::chrono::milliseconds(1);
    conversation.remoteMoveRetryDelay = std::chrono::milliseconds(1);
    // The single scripted answer serves every request, so the host never stops being busy.
    daemon.answer(profilePath(conversation), {{409, R"({"error":{"code":"session_busy","message":"busy"}})"}});
    switchRemote(workAccount);
    // Waits for the third note and not for settled(), since the retries go on after the project's
    // switch has settled.
    ASSERT_TRUE(waitUntil([&] { return notes(conversation).size() == 3; }, 60000));
    EXPECT_EQ(notes(conversation).last(), "error: Could not move this conversation to claude-Work: it kept running. "
                                          "Switch it again when it is idle.");
    // Attempts count from 0, so 0 to 300 makes 301, and the first request brings the total to 302.
    EXPECT_EQ(daemon.requestsFor(profilePath(conversation)).size(), 302u) << "the first request, then attempts 0 to 300";
}

TEST_F(RemoteAccountSwitch, RefusalsOfTheHostAreNotedAndListed)
{
    daemon.capabilities(QStringList {switchCapability});
    HarnessSession& oldRoute = mirror();
    oldRoute.setName(QStringLiteral("Release notes"));
    HarnessSession& noAccount = mirror();
    // A 404 without the host's JSON error is read as a host that lacks the route, hence the advice
    // to update. The 409 below carries a code other than session_busy, so it is not retried and
    // the host's own message is shown.
    daemon.answer(profilePath(oldRoute), {{404, "<html>not found</html>"}});
    daemon.answer(profilePath(noAccount),
                  {{409, R"({"error":{"code":"profile_missing","message":"No account claude-Work here."}})"}});
    HarnessSession::select(noAccount.id, projectID);
    switchRemote(workAccount);
    settled();
    EXPECT_EQ(notes(oldRoute), QStringList {"error: This server needs a Mirovanti host update to move conversations to "
                                            "another account."});
    // This conversation is the selected one, so it gets its own refusal and then the project's
    // list, where a conversation without a name appears as "New session".
    EXPECT_EQ(notes(noAccount),
              QStringList({"error: Could not move this conversation to claude-Work: No account claude-Work here.",
                           "error: Switched the project to claude-Work: 2 failed.\n"
                           "• Release notes: This server needs a Mirovanti host update to move conversations to "
                           "another account.\n"
                           "• New session: No account claude-Work here."}));
    // The account is committed for the project although both moves failed.
    EXPECT_EQ(commits, 1);
}

TEST_F(RemoteAccountSwitch, AnOlderHostKeepsTheConversationsWhereTheyAre)
{
    // No capability list at all, as opposed to a list without the switch. The host is then not
    // asked to move anything, but the account is still committed, because new sessions can use it.
    daemon.capabilities(std::nullopt);
    HarnessSession& conversation = mirror();
    switchRemote(workAccount);
    settled();
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(notes(conversation), QStringList {"Update Mirovanti host on Build box to move conversations to another "
                                                "account. They stay on their current accounts; new sessions use "
                                                "claude-Work."});
    EXPECT_TRUE(daemon.requestsFor(profilePath(conversation)).empty());
}

TEST_F(RemoteAccountSwitch, AnOfflineHostCommitsNothing)
{
    daemon.capabilities(QStringList {switchCapability});
    // Each cut takes away one thing the switch needs from the host, and the end of the loop
    // restores the binding and the stream for the next case. The 500 answer for /host/info is not
    // undone there, so that case has to stay last.
    const struct {
        const char* name;
        std::function<void(RemoteAccountSwitch&)> cut;
    } cases[] = {
        {"the event stream reconnects",
         [](RemoteAccountSwitch& t) { ASSERT_TRUE(t.stream->drop()); }},
        {"the stream never opened",
         [](RemoteAccountSwitch& t) { t.binding.client->events().stop(); }},
        {"no live binding", [](RemoteAccountSwitch& t) { t.binding.active = false; }},
        {"the capabilities cannot be read",
         [](RemoteAccountSwitch& t) { t.daemon.answer("/host/info", {{500, "down"}}); }},
    };
    for (const auto& c : cases) {
        // A new conversation per case, so its notes hold that case's error alone; it is selected
        // because the offline note goes to the selected conversation.
        HarnessSession& conversation = mirror();
        HarnessSession::select(conversation.id, projectID);
        c.cut(*this);
        switchRemote(workAccount);
        settled();
        EXPECT_EQ(commits, 0) << c.name;
        EXPECT_EQ(notes(conversation), QStringList {"error: " + hostOffline}) << c.name;
        EXPECT_TRUE(daemon.requestsFor(profilePath(conversation)).empty()) << c.name;
        binding.active = true;
        ASSERT_TRUE(stream->open()) << c.name;
    }
}

// One conversation is already on the target account and the other has no session on the host yet,
// so neither needs the host and its being offline does not matter.
TEST_F(RemoteAccountSwitch, NothingToMoveCommitsQuietlyEvenOffline)
{
    binding.active = false;
    HarnessSession& conversation = mirror(std::optional<QString>("claude-Work"));
    HarnessSession& notMade = mirror();
    linkOf(notMade).created = false;
    switchRemote(workAccount);
    // Checked without settled(): with nothing to ask the host, the commit happens within the call
    // itself.
    EXPECT_EQ(commits, 1);
    EXPECT_TRUE(notes(conversation).isEmpty());
    EXPECT_TRUE(notes(notMade).isEmpty());
}

TEST_F(RemoteAccountSwitch, TheConversationInUseIsMovedByItsHostOrWaitsForIt)
{
    daemon.capabilities(QStringList {switchCapability});
    // Unlike switchRemote(), this changes the conversation in use and not the whole project,
    // through the conversation scope.
    const auto changeConversation = [this](const std::optional<QUuid>& account) {
        HarnessSession::changeProjectProfile(HarnessProvider::claude, account, remote, true,
                                             EngineProfileSwitch::Scope::conversation, [this] { ++commits; });
    };
    HarnessSession& conversation = mirror(std::optional<QString>());
    HarnessSession::select(conversation.id, projectID);
    EXPECT_FALSE(HarnessSession::needsProfileSwitch(HarnessProvider::claude, std::nullopt, remote))
        << "the host's default account is the default";
    EXPECT_TRUE(HarnessSession::needsProfileSwitch(HarnessProvider::claude, workAccount, remote));

    ASSERT_TRUE(stream->drop());
    changeConversation(workAccount);
    // Checked straight after the call, since an offline host is refused before anything is waited
    // for.
    EXPECT_EQ(commits, 0) << "the default stays";
    EXPECT_EQ(notes(conversation), QStringList {"error: " + hostOffline});
    EXPECT_TRUE(daemon.requestsFor(profilePath(conversation)).empty());

    ASSERT_TRUE(stream->open());
    daemon.answer(profilePath(conversation), {{200, R"({"profile":"claude-Work","mode":"native"})"}});
    changeConversation(workAccount);
    // A switch in this scope is tracked in switchingProjects(), so settled(), which looks at
    // whole-project switches, would not wait for it.
    ASSERT_TRUE(waitUntil([&] { return !HarnessSession::switchingProjects().contains(projectID); }));
    EXPECT_EQ(commits, 1);
    ASSERT_EQ(daemon.requestsFor(profilePath(conversation)).size(), 1u);
    EXPECT_EQ(linkOf(conversation).profile, std::optional<std::optional<QString>>(QString("claude-Work")));
    // Only the last note is compared, because the offline error from the first attempt is still in
    // the conversation.
    EXPECT_EQ(notes(conversation).last(), "Continuing on claude-Work.");
}
