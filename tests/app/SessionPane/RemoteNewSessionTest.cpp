// The pane's "New" in a server project: a new mirror of the host, shown and
// selected, never a conversation on this computer that could not run.

#include "tests/app/SessionPane/SessionPaneFixture.h"

#include "app/Harness/Session/RemoteSessionLink.h"
#include "app/Harness/Session/RemoteSessionLoading.h"
#include "app/Host/HostRegistry.h"
#include "app/Views/SessionPane/HarnessPaneHeader.h"

namespace mirovanti::test {

// Clicks the pane's New button in a project on a connected host and checks the conversation that
// results. Setup makes the server project the store's only one and the fixture's current one; the
// test then marks the list and the existing conversation's rows as read before it opens the pane,
// and compares the pane's session before and after the click. The loading state and the registry
// are shared beyond the fixture, so TearDown resets them.
class RemoteNewSession : public SessionPaneFixture {
protected:
    void SetUp() override
    {
        SessionPaneFixture::SetUp();
        server.id = QUuid::createUuid();
        server.name = QStringLiteral("billing");
        server.path = QStringLiteral("/srv/billing");
        server.hostID = QStringLiteral("lab");
        HostRegistry::shared().hosts = {HostRecord {"lab", "Lab", "lab.internal", "dev"}};
        HostRegistry::shared().setConnection("lab", {HostConnectionState::Kind::connected, {}});
        store.setProjects({server});
        project = server;
    }
    void TearDown() override
    {
        SessionPaneFixture::TearDown();
        RemoteSessionLoading::state(server.id).knowsList = false;
        HostRegistry::shared().hosts.clear();
        HostRegistry::shared().states.clear();
    }

    Project server;
};

TEST_F(RemoteNewSession, NewMakesASelectedMirrorOfTheHostAndShowsIt)
{
    // The host's conversation, its rows read, is the one shown.
    HarnessSession& onHost = HarnessSession::makeRemote(server, std::nullopt, true, std::nullopt, false, false);
    onHost.remoteLink->created = true;
    onHost.appendItem(HarnessItem("u", HarnessItem::Kind::user, "Why do invoices round down?"));
    RemoteSessionLoading& loading = RemoteSessionLoading::state(server.id);
    loading.knowsList = true;
    loading.setList({});
    // An entry with an empty phase marks the rows as read; without an entry the conversation would
    // still count as loading.
    loading.setTranscript(onHost.id, {});
    HarnessPaneView& view = pane({1100, 700});
    // Fixes the starting point: the wait after the click only proves a change if the pane showed
    // this conversation before.
    ASSERT_EQ(view.session(), &onHost);

    PaneChipButton* newButton = view.header()->newButton();
    ASSERT_TRUE(newButton->isVisible() && newButton->isEnabled());
    QTest::mouseClick(newButton, Qt::LeftButton);
    // The switch may come after the click has returned, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return view.session() != &onHost; })) << "New changed nothing";
    const HarnessSession* made = view.session();
    ASSERT_TRUE(made->remoteLink) << "a mirror of the host, not a conversation on this computer";
    EXPECT_FALSE(made->remoteLink->created) << "created on the host with its first message";
    EXPECT_EQ(HarnessSession::selectedThreadID(server.id), made->id);
    // The conversation made above plus the new one; New must not replace or duplicate the first.
    EXPECT_EQ(HarnessSession::conversations(server.id).size(), 2u);
    for (const HarnessSession* each : HarnessSession::conversations(server.id))
        EXPECT_TRUE(each->remoteLink);
}

} // namespace mirovanti::test
