// The canvas section: its detail area and its sidebar column follow the open
// canvas project, and the project open at the last quit opens again.
#include "app/Views/Canvas/BrisentaRootView.h"
#include "app/Views/Canvas/BrisentaSidebar.h"

#include "app/Brisenta/BrisentaBrief.h"
#include "app/Brisenta/BrisentaCloud.h"
#include "app/Brisenta/BrisentaStore.h"
#include "app/Canvas/BrisentaWorkspace.h"
#include "app/Models/AppSettings.h"
#include "app/Terminal/AppTerminalView.h"
#include "app/Terminal/BrisentaDesignTerminals.h"
#include "app/Terminal/TerminalController.h"
#include "app/Views/Canvas/BrisentaBriefPanel.h"
#include "app/Views/Canvas/BrisentaCanvasView.h"
#include "app/Views/Canvas/BrisentaDesignTerminalView.h"
#include "app/Views/Canvas/BrisentaMemoryPanel.h"
#include "app/Views/CanvasHome/BrisentaHomeView.h"
#include "app/Views/CanvasHome/BrisentaNewProjectSheet.h"
#include "app/Views/CanvasHome/BrisentaProjectRow.h"
#include "core/Brisenta/BrisentaIndex.h"
#include "core/Foundation/Defaults.h"
#include "core/Security/KeychainStore.h"
#include "tests/support/DesignResolver.h"
#include "tests/support/SignedInEngines.h"
#include "tests/support/IngestStandIn.h"
#include "tests/support/MemoryKeychain.h"
#include "tests/support/SheetCard.h"
#include "tests/support/HermeticShell.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;
using test::waitUntil;

namespace {

// Shows the sidebar and the detail area side by side in one window and checks that both follow the
// project open in a shared workspace. Tests add projects, open them by click or through the
// workspace, and read the result from the widgets. The store, projects, workspace and terminals
// belong to the fixture and outlive a section, so a section can be torn down and rebuilt while a
// project stays open and its agent runs on. Opening finishes later than the call, so tests wait
// with prepared() or waitUntil() before they look at what depends on it.
class CanvasSectionTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    // The store, projects and workspace each refer to the one before, so their declaration order
    // matters: members are destroyed in reverse. They are held by pointer so that restart() can
    // replace the last two over the same store.
    std::unique_ptr<BrisentaStore> store = std::make_unique<BrisentaStore>(folder.filePath(QStringLiteral("app.db")));
    std::unique_ptr<BrisentaProjects> projects = std::make_unique<BrisentaProjects>(*store);
    std::unique_ptr<BrisentaWorkspace> workspace = std::make_unique<BrisentaWorkspace>(*projects);
    test::IngestStandIn standIn;
    std::shared_ptr<test::MemoryKeychain> keychain = std::make_shared<test::MemoryKeychain>();
    KeychainStore keychainStore {keychain, false};
    Defaults defaults {QStringLiteral("test.canvas-section")};
    BrisentaCloud cloud {standIn.url(""), keychainStore, defaults};
    BrisentaDesignTerminals terminals;
    // The clock that projects read. It stands still unless a test moves it, so timestamps can be
    // compared exactly.
    qint64 now = 1'800'000'000'000;

    void SetUp() override
    {
        test::clearDefaults(defaults);
        AppSettings::shared().setShellPath(test::hermeticShell());
        EngineAvailability::install(
            std::make_unique<test::DesignResolver>(test::DesignResolver::none(QStringLiteral("design agent here"))));
        // Captures the fixture rather than a copy of the time, so a later change to now is seen at
        // once.
        projects->clock = [this] { return now; };
    }
    // Runs before the fixture's members are destroyed, so the temporary folder still exists during
    // the wait.
    void TearDown() override
    {
        // An opened canvas rebuilds its design memory in the background; done
        // after the folder goes, that rebuild would make the folder again.
        BrisentaIndex::shared().waitForBackground();
        // Replaces the resolver from SetUp, which was installed through a static call and would
        // otherwise outlast this fixture.
        test::installSignedInEngines();
        test::clearDefaults(defaults);
        test::clearStandardDefaults();
    }

