// What the workspace keeps and does besides its panes: the tab binding and
// the layers over the view mode, focus, appearance, usage polling and the
// browser tabs' web views.
#include "tests/support/WidgetPicture.h"
#include "tests/app/Workspace/WorkspaceFixture.h"

#include "app/Host/HostRegistry.h"
#include "app/Meet/MeetSession.h"
#include "app/Views/DesignStudio/WorkDesignStudio.h"
#include "app/Views/Workspace/ProjectHeader.h"
#include "app/Views/Workspace/WorkModeSwitcher.h"
#include "core/Host/LocalHost.h"
#include "app/Host/HostdHttpClient.h"
#include "app/Host/RemoteEngineAccounts.h"
#include "tests/support/FakeHostDaemon.h"
#include "app/Models/EngineProfiles.h"
#include "app/Web/WebController.h"
#include "app/Web/WebContainerView.h"
#include "app/Views/BrowserPane/WebPaneView.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace mirovanti;
using test::waitUntil;

namespace {

// Drives a pane from both ends: tests write to the project store or the workspace's tab and read
// back what the view, the meeting presence, the studio's saved state, the terminals and the web
// registry made of it. Usually the project is stored first and the pane shown after, with
// waitUntil for whatever arrives through the event loop. A server project is one with a host id,
// and its connection is faked by writing a state into the shared HostRegistry. Usage polling is
// watched through the workspace's signals, and once as requests that reach a fake host daemon.
class WorkspaceState : public test::WorkspaceFixture {
protected:
    void TearDown() override
    {
        // The registry is shared by the whole process, so a host left as connected would carry
        // over into the next test.
        HostRegistry::shared().states.clear();
        test::WorkspaceFixture::TearDown();
    }

