// The MCP page of a server project asks the connected host's daemon what it
// offers, over a daemon on this machine's loopback.
#include "tests/app/Registry/ConnectedHost.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"
#include "app/Views/ProjectSettings/ProjectSettingsChrome.h"
#include "app/Views/ProjectSettings/ProjectSettingsMCP.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Compared with the label's whole text, so a change to the sentence on the page, even to its full
// stop, has to be made here too.
const QString updateNote = QStringLiteral("This server's hostd needs an update for MCP servers.");

bool showsUpdateNote(const QWidget& page)
{
    // Lets queued updates reach the labels first. isVisibleTo then also rules out a label whose
    // parent inside the page is hidden, which matching the text alone would count.
    QApplication::processEvents();
    for (const QLabel* label : page.findChildren<QLabel*>())
        if (label->isVisibleTo(&page) && label->text() == updateNote)
            return true;
    return false;
}

class ProjectSettingsMCPCapabilityTest : public ::testing::Test {
protected:
    // A new id for each test keeps the tests from sharing anything stored by project.
    void SetUp() override { project.id = QUuid::createUuid(); }

    // Opening the page is what starts the capability read, so a test has to script or hold the
    // daemon's answer before calling this.
    std::unique_ptr<ProjectSettingsMCP> page()
    {
        auto made = std::make_unique<ProjectSettingsMCP>(project, false);
        made->resize(760, 1200);
        made->show();
        return made;
    }
    // Counts the reads that reached the fixture's own daemon; a host made inside a test is not
    // included.
    int infoReads() const { return int(host.daemon.requestsFor(HostdRoutes::info().target()).size()); }

    ConnectedHost host;
    Project project = serverProject();
};

TEST_F(ProjectSettingsMCPCapabilityTest, TheNoteFollowsWhatTheDaemonSays)
{
    struct Case {
        const char* what;
        std::optional<QStringList> capabilities;
        bool note;
    };
    // A daemon that lists no capabilities is treated as one without project-mcp, so both show the
    // note.
    const std::vector<Case> cases {
        {"capabilities without project-mcp", QStringList {"session-archive"}, true},
        {"capabilities with project-mcp", QStringList {"project-mcp"}, false},
        {"a daemon that lists no capabilities", std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own host, so an answer read in the case before cannot decide this
        // one. The page is declared after it and is therefore destroyed first.
        ConnectedHost fresh;
        fresh.daemon.capabilities(c.capabilities);
        auto shown = std::make_unique<ProjectSettingsMCP>(project, false);
        shown->show();
        EXPECT_FALSE(showsUpdateNote(*shown)) << "nothing is held back before the answer";
        // Waiting for the state to leave unknown matters for the case without a note: it would
        // otherwise pass before the daemon had answered.
        EXPECT_TRUE(waitUntil([&] { return shown->hostState().kind != RemoteSessionBinding::CapabilityState::Kind::unknown; }));
        EXPECT_EQ(shown->needsUpdate(), c.note);
        EXPECT_EQ(showsUpdateNote(*shown), c.note);
        EXPECT_EQ(shown->servers()->needsUpdate(), c.note);
    }
}

TEST_F(ProjectSettingsMCPCapabilityTest, AnOldDaemonHoldsBackRemovalAndTokensOnEveryEngine)
{
    host.daemon.capabilities(QStringList {"session-archive"});
    auto shown = page();
    ASSERT_TRUE(waitUntil([&] { return showsUpdateNote(*shown); }));
    EXPECT_EQ(infoReads(), 1);
    saveWidgetPictures(*shown, QStringLiteral("project-settings-mcp-page-remote"));
    shown->resize(520, 1200);
    saveWidgetPictures(*shown, QStringLiteral("project-settings-mcp-page-remote-narrow"));
    // Another engine's pane starts held back as well.
    shown->setProvider(HarnessProvider::codex);
    EXPECT_TRUE(showsUpdateNote(*shown));
    EXPECT_TRUE(shown->servers()->needsUpdate());
}

TEST_F(ProjectSettingsMCPCapabilityTest, NoBindingMeansNoReadAndNoNote)
{
    // No connection exists under this id. The fixture's host is still live, so a read counted here
    // would mean that the page asked the wrong daemon.
    project.hostID = QStringLiteral("elsewhere");
    auto shown = page();
    QApplication::processEvents();
    EXPECT_EQ(infoReads(), 0);
    EXPECT_FALSE(shown->needsUpdate());
    EXPECT_FALSE(showsUpdateNote(*shown));
}

TEST_F(ProjectSettingsMCPCapabilityTest, APageOpenedWhileAReadRunsJoinsIt)
{
    host.daemon.capabilities(QStringList {});
    // Held before the first page opens, so its read is still under way when the second page
    // appears. Without the hold the answer could arrive first and there would be nothing to join.
    host.daemon.hold(HostdRoutes::info().target());
    auto first = page();
    ASSERT_TRUE(waitUntil([&] { return infoReads() == 1; }));
    auto second = page();
    host.daemon.release(HostdRoutes::info().target());
    EXPECT_TRUE(waitUntil([&] { return showsUpdateNote(*first) && showsUpdateNote(*second); }));
    // Both pages show the note, yet the daemon was asked once: the second page got its answer from
    // the read already running.
    EXPECT_EQ(infoReads(), 1);
}

} // namespace