    // Makes the folder on disk before registering it. The project is added but not opened.
    BrisentaProject add(const QString& name)
    {
        const QString path = folder.filePath(name);
        QDir().mkpath(path);
        return projects->add(path, name);
    }
    // Whether the project is open with its design folder prepared, as the section shows it: the
    // preparation answers after the open.
    bool prepared(const BrisentaProject& project) const
    {
        // The id is compared too, so a project left open from an earlier step doesn't count.
        // Returns false if the wait runs out, so callers assert on it.
        return waitUntil([&] {
            return workspace->project() && workspace->project()->id == project.id && workspace->designDir();
        });
    }
    // The app as it starts again over the same database.
    void restart()
    {
        // The workspace goes first because it refers to the projects. No section may be alive at
        // this point, since its widgets hold references to both.
        workspace.reset();
        projects.reset();
        projects = std::make_unique<BrisentaProjects>(*store);
        // The clock belongs to the projects object just replaced, so it has to be set again on the
        // new one.
        projects->clock = [this] { return now; };
        workspace = std::make_unique<BrisentaWorkspace>(*projects);
    }

    // The section as the window holds it: the sidebar column beside the detail area.
    struct Section {
        // Held by value and the parent of the other two, which are plain pointers: they are
        // deleted with the window and must not be deleted separately.
        QWidget window;
        BrisentaSidebar* sidebar;
        BrisentaRootView* root;
    };
    // Builds the widgets over the fixture's current workspace and projects. A stored active
    // project is opened in the course of this, without a click. The layout hands both widgets to
    // the window; the sidebar keeps its 340 pixels and the stretch of 1 gives the remaining width
    // to the detail area.
    std::unique_ptr<Section> section()
    {
        auto made = std::make_unique<Section>();
        auto* row = new QHBoxLayout(&made->window);
        row->setContentsMargins(0, 0, 0, 0);
        made->sidebar = new BrisentaSidebar(*workspace, *projects, cloud, terminals, AppSettings::shared());
        made->sidebar->setFixedWidth(340);
        made->root = new BrisentaRootView(*projects, *workspace);
        row->addWidget(made->sidebar);
        row->addWidget(made->root, 1);
        made->window.resize(1180, 720);
        made->window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&made->window));
        return made;
    }

    static QStringList shownTexts(QWidget* root)
    {
        QStringList texts;
        for (const QLabel* label : root->findChildren<QLabel*>())
            if (label->isVisibleTo(root) && !label->text().isEmpty())
                texts << label->text();
        return texts;
    }
    // Null while no visible row carries the id, so it can be polled inside waitUntil().
    static BrisentaProjectRow* row(QWidget* root, const QString& id)
    {
        for (BrisentaProjectRow* found : root->findChildren<BrisentaProjectRow*>())
            if (found->project().id == id && found->isVisibleTo(root))
                return found;
        return nullptr;
    }
};

} // namespace

TEST_F(CanvasSectionTest, TheProjectOpenAtQuitOpensAgainWithoutAClick)
{
    const BrisentaProject shop = add(QStringLiteral("Shop"));
    workspace->open(shop);
    restart();
    // The id of the open project came back from the store, yet the new workspace holds no project:
    // it is showing the section that opens it.
    ASSERT_EQ(projects->activeProjectID(), shop.id);
    EXPECT_FALSE(workspace->project());

    auto shown = section();
    ASSERT_TRUE(prepared(shop));
    EXPECT_EQ(shown->root->badgeName()->text(), QStringLiteral("Shop"));
    EXPECT_NE(qobject_cast<BrisentaCanvasView*>(shown->root->content()), nullptr);
    auto* agent = qobject_cast<BrisentaDesignTerminalView*>(shown->sidebar->content());
    ASSERT_NE(agent, nullptr);
    EXPECT_TRUE(waitUntil([&] { return agent->controller()->termView()->text().contains("design agent here"); }));
}

