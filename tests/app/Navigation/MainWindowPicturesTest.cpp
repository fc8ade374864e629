/*
 * Drives the whole program through its main window and saves pictures of the result, while
 * measuring widgets for cut labels, overlaps and wrong sizes. Each test sets the shared onboarding
 * flags, builds its own application object, adds projects from a temporary folder to the store,
 * shows the window, then waits for the views it needs before it clicks or measures. Geometry is
 * compared in one common coordinate system, mostly the window's, with a helper that works out
 * which part of a widget is really visible. Settings, saved projects and the onboarding flags are
 * shared by the process, so they are reset before each test.
 */
#include "app/Brisenta/BrisentaProjects.h"
#include "app/Shell/MirovantiMain.h"
#include "app/Store/ProjectStore.h"
#include "app/Style/ComposerStyle.h"
#include "app/Views/BrowserSurface/BrowserSurface.h"
#include "app/Views/Composer/ComposerPopover.h"
#include "app/Views/Composer/HarnessChip.h"
#include "app/Views/Composer/HarnessComposer.h"
#include "app/Views/Composer/HarnessMainModelPicker.h"
#include "app/Views/EditorPane/EditorPaneView.h"
#include "app/Views/PanelChat/AgentChatView.h"
#include "app/Views/SessionPane/HarnessPaneHeader.h"
#include "app/Views/SessionPane/PanelCard.h"
#include "app/Views/Sheets/QuickOpenSheet.h"
#include "app/Views/TaskPane/TaskPaneView.h"
#include "app/Views/TaskViews/TaskComponents.h"
#include "app/Views/Window/ContentView.h"
#include "app/Views/Workspace/ProjectHeader.h"
#include "app/Views/Workspace/WorkModeSwitcher.h"
#include "app/Web/BrowserSplit.h"
#include "app/Widgets/SettingsModal.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Gives each test a cleared store of settings and projects and its own temporary folder. The
// application is not built here: tests differ in the onboarding flags they need, and they set
// those before they construct it.
class MainWindowPictures : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both are cleared before a test builds its application, so that it does not start with
        // projects or settings left by an earlier one.
        test::clearStandardDefaults();
        test::clearSavedProjects();
        // A first run, whatever an earlier test of this process set.
        BrisentaProjects::shared().setOnboardingDone(false);
        BrisentaProjects::shared().setOnboardingSkipped(false);
    }
    // Removed from disk together with the fixture. The application objects are locals of the test
    // bodies, so they are gone before the project folders they were given.
    QTemporaryDir folders;
};

