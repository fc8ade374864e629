/*
 * Builds a real ContentView over stores in a temporary folder and checks which face, section,
 * sidebar, rail, workspace, browser column and overlays it shows as the state around it changes.
 * Most tests arrange a project through the fixture, call content() for the view, change
 * ProjectStore, AppSettings or BrowserSplit, and read the result back from the widgets. The stores
 * belong to one test, while AppSettings::shared() and BrowserSplit::shared() serve the whole
 * process, so a value set there can outlast the test that set it. Focus checks need the window to
 * be active first, and effects that arrive through the event loop are polled for with waitUntil.
 */
#include "app/Views/Window/ContentView.h"
#include "app/Brisenta/BrisentaProjects.h"
#include "app/Brisenta/BrisentaStore.h"
#include "core/Foundation/Defaults.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Models/AppSettings.h"
#include "app/Store/ProjectStore.h"
#include "app/Views/Window/AppRail.h"
#include "app/Views/SessionPane/EngineAccountBadges.h"
#include "app/Views/SystemStats/RailStats.h"
#include "app/Views/Workspace/ProjectHeader.h"
#include "app/System/WebAppStore.h"
#include "tests/support/HermeticShell.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"
#include "app/Views/Brain/BrainPresentation.h"
#include "app/Views/Brain/BrainWindowHost.h"
#include "app/Views/Brain/MirovantiBrain.h"
#include "app/Views/Composer/HarnessComposer.h"
#include "app/Views/SessionPane/HarnessPaneView.h"
#include "app/Views/SessionPane/HarnessThreadView.h"
#include "app/Views/Onboarding/GoogleOnboarding.h"
#include "app/Views/Workspace/ProjectDetailView.h"
#include "app/Views/Workspace/ProjectWorkspace.h"
#include "app/Views/Workspace/EngineAccountPill.h"
#include "app/Widgets/WindowNotice.h"
#include "app/Diagnostics/Diagnostics.h"
#include "app/Views/EditorPane/EditorPaneView.h"
#include "app/Editor/CodeTextView.h"
#include "app/Editor/EditorDocument.h"
#include "app/Editor/EditorRegistry.h"
#include "app/Views/Sheets/QuickOpenSheet.h"
#include "app/Widgets/SettingsModal.h"
#include "app/Widgets/SymbolButton.h"
#include "app/Views/Window/WelcomeView.h"
#include "app/Views/Storage/StorageAgentView.h"
#include "app/Harness/Commands/BrowserColumn.h"
#include "app/Harness/Session/HarnessPanels.h"
#include "app/Views/BrowserSurface/BrowserSurface.h"
#include "app/Web/BrowserSplit.h"
#include "app/Web/BrowserTabBar.h"
#include "app/Views/BrowserPane/WebPaneView.h"
#include "app/Views/BrowserPane/AddressField.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// The order of the members matters. They are built from the top down and destroyed from the bottom
// up, so the view goes before the gate, the onboarding record and the stores it was built with,
// and the folder holding their files goes last.
class ContentViewTest : public ::testing::Test {
protected:
    // The gate is made here and not with the other members, so that it is built on defaults that
    // have just been cleared. Onboarding is marked done so that a view opens at the app and not at
    // the welcome step.
    void SetUp() override
    {
        test::clearStandardDefaults();
        onboarding.setOnboardingDone(true);
        gate = std::make_unique<GoogleOnboardingGate>(Defaults::standard());
    }

    // Builds the view at the first call, so a test can arrange the stores and settings beforehand.
    // After m_content.reset() the next call builds a new view over the same stores, which is how
    // the tests act out a restart. References taken before a reset must not be used after it.
    ContentView& content()
    {
        if (!m_content) {
            m_content = std::make_unique<ContentView>(store, onboarding, *gate);
            m_content->resize(1200, 800);
            m_content->show();
        }
        return *m_content;
    }

    // The folder is made on disk before the store is told of it. The tests below rely on the added
    // project becoming the selected one, so with two projects the later one is on show.
    Project addContentProject(const QString& name)
    {
        QDir(folders.path()).mkpath(name);
        return store.addProject(folders.filePath(name));
    }

