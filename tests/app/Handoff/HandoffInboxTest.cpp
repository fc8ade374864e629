// The inbox of received hand-offs: when a project has one, what a refresh
// keeps, how runs coalesce, what the presence connection and the desktop's
// notification server see.

#include "tests/app/Handoff/HandoffInboxFixture.h"

#include "core/System/DesktopNotifications.h"
#include "core/Workspace/WorktreeSteps.h"
#include "tests/support/FakeNotificationServer.h"
#include "tests/support/PrivateBus.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFile>
#include <QPointer>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

using HandoffInboxRegistry = HandoffInboxFixture;
using HandoffInboxRefresh = HandoffInboxFixture;

// Counts the git processes the repository identity starts; while held, each
// waits before running, so a resolution cannot end before the test looks.
class CountedIdentityGit {
public:
    // Copies the shared steps in the initializer list, before the body overwrites them, so the
    // destructor can put them back.
    explicit CountedIdentityGit(const QString& countFile)
        : m_file(countFile)
        , m_saved {RepoIdentity::steps().program, RepoIdentity::steps().leading}
    {
        RepoIdentity::steps().program = QStringLiteral("/bin/sh");
        // The script adds one empty line to the count file at each start, so newlines count
        // processes. It then sleeps in short steps while the ".held" file exists, and exec lets
        // git take the shell's place, with its own output and exit status. The last "git" becomes
        // the shell's $0; without it the first real argument would be taken for $0 and be missing
        // from "$@". The path stands in single quotes, so it must hold none itself.
        RepoIdentity::steps().leading
            = {QStringLiteral("-c"),
               QStringLiteral("echo >> '%1'; while [ -e '%1.held' ]; do sleep 0.01; done; exec /usr/bin/git \"$@\"")
                   .arg(countFile),
               QStringLiteral("git")};
    }
    // Only the file's existence matters to the script: the temporary QFile creates it and closes
    // it again at once.
    void hold() { QFile(m_file + QStringLiteral(".held")).open(QIODevice::WriteOnly); }
    void release() { QFile::remove(m_file + QStringLiteral(".held")); }
    // The steps belong to the whole process, so they must go back before another test resolves an
    // identity.
    ~CountedIdentityGit()
    {
        RepoIdentity::steps().program = m_saved.first;
        RepoIdentity::steps().leading = m_saved.second;
    }
    // The count file is made by the first process, so a file that cannot be opened reads as none
    // started.
    int started() const
    {
        QFile count(m_file);
        return count.open(QIODevice::ReadOnly) ? int(count.readAll().count('\n')) : 0;
    }

private:
    QString m_file;
    std::pair<QString, QStringList> m_saved;
};

} // namespace

// Each round first gets an inbox with everything in place, then asks for the same project with one
// thing missing. That second ask must both answer null and let the former inbox go.
TEST_F(HandoffInboxRegistry, AProjectWithoutTeamOrTokenHasNoneAndLosesItsFormerOne)
{
    for (const char* missing : {"team", "token"}) {
        // Set afresh in each round, since the "token" round takes it away.
        token = QStringLiteral("tok");
        QPointer<HandoffInbox> former = HandoffInbox::inbox(project, *account);
        ASSERT_TRUE(former) << missing;
        Project asked = project;
        if (QByteArray(missing) == "team")
            asked.teamID.reset();
        else
            token.reset();
        EXPECT_EQ(HandoffInbox::inbox(asked, *account), nullptr) << missing;
        // The QPointer turns null when the inbox is destroyed, which may take a turn of the event
        // loop, hence the wait.
        EXPECT_TRUE(waitUntil([&] { return former.isNull(); })) << missing << ": the former inbox is released";
    }
}