    // The window is the active one, as while the person works in it.
    void activate()
    {
        view->activateWindow();
        // A failed ASSERT leaves this helper and not the test that called it; the test goes on
        // with the failure recorded.
        ASSERT_TRUE(waitUntil([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
    }
};

} // namespace

TEST_F(WorkspaceState, TheTabBindingFollowsTheMeetingTheStudioAndTheViewMode)
{
    makeProject(test::WorkspaceFixture::shells(1), PaneLayout::single, ProjectViewMode::browser);
    show();
    auto& studio = WorkDesignStudioController::shared();
    const QUuid design = QUuid::createUuid();
    // A closed studio that remembers a design: the id must survive the opening and closing below
    // while the flag changes.
    studio.save({false, design}, projectID);
    // The browser has no tab of its own and counts as Agent, as do the editor and the tasks in the
    // loop below.
    EXPECT_EQ(workspace().tab(), WorkTab::agent);
    for (const auto mode : {ProjectViewMode::editor, ProjectViewMode::tasks, ProjectViewMode::agent}) {
        store.setViewMode(mode, projectID);
        EXPECT_EQ(workspace().tab(), WorkTab::agent);
    }

    workspace().setTab(WorkTab::meet);
    EXPECT_TRUE(MeetPresence::shared().isOpen(projectID));
    // Opening the meeting leaves the studio's record as it was.
    EXPECT_EQ(studio.state(projectID), (WorkDesignStudioController::Saved {false, design}));
    EXPECT_EQ(workspace().tab(), WorkTab::meet);

    // The studio takes over from the meeting.
    workspace().setTab(WorkTab::design);
    EXPECT_FALSE(MeetPresence::shared().isOpen(projectID));
    // Just the open flag flipped; the remembered design is the one saved at the start.
    EXPECT_EQ(studio.state(projectID), (WorkDesignStudioController::Saved {true, design}));
    EXPECT_EQ(workspace().tab(), WorkTab::design);

    // Leaving the studio for a view mode takes two writes, closing the studio and setting the
    // mode. With the studio still open the tab would go on reading Design.
    workspace().setTab(WorkTab::terminal);
    EXPECT_FALSE(studio.state(projectID).isOpen);
    EXPECT_EQ(current().viewMode, ProjectViewMode::terminals);
    EXPECT_EQ(workspace().tab(), WorkTab::terminal);
    workspace().setTab(WorkTab::agent);
    EXPECT_EQ(current().viewMode, ProjectViewMode::agent);
}

TEST_F(WorkspaceState, LayersCoverTheViewModeAndKeepItsState)
{
    makeProject(test::WorkspaceFixture::shells(2), PaneLayout::columns);
    show();
    // Kept to compare at the end: the same pointer after both layers means the terminals' content
    // was covered and not rebuilt.
    QWidget* content = view->modeContent();
    ASSERT_NE(content, nullptr);
    // The studio layer is built the first time its tab is chosen.
    EXPECT_EQ(view->studioLayer(), nullptr);

    workspace().setTab(WorkTab::design);
    ASSERT_NE(view->studioLayer(), nullptr);
    EXPECT_TRUE(view->studioLayer()->isVisible());
    // The project's design studio, no placeholder.
    EXPECT_NE(qobject_cast<WorkDesignStudio*>(view->studioLayer()), nullptr);
    EXPECT_FALSE(content->isVisible());
    // Covered content is disabled as well as hidden, and has to be enabled again when the layers
    // go.
    EXPECT_FALSE(content->isEnabled());
    EXPECT_TRUE(workspace().openedDesignProjects().contains(projectID));

    // The meeting lies over everything; the studio stays built underneath.
    workspace().setTab(WorkTab::meet);
    ASSERT_NE(view->meetLayer(), nullptr);
    EXPECT_TRUE(view->meetLayer()->isVisible());
    EXPECT_FALSE(view->studioLayer()->isVisible());
    // The meeting's own section: its lobby, no placeholder.
    EXPECT_NE(view->meetLayer()->findChild<QWidget*>(QStringLiteral("meet-enter")), nullptr);

    workspace().setTab(WorkTab::terminal);
    EXPECT_EQ(view->modeContent(), content);
    EXPECT_TRUE(content->isVisible());
    EXPECT_TRUE(content->isEnabled());
    // The layer outlives its tab: it is hidden, not destroyed, so the studio keeps its state for
    // the next visit.
    EXPECT_NE(view->studioLayer(), nullptr);
    EXPECT_FALSE(view->studioLayer()->isVisible());
    EXPECT_FALSE(view->meetLayer()->isVisible());
}

TEST_F(WorkspaceState, TheHeadersMeetTabIsMarkedWhileTheProjectHasAMeeting)
{
    const Project project = makeProject({}, PaneLayout::single, ProjectViewMode::agent);
    show();
    auto* header = view->findChild<ProjectHeader*>();
    ASSERT_NE(header, nullptr);
    // Which tabs show the live dot, by title.
    const auto marked = [&] {
        QStringList titles;
        if (WorkModeSwitcher* switcher = header->workModeSwitcher())
            for (WorkTab tab : switcher->tabs())
                if (switcher->button(tab)->liveDot()->isVisibleTo(switcher))
                    titles << WorkModeSwitcher::title(tab);
        return titles.join(QLatin1Char(','));
    };
    // marked() is also empty while the header has no switcher, so the wait asks for the switcher
    // itself too.
    ASSERT_TRUE(test::waitUntil([&] { return header->workModeSwitcher() && marked().isEmpty(); })) << marked().toStdString();

    QTemporaryDir meetings;
    MeetSession session(project, LocalHost::sharedHost(), true,
        std::nullopt, MeetStore { meetings.path() });
    MeetPresence::shared().enterLive(session);
    EXPECT_TRUE(test::waitUntil([&] { return marked() == QStringLiteral("Meet"); })) << marked().toStdString();
    // Taken out by hand while the session still exists, since the presence was given a reference
    // to it.
    MeetPresence::shared().leaveLive(session);
    EXPECT_TRUE(test::waitUntil([&] { return marked().isEmpty(); })) << marked().toStdString();
}

TEST_F(WorkspaceState, AServerProjectsDesignTabSaysWhyWhileTheServerIsOutOfReach)
{
    Project project = makeProject({}, PaneLayout::single, ProjectViewMode::agent);
    // No state is written for this host in the registry, which is what puts the server out of
    // reach.
    project.hostID = QStringLiteral("box");
    store.setProjects({project});
    show();
    workspace().setTab(WorkTab::design);
    auto* studio = qobject_cast<WorkDesignStudio*>(view->studioLayer());
    ASSERT_NE(studio, nullptr);
    ASSERT_TRUE(waitUntil([&] { return studio->error().has_value(); }));
    EXPECT_EQ(studio->errorLabel()->text(), QStringLiteral("The server is not connected. Reconnect it in Settings → Hosts and try again."));
    EXPECT_TRUE(studio->retryButton()->isVisible());
    EXPECT_EQ(studio->section(), nullptr) << "no section until a preparation succeeds";
    test::saveWidgetPictures(*view, QStringLiteral("workspace-studio-remote"));
}

TEST_F(WorkspaceState, TheSelectedTerminalGetsTheKeyboard)
{
    makeProject(test::WorkspaceFixture::shells(3), PaneLayout::columns);
    show();
    activate();
    TerminalController* second = nullptr;
    // The controllers appear some time after the pane does, so the condition stores what it finds
    // and the wait ends once it is not null.
    ASSERT_TRUE(waitUntil([&] { return (second = terminals.existingController(current().sessions[1].id)); }));
    store.selectSession(second->sessionID(), projectID);
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == second->termView(); }));