    QTemporaryDir folders;
    ProjectStore store { folders.filePath(QStringLiteral("projects.json")) };
    BrisentaStore database { folders.filePath(QStringLiteral("app.db")) };
    BrisentaProjects onboarding { database };
    std::unique_ptr<GoogleOnboardingGate> gate;
    std::unique_ptr<ContentView> m_content;
};

} // namespace

TEST_F(ContentViewTest, OnboardingStepsComeBeforeTheApp)
{
    Defaults::standard().setValue(QLatin1String(GoogleOnboardingGate::eligibleKey), true);
    Defaults::standard().remove(QLatin1String(GoogleOnboardingGate::doneKey));
    // The fixture's gate was made before these keys were set, so this test makes its own gate and
    // its own view instead of calling content().
    GoogleOnboardingGate eligible(Defaults::standard());
    onboarding.setOnboardingDone(false);
    ContentView view(store, onboarding, eligible);
    // Both steps are outstanding here, and the Google step wins. The same view then moves on by
    // itself: markDone() leads to the welcome, and finishing onboarding leads to the app.
    EXPECT_EQ(view.face(), ContentView::Face::googleStep);
    eligible.markDone();
    EXPECT_TRUE(Defaults::standard().value(QLatin1String(GoogleOnboardingGate::doneKey)).toBool());
    EXPECT_EQ(view.face(), ContentView::Face::welcome);
    onboarding.setOnboardingDone(true);
    EXPECT_EQ(view.face(), ContentView::Face::app);
}

TEST_F(ContentViewTest, AnUnreadableSectionIsWorkAndTheBrowserSectionHasNoSidebarOrRail)
{
    for (const char* stored : { "", "nonsense", "design" }) {
        AppSettings::shared().setAppSectionName(QLatin1String(stored));
        // The first pass builds the view with the empty name stored; the other two check that a
        // view already on screen follows the setting.
        EXPECT_EQ(content().section(), AppSection::work()) << stored;
    }
    EXPECT_TRUE(content().sidebar()->isVisible());
    AppSettings::shared().setAppSectionName(QStringLiteral("browser"));
    EXPECT_FALSE(content().sidebar()->isVisible());
    // The sidebar is already hidden by the browser section, so this changes only the remembered
    // choice. No rail may appear yet; it comes once the work section, which has a sidebar to bring
    // back, is shown again.
    content().setSidebarVisible(false);
    EXPECT_EQ(content().rail(), nullptr);
    AppSettings::shared().setAppSectionName(QStringLiteral("work"));
    ASSERT_NE(content().rail(), nullptr);
    // The rail's own control brings the sidebar back.
    content().rail()->toggleButton()->click();
    EXPECT_TRUE(content().isSidebarVisible());
    EXPECT_TRUE(content().sidebar()->isVisible());
    EXPECT_EQ(content().rail(), nullptr);
}

TEST_F(ContentViewTest, TheSidebarCollapsedStaysCollapsedAfterARestart)
{
    content().setSidebarVisible(false);
    // The new view can know of the collapsed sidebar only if the choice was kept outside the old
    // view.
    m_content.reset();
    EXPECT_FALSE(content().isSidebarVisible());
    ASSERT_NE(content().rail(), nullptr) << "the rail brings it back";
    content().rail()->toggleButton()->click();
    // A second restart checks the other direction: bringing the sidebar back must be remembered as
    // well as collapsing it.
    m_content.reset();
    EXPECT_TRUE(content().isSidebarVisible());
    EXPECT_TRUE(content().sidebar()->isVisible());
}

