/*
 * Checks the widgets that offer a host daemon update: the banner, the dialog behind its button,
 * the status line, and the banner's place in the main window. The fixture tests write straight
 * into the public fields of HostRegistry and HostUpdates, then let a change signal bring the views
 * up to date. Pressing Update in the banner opens a sheet, which moves from ready to running to
 * finished as the fields change. The last test works on the shared registry and updates objects,
 * so it puts back what it changed.
 */
#include "app/Views/Settings/HostUpdateViews.h"

#include "app/Brisenta/BrisentaProjects.h"
#include "app/Brisenta/BrisentaStore.h"
#include "app/Host/HostRegistry.h"
#include "app/Host/HostUpdates.h"
#include "app/Host/SSHConnection.h"
#include "core/Host/LocalHost.h"
#include "app/Store/ProjectStore.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/Onboarding/GoogleOnboarding.h"
#include "app/Views/Window/ContentView.h"
#include "core/Foundation/Defaults.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// The tests read back only the version, through the labels. The single x86_64 entry makes the
// release look complete.
HostdRelease viewRelease(const QString& version)
{
    return {version, {{QStringLiteral("x86_64"), QUrl(QStringLiteral("https://updates.mirovanti.app/hostd")),
                       QString(64, QLatin1Char('a')), 1, QStringLiteral("2.39")}}};
}

// The updates object holds a reference to the registry, so the registry is declared first and
// destroyed later. Each fixture test that needs an overlay builds it on the stack with `host` as
// parent, so the overlay goes before its parent does.
class HostUpdateViewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registry.hosts = {{QStringLiteral("lab"), QStringLiteral("Lab"), QStringLiteral("lab.test"), QStringLiteral("u")},
                          {QStringLiteral("ci"), QStringLiteral("CI box"), QStringLiteral("ci.test"), QStringLiteral("u")}};
        // Both hosts start alike: connected, on 1.9.9, with 1.10.0 on offer. Whatever differs
        // between them in a test therefore comes from the order of the notices or from a later
        // change.
        for (const QString& id : {QStringLiteral("lab"), QStringLiteral("ci")}) {
            registry.states.insert(id, {HostConnectionState::Kind::connected, {}});
            registry.hostVersions.insert(id, QStringLiteral("1.9.9"));
            updates.available.insert(id, viewRelease(QStringLiteral("1.10.0")));
        }
        updates.notices = {QStringLiteral("lab"), QStringLiteral("ci")};
        // The parent is shown before an overlay is built, because isVisible() is false for a child
        // of a hidden window.
        host.resize(900, 600);
        host.show();
    }
    // Writing a field of `updates` emits nothing. A test calls this after such writes so that the
    // views read the fields again.
    void announce() { Q_EMIT updates.changed(); }

    QTemporaryDir folder;
    HostRegistry registry {folder.filePath(QStringLiteral("hosts.json"))};
    HostUpdates updates {registry};
    QWidget host;
};

} // namespace

TEST_F(HostUpdateViewsTest, TheBannerAnnouncesOnlyTheFirstNoticeOfAConnectedHost)
{
    // Nothing is announced after this line, so the overlay has to take its first banner from the
    // state it finds when it is built.
    HostUpdateOverlay overlay(updates, registry, &host);
    ASSERT_TRUE(overlay.banner()->isVisible());
    EXPECT_EQ(overlay.bannerText()->text(), QStringLiteral("Lab: hostd 1.10.0 is available"));
    EXPECT_LT(overlay.banner()->geometry().top(), 40);
    // The window is 900 wide, so the banner's centre must lie within 2 pixels of 450.
    EXPECT_NEAR(overlay.banner()->geometry().center().x(), host.width() / 2, 2);

    QTest::mouseClick(overlay.bannerCloseButton(), Qt::LeftButton);
    // Closing the banner drops the first notice, so "ci" moves up and the banner goes on to name
    // that host.
    EXPECT_EQ(updates.notices, QStringList {QStringLiteral("ci")});
    EXPECT_EQ(overlay.bannerText()->text(), QStringLiteral("CI box: hostd 1.10.0 is available"));

    // A first notice whose host is away shows nothing, nor the one behind it.
    updates.notices = {QStringLiteral("lab"), QStringLiteral("ci")};
    // The line above changed the notices silently. This call reaches the overlay through the
    // registry, which shows that the banner follows connection changes too.
    registry.setConnection(QStringLiteral("lab"), {HostConnectionState::Kind::disconnected, {}});
    EXPECT_FALSE(overlay.banner()->isVisible());
    registry.setConnection(QStringLiteral("lab"), {HostConnectionState::Kind::connected, {}});
    EXPECT_TRUE(overlay.banner()->isVisible());

    // A host no longer listed is named by its id.
    registry.hosts.erase(registry.hosts.begin());
    // Only Lab's record is gone. Its state and its notice remain, so the banner still shows and
    // must find a name without the record.
    announce();
    EXPECT_EQ(overlay.bannerText()->text(), QStringLiteral("lab: hostd 1.10.0 is available"));
}

