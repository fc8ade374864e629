// A panel the person asks for is the one they see, in the main window at
// its default size and wider: asked for by its card or the View menu, with
// a left panel open or not, in the columns or in the compact sheet; and each
// View menu panel item shows or hides its panel as its title says.

#include "app/Brisenta/BrisentaProjects.h"
#include "app/Editor/EditorRegistry.h"
#include "app/Harness/Commands/PanelBridge.h"
#include "app/Harness/Session/HarnessPanels.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Shell/AppCommands.h"
#include "app/Shell/MirovantiMain.h"
#include "app/Store/ProjectStore.h"
#include "app/Views/AgentLibrary/AgentLibraryPanel.h"
#include "app/Views/BrowserPanel/HarnessBrowserPanel.h"
#include "app/Views/ChangesCard/HarnessChangesPanel.h"
#include "app/Views/DesignPanel/HarnessDesignPanel.h"
#include "app/Views/EditorCard/HarnessEditorPanel.h"
#include "app/Views/EditorPane/EditorTabBar.h"
#include "app/Views/EditorPane/FileTreeView.h"
#include "app/Views/PhonePanel/HarnessPhonePanel.h"
#include "app/Views/SessionPane/HarnessPaneView.h"
#include "app/Views/SessionPane/HarnessPanelColumn.h"
#include "app/Views/SessionPane/PanelCard.h"
#include "app/Views/TaskPane/HarnessTasksPanel.h"
#include "app/Views/TerminalCard/HarnessTerminalPanel.h"
#include "app/Views/ThreadPanels/ThreadPanel.h"
#include "app/Widgets/SettingsModal.h"
#include "app/Widgets/SymbolButton.h"
#include "tests/support/Animations.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;
using Panel = HarnessPanels::Panel;

namespace {

bool isPanelView(QWidget* widget, Panel panel)
{
    switch (panel) {
    case Panel::orchestrator:
    case Panel::threads: {
        auto* threads = qobject_cast<ThreadPanel*>(widget);
        return threads && threads->label() == HarnessPanels::label(panel);
    }
    case Panel::library: return qobject_cast<AgentLibraryPanel*>(widget);
    case Panel::terminal: return qobject_cast<HarnessTerminalPanel*>(widget);
    case Panel::browser: return qobject_cast<HarnessBrowserPanel*>(widget);
    case Panel::phone: return qobject_cast<HarnessPhonePanel*>(widget);
    case Panel::editor: return qobject_cast<HarnessEditorPanel*>(widget);
    case Panel::tasks: return qobject_cast<HarnessTasksPanel*>(widget);
    case Panel::design: return qobject_cast<HarnessDesignPanel*>(widget);
    case Panel::changes: return qobject_cast<HarnessChangesPanel*>(widget);
    }
    return false;
}

class PanelRequests : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::clearStandardDefaults();
        test::clearSavedProjects();
        BrisentaProjects::shared().setOnboardingDone(true);
        application = std::make_unique<MirovantiMain>();
        QDir(folders.path()).mkpath(QStringLiteral("atlas"));
        project = application->store().addProject(folders.filePath(QStringLiteral("atlas")));
        window().show();
        ASSERT_TRUE(test::waitUntil([&] { return pane() != nullptr; }));
    }

    QMainWindow& window() { return application->mainWindow(); }
    QAction& item(const QString& name) { return *application->commands().action(name); }
    QUuid session() { return HarnessSession::session(project).id; }

    HarnessPaneView* pane()
    {
        for (HarnessPaneView* view : window().findChildren<HarnessPaneView*>())
            if (view->isVisible() && view->project().id == project.id)
                return view;
        return nullptr;
    }

    void resizeWindow(int width)
    {
        window().resize(width, 800);
        ASSERT_TRUE(test::waitUntil([&] { return window().width() == width && pane(); }));
        QApplication::processEvents();
    }

    // The panel's own view where it can be seen: in the compact sheet while one is up, else in the pane.
    QWidget* shownPanel(Panel panel)
    {
        HarnessPaneView* view = pane();
        if (!view)
            return nullptr;
        QWidget* area = view->compactSheet() ? static_cast<QWidget*>(view->compactSheet()) : view;
        for (QWidget* widget : area->findChildren<QWidget*>())
            if (isPanelView(widget, panel) && widget->isVisible() && widget->width() > 100 && widget->height() > 100
                && !widget->visibleRegion().isEmpty())
                return widget;
        return nullptr;
    }

    bool waitShown(Panel panel) { return test::waitUntil([&] { return shownPanel(panel) != nullptr; }); }
    bool waitGone(Panel panel) { return test::waitUntil([&] { return shownPanel(panel) == nullptr; }); }

    // The panel's card as the pane shows it, uncovered: in a column's pile or a compact strip.
    PanelCard* shownCard(Panel panel)
    {
        HarnessPaneView* view = pane();
        if (!view || view->compactSheet())
            return nullptr;
        for (PanelCard* card : view->findChildren<PanelCard*>())
            if (card->face().id == toString(panel) && card->isVisible())
                return card;
        return nullptr;
    }

    // Clicks the card where no other card lies over it.
    void clickCard(Panel panel)
    {
        PanelCard* card = nullptr;
        ASSERT_TRUE(test::waitUntil([&] { return (card = shownCard(panel)) != nullptr; }))
            << toString(panel).toStdString();
        const QRectF tile = card->tileShape().boundingRect();
        for (int x = int(tile.right()) - 8; x > tile.left(); x -= 4) {
            const QPoint at(x, int(tile.center().y()));
            QWidget* under = window().childAt(card->mapTo(&window(), at));
            if (card->tileShape().contains(at) && (under == card || card->isAncestorOf(under))) {
                QTest::mouseClick(card, Qt::LeftButton, {}, at);
                return;
            }
        }
        FAIL() << "no uncovered place on the card " << toString(panel).toStdString();
    }

    QTemporaryDir folders;
    std::unique_ptr<MirovantiMain> application;
    Project project;
};

} // namespace