TEST_F(ContentViewTest, WhatAScreenReaderIsToldOfTheHeaderAndTheRail)
{
    const Project atlas = addContentProject(QStringLiteral("atlas"));
    // The rail exists only while the sidebar is collapsed, and this test needs both the rail and
    // the header.
    content().setSidebarVisible(false);
    content().resize(1440, 860);
    QApplication::processEvents();
    auto* detail = dynamic_cast<ProjectDetailView*>(content().workspace());
    ASSERT_NE(detail, nullptr);
    ASSERT_NE(content().rail(), nullptr);
    // The interface is used without a null check, so pass only widgets known to have one. The loop
    // below does its own lookup because it meets arbitrary children.
    const auto name = [](QWidget* widget) {
        return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
    };
    // Every push button shown says what it is.
    QStringList unnamed;
    // Counted so that a search that finds no buttons cannot pass as one that finds no unnamed
    // buttons.
    int buttons = 0;
    for (QWidget* part : {static_cast<QWidget*>(detail->header()), static_cast<QWidget*>(content().rail())})
        for (QWidget* widget : part->findChildren<QWidget*>()) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
            // Buttons are chosen by the role they report and not by class, so custom widgets that
            // act as buttons are included. isVisibleTo(part) leaves out those hidden inside the
            // header or the rail.
            if (!widget->isVisibleTo(part) || !accessible || accessible->role() != QAccessible::Button)
                continue;
            ++buttons;
            if (accessible->text(QAccessible::Name).trimmed().isEmpty())
                unnamed << QString::fromLatin1(widget->metaObject()->className()) + u'#' + widget->objectName();
        }
    EXPECT_GE(buttons, 4);
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(u' ').toStdString();
    // The project chip names the project and its folder.
    QWidget* chip = detail->header()->findChild<QLabel*>(QStringLiteral("name"))->parentWidget();
    EXPECT_EQ(name(chip), QStringLiteral("atlas, ") + atlas.displayPath());
    // Each engine pill names the profile it shows.
    const auto pills = detail->header()->findChildren<EngineAccountPill*>();
    // Without this an empty list would skip the loop and the names would go unchecked.
    ASSERT_FALSE(pills.isEmpty());
    for (EngineAccountPill* pill : pills)
        EXPECT_EQ(name(pill), toString(pill->provider()) + QStringLiteral(" account: ") + pill->logo().profileName)
            << name(pill).toStdString();
    // The rail's readout names its meters; their figures are the descriptions.
    RailStats* stats = content().rail()->stats();
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(name(stats->cpuMeter()), QStringLiteral("CPU use"));
    EXPECT_EQ(name(stats->ramMeter()), QStringLiteral("Memory use"));
    // The description has to match the tooltip, so a screen reader and a pointer resting on the
    // meter give the same figures.
    for (RailMeter* meter : {stats->cpuMeter(), stats->ramMeter()})
        EXPECT_EQ(QAccessible::queryAccessibleInterface(meter)->text(QAccessible::Description), meter->toolTip());
}

TEST_F(ContentViewTest, TheWorkspaceIsTheSelectedProjectOrTheWelcome)
{
    EXPECT_NE(dynamic_cast<WelcomeView*>(content().workspace()), nullptr);
    const Project atlas = addContentProject(QStringLiteral("atlas"));
    auto* detail = dynamic_cast<ProjectDetailView*>(content().workspace());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->workspace().projectID(), atlas.id);
    // The agent view holds the project's conversation under its header.
    auto* pane = detail->modeContent()->findChild<HarnessPaneView*>();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->threadView()->composer()->session().id, HarnessSession::session(atlas).id);
    // Another project is shown by the same workspace view.
    const Project beacon = addContentProject(QStringLiteral("beacon"));
    // The pointer is the same as before: the view is pointed at the other project and not built
    // again, so detail can still be used.
    EXPECT_EQ(content().workspace(), detail);
    EXPECT_EQ(detail->workspace().projectID(), beacon.id);
    // A new random id matches no project in the store, and such a selection counts as none.
    // Another view is now the workspace, so detail is not used from here on.
    store.setSelectedProjectID(QUuid::createUuid());
    EXPECT_NE(dynamic_cast<WelcomeView*>(content().workspace()), nullptr);
    // A pinned app that is gone shows the workspace too.
    store.setSelectedProjectID(atlas.id);
    AppSettings::shared().setAppSectionName(AppSection::webApp(QUuid::createUuid()).rawValue());
    EXPECT_TRUE(content().workspace()->isVisible());
}