// The role decides only once the teams are loaded: before that the inbox is given, with "viewer"
// it is refused, and with "Viewer" it is given again because the comparison minds letter case.
TEST_F(HandoffInboxRegistry, AViewerHasNoneAndTeamsNotLoadedYetStillGiveOne)
{
    EXPECT_NE(HandoffInbox::inbox(project, *account), nullptr) << "the teams are not loaded yet";
    design.answers["GET /teams"] = {200, teamsBody("viewer")};
    loadTeams();
    EXPECT_EQ(HandoffInbox::inbox(project, *account), nullptr);
    design.answers["GET /teams"] = {200, teamsBody("Viewer")};
    bool ended = false;
    // Asks the account directly with its own end flag, so the last check cannot run against the
    // role from the earlier load.
    account->loadTeams([&] { ended = true; });
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    EXPECT_NE(HandoffInbox::inbox(project, *account), nullptr) << "only the exact role \"viewer\" is refused";
}

TEST_F(HandoffInboxRegistry, TheSameInputsGiveTheSameInboxRefreshedOnce)
{
    service.add("h1", repo, "u-ann", "me");
    HandoffInbox* first = HandoffInbox::inbox(project, *account);
    ASSERT_NE(first, nullptr);
    // Repeated asks must return the same object and start no refresh of their own; the request
    // count below proves the second part.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(HandoffInbox::inbox(project, *account), first);
    ASSERT_TRUE(waitUntil([&] { return first->pending().size() == 1 && !first->isRefreshing(); }));
    // Lets a refresh that the repeated asks might have queued start before the requests are
    // counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(service.count("GET /teams/T/handoffs"), 1);
    // Dismissed in the first inbox only, so that h1 coming back in the second shows that
    // dismissals live in the inbox object.
    first->dismiss(first->pending().front());

    // The service must know the new token as the same user, or h1, which is addressed to "me",
    // would not be found under it.
    service.users.insert("tok-2", "me");
    token = QStringLiteral("tok-2");
    QPointer<HandoffInbox> replaced = first;
    HandoffInbox* second = HandoffInbox::inbox(project, *account);
    ASSERT_NE(second, nullptr);
    // Checked without turning the event loop: the former inbox is already destroyed when the call
    // returns, so "first" must not be used from here on.
    EXPECT_TRUE(replaced.isNull()) << "a new token makes a new inbox";
    EXPECT_TRUE(waitUntil([&] { return second->pending().size() == 1; }))
        << "a new inbox knows nothing of what was dismissed in the former one";
}

// Walks one folder through three states: identity being worked out, found to have none, and known
// after a remote is added. An ask never waits for git; it answers null and leaves the resolution
// running.
TEST_F(HandoffInboxRegistry, AnIdentityNotKnownGivesNoneAndOneResolutionPerFolder)
{
    const QString folder = dir.filePath("plain");
    QDir().mkpath(folder);
    // Runs git through its own steps and before the counter is put in place, so this process is
    // not counted. The new repository has no remote and therefore yields no id.
    WorktreeSteps(QStringLiteral("/usr/bin/git"), {}).git({"init", "-q"}, folder);
    Project plain = project;
    plain.id = QUuid::createUuid();
    plain.path = folder;
    CountedIdentityGit git(dir.filePath("count"));
    // Holds git before the first ask, so the folder is sure to be still resolving when the test
    // looks.
    git.hold();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(HandoffInbox::inbox(plain, *account), nullptr);
    EXPECT_TRUE(HandoffInbox::resolving().contains(folder));
    ASSERT_TRUE(waitUntil([&] { return git.started() > 0; }));
    git.release();
    ASSERT_TRUE(waitUntil([&] { return !HandoffInbox::resolving().contains(folder); }));
    // One resolution may start several git processes, so the test compares this count with a later
    // one instead of expecting a fixed number.
    const int resolved = git.started();
    EXPECT_GT(resolved, 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(HandoffInbox::inbox(plain, *account), nullptr);
    // If the asks had started another resolution, this waits for its end, so its processes would
    // show in the count.
    ASSERT_TRUE(waitUntil([&] { return !HandoffInbox::resolving().contains(folder); }));
    EXPECT_EQ(git.started(), resolved) << "a folder found without an id is not worked out again";

    WorktreeSteps(QStringLiteral("/usr/bin/git"), {})
        .git({"remote", "add", "origin", "https://example.invalid/team/plain.git"}, folder);
    // This ask still answers null, but it starts the resolution that finds the new remote; the ask
    // after it gets the inbox.
    EXPECT_EQ(HandoffInbox::inbox(plain, *account), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !HandoffInbox::resolving().contains(folder); }));
    EXPECT_NE(HandoffInbox::inbox(plain, *account), nullptr) << "once the id is known";
    // An ask without a team drops the inbox, so none is left behind for this folder when the test
    // ends.
    plain.teamID.reset();
    HandoffInbox::inbox(plain, *account);
}

