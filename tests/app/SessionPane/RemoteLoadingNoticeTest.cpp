// What a remote project shows while its host's sessions load: the phase of
// each conversation, the notice in the pane and the picker, and its Retry.

#include "tests/app/Registry/ConnectedHost.h"
#include "tests/app/SessionPane/SessionPaneFixture.h"

#include "app/Harness/Session/RemoteSessionLink.h"
#include "app/Harness/Session/RemoteSessionLoading.h"
#include "app/Host/HostRegistry.h"
#include "app/Views/SessionPane/RemoteSessionsLoadingView.h"
#include "tests/support/WidgetPicture.h"

#include <QLabel>
#include <QPushButton>

namespace mirovanti::test {

using Phase = RemoteSessionLoading::Phase;

// Drives the loading state of a remote project by hand and checks what it turns into on screen.
// The fixture registers one connected host and a project on it; the tests write list and
// transcript phases into the project's loading state, or change the host's connection in the
// registry, and read the outcome through presentation(), a notice built alone or a whole pane. The
// registry outlives each test, so TearDown restores its connect function and empties its records
// and states.
class RemoteLoadingNotice : public SessionPaneFixture {
protected:
    void SetUp() override
    {
        SessionPaneFixture::SetUp();
        // The loading state is looked up by project id, so a new id per test keeps phases left by
        // one test out of the next.
        remote.id = QUuid::createUuid();
        remote.name = QStringLiteral("billing");
        remote.path = QStringLiteral("/srv/billing");
        remote.hostID = QStringLiteral("lab");
        HostRegistry::shared().hosts = {HostRecord {"lab", "Lab", "lab.internal", "dev"}};
        // Connected is the baseline, because any other connection state would hide the list and
        // transcript phases the tests set.
        HostRegistry::shared().setConnection("lab", {HostConnectionState::Kind::connected, {}});
        savedConnect = HostRegistry::shared().connectHost;
    }
    void TearDown() override
    {
        // The Retry test installs a lambda that captures a local list by reference; it must not
        // stay in the registry after that test.
        HostRegistry::shared().connectHost = savedConnect;
        SessionPaneFixture::TearDown();
        HostRegistry::shared().hosts.clear();
        HostRegistry::shared().states.clear();
    }

    // Adds a conversation that mirrors one on the host; created tells whether the host already has
    // it. Ownership goes to insertRemote, and the caller keeps only a reference.
    HarnessSession& mirror(bool created)
    {
        auto link = std::make_shared<RemoteSessionLink>(remote, nullptr, created);
        return HarnessSession::insertRemote(
            std::make_unique<HarnessSession>(QUuid::createUuid(), remote, std::nullopt, link, std::nullopt), false);
    }
    RemoteSessionLoading& loading() { return RemoteSessionLoading::state(remote.id); }