// A popup over its window as the screen shows them, light and dark: <name>-light.png and <name>-dark.png.
void savePopupOverWindow(QWidget& window, QWidget& popup, const QString& name)
{
    // Dark comes last, so the loop leaves the program dark; the call after it puts light back for
    // whatever the test does next.
    for (const auto& [scheme, suffix] : { std::pair { ColorScheme::light, "-light" }, { ColorScheme::dark, "-dark" } }) {
        applyColorScheme(scheme);
        // Lets the widgets take in the new scheme before they are grabbed.
        QApplication::processEvents();
        // A popup is a window of its own, so both rectangles are taken in screen coordinates, the
        // one system they share.
        const QRect windowArea(window.mapToGlobal(QPoint(0, 0)), window.size());
        const QRect popupArea(popup.mapToGlobal(QPoint(0, 0)), popup.size());
        // The popup may reach outside the window, so the picture covers both, and its origin is
        // the corner of the union. A 1200x760 window at (100, 100) and a 400x300 popup at (50,
        // 700) give a 1250x900 picture, with the window drawn at (50, 0) and the popup at (0,
        // 600).
        const QRect shown = windowArea.united(popupArea);
        QPixmap picture(shown.size());
        // Gray shows where the union holds neither the window nor the popup; a new pixmap's
        // contents are undefined until it is filled.
        picture.fill(Qt::gray);
        QPainter painter(&picture);
        // The window is drawn first so that the popup covers it, as on screen.
        painter.drawPixmap(windowArea.topLeft() - shown.topLeft(), window.grab());
        painter.drawPixmap(popupArea.topLeft() - shown.topLeft(), popup.grab());
        painter.end();
        picture.save(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures/") + name + QLatin1String(suffix) + QStringLiteral(".png"));
    }
    applyColorScheme(ColorScheme::light);
}

// The last of the window's children of that type on screen, or none.
template <typename View>
View* visibleChild(const QWidget& window)
{
    View* found = nullptr;
    // The search goes through the whole tree below the window, not just direct children. Hidden
    // views of the same type are passed over, so a caller gets null until one is visible and can
    // poll for it.
    for (View* shown : window.findChildren<View*>())
        if (shown->isVisible())
            found = shown;
    return found;
}

// The part of a widget its window shows: its rect cut by every parent's.
QRect shownArea(const QWidget& widget)
{
    // In window coordinates, so callers can compare the result with the widget's full rect mapped
    // to the same window: equal means nothing is cut off.
    QRect area(widget.mapTo(widget.window(), QPoint(0, 0)), widget.size());
    // Each parent clips what lies inside it. A child 100 wide at x 250 in a parent 300 wide at x 0
    // keeps x 250 to 299, so 50 of its width. The walk stops at the window, whose own rect is
    // applied last.
    for (const QWidget* parent = widget.parentWidget(); parent && !parent->isWindow(); parent = parent->parentWidget())
        area &= QRect(parent->mapTo(parent->window(), QPoint(0, 0)), parent->size());
    return area & widget.window()->rect();
}

} // namespace

// Two added projects with onboarding done must lead to the app face, not the welcome one.
TEST_F(MainWindowPictures, MainWindowWithTwoProjects)
{
    BrisentaProjects::shared().setOnboardingDone(true);
    MirovantiMain application;
    // The folder is made on disk before its path is handed to the store.
    for (const QString& name : { QStringLiteral("atlas"), QStringLiteral("beacon-web") }) {
        QDir(folders.path()).mkpath(name);
        application.store().addProject(folders.path() + u'/' + name);
    }
    QMainWindow& window = application.mainWindow();
    window.resize(1200, 760);
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return window.isVisible(); }));
    QApplication::processEvents();
    test::saveWidgetPictures(window, QStringLiteral("main-window-two-projects"));
    EXPECT_EQ(application.content().face(), ContentView::Face::app);
}

// Keeps both onboarding flags false from the fixture, which gives the welcome face, then changes
// them while the window is open to picture the next stage without building a second application.
TEST_F(MainWindowPictures, WelcomeViews)
{
    MirovantiMain application;
    QMainWindow& window = application.mainWindow();
    window.resize(1100, 720);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(application.content().face(), ContentView::Face::welcome);
    test::saveWidgetPictures(window, QStringLiteral("welcome-first-run"));
    // The window is already showing, so events are processed after the flags change and before the
    // second picture, to let the views follow.
    BrisentaProjects::shared().setOnboardingSkipped(true);
    BrisentaProjects::shared().setOnboardingDone(true);
    QApplication::processEvents();
    test::saveWidgetPictures(window, QStringLiteral("welcome-add-project"));
}

