/*
 * Checks the project switcher from its scoring function up to the panel in a running application.
 * The first tests call the static score and results functions, the next drive a ProjectSwitcher
 * widget by keys and clicks and record what its open and dismiss callbacks receive, and the last
 * go through the shared controller. The widget tests use the fixture's own store, while the
 * controller tests use the store inside MirovantiMain. Settings and the controller are shared by
 * the whole process, so saved state is cleared before each fixture test.
 */
#include "app/Views/Sheets/ProjectSwitcher.h"
#include "app/Brisenta/BrisentaProjects.h"
#include "app/Models/AppSettings.h"
#include "app/Shell/MirovantiMain.h"
#include "app/Store/ProjectStore.h"
#include "tests/support/TestEnvironment.h"
#include "app/Views/Sheets/ProjectSwitcherController.h"
#include "tests/support/WidgetPicture.h"

#include <QDir>
#include <QLineEdit>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class ProjectSwitcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::clearStandardDefaults();
        test::clearSavedProjects();
    }

    // Under the private home, so the shown path is "~/projects/<folder>": a
    // random temporary folder name could itself match a query.
    Project addSwitcherProject(const QString& name, const QString& folder = {})
    {
        // An empty folder means the name is used for it. "tools" with "webshop/tools" gives a
        // project whose path holds letters that its name lacks.
        const QString path = QDir::home().filePath("projects/" + (folder.isEmpty() ? name : folder));
        QDir().mkpath(path);
        return store.addProject(path, name);
    }

    QStringList names(const std::vector<Project>& projects) const
    {
        QStringList out;
        for (const Project& project : projects)
            out << project.name;
        return out;
    }

    QTemporaryDir folders;
    // Declared after the folder because it needs its path, and so destroyed before the folder is
    // removed.
    ProjectStore store { folders.filePath(QStringLiteral("projects.json")) };
};

} // namespace

TEST(ProjectSwitcherScore, FollowsTheRankingRules)
{
    // Query letters must occur in the target in order; case and spaces in the query don't matter.
    // The positive scores fit this sum: 1 for each matched letter, 3 more at the start of a word,
    // 5 more right after the previous match, plus 20 less a quarter of the target's length,
    // rounded down. "web" in "my-website" is 4 + 6 + 6 + (20 - 2) = 34. A blank query scores 0
    // whatever the target.
    const std::tuple<const char*, const char*, std::optional<int>> cases[] = {
        { "ab", "ab", 30 },
        { "gp", "go-project", 26 },
        { "GP", "go-project", 26 },
        { "g p", "go-project", 26 },
        { "web", "my-website", 34 },
        { "web", "webapp", 35 },
        { "ba", "ab", std::nullopt },
        { "", "anything", 0 },
        { "  ", "x", 0 },
    };
    for (const auto& [query, target, expected] : cases)
        EXPECT_EQ(ProjectSwitcher::score(QString::fromUtf8(query), QString::fromUtf8(target)), expected)
            << query << " / " << target;
    // No length bonus from 80 characters on; one point at 79.
    EXPECT_EQ(ProjectSwitcher::score(QStringLiteral("x"), QString(78, u'y') + u'x'), 1 + 1);
    // The "x" neither starts a word nor follows a match, so it earns 1. Length 79 adds 20 - 19 =
    // 1, length 80 adds 20 - 20 = 0.
    EXPECT_EQ(ProjectSwitcher::score(QStringLiteral("x"), QString(79, u'y') + u'x'), 1 + 0);
}

TEST_F(ProjectSwitcherTest, BlankQueryListsTheSelectedProjectFirstThenByName)
{
    // The two names differ only in case, so each gets its own folder; on a file system that
    // ignores case they would otherwise share one.
    addSwitcherProject(QStringLiteral("beta"), QStringLiteral("b1"));
    addSwitcherProject(QStringLiteral("Gamma"));
    addSwitcherProject(QStringLiteral("Beta"), QStringLiteral("b2"));
    const Project alpha = addSwitcherProject(QStringLiteral("alpha"));
    store.setSelectedProjectID(addSwitcherProject(QStringLiteral("zeta")).id);
    // Sorting ignores case, or "Beta" and "Gamma" would come before "alpha".
    EXPECT_EQ(names(ProjectSwitcher::results(store, QStringLiteral(" \t"))),
        (QStringList { "zeta", "alpha", "beta", "Beta", "Gamma" }));
}

TEST_F(ProjectSwitcherTest, NameMatchesRankAbovePathMatches)
{
    addSwitcherProject(QStringLiteral("tools"), QStringLiteral("webshop/tools"));
    addSwitcherProject(QStringLiteral("website"));
    addSwitcherProject(QStringLiteral("web"));
    // Has the same letters in another order, so it must be missing from the results.
    addSwitcherProject(QStringLiteral("wbe"));
    // "web" matches "web" (30+), "website" (≥ 1000) and "tools" only by its path.
    EXPECT_EQ(
        names(ProjectSwitcher::results(store, QStringLiteral("web"))), (QStringList { "web", "website", "tools" }));
}