    // A hidden session moves into the focused pane and takes the keyboard there.
    TerminalController* third = terminals.existingController(current().sessions[2].id);
    // third was looked up before this call because selecting it reorders the sessions, after which
    // index 2 names another one.
    store.selectSession(third->sessionID(), projectID);
    // The store's own order changed: the third session now has index 1, the place of the one that
    // had the focus.
    EXPECT_EQ(current().sessions[1].id, third->sessionID());
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == third->termView(); }));
    EXPECT_TRUE(third->isVisible());
    EXPECT_FALSE(second->isVisible());
}

TEST_F(WorkspaceState, TheAppearanceTokenRestylesTheTerminals)
{
    makeProject(test::WorkspaceFixture::shells(1));
    show();
    AppSettings& settings = AppSettings::shared();
    settings.setFontSize(13);
    const QString token = workspace().appearanceToken();
    // Five fields joined by bars: theme, font, size, whether terminals use the app's background,
    // and the app's appearance. The size is written with a decimal even when whole, so 13 reads
    // "13.0".
    EXPECT_EQ(token, QStringList({settings.themeName(), settings.fontName(), QStringLiteral("13.0"),
                                  settings.terminalUsesAppBackground() ? QStringLiteral("true") : QStringLiteral("false"),
                                  settings.appAppearanceName()})
                         .join(QLatin1Char('|')));
    // Attached after the size was set to 13, so the first change it counts is the one to 14.5.
    QSignalSpy restyled(&terminals, &TerminalRegistry::appearanceChanged);
    settings.setFontSize(14.5);
    EXPECT_EQ(restyled.count(), 1);
    // The bars on both sides make this match the whole size field and not a part of another.
    EXPECT_TRUE(workspace().appearanceToken().contains(QStringLiteral("|14.5|")));
    settings.setSearchEngineName(QStringLiteral("duckduckgo")); // not an appearance setting
    EXPECT_EQ(restyled.count(), 1);
}