// Opens the sheet through the store's flag rather than a shortcut, and checks that it lists the
// files made on disk.
TEST_F(MainWindowPictures, QuickOpenOverTheEditor)
{
    BrisentaProjects::shared().setOnboardingDone(true);
    MirovantiMain application;
    const QString root = folders.filePath(QStringLiteral("atlas"));
    // Eleven files of different kinds and depths. The wait for the sheet's results below expects
    // exactly that number, so a file added or removed here changes it too.
    for (const char* file :
        { "README.md", "Makefile", "package.json", "src/main.cpp", "src/app/view.tsx", "src/app/store.ts",
            "scripts/build.sh", "styles/site.css", "docs/index.html", "notes.txt", "config/settings.yaml" }) {
        const QString path = root + u'/' + QLatin1String(file);
        // Makes the file's own folder first, since opening a file does not create its parents:
        // "src/app/view.tsx" needs "src/app" under the root. The first entry creates the root
        // itself.
        QDir().mkpath(QFileInfo(path).path());
        QFile(path).open(QIODevice::WriteOnly);
    }
    const Project atlas = application.store().addProject(root);
    application.store().setViewMode(ProjectViewMode::editor, atlas.id);
    QMainWindow& window = application.mainWindow();
    window.resize(1200, 760);
    window.show();
    EditorPaneView* pane = nullptr;
    // The lambda also assigns the pointer, so once the wait succeeds it holds the pane that was
    // found visible.
    ASSERT_TRUE(test::waitUntil(
        [&] { return (pane = application.content().findChild<EditorPaneView*>()) && pane->isVisible(); }));
    // The sheet is read straight after this call, with no wait, so the pane has to create it
    // before the call returns. Its results do get a wait.
    application.store().setPresentingQuickOpen(true);
    ASSERT_NE(pane->quickOpen(), nullptr);
    auto* sheet = static_cast<QuickOpenSheet*>(pane->quickOpen()->content());
    ASSERT_TRUE(test::waitUntil([&] { return sheet->results().size() == 11; }));
    QTest::keyClick(sheet->field(), Qt::Key_Down);
    test::saveWidgetPictures(window, QStringLiteral("quick-open-over-the-editor"));
}

// The session pane's panel cards and pill buttons keep their whole labels
// at the smallest window the program allows and at the default one.
TEST_F(MainWindowPictures, PanelButtonsAndChipsAtTheSmallestAndTheDefaultSize)
{
    BrisentaProjects::shared().setOnboardingDone(true);
    MirovantiMain application;
    QDir(folders.path()).mkpath(QStringLiteral("atlas"));
    application.store().addProject(folders.path() + QStringLiteral("/atlas"));
    QMainWindow& window = application.mainWindow();
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return window.isVisible(); }));
    // The empty size stands for the smallest window, which can be computed just after the window
    // exists; isEmpty() tells the two cases apart.
    for (const auto& [size, name] : { std::pair { QSize(0, 0), "smallest" }, { QSize(1200, 800), "default" } }) {
        // Takes the larger of the hint and the set minimum in each direction: a hint of 900x500
        // and a minimum of 800x600 give 900x600.
        window.resize(size.isEmpty() ? window.minimumSizeHint().expandedTo(window.minimumSize()) : size);
        QApplication::processEvents();
        test::waitUntil([&] { return !window.findChildren<PanelCard*>().isEmpty(); }, 5000);
        for (const PanelCard* card : window.findChildren<PanelCard*>())
            if (card->isVisible())
                EXPECT_FALSE(card->labelFades()) << name << ": " << card->face().label.toStdString();
        // The size hint is the room the chip asks for; any width below it would cut into its
        // content.
        for (const PaneChipButton* chip : window.findChildren<PaneChipButton*>())
            if (chip->isVisible())
                EXPECT_GE(chip->width(), chip->sizeHint().width()) << name << ": " << chip->accessibleName().toStdString();
        test::saveWidgetPictures(window, QStringLiteral("session-pane-panels-%1").arg(QLatin1String(name)));
    }
}