TEST_F(ContentViewTest, TheAgentViewIsTheSessionPaneBesideTheSidebar)
{
    const Project atlas = addContentProject(QStringLiteral("atlas"));
    content().resize(1440, 860);
    QApplication::processEvents();
    auto* pane = content().workspace()->findChild<HarnessPaneView*>();
    ASSERT_NE(pane, nullptr);
    EXPECT_FALSE(pane->isCompact());
    // Compares addresses, not contents: the thread view must hold the very session object that
    // HarnessSession hands out for this project, not an equal copy.
    EXPECT_EQ(pane->threadView()->session(), &HarnessSession::session(atlas));
    test::saveWidgetPictures(content(), QStringLiteral("main-window-session-pane"));
}

// A driver from outside clicks where a control was noted: a notice that takes
// the window's top row moves every control without a move of its own.
TEST_F(ContentViewTest, PlacesNotedForDriversFollowTheContentWhenANoticeTakesTheTopRow)
{
    addContentProject(QStringLiteral("atlas"));
    QMainWindow window;
    // The notice takes a QMainWindow, so the view is placed in one here instead of coming from
    // content(). The window owns the view from setCentralWidget on and, being a local, is
    // destroyed before the fixture's store.
    auto* view = new ContentView(store, onboarding, *gate);
    window.setCentralWidget(view);
    window.resize(1200, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EngineAccountPill* pill = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        for (EngineAccountPill* shown : view->findChildren<EngineAccountPill*>())
            if (shown->isVisible() && shown->provider() == HarnessProvider::claude)
                pill = shown;
        return pill != nullptr;
    }));
    // Gives the pill's centre in window coordinates, in the same "x,y" form as the note. A pill
    // 100 wide and 24 high at 50,10 has its own centre at 49,11, which gives "99,21".
    const auto centre = [&] {
        const QPoint point = pill->mapTo(&window, pill->rect().center());
        return QStringLiteral("%1,%2").arg(point.x()).arg(point.y());
    };
    const auto noted = [] { return Diagnostics::values()[QStringLiteral("place.accountPill.claude")]; };
    // The note has to be right before the notice comes, or the later comparison would prove
    // nothing about following the move.
    ASSERT_TRUE(test::waitUntil([&] { return noted() == centre(); })) << noted().toStdString();
    const QString before = centre();

    auto* notice = new WindowNotice(QStringLiteral("Secrets are kept only until you quit"), QStringLiteral("Why."), window);
    // Waits until the pill has really moved; before that the old note would still match. The
    // comparison after it does not wait, so the note must be up to date as soon as the move is
    // seen.
    ASSERT_TRUE(test::waitUntil([&] { return notice->isVisible() && centre() != before; }));
    EXPECT_EQ(noted(), centre()) << "was " << before.toStdString();
}