// A hand-off passes two filters: the list entry must fit this repository and be pending, and the
// record read on its own must still be pending.
TEST_F(HandoffInboxRefresh, KeepsThisRepositorysPendingOnesReadAgainWithNames)
{
    members({R"({"userId":"u-ann","role":"editor","name":"Ann"})",
             R"({"userId":"u-bo","role":"editor","email":"bo@example.com"})"});
    service.add("h1", repo, "u-ann", "me", "Fix login");
    service.add("other", "another-repo", "u-ann", "me");
    service.add("done", repo, "u-ann", "me").status = "accepted";
    // The list still calls this one pending and only its own record says accepted, so it must be
    // read once and then dropped.
    service.add("gone", repo, "u-ann", "me").readStatus = "accepted";
    service.add("h2", repo, "u-bo", "me", "Tidy");
    service.add("h3", repo, "u-nobody", "me", "Port");
    service.add("theirs", repo, "u-ann", "someone-else");
    auto inbox = made();
    ASSERT_TRUE(refreshed(*inbox));
    EXPECT_EQ(ids(inbox->pending()), (QStringList {"h1", "h2", "h3"}));
    QStringList names;
    for (const Handoff& handoff : inbox->pending())
        names << handoff.fromName;
    // The sender's label falls back step by step: the name for Ann, the e-mail address for u-bo
    // who has no name, and the bare user id for u-nobody who is no member.
    EXPECT_EQ(names, (QStringList {"Ann", "bo@example.com", "u-nobody"}));
    EXPECT_EQ(announced, (QStringList {"h1", "h2", "h3"}));
    EXPECT_EQ(service.count("GET /teams/T/handoffs/other"), 0) << "filtered before it is read again";
    EXPECT_EQ(service.count("GET /teams/T/handoffs/gone"), 1);
    EXPECT_FALSE(inbox->failure());
}

// Four calls to refresh give two runs: the first is held at its list request, and the three made
// meanwhile fold into a single run after it.
TEST_F(HandoffInboxRefresh, RequestsDuringARunGiveExactlyOneMore)
{
    service.add("h1", repo, "u-ann", "me");
    auto inbox = made();
    service.hold = {"GET /teams/T/handoffs"};
    QSignalSpy ended(inbox.get(), &HandoffInbox::refreshed);
    inbox->refresh();
    ASSERT_TRUE(waitUntil([&] { return service.heldCount() == 1; }));
    for (int i = 0; i < 3; ++i)
        inbox->refresh();
    // The hold is lifted before the waiting request is let go; otherwise the second run's list
    // request would be held as well.
    service.hold.clear();
    service.release();
    ASSERT_TRUE(waitUntil([&] { return ended.size() == 2 && !inbox->isRefreshing(); }));
    // Gives a third run the chance to start, so that the count of two below means something.
    QCoreApplication::processEvents();
    EXPECT_FALSE(inbox->isRefreshing());
    EXPECT_EQ(service.count("GET /teams/T/handoffs"), 2);
    EXPECT_EQ(announced, QStringList {"h1"});
}