// The composer's model picker at the smallest window the program allows and at the default one: after each
// tab switch it takes that tab's size (the search field keeps its height), and its list, scrolled to its end,
// ends above the footer.
TEST_F(MainWindowPictures, TheModelPickerAfterEachTabSwitchAtTheSmallestAndTheDefaultSize)
{
    BrisentaProjects::shared().setOnboardingDone(true);
    MirovantiMain application;
    QDir(folders.path()).mkpath(QStringLiteral("atlas"));
    application.store().addProject(folders.path() + QStringLiteral("/atlas"));
    QMainWindow& window = application.mainWindow();
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return window.isVisible(); }));
    for (const auto& [size, name] : { std::pair { QSize(0, 0), "smallest" }, { QSize(1200, 800), "default" } }) {
        window.resize(size.isEmpty() ? window.minimumSizeHint().expandedTo(window.minimumSize()) : size);
        // Looked up again for each window size. A composer counts when its model chip is visible
        // too, because the chip is what gets clicked next.
        HarnessComposer* composer = nullptr;
        ASSERT_TRUE(test::waitUntil([&] {
            for (HarnessComposer* shown : window.findChildren<HarnessComposer*>())
                if (shown->isVisible() && shown->modelChip() && shown->modelChip()->isVisible())
                    composer = shown;
            return composer != nullptr;
        })) << name;
        QTest::mouseClick(composer->modelChip(), Qt::LeftButton);
        ComposerPopover* popover = nullptr;
        ASSERT_TRUE(test::waitUntil([&] { return (popover = composer->modelPopover()) && popover->isVisible(); }))
            << name;
        auto* picker = popover->findChild<HarnessMainModelPicker*>();
        ASSERT_TRUE(picker);
        auto* search = picker->findChild<QLineEdit*>();
        auto* list = picker->findChild<QScrollArea*>();
        // The footer is recognised by how its text begins, so rewording that sentence in the
        // picker makes the assertion below fail.
        ComposerText* footer = nullptr;
        for (ComposerText* text : picker->findChildren<ComposerText*>())
            if (text->text().startsWith(QLatin1String("Switching providers")))
                footer = text;
        ASSERT_TRUE(search && list && footer);
        // Measured before any tab is clicked, as the reference for the later steps.
        const int searchHeight = search->height();
        // The tab shown first, every other engine's, then the first again.
        const auto tab = [&](const QString& engine) -> QAbstractButton* {
            // Searches afresh on each call, so no button pointer is kept across a tab switch.
            for (QAbstractButton* button : picker->findChildren<QAbstractButton*>())
                if (button->accessibleName() == engine && button->isVisible())
                    return button;
            return nullptr;
        };
        // Engines without a visible tab are left out, but two must remain, or there would be no
        // switch to test.
        QStringList tabs;
        for (const QString& engine : { QStringLiteral("Claude"), QStringLiteral("Codex"), QStringLiteral("Gemini") })
            if (tab(engine))
                tabs << engine;
        ASSERT_GE(tabs.size(), 2) << name;
        // Going back to the first tab tests the return from another tab's size. With three tabs
        // this makes four steps, for example Claude, Codex, Gemini, Claude.
        tabs << tabs.front();
        for (int i = 0; i < tabs.size(); ++i) {
            const QString tabName = tabs[i];
            QAbstractButton* button = tab(tabName);
            ASSERT_TRUE(button) << name << ": " << tabName.toStdString();
            QTest::mouseClick(button, Qt::LeftButton);
            const std::string step = std::string(name) + ", " + tabName.toStdString();
            // Polled, because the popover may take its new size some time after the click; the
            // measurements below depend on it having settled.
            EXPECT_TRUE(test::waitUntil([&] { return popover->size() == popover->sizeHint(); })) << step;
            EXPECT_EQ(search->height(), searchHeight) << step;
            list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
            QApplication::processEvents();
            // List and footer are both mapped to the picker so their edges compare.
            // QRect::bottom() is the last row of pixels inside: a list at y 100 and 300 high ends
            // at 399, so a footer starting at 400 passes.
            const QRect shownList(list->mapTo(picker, QPoint(0, 0)), list->size());
            const QRect shownFooter(footer->mapTo(picker, QPoint(0, 0)), footer->size());
            EXPECT_LT(shownList.bottom(), shownFooter.top()) << step;
            // Every row shows, or 300 points of them and the last is scrolled to.
            const auto rows = list->widget()->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
            ASSERT_FALSE(rows.isEmpty()) << step;
            // With rows 40 high, five rows need a list of at least 200, while twelve would need
            // 480 and are held to 300. Buttons nested inside a row are not counted, as the search
            // takes direct children.
            EXPECT_GE(list->height(), std::min(300, int(rows.size()) * rows.front()->height())) << step;
            // Measured in the viewport after scrolling to the end, so a last row that is even
            // partly out of view fails.
            const QRect lastRow(rows.back()->mapTo(list->viewport(), QPoint(0, 0)), rows.back()->size());
            EXPECT_TRUE(list->viewport()->rect().contains(lastRow)) << step;
            // The step number is in the name because the first tab comes twice; without it the
            // last pictures would overwrite the first ones.
            savePopupOverWindow(window, *popover,
                QStringLiteral("model-picker-%1-%2-%3").arg(QLatin1String(name)).arg(i).arg(tabName.toLower()));
        }
        popover->close();
        // The next size waits for a visible popover from its composer, so this one has to be gone
        // first or it could be taken for the new one.
        ASSERT_TRUE(test::waitUntil([&] { return !composer->modelPopover(); })) << name;
    }
}