// A small repaint deep in a card, as a caret's blink or a moving dot asks
// for, paints that spot and what lies under it in the card, nothing more:
// the card's rounded corners lie over the whole card but take only its
// corners and edge, and the card is opaque to what lies under it.
TEST_F(ContentViewTest, ASmallRepaintInsideACardPaintsOnlyThatSpot)
{
    addContentProject(QStringLiteral("atlas"));
    content().resize(1440, 860);
    auto* pane = content().workspace()->findChild<HarnessPaneView*>();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&content()));
    struct Spot : QWidget {
        using QWidget::QWidget;
        // Fills the whole rectangle, as WA_OpaquePaintEvent requires of a widget that sets it: Qt
        // may then skip painting what lies behind.
        void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::red); }
    };
    // Which widgets beside the spot paint within its rectangle, and whether the content view or its pages
    // under the cards do.
    struct PaintsAround : QObject {
        QWidget* spot = nullptr;
        QWidget* content = nullptr;
        bool spotPainted = false;
        QStringList over;
        QStringList under;
        // Installed on the application, so it sees the events of every widget. It returns false on
        // each path because returning true would swallow the paint event it is meant to observe.
        bool eventFilter(QObject* object, QEvent* event) override
        {
            if (event->type() != QEvent::Paint || !object->isWidgetType())
                return false;
            auto* widget = static_cast<QWidget*>(object);
            if (widget == spot) {
                spotPainted = true;
                return false;
            }
            const QString name = QString::fromLatin1(widget->metaObject()->className());
            // The content view and its direct children are noted wherever they paint, with no test
            // against the spot's rectangle, since the small update should not reach them at all.
            if (widget == content || widget->parentWidget() == content)
                under << name;
            // The whole spot in screen coordinates, because the widgets compared with it each have
            // their own origin.
            const QRect around(spot->mapToGlobal(QPoint()), spot->size());
            // The rectangles of the region are tested one by one. A frame that repaints only its
            // corners and edge has a bounding box that covers the spot, though none of its pieces
            // touch it. The spot's ancestors are left out because they lie under it, and its
            // descendants because they are part of it.
            for (const QRect& rect : static_cast<QPaintEvent*>(event)->region())
                if (!spot->isAncestorOf(widget) && !widget->isAncestorOf(spot)
                    && QRect(widget->mapToGlobal(rect.topLeft()), rect.size()).intersects(around))
                    over << name;
            return false;
        }
    };
    for (const bool opaque : { true, false }) {
        SCOPED_TRACE(opaque ? "an opaque spot" : "a see-through spot");
        auto* spot = new Spot(pane);
        spot->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
        // Puts the spot's top left corner, not its middle, at the pane's centre. In a pane of 1000
        // by 800 the centre is 499,399, so the spot covers 499 to 538 across and 399 to 438 down.
        spot->setGeometry(QRect(QPoint(), QSize(40, 40)).translated(pane->rect().center()));
        spot->show();
        spot->raise();
        ASSERT_TRUE(test::waitUntil([&] { return !spot->visibleRegion().isEmpty(); }));
        // Paints the whole spot at once, before the filter is installed, so that its first full
        // painting is not counted as part of the small update.
        spot->repaint();
        PaintsAround paints;
        paints.spot = spot;
        paints.content = &content();
        qApp->installEventFilter(&paints);
        // An 8 by 8 patch in the middle of the 40 by 40 spot, with 16 pixels left on each side.
        spot->update(QRect(16, 16, 8, 8));
        ASSERT_TRUE(test::waitUntil([&] { return paints.spotPainted; }));
        qApp->removeEventFilter(&paints);
        // What lies beside and under a see-through spot paints with it, as it must.
        if (opaque)
            EXPECT_TRUE(paints.over.isEmpty()) << paints.over.join(u',').toStdString();
        EXPECT_TRUE(paints.under.isEmpty()) << paints.under.join(u',').toStdString();
        // The pane is the spot's parent and would keep it, so it is deleted here to leave the
        // second pass with only its own spot.
        delete spot;
    }
}

TEST_F(ContentViewTest, TheBrowserColumnStandsBesideViewsThatAreNotBrowserOrAgent)
{
    const Project atlas = addContentProject(QStringLiteral("atlas"));
    BrowserSplit::shared().open(atlas.id);
    // The split is open for this project, but the project is in agent view, where the window shows
    // no column. Changing the view mode is enough to bring the column out.
    EXPECT_FALSE(content().hasColumn());
    EXPECT_FALSE(content().browserColumn()->isVisible());
    store.setViewMode(ProjectViewMode::editor, atlas.id);
    EXPECT_TRUE(content().hasColumn());
    EXPECT_TRUE(content().browserColumn()->isVisible());
    QWidget* workspace = content().workspace()->parentWidget();
    const int row = workspace->parentWidget()->width();
    // The share is clamped, and the workspace never gets narrower than it can be: its controls stay on screen.
    const int least = workspace->minimumSizeHint().width();
    // The upper limit can be checked only if 60 percent of the row is wider than the workspace's
    // minimum; otherwise the minimum would decide both cases.
    ASSERT_LT(least, int(row * 0.6));
    BrowserSplit::shared().setFraction(0.05);
    // The fraction is the workspace's share of the row, not the column's. In a row of 1000 the
    // 0.05 is raised to 0.12, or 120, and a workspace that needs 300 still gets 300. The 0.9 below
    // is cut to 0.6, or 600.
    EXPECT_EQ(workspace->width(), std::max(int(row * 0.12), least));
    EXPECT_GE(content().browserColumn()->x(), workspace->width());
    BrowserSplit::shared().setFraction(0.9);
    EXPECT_EQ(workspace->width(), int(row * 0.6));
    content().dragColumn(-10000, row);
    EXPECT_DOUBLE_EQ(BrowserSplit::shared().fraction(), 0.12);
    // A row with no width has nothing to take a share of; the fraction must still read 0.12
    // afterwards.
    content().dragColumn(0, 0);
    EXPECT_DOUBLE_EQ(BrowserSplit::shared().fraction(), 0.12);
    // With no project the column is the key of no workspace.
    store.setSelectedProjectID(std::nullopt);
    BrowserSplit::shared().open(std::nullopt);
    EXPECT_TRUE(content().browserColumn()->isVisible());
    BrowserSplit::shared().close(std::nullopt);
    EXPECT_FALSE(content().browserColumn()->isVisible());
}