    Project remote;
    std::function<void(const QString&)> savedConnect;
};

TEST_F(RemoteLoadingNotice, EachConversationShowsTheListsPhaseUntilTheListIsKnown)
{
    HarnessSession& onHost = mirror(true);
    HarnessSession& notYet = mirror(false);
    // While the list is unknown its phase answers for both mirrors, whatever their created flag
    // says.
    loading().knowsList = false;
    loading().setList(Phase::failed("boom"));
    EXPECT_EQ(RemoteSessionLoading::presentation(remote, &onHost), Phase::failed("boom"));
    EXPECT_EQ(RemoteSessionLoading::presentation(remote, &notYet), Phase::failed("boom"));

    // With the list known and its phase empty, the two mirrors part: the created one has rows to
    // wait for, the other has none.
    loading().knowsList = true;
    loading().setList({});
    EXPECT_EQ(RemoteSessionLoading::presentation(remote, &onHost), Phase::loading()) << "no entry for its rows yet";
    EXPECT_EQ(RemoteSessionLoading::presentation(remote, &notYet), Phase {}) << "nothing to read for it";
    // Transcript phases are kept per conversation id, so this one changes the answer for onHost
    // alone.
    loading().setTranscript(onHost.id, Phase::failed("no rows"));
    EXPECT_EQ(RemoteSessionLoading::presentation(remote, &onHost), Phase::failed("no rows"));

    // The host's connection comes first.
    HostRegistry::shared().setConnection("lab", {HostConnectionState::Kind::connecting, {}});
    // notYet had an empty phase a moment ago; the connecting host alone turns it into loading.
    EXPECT_EQ(RemoteSessionLoading::presentation(remote, &notYet), Phase::loading());
    HostRegistry::shared().setConnection("lab", {HostConnectionState::Kind::failed, "ssh exited: status 255"});
    EXPECT_EQ(RemoteSessionLoading::presentation(remote, nullptr), Phase::failed("ssh exited: status 255"));
    // A host with no state at all counts as offline and gets a fixed message, as there is no error
    // text to pass on.
    HostRegistry::shared().states.remove("lab");
    EXPECT_EQ(RemoteSessionLoading::presentation(remote, nullptr), Phase::failed("Host offline. Retry to reconnect."));
    EXPECT_EQ(RemoteSessionLoading::presentation(project, nullptr), Phase {}) << "a local project";
    EXPECT_EQ(RemoteSessionLoading::hostName(project), "server");
    EXPECT_EQ(RemoteSessionLoading::hostName(remote), "Lab");
}

TEST_F(RemoteLoadingNotice, TheNoticeSaysWhatLoadsAndOffersRetryOnlyAfterAFailure)
{
    int retried = 0;
    RemoteSessionsLoadingView waiting("Lab", Phase::loading(), false, [&] { ++retried; });
    EXPECT_EQ(waiting.headline(), QStringLiteral("Loading sessions from Lab…"));
    EXPECT_EQ(waiting.detail(), QStringLiteral("Your conversation will open as soon as it’s ready."));
    EXPECT_EQ(waiting.retryButton(), nullptr);
    // Looking for child buttons as well rules out a Retry that exists but is not returned by the
    // accessor.
    EXPECT_TRUE(waiting.findChildren<QPushButton*>().isEmpty());

    RemoteSessionsLoadingView failed("Lab", Phase::failed("hostd refused the token"), false, [&] { ++retried; });
    EXPECT_EQ(failed.headline(), QStringLiteral("Couldn’t load sessions from Lab"));
    EXPECT_EQ(failed.detail(), "hostd refused the token");
    // The detail is an error text from elsewhere. Plain text shows it literally, where Qt's
    // automatic format would render anything that looks like HTML.
    EXPECT_EQ(failed.detailLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(failed.detailLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    ASSERT_NE(failed.retryButton(), nullptr);
    EXPECT_EQ(failed.retryButton()->text(), "Retry");
    // Sized and shown first, so the button is laid out when the click is aimed at it.
    failed.resize(520, 360);
    failed.show();
    QTest::mouseClick(failed.retryButton(), Qt::LeftButton);
    EXPECT_EQ(retried, 1);
}

TEST_F(RemoteLoadingNotice, RetryReloadsThroughARunningBindingElseConnectsTheHost)
{
    QStringList connected;
    // Records the host id in place of connecting, so the test can count how often Retry falls back
    // to a connection.
    HostRegistry::shared().connectHost = [&](const QString& id) { connected << id; };
    loading().setList(Phase::failed("Host disconnected"));
    RemoteSessionLoading::retry(remote);
    // Checked without waiting: retry() must replace the failure with loading before it returns,
    // while the connection request may come later.
    EXPECT_EQ(loading().list(), Phase::loading());
    ASSERT_TRUE(waitUntil([&] { return !connected.isEmpty(); }));
    EXPECT_EQ(connected, QStringList {"lab"});

    // From here a binding runs for the host, so the same retry() call takes the other path and
    // reads the list through it.
    ConnectedHost host("lab");
    host.binding.projects = [this] { return std::vector<Project> {remote}; };
    // An empty list is a successful answer, so the phase ends empty rather than failed.
    host.daemon.answer(HostdRoutes::sessions(remote.id), {{200, "[]"}});
    loading().setList(Phase::failed("boom"));
    RemoteSessionLoading::retry(remote);
    ASSERT_TRUE(waitUntil([&] { return loading().list() == Phase {}; }));
    EXPECT_EQ(host.daemon.requestsFor(HostdRoutes::sessions(remote.id).target()).size(), 1u) << "the list read again";
    EXPECT_EQ(connected.size(), 1) << "no reconnection";
}

TEST_F(RemoteLoadingNotice, ARemoteProjectsPaneShowsTheNoticeUntilItsListAndRowsAreRead)
{
    // Both the store and the fixture's current project are switched before pane() is called, so
    // the pane opens on the remote project.
    store.setProjects({remote});
    project = remote;
    loading().knowsList = false;
    loading().setList(Phase::loading());
    HarnessPaneView& view = pane({1100, 700});
    ASSERT_NE(view.loadingNotice(), nullptr);
    EXPECT_TRUE(view.loadingNotice()->isVisible());
    EXPECT_EQ(view.loadingNotice()->headline(), QStringLiteral("Loading sessions from Lab…"));
    EXPECT_EQ(view.loadingNotice()->geometry(), view.threadView()->geometry()) << "in place of the conversation";
    saveWidgetPictures(view, "remote-loading-pane");

    HarnessSession* shown = view.session();
    ASSERT_NE(shown, nullptr);
    // Without this the conversation would have no rows to read, and the notice would go as soon as
    // the list is known.
    shown->remoteLink->created = true;
    loading().knowsList = true;
    loading().setList({});
    EXPECT_NE(view.loadingNotice(), nullptr) << "its rows are not read yet";
    loading().setTranscript(shown->id, Phase::failed("disk full"));
    ASSERT_NE(view.loadingNotice(), nullptr);
    EXPECT_EQ(view.loadingNotice()->headline(), QStringLiteral("Couldn’t load sessions from Lab"));
    EXPECT_EQ(view.loadingNotice()->detail(), "disk full");
    // An empty phase stored for the conversation means its rows are read, unlike a missing entry,
    // which still counts as loading.
    loading().setTranscript(shown->id, {});
    EXPECT_EQ(view.loadingNotice(), nullptr);
}

TEST_F(RemoteLoadingNotice, PicturesOfTheNotice)
{
    const QString message = QStringLiteral("ssh: connect to host lab.internal port 22: Connection refused");
    // Two layouts times two phases give four pictures, named for example
    // remote-loading-compact-failed.
    for (const bool compact : {true, false})
        for (const Phase& phase : {Phase::loading(), Phase::failed(message)}) {
            RemoteSessionsLoadingView notice("Lab", phase, compact, [] {});
            // The compact notice as a list lays it out: as tall as its width needs.
            notice.resize(compact ? 320 : 720, compact ? notice.heightForWidth(320) : 480);
            notice.show();
            saveWidgetPictures(notice, QStringLiteral("remote-loading-%1-%2")
                                           .arg(compact ? "compact" : "full",
                                                phase.kind == Phase::Kind::failed ? "failed" : "loading"));
        }
}

} // namespace mirovanti::test