TEST_F(ProjectSwitcherTest, KeyboardMovesWrapsOpensAndDismisses)
{
    for (const char* name : { "alpha", "alpine", "alto" })
        addSwitcherProject(QString::fromUtf8(name));
    std::vector<QString> opened;
    int dismissed = 0;
    ProjectSwitcher switcher(
        store, [&](const Project& project) { opened.push_back(project.name); }, [&] { ++dismissed; });
    switcher.show();
    switcher.field()->setFocus();
    QTest::keyClicks(switcher.field(), QStringLiteral("al"));
    EXPECT_EQ(switcher.highlighted(), 0);
    QTest::keyClick(switcher.field(), Qt::Key_Up);
    // Up from the first of three rows wraps to the last; the two Downs then go 2, 0, 1.
    EXPECT_EQ(switcher.highlighted(), 2);
    QTest::keyClick(switcher.field(), Qt::Key_Down);
    QTest::keyClick(switcher.field(), Qt::Key_Down);
    EXPECT_EQ(switcher.highlighted(), 1);
    // Typing moves the highlight back to the top; of equal ranks the shorter name leads.
    QTest::keyClicks(switcher.field(), QStringLiteral("p"));
    EXPECT_EQ(switcher.highlighted(), 0);
    // "alp" leaves out "alto", so the rows are "alpha" and "alpine", and one Down reaches
    // "alpine".
    QTest::keyClick(switcher.field(), Qt::Key_Down);
    QTest::keyClick(switcher.field(), Qt::Key_Return);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QStringLiteral("alpine"));
    QTest::keyClick(switcher.field(), Qt::Key_Escape);
    // Counted over both Return and Escape: opening a project does not call the dismiss callback by
    // itself.
    EXPECT_EQ(dismissed, 1);
}

TEST_F(ProjectSwitcherTest, ClickOpensTheClickedRowAndEmptyStatesSayWhy)
{
    std::vector<QString> opened;
    ProjectSwitcher switcher(
        store, [&](const Project& project) { opened.push_back(project.name); }, [] {});
    switcher.show();
    // The switcher is built while the store is empty, and the projects added below must still
    // reach it through the next query.
    EXPECT_EQ(switcher.emptyText(), QStringLiteral("No projects yet"));
    addSwitcherProject(QStringLiteral("first"));
    addSwitcherProject(QStringLiteral("second"));
    switcher.setQuery(QStringLiteral(" zz "));
    // The query is quoted as typed, with its spaces, though matching ignores them.
    EXPECT_EQ(switcher.emptyText(), QStringLiteral("No project matches “ zz ”"));
    // Return and the arrows do nothing without results.
    QTest::keyClick(switcher.field(), Qt::Key_Return);
    EXPECT_TRUE(opened.empty());
    switcher.setQuery({});
    // Lets pending layout work finish before the row's position is read.
    QApplication::processEvents();
    // "second" is selected, so it heads the list and is highlighted.
    QTest::mouseClick(switcher.list(), Qt::LeftButton, {}, switcher.list()->rowRect(1).center());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QStringLiteral("first"));
}

TEST_F(ProjectSwitcherTest, ListGrowsWithResultsUpToItsCap)
{
    ProjectSwitcher switcher(
        store, [](const Project&) {}, [] {});
    addSwitcherProject(QStringLiteral("one"));
    const int oneRow = switcher.sizeHint().height();
    for (int i = 0; i < 19; ++i)
        addSwitcherProject(QStringLiteral("p%1").arg(i));
    // One project makes 113 in all. With twenty, the part below the first 54 + 1 stops at 380,
    // which makes 435.
    EXPECT_EQ(oneRow, 54 + 1 + 46 + 12);
    EXPECT_EQ(switcher.sizeHint().height(), 54 + 1 + 380);
    EXPECT_EQ(switcher.sizeHint().width(), 620);
}

TEST_F(ProjectSwitcherTest, OpeningAProjectShowsItInTheWorkSection)
{
    BrisentaProjects::shared().setOnboardingDone(true);
    MirovantiMain application;
    application.mainWindow().show();
    QDir(folders.path()).mkpath(QStringLiteral("atlas"));
    QDir(folders.path()).mkpath(QStringLiteral("beacon"));
    const Project atlas = application.store().addProject(folders.filePath(QStringLiteral("atlas")));
    application.store().addProject(folders.filePath(QStringLiteral("beacon")));
    // Set after the projects are added, so the change to "work" below can only come from opening
    // one in the switcher.
    AppSettings::shared().setAppSectionName(QStringLiteral("browser"));

    ProjectSwitcherController& controller = ProjectSwitcherController::shared();
    controller.present();
    ASSERT_TRUE(controller.isShowing());
    SwitcherPanel* panel = controller.panel();
    QTest::keyClicks(panel->content()->field(), QStringLiteral("atl"));
    QTest::keyClick(panel->content()->field(), Qt::Key_Return);
    EXPECT_FALSE(controller.isShowing());
    EXPECT_EQ(application.store().selectedProjectID(), atlas.id);
    EXPECT_EQ(AppSettings::shared().appSectionName(), QStringLiteral("work"));
    // Presenting twice keeps one panel; closing twice is harmless.
    controller.present();
    controller.present();
    QApplication::processEvents();
    int shown = 0;
    // Only visible panels count, since a closed one may still be a child of the window.
    for (const QWidget* widget : application.mainWindow().findChildren<QWidget*>(QStringLiteral("project-switcher")))
        shown += widget->isVisible();
    EXPECT_EQ(shown, 1);
    test::saveWidgetPictures(application.mainWindow(), QStringLiteral("project-switcher"));
    controller.close();
    controller.close();
    EXPECT_FALSE(controller.isShowing());
}

TEST_F(ProjectSwitcherTest, ThePanelClosesWhenAnotherWindowTakesTheKeyboard)
{
    MirovantiMain application;
    application.mainWindow().show();
    QApplication::setActiveWindow(&application.mainWindow());
    ProjectSwitcherController& controller = ProjectSwitcherController::shared();
    controller.present();
    ASSERT_TRUE(controller.isShowing());
    QWidget elsewhere;
    elsewhere.show();
    // Makes the other window active within Qt, without relying on a window manager. The panel may
    // close only once events have run, hence the wait.
    QApplication::setActiveWindow(&elsewhere);
    EXPECT_TRUE(test::waitUntil([&] { return !controller.isShowing(); }));
}