TEST_F(CanvasSectionTest, AStoredProjectThatWasRemovedShowsTheEmptyState)
{
    add(QStringLiteral("Kept"));
    // An id that no added project has. "Kept" is there to show that the section doesn't fall back
    // to some other project.
    store->setValue(QStringLiteral("0badc0de"), QStringLiteral("activeProjectId"));
    restart();
    auto shown = section();
    EXPECT_FALSE(workspace->project());
    EXPECT_EQ(shown->root->badgeName()->text(), QStringLiteral("Brisenta Design"));
    const QStringList texts = shownTexts(shown->root->content());
    EXPECT_TRUE(texts.contains(QStringLiteral("No project open")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Pick one on the left, or create a new one.")));
    EXPECT_NE(qobject_cast<BrisentaHomeView*>(shown->sidebar->content()), nullptr);
    EXPECT_EQ(shown->root->windowTitle(), QStringLiteral("Brisenta Design"));
}

TEST_F(CanvasSectionTest, OpeningFromTheHomeAndBackAgain)
{
    const BrisentaProject shop = add(QStringLiteral("Shop"));
    const BrisentaProject atlas = add(QStringLiteral("Atlas"));
    auto shown = section();
    ASSERT_FALSE(workspace->project());

    BrisentaProjectRow* shopRow = row(shown->sidebar, shop.id);
    ASSERT_NE(shopRow, nullptr);
    QTest::mouseClick(shopRow, Qt::LeftButton, {}, QPoint(40, shopRow->height() / 2));
    ASSERT_TRUE(prepared(shop));
    EXPECT_EQ(shown->root->badgeName()->text(), QStringLiteral("Shop"));
    // The sidebar swaps its content after the open, so the cast is polled until the terminal view
    // has taken the place of the home.
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<BrisentaDesignTerminalView*>(shown->sidebar->content()); }));
    auto* agent = qobject_cast<BrisentaDesignTerminalView*>(shown->sidebar->content());
    TerminalController* shopAgent = agent->controller();
    // The view shows the controller kept by the fixture's terminals and doesn't own a session of
    // its own, which is why the session can outlive the view.
    EXPECT_EQ(shopAgent, terminals.existingController(shop.id));
    EXPECT_TRUE(waitUntil([&] { return agent->isVisible() && shopAgent->termView()->isVisible(); }));

    // The brief and the memory are a click away.
    QTest::mouseClick(agent->briefButton(), Qt::LeftButton);
    // The sheet is there as soon as the click returns, but it goes away later, so only the closing
    // is waited for.
    ASSERT_NE(agent->brief(), nullptr);
    EXPECT_TRUE(agent->brief()->isVisible());
    QTest::keyClick(agent->brief(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !agent->brief(); }));
    QTest::mouseClick(agent->memoryButton(), Qt::LeftButton);
    ASSERT_NE(agent->memory(), nullptr);
    QTest::keyClick(agent->memory(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !agent->memory(); }));

    // Back closes the project and brings the home back.
    QTest::mouseClick(agent->backButton(), Qt::LeftButton);
    EXPECT_FALSE(workspace->project());
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<BrisentaHomeView*>(shown->sidebar->content()); }));
    EXPECT_EQ(shown->root->badgeName()->text(), QStringLiteral("Brisenta Design"));
    EXPECT_TRUE(shownTexts(shown->root->content()).contains(QStringLiteral("No project open")));
    EXPECT_EQ(projects->activeProjectID(), std::nullopt);
    // From here on only the controller may be used: the agent view belonged to the sidebar content
    // that Back has replaced.
    EXPECT_TRUE(shopAgent->isRunning()) << "the agent runs on";

    // Another project, then the first again: its same session.
    BrisentaProjectRow* atlasRow = nullptr;
    // The predicate assigns the pointer as it polls, so atlasRow is set once the wait succeeds.
    ASSERT_TRUE(waitUntil([&] { return (atlasRow = row(shown->sidebar, atlas.id)); }));
    QTest::mouseClick(atlasRow, Qt::LeftButton, {}, QPoint(40, atlasRow->height() / 2));
    ASSERT_TRUE(prepared(atlas));
    EXPECT_EQ(shown->root->badgeName()->text(), QStringLiteral("Atlas"));
    workspace->close();
    workspace->open(shop);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<BrisentaDesignTerminalView*>(shown->sidebar->content()); }));
    // The same controller object proves that the session was picked up again and not started anew,
    // even after another project was open in between.
    EXPECT_EQ(qobject_cast<BrisentaDesignTerminalView*>(shown->sidebar->content())->controller(), shopAgent);
    // The session prints its word when it has started, which on busy cores may come after all this.
    EXPECT_TRUE(waitUntil([&] { return shopAgent->termView()->text().contains("design agent here"); }))
        << shopAgent->termView()->text().toStdString();
}