TEST_F(HostUpdateViewsTest, TheDialogFollowsItsStatesAndCannotBeDismissedWhileRunning)
{
    HostUpdateOverlay overlay(updates, registry, &host);
    // Nothing is connected for real, so the count fails at once: unknown.
    QTest::mouseClick(overlay.bannerUpdateButton(), Qt::LeftButton);
    ASSERT_TRUE(overlay.sheet());
    HostUpdateSheet& sheet = *overlay.sheet();
    EXPECT_EQ(sheet.versionsLabel()->text(), QStringLiteral("Lab: 1.9.9 \u2192 1.10.0"));
    // The count of working sessions runs after the sheet has opened, and `preparing` drops when it
    // ends. The unknown label is checked only then.
    ASSERT_TRUE(test::waitUntil([&] { return !updates.preparing; }));
    EXPECT_TRUE(sheet.unknownLabel()->isVisible());
    EXPECT_EQ(sheet.unknownLabel()->palette().color(QPalette::WindowText), systemColor(TintColor::orange, sheet.palette()));

    // Zero sessions is harmless and drawn in the secondary colour; one or more turns the line
    // orange. The button stays enabled in all three cases, so the count warns but does not block.
    const struct {
        int count;
        bool orange;
    } counts[] = {{0, false}, {1, true}, {3, true}};
    for (const auto& c : counts) {
        // The failed count above left the sheet saying "unknown". The flag is cleared so that the
        // number written next is what the sheet shows.
        updates.workingUnknown = false;
        updates.workingCount = c.count;
        announce();
        EXPECT_EQ(sheet.workingLabel()->text(), QStringLiteral("%1 working sessions will be interrupted.").arg(c.count));
        EXPECT_EQ(sheet.workingLabel()->palette().color(QPalette::WindowText),
                  c.orange ? systemColor(TintColor::orange, sheet.palette()) : labelColor(LabelLevel::secondary, sheet.palette()));
        EXPECT_TRUE(sheet.updateButton()->isEnabled());
        EXPECT_EQ(sheet.closeButton()->text(), QStringLiteral("Cancel"));
    }
    test::saveWidgetPictures(host, QStringLiteral("host-update-ready"));

    // The run is played by setting fields, so no installer starts and the log holds exactly the
    // text compared below.
    updates.running = true;
    updates.log = QStringLiteral("Updating mirovanti-hostd to 1.10.0 (built for glibc 2.39).\nDownloading https://updates."
                                 "mirovanti.app/hostd\nInstalled /home/dev/.local/bin/mirovanti-hostd\n");
    announce();
    EXPECT_EQ(sheet.updateButton()->text(), QStringLiteral("Updating\u2026"));
    EXPECT_FALSE(sheet.updateButton()->isEnabled());
    EXPECT_FALSE(sheet.closeButton()->isEnabled());
    EXPECT_TRUE(sheet.logView()->isVisible());
    EXPECT_EQ(sheet.logView()->toPlainText(), updates.log);
    test::saveWidgetPictures(host, QStringLiteral("host-update-running"));
    // Escape is the way out that needs no button, so it is tried as well as the disabled close
    // button. The selection must survive it.
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_TRUE(updates.selected) << "no dismissal while it runs";

    updates.running = false;
    updates.finished = true;
    announce();
    EXPECT_FALSE(sheet.updateButton()->isVisible());
    EXPECT_EQ(sheet.closeButton()->text(), QStringLiteral("Close"));
    // Closing clears the selection at once, while the sheet itself may go a little later, hence
    // the wait. The `sheet` reference must not be used after that.
    QTest::mouseClick(sheet.closeButton(), Qt::LeftButton);
    EXPECT_FALSE(updates.selected);
    EXPECT_TRUE(test::waitUntil([&] { return !overlay.sheet(); }));
}