TEST_F(WorkspaceState, UsageIsPolledForTheRostersAccountsWhileShownAndAsked)
{
    Project project = makeProject({});
    project.claudeAgents = true;
    project.codexAgents = true;
    project.geminiAgents = false;
    store.setProjects({project});

    // A pane that does not refresh accounts asks for nothing, ever.
    show(false);
    activate();
    QSignalSpy quiet(&workspace(), &ProjectWorkspace::usageRefreshRequested);
    workspace().refreshUsage(workspace().visibleEngines());
    EXPECT_EQ(quiet.count(), 0);
    // Splits into eight fields: the project id, an empty host, "false", the two engines that are
    // switched on, and three empty ones. A server project fills the second with its host id.
    EXPECT_EQ(workspace().usagePollKey(),
              uuidText(projectID) + QStringLiteral("||false|claude|codex|||"));
    EXPECT_EQ(workspace().usagePollKey().split(QLatin1Char('|')).size(), 8);

    // The old pane goes first. Otherwise show() would build the new one while the old one still
    // listens to the same store, as the old is released only on assignment.
    view.reset();
    show(true);
    activate();
    QSignalSpy asked(&workspace(), &ProjectWorkspace::usageRefreshRequested);
    // The spy was attached after the pane had come on screen and may have missed the first poll.
    // Hiding and showing starts another that it can see.
    view->hide();
    view->show();
    activate();
    // The poll starts as the pane comes on screen; the activation asks again.
    ASSERT_TRUE(waitUntil([&] { return asked.count() >= 2; }));
    EXPECT_EQ(asked[0][0].value<HarnessProvider>(), HarnessProvider::claude);
    EXPECT_EQ(asked[0][1].value<QUuid>(), ClaudeProfiles::defaultProfileIdentifier);
    EXPECT_EQ(asked[1][0].value<HarnessProvider>(), HarnessProvider::codex);

    // Another account is another key: the poll starts over at once.
    asked.clear();
    const QUuid account = QUuid::createUuid();
    project.codexProfileID = account;
    store.setProjects({project});
    EXPECT_TRUE(workspace().usagePollKey().contains(uuidText(account)));
    // Counted without waiting: the new round has been sent by the time setProjects returns.
    ASSERT_EQ(asked.count(), 2);
    // An id that names no account asks for the Default one.
    EXPECT_EQ(asked[1][1].value<QUuid>(), CodexProfiles::defaultProfileIdentifier);
}

TEST_F(WorkspaceState, AServerProjectIsPolledOnlyWhileItsHostIsConnected)
{
    Project project = makeProject({}, PaneLayout::single, ProjectViewMode::agent);
    project.hostID = QStringLiteral("box");
    project.geminiAgents = true;
    store.setProjects({project});
    show();
    QSignalSpy remote(&workspace(), &ProjectWorkspace::remoteUsageRefreshRequested);
    workspace().refreshUsage({HarnessProvider::claude, HarnessProvider::gemini});
    // The host has no state yet, so the request is dropped although engines were named.
    EXPECT_EQ(remote.count(), 0);
    EXPECT_TRUE(workspace().usagePollKey().startsWith(uuidText(projectID) + QStringLiteral("|box|false|")));

    HostRegistry::shared().states.insert(QStringLiteral("box"), {HostConnectionState::Kind::connected});
    workspace().refreshUsage({HarnessProvider::claude, HarnessProvider::gemini});
    // Unlike the local case, one signal covers both engines, since the host is asked once for all
    // of them.
    ASSERT_EQ(remote.count(), 1);
    EXPECT_EQ(remote[0][0].toString(), QStringLiteral("box"));
    // An optional that holds an empty string differs from one that holds nothing. This comparison
    // fails for nullopt, so it also proves that an account was asked for, while the next argument
    // must hold none.
    EXPECT_EQ(remote[0][1].value<std::optional<QString>>(), QString()); // the host's default account
    EXPECT_EQ(remote[0][2].value<std::optional<QString>>(), std::nullopt);
    // Gemini travels as a plain yes or no and not as an account.
    EXPECT_TRUE(remote[0][3].toBool());
}