// The project header at the smallest window, without and with the browser column (which takes most of the width):
// every control is wholly shown, inside the window and beside the column, never cut or under it.
TEST_F(MainWindowPictures, EveryProjectHeaderControlIsShownAtTheSmallestWindowAndBesideTheBrowserColumn)
{
    BrisentaProjects::shared().setOnboardingDone(true);
    MirovantiMain application;
    QDir(folders.path()).mkpath(QStringLiteral("atlas"));
    const Project atlas = application.store().addProject(folders.path() + QStringLiteral("/atlas"));
    application.store().setViewMode(ProjectViewMode::terminals, atlas.id);
    QMainWindow& window = application.mainWindow();
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return window.isVisible(); }));
    window.resize(window.minimumSizeHint().expandedTo(window.minimumSize()));
    // The closed state is tested first and the column then opened in the same window, so the
    // header has to adapt while it is showing.
    for (const bool column : { false, true }) {
        if (column)
            BrowserSplit::shared().open(atlas.id);
        ProjectHeader* header = nullptr;
        ASSERT_TRUE(test::waitUntil([&] {
            header = window.findChild<ProjectHeader*>();
            const auto* surface = window.findChild<BrowserSurface*>();
            return header && header->isVisible() && header->action(QStringLiteral("Show in File Manager"))
                && (!column || (surface && surface->isVisible()));
        }));
        // Names the controls that are cut or covered at the moment of the call. An empty list
        // means the header is in order, which lets the check be polled while the layout settles.
        const auto cut = [&] {
            QStringList names;
            // The switcher is added by itself and the buttons by type; one found both ways would
            // just be checked twice.
            QList<QWidget*> controls { header->workModeSwitcher() };
            for (QAbstractButton* button : header->findChildren<QAbstractButton*>())
                controls << button;
            const auto* surface = window.findChild<BrowserSurface*>();
            // The surface is used just when the column is open, and the wait above has then
            // already found it. With the column closed the rect is null, and a null rect
            // intersects nothing.
            const QRect covered = column ? shownArea(*surface) : QRect();
            for (QWidget* control : controls) {
                if (!control->isVisible())
                    continue;
                // A control 100 wide at x 850 in a window 900 wide shows 50 of its width, so its
                // shown area differs from this rect and it is reported.
                const QRect whole(control->mapTo(&window, QPoint(0, 0)), control->size());
                if (shownArea(*control) != whole || whole.intersects(covered))
                    names << (control->accessibleName().isEmpty() ? control->toolTip() : control->accessibleName());
            }
            return names;
        };
        // The list is computed again for the message, so a failure names the controls still cut
        // after the wait, together with the window's size.
        EXPECT_TRUE(test::waitUntil([&] { return cut().isEmpty(); }))
            << (column ? "column open: " : "column closed: ") << cut().join(QStringLiteral(", ")).toStdString()
            << " at " << window.width() << "x" << window.height();
        test::saveWidgetPictures(window, column ? QStringLiteral("project-header-smallest-with-column")
                                                : QStringLiteral("project-header-smallest"));
    }
    // The split is shared beyond this window, so the column is closed here and not left open for
    // the project.
    BrowserSplit::shared().close(atlas.id);
}