// Left open × asked for × the window's width: the panel asked for is on screen each time.
TEST_F(PanelRequests, APanelAskedForIsShownWhateverIsOpenAndHoweverWide)
{
    struct Request {
        Panel panel;
        const char* menuItem; // asked for from the View menu, else by its card
    };
    const Request requests[] = {
        {Panel::browser, nullptr}, {Panel::phone, nullptr},          {Panel::tasks, nullptr},
        {Panel::design, nullptr},  {Panel::editor, "panel.editor"}, {Panel::changes, "panel.changes"},
    };
    const std::optional<Panel> lefts[] = {std::nullopt, Panel::orchestrator, Panel::terminal, Panel::library};
    for (const std::optional<Panel> left : lefts)
        for (const int width : {1200, 1600, 2200})
            for (const Request& request : requests) {
                const std::string what = std::to_string(width) + " wide, "
                    + (left ? toString(*left).toStdString() : "nothing") + " open, "
                    + toString(request.panel).toStdString() + (request.menuItem ? " from the menu" : " by its card");
                SCOPED_TRACE(what);
                // The left panel opened by its card where the columns have room, then the window as wide as the case.
                resizeWindow(2200);
                HarnessPanels::shared().forget({session()});
                if (QWidget* library = shownPanel(Panel::library))
                    static_cast<AgentLibraryPanel*>(library)->foldButton()->click();
                ASSERT_TRUE(waitGone(Panel::library));
                if (left) {
                    clickCard(*left);
                    ASSERT_TRUE(waitShown(*left));
                }
                resizeWindow(width);
                if (request.menuItem) {
                    ASSERT_TRUE(item(QLatin1String(request.menuItem)).isEnabled());
                    item(QLatin1String(request.menuItem)).trigger();
                } else {
                    if (pane()->compactSheet())
                        continue; // a sheet over the strips: the cards are out of reach, only the menu asks
                    clickCard(request.panel);
                }
                EXPECT_TRUE(waitShown(request.panel));
            }
}