TEST_F(ContentViewTest, TheInsetSidebarResizesWithinItsLimits)
{
    // Both drags go far past the ends, so the width has to stop exactly at the minimum and then at
    // the inset maximum.
    content().dragSidebar(-500);
    EXPECT_EQ(content().sidebarWidth(), ContentView::sidebarMinimum);
    content().dragSidebar(1000);
    EXPECT_EQ(content().sidebarWidth(), ContentView::sidebarInsetMaximum);
    // The sidebar is at the inset maximum when the layout changes. The split layout has its own
    // maximum and must bring the width within it; at the lower end two pixels of slack are
    // allowed.
    AppSettings::shared().setUseInsetWorkspace(false);
    EXPECT_TRUE(content().sidebar()->isVisible());
    EXPECT_LE(content().sidebar()->width(), ContentView::sidebarSplitMaximum);
    EXPECT_GE(content().sidebar()->width(), ContentView::sidebarMinimum - 2);
}

TEST_F(ContentViewTest, QuickOpenOverTheEditorOpensAFileInThePane)
{
    const Project atlas = addContentProject(QStringLiteral("atlas"));
    QFile file(folders.filePath(QStringLiteral("atlas/main.cpp")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file can stay empty: it only has to exist in the project's folder for quick open to list
    // it.
    file.close();
    store.setViewMode(ProjectViewMode::editor, atlas.id);
    content();
    EditorPaneView* pane = nullptr;
    // The assignment inside the condition keeps the pane for later use. Visibility is asked for as
    // well, since a pane can exist before it is shown.
    ASSERT_TRUE(test::waitUntil([&] { return (pane = content().findChild<EditorPaneView*>()) && pane->isVisible(); }));
    content().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&content()));
    store.setPresentingQuickOpen(true);
    ASSERT_NE(pane->quickOpen(), nullptr);
    // Over the whole content, as the window's other sheets are.
    EXPECT_EQ(pane->quickOpen()->parentWidget(), &content());
    auto* sheet = static_cast<QuickOpenSheet*>(pane->quickOpen()->content());
    // Return opens a listed result, so the list must have been filled before the key is sent.
    ASSERT_TRUE(test::waitUntil([&] { return !sheet->results().empty(); }));
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    EXPECT_FALSE(store.isPresentingQuickOpen());
    const QString opened = folders.filePath(QStringLiteral("atlas/main.cpp"));
    EXPECT_EQ(store.project(atlas.id)->editorFiles, QStringList { opened });
    // The store's flag falls at once, but the sheet goes away only when the event loop runs.
    // Neither it nor its field may be used after this.
    QApplication::processEvents();
    EXPECT_EQ(pane->quickOpen(), nullptr);
    EXPECT_EQ(pane->selectedPath(), opened);
    // The keys go on into the opened file's text.
    EXPECT_TRUE(test::waitUntil([&] {
        const EditorDocument* document = EditorRegistry::shared().document(opened);
        return document && QApplication::focusWidget() == document->textView();
    }));
}