TEST_F(CanvasSectionTest, ShowingTheSectionAgainDoesNotOpenTheProjectAgain)
{
    const BrisentaProject shop = add(QStringLiteral("Shop"));
    auto first = section();
    workspace->open(shop);
    ASSERT_TRUE(prepared(shop));
    const qint64 opened = projects->projects().front().lastOpenedAt;
    // Moves the clock on, so that a second open would store a different time. With the clock
    // unmoved the comparison below would pass either way.
    now += 60'000;
    // Created after the first open, so it counts only changes that come from rebuilding the
    // section.
    QSignalSpy changes(workspace.get(), &BrisentaWorkspace::projectChanged);
    // Destroys the widgets alone; the project stays open in the workspace.
    first.reset();
    // The section is selected again: a new root, with the project open.
    auto again = section();
    EXPECT_EQ(changes.size(), 0);
    EXPECT_EQ(projects->projects().front().lastOpenedAt, opened);
    EXPECT_EQ(again->root->badgeName()->text(), QStringLiteral("Shop"));
}

TEST_F(CanvasSectionTest, PicturesOfTheSection)
{
    const BrisentaProject shop = add(QStringLiteral("Shop"));
    add(QStringLiteral("Atlas"));
    {
        // The block ends this section before the project opens, so the home window is gone by the
        // time the open canvas is pictured.
        auto home = section();
        test::saveWidgetPictures(home->window, QStringLiteral("canvas-section-home"));
    }
    const QString design = shop.path + QStringLiteral("/.mirovanti/design");
    QDir().mkpath(design);
    QFile board(design + QStringLiteral("/Home.tsx"));
    ASSERT_TRUE(board.open(QIODevice::WriteOnly));
    board.write("export default function Home() {\n  return <main className=\"p-10 text-3xl\">Handmade ceramics</main>;\n}\n");
    // Closed before the project opens, so the board is complete on disk when the canvas reads the
    // folder.
    board.close();
    workspace->open(shop);
    ASSERT_TRUE(prepared(shop));
    auto open = section();
    // No wait is needed for the cast: the project was already open when this section was built.
    auto* agent = qobject_cast<BrisentaDesignTerminalView*>(open->sidebar->content());
    ASSERT_NE(agent, nullptr);
    ASSERT_TRUE(waitUntil([&] { return agent->controller()->termView()->text().contains("design agent here"); }));
    // Light and dark as the app applies them, the design agent's terminal restyled with the rest.
    for (const char* appearance : {"light", "dark"}) {
        AppSettings::shared().setAppAppearanceName(QLatin1String(appearance));
        AppSettings::shared().applyAppAppearance();
        QCoreApplication::processEvents();
        test::saveWidgetPicture(open->window, QStringLiteral("canvas-section-open-") + QLatin1String(appearance));
    }
    // The loop ends on "dark", so this looks at the dark terminal. Lightness runs from 0 to 255,
    // and a pixel near the corner below 128 counts as dark.
    const QColor background = agent->controller()->termView()->grab().toImage().pixelColor(2, 2);
    EXPECT_LT(background.lightness(), 128) << "the terminal stayed light in the dark";
    // The settings are shared by the whole process, so the light appearance is put back for the
    // tests that follow.
    AppSettings::shared().setAppAppearanceName(QStringLiteral("light"));
    AppSettings::shared().applyAppAppearance();
}