TEST_F(HostUpdateViewsTest, ARefusedStartLeavesOnlyClose)
{
    HostUpdateOverlay overlay(updates, registry, &host);
    updates.prepare(QStringLiteral("lab"));
    ASSERT_TRUE(test::waitUntil([&] { return !updates.preparing; }));
    // Another client updated the daemon meanwhile.
    registry.hostVersions.insert(QStringLiteral("lab"), QStringLiteral("1.10.0"));
    registry.connections.insert(QStringLiteral("lab"),
                                std::make_shared<SSHConnection>(*registry.host(QStringLiteral("lab")), LocalHost::shared()));
    // The refusal is checked straight after the click, without a wait, so it must come before any
    // work on the host begins.
    QTest::mouseClick(overlay.sheet()->updateButton(), Qt::LeftButton);
    EXPECT_EQ(overlay.sheet()->logView()->toPlainText(),
              QStringLiteral("Host or release version changed. Close this window and confirm again."));
    EXPECT_FALSE(overlay.sheet()->updateButton()->isVisible());
    EXPECT_EQ(overlay.sheet()->closeButton()->text(), QStringLiteral("Close"));
    EXPECT_TRUE(overlay.sheet()->closeButton()->isEnabled());
    // Drops the connection while the overlay, the updates and the registry are all still alive.
    registry.connections.clear();
}

TEST_F(HostUpdateViewsTest, TheStatusLineShowsTheVersionAndOffersTheUpdate)
{
    HostUpdateStatusView status;
    int pressed = 0;
    // The view gets plain values and a callback, so it needs neither registry nor updates object.
    // The callback counts presses, which shows that one click calls it once.
    status.setStatus({QStringLiteral("1.9.9"), QStringLiteral("Hostd 1.10.0 is available."), true, [&] { ++pressed; }});
    status.resize(420, status.sizeHint().height());
    status.show();
    EXPECT_EQ(status.versionLabel()->text(), QStringLiteral("Hostd 1.9.9"));
    EXPECT_EQ(status.messageLabel()->palette().color(QPalette::WindowText), labelColor(LabelLevel::secondary, status.palette()));
    QTest::mouseClick(status.updateButton(), Qt::LeftButton);
    EXPECT_EQ(pressed, 1);
    test::saveWidgetPictures(status, QStringLiteral("host-update-status"));

    // A missing version hides its label and `false` hides the button, so the empty callback is out
    // of reach of a click.
    status.setStatus({std::nullopt, QStringLiteral("Connect to check for updates."), false, {}});
    EXPECT_FALSE(status.versionLabel()->isVisible());
    EXPECT_FALSE(status.updateButton()->isVisible());
}

TEST(HostUpdateBanner, SitsAtTheTopOfTheMainWindowAndLeavesTheRestUsable)
{
    // Cleared before the gate below is given the standard defaults, so values left by an earlier
    // test do not reach it.
    test::clearStandardDefaults();
    QTemporaryDir folder;
    ProjectStore store(folder.filePath(QStringLiteral("projects.json")));
    BrisentaStore database(folder.filePath(QStringLiteral("app.db")));
    BrisentaProjects onboarding(database);
    onboarding.setOnboardingDone(true);
    GoogleOnboardingGate gate(Defaults::standard());
    HostRegistry& registry = HostRegistry::shared();
    HostUpdates& updates = HostUpdates::shared();
    // The shared registry outlives this test, so its host list is copied here and put back at the
    // end.
    const auto savedHosts = registry.hosts;
    registry.hosts = {{QStringLiteral("lab"), QStringLiteral("Lab"), QStringLiteral("lab.test"), QStringLiteral("u")}};
    registry.states.insert(QStringLiteral("lab"), {HostConnectionState::Kind::connected, {}});
    updates.available.insert(QStringLiteral("lab"), viewRelease(QStringLiteral("1.10.0")));
    updates.notices = {QStringLiteral("lab")};

    ContentView view(store, onboarding, gate);
    view.resize(1100, 720);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QWidget* banner = view.hostUpdates()->banner();
    ASSERT_TRUE(banner->isVisible());
    // The banner sits directly on the view, not inside a full-size layer that would take clicks
    // meant for what lies below.
    EXPECT_EQ(banner->parentWidget(), &view);
    EXPECT_LT(banner->geometry().top(), 40);
    EXPECT_LT(banner->width(), view.width() / 2);
    // What lies beside the banner still takes the clicks.
    const QPoint beside(20, view.height() / 2);
    EXPECT_NE(view.childAt(beside), banner);
    EXPECT_FALSE(banner->isAncestorOf(view.childAt(beside)));
    test::saveWidgetPictures(view, QStringLiteral("host-update-banner"));

    updates.notices.clear();
    updates.available.clear();
    registry.states.remove(QStringLiteral("lab"));
    registry.hosts = savedHosts;
    // The signal comes after the cleanup, so the view that is still open reads the emptied notices
    // and hides its banner.
    Q_EMIT updates.changed();
    EXPECT_FALSE(banner->isVisible());
}