TEST_F(ContentViewTest, TheBrainWindowStandsOverTheWindowUntilClosed)
{
    const Project atlas = addContentProject(QStringLiteral("atlas"));
    content().brainPresentation().setProjectID(atlas.id);
    // A QPointer, because closing may delete the overlay; it then turns null and the last check
    // stays valid.
    QPointer<BrainWindowTransition> overlay;
    // Searched from the window and not from the content view, since the overlay covers the
    // window's whole rectangle.
    for (BrainWindowTransition* shown : content().window()->findChildren<BrainWindowTransition*>())
        if (shown->isVisible())
            overlay = shown;
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->projectID(), atlas.id);
    EXPECT_EQ(overlay->geometry(), content().window()->rect());
    // The spy starts after the overlay is up, so it counts only the change made by closing.
    QSignalSpy closed(&content().brainPresentation(), &BrainPresentation::changed);
    QTest::mouseClick(overlay->brain()->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return closed.count() > 0; }));
    EXPECT_FALSE(content().brainPresentation().projectID());
    EXPECT_TRUE(!overlay || !overlay->isVisible());
}

TEST_F(ContentViewTest, TheColumnShowsTheProjectsBrowserAndItsCloseButtonClosesOnlyThatColumn)
{
    const Project atlas = addContentProject(QStringLiteral("atlas"));
    const Project bolt = addContentProject(QStringLiteral("bolt"));
    store.setViewMode(ProjectViewMode::editor, atlas.id);
    store.setViewMode(ProjectViewMode::editor, bolt.id);
    // Adding bolt last left it selected, so atlas is chosen explicitly before its column is
    // examined.
    store.setSelectedProjectID(atlas.id);
    BrowserSplit::shared().open(atlas.id);
    BrowserSplit::shared().open(bolt.id);
    auto* surface = content().browserColumn()->findChild<BrowserSurface*>();
    ASSERT_TRUE(surface);
    EXPECT_TRUE(surface->isVisible());
    EXPECT_TRUE(surface->tabBar());
    EXPECT_FALSE(surface->profileButton());
    QAbstractButton* close = nullptr;
    for (QAbstractButton* button : surface->findChildren<QAbstractButton*>())
        if (button->accessibleName() == QLatin1String("Close the browser column"))
            close = button;
    ASSERT_TRUE(close);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(BrowserSplit::shared().isOpen(atlas.id));
    EXPECT_TRUE(BrowserSplit::shared().isOpen(bolt.id));
    EXPECT_FALSE(content().browserColumn()->isVisible());
    // BrowserSplit outlives the test, so the column that the click rightly left open is closed by
    // hand.
    BrowserSplit::shared().close(bolt.id);
}

TEST_F(ContentViewTest, InAgentViewTheColumnCommandsActOnTheConversationsBrowserPanel)
{
    const Project atlas = addContentProject(QStringLiteral("atlas"));
    // The column commands are given only a project id and take the view mode from the current
    // store, so that store has to be the fixture's.
    ASSERT_EQ(ProjectStore::current(), &store);
    store.setViewMode(ProjectViewMode::agent, atlas.id);
    // A snapshot is compared instead of an empty set, because workspaces opened earlier in the
    // process may still be listed.
    const QSet<QUuid> before = BrowserSplit::shared().openWorkspaces();
    BrowserColumn::toggle(atlas.id);
    EXPECT_TRUE(BrowserColumn::isOpen(atlas.id));
    EXPECT_TRUE(HarnessPanels::isOpenInCurrentSession(HarnessPanels::Panel::browser, atlas.id));
    EXPECT_EQ(BrowserSplit::shared().openWorkspaces(), before);
    BrowserColumn::toggle(atlas.id);
    EXPECT_FALSE(BrowserColumn::isOpen(atlas.id));
    BrowserColumn::open(atlas.id);
    EXPECT_TRUE(HarnessPanels::isOpenInCurrentSession(HarnessPanels::Panel::browser, atlas.id));
    EXPECT_EQ(BrowserSplit::shared().openWorkspaces(), before);

    // In another view mode the same commands act on the split.
    store.setViewMode(ProjectViewMode::editor, atlas.id);
    // The conversation's panel was left open above, yet the answer is no: isOpen() reports on the
    // panel in agent view and on the split in the other modes.
    EXPECT_FALSE(BrowserColumn::isOpen(atlas.id));
    BrowserColumn::toggle(atlas.id);
    EXPECT_TRUE(BrowserSplit::shared().isOpen(atlas.id));
    BrowserColumn::toggle(atlas.id);
    EXPECT_FALSE(BrowserSplit::shared().isOpen(atlas.id));
}