// Pending is replaced only by a run that succeeds as a whole, while announcements go out as each
// record is read. The inbox must therefore remember what it announced even when the run fails.
TEST_F(HandoffInboxRefresh, AFailedReadKeepsPendingAndWhatWasAnnounced)
{
    service.add("h1", repo, "u-ann", "me");
    service.add("h2", repo, "u-ann", "me");
    service.add("h3", repo, "u-ann", "me");
    service.failures.insert("GET /teams/T/handoffs/h2", {500, "The team service is down."});
    auto inbox = made();
    ASSERT_TRUE(refreshed(*inbox));
    EXPECT_EQ(inbox->failure(), "The team service is down.");
    EXPECT_TRUE(inbox->pending().isEmpty());
    // The records are read in list order and the run stops at the first failure: h1 was read and
    // announced, h2 failed, and h3 was not reached.
    EXPECT_EQ(announced, QStringList {"h1"});

    service.failures.clear();
    ASSERT_TRUE(refreshed(*inbox));
    EXPECT_FALSE(inbox->failure());
    EXPECT_EQ(ids(inbox->pending()), (QStringList {"h1", "h2", "h3"}));
    EXPECT_EQ(announced, (QStringList {"h1", "h2", "h3"})) << "h1 is not announced twice";

    // Now the list request itself fails, and the three from the last good run stay.
    service.failures.insert("GET /teams/T/handoffs", {503, "Try again soon."});
    ASSERT_TRUE(refreshed(*inbox));
    EXPECT_EQ(inbox->failure(), "Try again soon.");
    EXPECT_EQ(ids(inbox->pending()), (QStringList {"h1", "h2", "h3"}));
}

TEST_F(HandoffInboxRefresh, ADismissedOneStaysHiddenEvenWhenDismissedDuringARun)
{
    service.add("h1", repo, "u-ann", "me");
    service.add("h2", repo, "u-ann", "me");
    auto inbox = made();
    // Holding h2 stops the run when h1 has already been read, so the dismissal has to be applied
    // to a result that is still being put together.
    service.hold = {"GET /teams/T/handoffs/h2"};
    QSignalSpy ended(inbox.get(), &HandoffInbox::refreshed);
    inbox->refresh();
    ASSERT_TRUE(waitUntil([&] { return service.heldCount() == 1; }));
    // Only the id is filled in, since a dismissal is matched by id alone.
    Handoff first;
    first.id = "h1";
    inbox->dismiss(first);
    service.hold.clear();
    service.release();
    ASSERT_TRUE(waitUntil([&] { return !ended.isEmpty(); }));
    EXPECT_EQ(ids(inbox->pending()), QStringList {"h2"});
    // The service still lists h1 as pending, so a later run has to leave it out again.
    ASSERT_TRUE(refreshed(*inbox));
    EXPECT_EQ(ids(inbox->pending()), QStringList {"h2"});
    EXPECT_EQ(service.records.value("h1").status, "pending") << "nothing is sent to the service";
}

TEST_F(HandoffInboxRefresh, APresenceListThatChangesToNonEmptyRefreshes)
{
    FakeTeamService team;
    TeamPresence* presence = team.presenceOf(project.id, project.path);
    ASSERT_NE(presence, nullptr);
    auto inbox = made();
    // Lets a refresh queued when the inbox was made run, so the zero below is not merely too
    // early.
    QCoreApplication::processEvents();
    const int before = service.count("GET /teams/T/handoffs");
    EXPECT_EQ(before, 0) << "an empty list asks for nothing";

    presence->handle(QStringLiteral(R"({"type":"handoff","id":"h9"})"));
    ASSERT_TRUE(waitUntil([&] { return service.count("GET /teams/T/handoffs") == 1 && !inbox->isRefreshing(); }));
    presence->handle(QStringLiteral(R"({"type":"handoff","id":"h9"})"));
    presence->handle(QStringLiteral(R"({"type":"snapshot"})"));
    // The same list once more, then a new id: only the new id refreshes.
    presence->handle(QStringLiteral(R"({"type":"handoff","id":"h10"})"));
    ASSERT_TRUE(waitUntil([&] { return service.count("GET /teams/T/handoffs") == 2 && !inbox->isRefreshing(); }));
    // A refresh caused by the repeated messages would show here as a third list request.
    QCoreApplication::processEvents();
    EXPECT_EQ(service.count("GET /teams/T/handoffs"), 2);
}