TEST_F(WorkspaceState, TheUsagePollReadsTheServersUsageOnceForThePillsProfiles)
{
    test::FakeHostDaemon daemon;
    HostdHttpClient client(daemon.address(), QStringLiteral("t"));
    RemoteEngineAccounts::shared().reset();
    // The hook hands out a pointer to a local of this test, so it is replaced before the test ends
    // and the client goes.
    RemoteEngineAccounts::shared().client = [&](const QString&) -> HostdClient* { return &client; };
    Project project = makeProject({}, PaneLayout::single, ProjectViewMode::agent);
    project.hostID = QStringLiteral("box");
    project.geminiAgents = true;
    store.setProjects({project});
    HostRegistry::shared().states.insert(QStringLiteral("box"), {HostConnectionState::Kind::connected});
    // The daemon may get other requests from the pane, so only the usage ones are picked out, in
    // the order they came.
    const auto usageReads = [&] {
        QStringList targets;
        for (const auto& received : daemon.received())
            if (received.request.target.startsWith(QLatin1String("/host/usage")))
                targets << received.request.target;
        return targets;
    };
    // True as well when nothing has started yet, which is why the waits below pair it with a turn
    // of the event loop or a larger count of reads.
    const auto settled = [] { return RemoteEngineAccounts::shared().usageSchedule().inFlight.isEmpty(); };
    show();
    // A shown workspace polls every visible engine once the application is
    // active; the pill's own poll is counted after that one.
    ASSERT_TRUE(test::waitUntil([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
    QCoreApplication::processEvents();
    ASSERT_TRUE(test::waitUntil(settled));
    // Drops what the pane's own poll left in the schedule; its interval would otherwise hold back
    // the poll under test.
    RemoteEngineAccounts::shared().reset();
    // The daemon's list is not cleared, so the reads so far are counted and skipped later.
    const qsizetype before = usageReads().size();

    workspace().refreshUsage({HarnessProvider::claude, HarnessProvider::gemini});
    // Inside the interval a second poll sends nothing.
    workspace().refreshUsage({HarnessProvider::claude, HarnessProvider::gemini});
    // Waits for a new read to arrive and for nothing to be in flight, so a second request would
    // have been seen by now.
    EXPECT_TRUE(test::waitUntil([&] { return settled() && usageReads().size() > before; }));
    const QStringList reads = usageReads().mid(before);
    ASSERT_EQ(reads.size(), 1) << reads.join(' ').toStdString();
    // An empty value after "claude=" stands for the default account. The target
    // "/host/usage?claude=&gemini=" satisfies both checks, with one ampersand serving each.
    EXPECT_TRUE(reads[0].startsWith(QStringLiteral("/host/usage?claude=&")));
    EXPECT_TRUE(reads[0].endsWith(QStringLiteral("&gemini="))) << "the agy flag";
    RemoteEngineAccounts::shared().client = [](const QString&) { return nullptr; };
    RemoteEngineAccounts::shared().reset();
}

TEST_F(WorkspaceState, TheBrowserWiresOnlyTheTabsOnScreenAndPausesTheOthers)
{
    // Qt WebEngine reads this as it starts, so it is set before the first web view is made. A
    // value given from outside is kept.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Pages whose media report a pause in their title.
    const QString pagePath = dir.filePath(QStringLiteral("media.html"));
    QFile pageFile(pagePath);
    ASSERT_TRUE(pageFile.open(QIODevice::WriteOnly));
    // The video has no source and never plays. Replacing pause() on the prototype turns the call
    // itself into a title change that the test can wait for.
    pageFile.write("<title>playing</title><video></video><script>"
                   "HTMLMediaElement.prototype.pause = function () { document.title = 'paused'; };</script>");
    pageFile.close();
    const QString page = QUrl::fromLocalFile(pagePath).toString();
    Project project = makeProject({}, PaneLayout::single, ProjectViewMode::terminals);
    for (int i = 0; i < 3; ++i) {
        BrowserTab tab;
        tab.address = page;
        project.browserTabs.push_back(tab);
    }
    // The middle tab is selected, so wiring the first one by default, or all of them, would be
    // noticed.
    project.selectedBrowserTabID = project.browserTabs[1].id;
    store.setProjects({project});
    show();
    // The view mode is still the terminals, and no tab gets a controller before the browser is
    // shown.
    EXPECT_EQ(web.existingController(project.browserTabs[1].id), nullptr);

    store.setViewMode(ProjectViewMode::browser, projectID);
    WebController* selected = web.existingController(project.browserTabs[1].id);
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(web.existingController(project.browserTabs[0].id), nullptr);
    EXPECT_TRUE(web.lastActive.contains(project.browserTabs[1].id));
    ASSERT_NE(view->webPane(), nullptr);
    EXPECT_EQ(view->webPane()->controller(), selected);
    // The page's script has to be in place before the tab is left: a pause that came earlier would
    // leave no trace in the title.
    ASSERT_TRUE(waitUntil([&] { return selected->webView()->title() == QStringLiteral("playing"); }));
    // The page's address reached the tab's record.
    EXPECT_EQ(current().browserTabs[1].address, page);

    // Choosing another tab wires it and pauses the one left.
    store.selectBrowserTab(project.browserTabs[2].id, projectID);
    WebController* next = web.existingController(project.browserTabs[2].id);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(view->webPane()->controller(), next);
    EXPECT_TRUE(waitUntil([&] { return selected->webView()->title() == QStringLiteral("paused"); }));
    // The same wait for the second page, before the studio pauses it.
    ASSERT_TRUE(waitUntil([&] { return next->webView()->title() == QStringLiteral("playing"); }));

    // The studio pauses every tab, the one on screen too.
    workspace().setTab(WorkTab::design);
    EXPECT_TRUE(waitUntil([&] { return next->webView()->title() == QStringLiteral("paused"); }));
    // The first tab was never selected, and neither the switch nor the studio's pause of every tab
    // built a controller for it.
    EXPECT_EQ(web.existingController(project.browserTabs[0].id), nullptr);
}

TEST_F(WorkspaceState, TheBrowserShowsItsSelectedTabAfterSwitchingTabsAndBack)
{
    const QString pagePath = dir.filePath(QStringLiteral("plain.html"));
    QFile pageFile(pagePath);
    ASSERT_TRUE(pageFile.open(QIODevice::WriteOnly));
    // A plain green that the pixel check below can tell from a blank or black view.
    pageFile.write("<title>plain</title><body style='margin:0;background:rgb(20,160,60)'></body>");
    pageFile.close();
    Project project = makeProject({}, PaneLayout::single, ProjectViewMode::browser);
    for (int i = 0; i < 2; ++i) {
        BrowserTab tab;
        tab.address = QUrl::fromLocalFile(pagePath).toString();
        project.browserTabs.push_back(tab);
    }
    project.selectedBrowserTabID = project.browserTabs[0].id;
    store.setProjects({project});
    show();
    const QUuid firstID = project.browserTabs[0].id;
    const QUuid secondID = project.browserTabs[1].id;
    // The project starts in the browser mode, so the selected tab has its controller as soon as
    // show() returns.
    WebController* first = web.existingController(firstID);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(view->webPane(), nullptr);
    // The tab on screen is the one the reaper spares.
    EXPECT_EQ(web.showing().values(), QList<QUuid> {firstID});

    store.selectBrowserTab(secondID, projectID);
    WebController* second = web.existingController(secondID);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(web.showing().values(), QList<QUuid> {secondID});
    store.selectBrowserTab(firstID, projectID);
    ASSERT_NE(view->webPane(), nullptr);
    // The first tab's controller was kept while the second was shown, and the pane is asked for
    // anew because switching tabs replaces it.
    EXPECT_EQ(view->webPane()->controller(), first);
    // The web view itself moved into the new pane's container; were it left under the old one, the
    // pane would come up empty.
    EXPECT_EQ(first->webView()->parentWidget(), view->webPane()->container());
    // The new pane comes on screen on the next turn of the event loop.
    EXPECT_TRUE(waitUntil([&] { return first->webView()->isVisible(); }));
    EXPECT_FALSE(second->webView()->isVisible());
    // Visible does not yet mean painted, so the grab is repeated until the centre has the page's
    // colour. The page's 160 green and 20 red pass; white fails on red and black on green.
    ASSERT_TRUE(waitUntil([&] {
        const QImage image = view->webPane()->grab().toImage();
        const QRgb centre = image.pixel(image.width() / 2, image.height() / 2);
        return qGreen(centre) > 120 && qRed(centre) < 80;
    }));

    // Leaving the browser view mode leaves no tab on screen.
    store.setViewMode(ProjectViewMode::terminals, projectID);
    // Read at once, without a wait: the set is already empty when setViewMode returns, and the
    // reaper has no tab left to spare.
    EXPECT_TRUE(web.showing().isEmpty());
}