TEST(BrowserColumnWithoutStore, WithoutALiveProjectStoreTheCommandsActOnTheSplit)
{
    // This test does without the fixture because the fixture's own store would be the current one.
    // The id belongs to no project.
    const QUuid workspace = QUuid::createUuid();
    {
        QTemporaryDir folder;
        // Made and destroyed at once, to check that a store that goes away leaves current() null
        // and not pointing at a dead object.
        ProjectStore gone(folder.filePath(QStringLiteral("projects.json")));
    }
    ASSERT_EQ(ProjectStore::current(), nullptr);
    BrowserColumn::toggle(workspace);
    EXPECT_TRUE(BrowserSplit::shared().isOpen(workspace));
    EXPECT_TRUE(BrowserColumn::isOpen(workspace));
    BrowserColumn::toggle(workspace);
    EXPECT_FALSE(BrowserSplit::shared().isOpen(workspace));
}

TEST_F(ContentViewTest, PlusInTheBrowserColumnGivesTheKeyboardToTheNewTabsAddress)
{
    // Set before the session is added, so that the terminal starts with the test shell and not the
    // user's own.
    AppSettings::shared().setShellPath(test::hermeticShell());
    const Project atlas = addContentProject(QStringLiteral("atlas"));
    store.setViewMode(ProjectViewMode::terminals, atlas.id);
    // The terminal gives the keyboard somewhere else to be, so the click on the plus button has to
    // take it away.
    ASSERT_TRUE(store.addSession(SessionSpec::Kind::shell(), std::nullopt, std::nullopt, atlas.id));
    BrowserSplit::shared().open(atlas.id);
    content().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&content()));
    auto* surface = content().browserColumn()->findChild<BrowserSurface*>();
    ASSERT_TRUE(surface && surface->tabBar());
    // The terminal beside the column has the keyboard.
    ASSERT_TRUE(test::waitUntil([&] {
        QWidget* focus = QApplication::focusWidget();
        return focus && QByteArray(focus->metaObject()->className()).contains("TerminalView");
    }));

    // Ctrl+T makes a session here, so the button names no key.
    EXPECT_EQ(surface->tabBar()->newTabButton()->toolTip(), QStringLiteral("New browser tab"));
    QTest::mouseClick(surface->tabBar()->newTabButton(), Qt::LeftButton);
    // The pane is asked for at each poll, because the click may change which pane the surface
    // shows.
    EXPECT_TRUE(test::waitUntil([&] {
        return surface->pane() && QApplication::focusWidget() == surface->pane()->addressField();
    })) << "the focus is on "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    // Held there once the other steps of the change, queued behind it, have run.
    QCoreApplication::processEvents();
    // A step that ran in the first round may have queued another, which this round runs before the
    // focus is checked again.
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), surface->pane()->addressField());
    BrowserSplit::shared().close(atlas.id);
}

TEST_F(ContentViewTest, TheStorageSectionShowsItsOverviewAndTheAgentsChatBeside)
{
    AppSettings::shared().setAppSectionName(QStringLiteral("storage"));
    ContentView& view = content();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QWidget* root = view.findChild<QWidget*>(QStringLiteral("storageRoot"));
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->isVisible());
    // The agent's chat sits in the sidebar, while the overview is found by the name of its root
    // widget.
    EXPECT_NE(view.sidebar()->findChild<StorageAgentView*>(), nullptr);
    EXPECT_EQ(view.window()->windowTitle(), QStringLiteral("Storage"));
    // Another section and back: a new root, at the overview.
    AppSettings::shared().setAppSectionName(QStringLiteral("work"));
    AppSettings::shared().setAppSectionName(QStringLiteral("storage"));
    // The root is looked up again because the earlier pointer belongs to the section that was left
    // and may no longer be valid.
    QWidget* again = view.findChild<QWidget*>(QStringLiteral("storageRoot"));
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isVisible());
    AppSettings::shared().setAppSectionName(QStringLiteral("work"));
    EXPECT_EQ(view.window()->windowTitle(), QStringLiteral("Mirovanti"));
}