// The work views at the default and the least window size: the Tasks pane shows its planner inside the window
// and, at the default size, its goal's placeholder whole; the header's path is cut in its middle, not at its start.
TEST_F(MainWindowPictures, TheWorkViewsAtTheDefaultAndTheLeastSize)
{
    BrisentaProjects::shared().setOnboardingDone(true);
    MirovantiMain application;
    // Deeply nested on purpose: the header needs a path long enough to be shortened, and one that
    // ends in the project's own folder.
    const QString root = folders.filePath(QStringLiteral("clients/northwind-traders/mobile-app-rewrite/atlas"));
    QDir().mkpath(root);
    QFile(root + QStringLiteral("/main.py")).open(QIODevice::WriteOnly);
    const Project atlas = application.store().addProject(root);
    QMainWindow& window = application.mainWindow();
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return window.isVisible(); }));
    for (const auto& [size, name] : { std::pair { QSize(1200, 800), "default" }, { QSize(0, 0), "least" } }) {
        window.resize(size.isEmpty() ? window.minimumSizeHint().expandedTo(window.minimumSize()) : size);
        // Three modes at two sizes give six steps, all in the same window, so each view also has
        // to take over from the one before.
        for (const auto& [mode, view] : { std::pair { ProjectViewMode::tasks, "tasks" },
                 { ProjectViewMode::editor, "editor" }, { ProjectViewMode::terminals, "terminals" } }) {
            application.store().setViewMode(mode, atlas.id);
            const std::string step = std::string(name) + ", " + view;
            ProjectHeader* header = nullptr;
            // Headers of other views may still exist but be hidden, so the visible one is looked
            // for after each change of mode.
            ASSERT_TRUE(test::waitUntil([&] { return (header = visibleChild<ProjectHeader>(window)) != nullptr; })) << step;
            if (mode == ProjectViewMode::tasks) {
                TaskPaneView* pane = nullptr;
                ASSERT_TRUE(test::waitUntil([&] { return (pane = visibleChild<TaskPaneView>(window)) != nullptr; })) << step;
                const QWidget* planner = pane->plannerView();
                // The planner is whole when the part left after clipping by its parents and the
                // window equals its full rect.
                EXPECT_TRUE(test::waitUntil([&] {
                    return shownArea(*planner) == QRect(planner->mapTo(&window, QPoint(0, 0)), planner->size());
                })) << step
                    << ": the planner is cut";
                const TaskInlineField* goal = pane->goalField();
                // The placeholder's width is measured in the field's own font.
                if (!size.isEmpty()) // the least size has room for its start only
                    EXPECT_GE(goal->width(), goal->fontMetrics().horizontalAdvance(goal->placeholderText()))
                        << step << ": the goal's placeholder is cut";
            }
            // A path the row cannot hold whole is cut at its head: its last folders stay.
            for (const QLabel* path : header->findChildren<QLabel*>(QStringLiteral("path")))
                if (path->isVisible() && path->text().contains(QChar(0x2026)))
                    EXPECT_TRUE(path->text().startsWith(QChar(0x2026)) && path->text().endsWith(QStringLiteral("/atlas")))
                        << step << ": " << path->text().toStdString();
            QApplication::processEvents();
            test::saveWidgetPictures(
                window, QStringLiteral("work-view-%1-%2").arg(QLatin1String(view), QLatin1String(name)));
        }
    }
}