namespace {

// Uses two connections to a private bus: "client" carries the inbox's notifications and "desk"
// plays the desktop's server. The server is not started in SetUp, so a test can also run with none
// on the bus.
class HandoffInboxNotifications : public HandoffInboxFixture {
protected:
    void SetUp() override
    {
        HandoffInboxFixture::SetUp();
        const QString address = startPrivateBus();
        ASSERT_FALSE(address.isEmpty());
        client = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, "inbox"));
        desk = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, "desk"));
        ASSERT_TRUE(client->isConnected() && desk->isConnected());
        notifications = std::make_unique<DesktopNotifications>(*client);
        // The inbox keeps a plain pointer shared by the whole process; the fixture owns the object
        // and must outlive its use.
        HandoffInbox::notifications() = notifications.get();
    }
    void TearDown() override
    {
        // Cleared before the fixture's members are destroyed, or the shared pointer would dangle
        // into the next test.
        HandoffInbox::notifications() = nullptr;
        HandoffInboxFixture::TearDown();
    }

    // The object is registered before the service name, so whoever finds the name also finds the
    // object. A failed assertion here leaves only this helper, not the calling test.
    void startServer()
    {
        ASSERT_TRUE(desk->registerVirtualObject("/org/freedesktop/Notifications", &server));
        ASSERT_TRUE(desk->registerService("org.freedesktop.Notifications"));
    }

    // A round trip to the server after everything sent before it.
    bool barrier()
    {
        // Has to go over the same connection as the notifications: D-Bus keeps the order of
        // messages between one sender and one receiver, so the reply proves that those sent
        // earlier have arrived.
        QDBusPendingCall asked = client->asyncCall(QDBusMessage::createMethodCall(
            "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
            "GetCapabilities"));
        return waitUntil([&] { return asked.isFinished(); }) && !asked.isError();
    }

    std::unique_ptr<QDBusConnection> client;
    std::unique_ptr<QDBusConnection> desk;
    std::unique_ptr<DesktopNotifications> notifications;
    FakeNotificationServer server;
};

} // namespace

TEST_F(HandoffInboxNotifications, EachNewHandOffIsAnnouncedOnceWithItsNamesEscaped)
{
    // Must come before the inbox is asked for, as its first refresh announces at once.
    startServer();
    members({R"({"userId":"u-ann","role":"editor","name":"Ann"})",
             R"({"userId":"u-bee","role":"editor","name":"<b>Ann</b>"})"});
    service.add("h1", repo, "u-ann", "me", "Fix login");
    service.add("h2", repo, "u-bee", "me", "Fix login");
    HandoffInbox* inbox = HandoffInbox::inbox(project, *account);
    ASSERT_NE(inbox, nullptr);
    ASSERT_TRUE(waitUntil([&] { return server.shown.size() == 2; }));
    EXPECT_EQ(server.shown[0].summary, "Thread handed off");
    EXPECT_EQ(server.shown[0].body, "Ann handed you \u201CFix login\u201D");
    EXPECT_EQ(server.shown[1].body, "&lt;b&gt;Ann&lt;/b&gt; handed you \u201CFix login\u201D");
    EXPECT_EQ(inbox->pending().value(1).fromName, "<b>Ann</b>") << "only the notification escapes it";

    ASSERT_TRUE(refreshed(*inbox));
    // Without the round trip a repeated notification could still be on its way and the count would
    // pass too early.
    ASSERT_TRUE(barrier());
    EXPECT_EQ(server.shown.size(), 2u) << "a second refresh announces nothing new";
}

// Leaves out startServer, so nobody owns the notification name on the private bus; the refresh
// must still end with its hand-off pending and no failure.
TEST_F(HandoffInboxNotifications, WithoutANotificationServerNothingFails)
{
    service.add("h1", repo, "u-ann", "me");
    HandoffInbox* inbox = HandoffInbox::inbox(project, *account);
    ASSERT_NE(inbox, nullptr);
    ASSERT_TRUE(waitUntil([&] { return inbox->pending().size() == 1 && !inbox->isRefreshing(); }));
    EXPECT_FALSE(inbox->failure()) << "an announcement nobody takes is no failure";
}