// What `panel list` says is open is what the compact layout shows, after
// each step: open A, open B of another slot over it (A is listed as folded),
// then Escape on the sheet.
TEST_F(PanelRequests, ThePanelListAgreesWithTheCompactSheetAfterEachStep)
{
    resizeWindow(1200);
    const Json caller {{"_project", uuidText(project.id).toStdString()}};
    const auto call = [&](const char* command, std::optional<Panel> panel = std::nullopt) {
        Json request = caller;
        if (panel)
            request["name"] = toString(*panel).toStdString();
        QFuture<Json> answer = PanelBridge::perform(QString::fromLatin1(command), request);
        answer.waitForFinished();
        return answer.result();
    };
    const auto agrees = [&](const std::string& step) {
        QApplication::processEvents();
        Json listed = call("list");
        for (const Json& entry : listed["panels"]) {
            const auto panel = HarnessPanels::named(QString::fromStdString(entry["name"].get<std::string>()));
            if (!panel || *panel == Panel::library)
                continue;
            EXPECT_EQ(entry["open"].get<bool>(), shownPanel(*panel) != nullptr) << step << ": " << entry.dump();
        }
    };
    const std::pair<Panel, Panel> pairs[] = {
        {Panel::tasks, Panel::browser}, {Panel::terminal, Panel::tasks}, {Panel::browser, Panel::editor}};
    for (const auto& [first, second] : pairs) {
        const std::string what = toString(first).toStdString() + " then " + toString(second).toStdString();
        HarnessPanels::shared().forget({session()});
        ASSERT_TRUE(waitGone(first)) << what;
        EXPECT_EQ(call("open", first)["open"], true) << what;
        ASSERT_TRUE(waitShown(first)) << what;
        agrees(what + ", first open");
        const Json opened = call("open", second);
        EXPECT_EQ(opened["folded"], Json::array({toString(first).toStdString()})) << what << ": " << opened.dump();
        ASSERT_TRUE(waitShown(second)) << what;
        agrees(what + ", second open");
        ASSERT_TRUE(pane()->compactSheet()) << what;
        QTest::keyClick(pane()->compactSheet(), Qt::Key_Escape);
        ASSERT_TRUE(waitGone(second)) << what;
        agrees(what + ", after Escape");
        EXPECT_FALSE(HarnessPanels::shared().isOpen(first, session())) << what;
    }
}

// Each View menu panel item shows its panel at the window's default size and hides it again, and a wide
// browser or phone panel made narrow by its own button stays on screen.
TEST_F(PanelRequests, EachViewMenuPanelItemDoesWhatItsTitleSays)
{
    resizeWindow(1200);
    const std::pair<const char*, Panel> items[] = {
        {"panel.phone", Panel::phone},     {"panel.terminal", Panel::terminal},
        {"panel.orchestrator", Panel::orchestrator}, {"panel.changes", Panel::changes},
        {"panel.threads", Panel::threads}, {"panel.editor", Panel::editor},
        {"panel.tasks", Panel::tasks},
    };
    for (const auto& [name, panel] : items) {
        SCOPED_TRACE(name);
        QAction& action = item(QLatin1String(name));
        application->commands().refresh();
        ASSERT_EQ(action.text(), "Show " + HarnessPanels::label(panel));
        action.trigger();
        EXPECT_TRUE(waitShown(panel));
        application->commands().refresh();
        ASSERT_EQ(action.text(), "Hide " + HarnessPanels::label(panel));
        action.trigger();
        EXPECT_TRUE(waitGone(panel));
        EXPECT_FALSE(pane()->compactSheet());
        application->commands().refresh();
        EXPECT_EQ(action.text(), "Show " + HarnessPanels::label(panel));
    }

    for (const Panel panel : {Panel::browser, Panel::phone}) {
        SCOPED_TRACE(toString(panel).toStdString());
        HarnessPanels::shared().forget({session()});
        HarnessPanels::shared().setWide(panel, true, session());
        ASSERT_TRUE(waitShown(panel));
        QWidget* shown = shownPanel(panel);
        SymbolButton* narrow = panel == Panel::browser ? static_cast<HarnessBrowserPanel*>(shown)->wideButton()
                                                       : static_cast<HarnessPhonePanel*>(shown)->wideButton();
        ASSERT_TRUE(narrow);
        QTest::mouseClick(narrow, Qt::LeftButton);
        ASSERT_TRUE(test::waitUntil([&] { return !HarnessPanels::shared().layout(session()).wide; }));
        EXPECT_TRUE(waitShown(panel)) << "narrowed, still open and still in view";
    }
}