TEST_F(CanvasSectionTest, TheBriefAndTheMemoryAreCardsOverTheDimmedWindowAndEscapeLeavesThem)
{
    const BrisentaProject shop = add(QStringLiteral("Shop"));
    const QString briefPath = QDir(shop.path).filePath(BrisentaBrief::projectFile);
    QDir().mkpath(QFileInfo(briefPath).path());
    QFile brief(briefPath);
    ASSERT_TRUE(brief.open(QIODevice::WriteOnly));
    brief.write("A shop for plants.\n");
    brief.close();
    // Reads the file afresh on each call, so it compares what is on disk and not what the editor
    // holds. A file that can't be opened gives an empty array, which fails the comparison.
    const auto briefText = [&] {
        QFile file(briefPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    workspace->open(shop);
    ASSERT_TRUE(prepared(shop));
    // Each size gets a new section while the project stays open, so the second pass also starts
    // from whatever the first left behind.
    for (const QSize size : {QSize(1180, 720), QSize(860, 539)}) {
        auto shown = section();
        shown->window.resize(size);
        BrisentaDesignTerminalView* agent = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            agent = qobject_cast<BrisentaDesignTerminalView*>(shown->sidebar->content());
            return agent && agent->isVisible();
        }));
        const std::string at = std::to_string(size.width());

        // The window before the sheet opens, as the reference that the dimmed window is compared
        // with.
        QImage plain = shown->window.grab().toImage();
        QTest::mouseClick(agent->briefButton(), Qt::LeftButton);
        ASSERT_NE(agent->brief(), nullptr) << at;
        EXPECT_TRUE(test::showsAsCardIn(*agent->brief(), shown->window, plain)) << at;
        // The brief is read off the window's thread: the editor takes the focus once it is in.
        QPlainTextEdit* editor = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            editor = qobject_cast<QPlainTextEdit*>(shown->window.focusWidget());
            return editor && !editor->isReadOnly();
        })) << at;
        EXPECT_EQ(editor->toPlainText(), QStringLiteral("A shop for plants.\n"));
        test::saveWidgetPictures(shown->window,
                                 QStringLiteral("canvas-brief-sheet-%1x%2").arg(size.width()).arg(size.height()));
        // Nothing was typed, so the file must come through opening and leaving the sheet
        // unchanged.
        QTest::keyClick(editor, Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return !agent->brief() && test::shownSurfaces(shown->window) == 0; })) << at;
        EXPECT_EQ(briefText(), QByteArray("A shop for plants.\n")) << at;

        // Taken again, because the window may look different after the brief has been opened and
        // closed.
        plain = shown->window.grab().toImage();
        const QString designDir = agent->controller()->workingDirectory();
        // Counted before the sheet opens and compared after it closes, so that a search which
        // added or dropped a memory would show.
        const size_t remembered = BrisentaIndex::shared().memories(designDir).size();
        QTest::mouseClick(agent->memoryButton(), Qt::LeftButton);
        ASSERT_NE(agent->memory(), nullptr) << at;
        EXPECT_TRUE(test::showsAsCardIn(*agent->memory(), shown->window, plain)) << at;
        // Unlike the brief's editor, the search field has the focus as soon as the sheet opens, so
        // it is read without waiting.
        auto* search = qobject_cast<QLineEdit*>(shown->window.focusWidget());
        ASSERT_NE(search, nullptr) << at;
        EXPECT_EQ(search->placeholderText(), QStringLiteral("Search the canvas…"));
        test::saveWidgetPictures(shown->window,
                                 QStringLiteral("canvas-memory-sheet-%1x%2").arg(size.width()).arg(size.height()));
        QTest::keyClicks(search, QStringLiteral("palette"));
        // One press must close the sheet even with text in the field, and not merely clear the
        // search.
        QTest::keyClick(search, Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return !agent->memory() && test::shownSurfaces(shown->window) == 0; })) << at;
        EXPECT_EQ(BrisentaIndex::shared().memories(designDir).size(), remembered) << at;
    }
}

TEST_F(CanvasSectionTest, TheNewProjectSheetIsACardOverTheDimmedWindowAndEscapeAddsNothing)
{
    add(QStringLiteral("Kept"));
    for (const QSize size : {QSize(1180, 720), QSize(860, 539)}) {
        auto shown = section();
        shown->window.resize(size);
        BrisentaHomeView* home = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            home = qobject_cast<BrisentaHomeView*>(shown->sidebar->content());
            return home && home->isVisible();
        }));
        // Lets the resize settle first; otherwise the reference picture could differ from the
        // later one for reasons other than the sheet.
        QApplication::processEvents();
        const std::string at = std::to_string(size.width());
        const QImage plain = shown->window.grab().toImage();
        QWidget* button = home->newProjectButton();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        ASSERT_NE(home->sheet(), nullptr) << at;
        EXPECT_TRUE(test::showsAsCardIn(*home->sheet(), shown->window, plain)) << at;
        EXPECT_EQ(shown->window.focusWidget(), home->sheet()->nameField()) << at;
        test::saveWidgetPictures(shown->window,
                                 QStringLiteral("canvas-new-project-sheet-%1x%2").arg(size.width()).arg(size.height()));
        // A name is typed so that Escape has something to discard.
        QTest::keyClicks(home->sheet()->nameField(), QStringLiteral("Zed"));
        QTest::keyClick(home->sheet()->nameField(), Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return !home->sheet() && test::shownSurfaces(shown->window) == 0; })) << at;
        // The projects outlive both passes, so one added by mistake at the first size would fail
        // here and again at the second. The assert also guards the first() call below against an
        // empty list.
        ASSERT_EQ(projects->projects().size(), 1) << at;
        EXPECT_EQ(projects->projects().first().name, QStringLiteral("Kept")) << at;
    }
}