// In the window at its default size the Editor card opens in the sheet over the strips; one click of "Give
// Editor most of the pane" docks it wide beside the conversation, its tree beside the text.
TEST_F(PanelRequests, OneClickGivesTheEditorMostOfThePaneAtTheDefaultSize)
{
    const QString file = folders.filePath(QStringLiteral("atlas/notes.txt"));
    QFile notes(file);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("a line of notes\n");
    notes.close();
    application->store().openEditorFile(file, project.id);
    ASSERT_EQ(window().size(), QSize(1200, 800));
    ASSERT_TRUE(pane()->isCompact());
    clickCard(Panel::editor);
    ASSERT_TRUE(waitShown(Panel::editor));
    ASSERT_TRUE(pane()->compactSheet());
    auto* sheet = static_cast<HarnessEditorPanel*>(shownPanel(Panel::editor));
    SymbolButton* widen = sheet->wideButton();
    ASSERT_EQ(widen->toolTip(), QStringLiteral("Give Editor most of the pane"));
    ASSERT_TRUE(widen->isEnabled());
    test::saveWidgetPictures(window(), QStringLiteral("editor-widened-at-the-default-size-before"));

    QTest::mouseClick(widen, Qt::LeftButton);
    HarnessEditorPanel* docked = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        HarnessPaneView* view = pane();
        docked = view && view->rightColumn() ? qobject_cast<HarnessEditorPanel*>(view->rightColumn()->top()) : nullptr;
        return docked && docked->isVisible() && !view->compactSheet();
    })) << "the first click docks the editor beside the conversation";
    ASSERT_TRUE(test::waitForAnimations(*pane()));
    QApplication::processEvents();
    EXPECT_EQ(HarnessPanels::shared().layout(session()).wide, Panel::editor);
    EXPECT_FALSE(pane()->isCompact());
    EXPECT_FALSE(pane()->leftColumn()) << "the left column gives way";
    // The conversation keeps its 420 points and the editor takes the rest, less the column's padding.
    const QRect thread = pane()->threadView()->geometry();
    EXPECT_TRUE(pane()->threadView()->isVisible());
    EXPECT_EQ(thread.width(), 420);
    EXPECT_EQ(thread.left(), 0);
    EXPECT_EQ(docked->mapTo(pane()->threadView()->parentWidget(), QPoint(0, 0)).x(), thread.right() + 1);
    EXPECT_EQ(docked->width(), pane()->rightColumn()->width() - 10);
    EXPECT_GT(docked->width(), thread.width());
    EXPECT_EQ(docked->wideButton()->toolTip(), QStringLiteral("Give the width back to the conversation"));
    // Its wide form: the tree beside the text, the open file's tab in sight.
    const QWidget* tree = docked->fileTree();
    EXPECT_TRUE(tree->isVisible());
    EXPECT_GE(tree->width(), 160);
    EXPECT_LE(tree->width(), 200);
    ASSERT_TRUE(test::waitUntil([&] { return docked->tabBar()->tab(file) != nullptr; }));
    const QWidget* tab = docked->tabBar()->tab(file);
    EXPECT_GT(tab->mapTo(docked, QPoint(0, 0)).x(), tree->mapTo(docked, QPoint(0, 0)).x() + tree->width() - 1);
    EXPECT_EQ(tab->visibleRegion().boundingRect().width(), tab->width()) << "the open file's tab in sight";
    test::saveWidgetPictures(window(), QStringLiteral("editor-widened-at-the-default-size-after"));
    EditorRegistry::shared().close(file);
}
