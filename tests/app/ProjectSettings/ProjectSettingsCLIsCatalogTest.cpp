// The catalog grid of the CLIs page: search, the tiles' marks and texts,
// adding a catalog tool and the custom-tool form.

#include "app/Views/ProjectSettings/ProjectSettingsCLIsCatalog.h"
#include "core/CLI/CLICatalog.h"
#include "app/Views/ProjectSettings/ProjectSettingsChrome.h"
#include "tests/app/ProjectSettings/CLIsPaneFixture.h"
#include "tests/support/WidgetPicture.h"

#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QTest>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Exercises the catalog grid inside a whole pane, so that typing and clicking pass through the
// model to the project's record in the store. Each test reads the result back from the tiles, the
// model or the store. Marks on the tiles come from a scan of this computer for a local project and
// from the pane's statuses for a remote one. The subtitle test needs no pane and asks the catalog
// entries directly.
class CLICatalogGrid : public CLIsPaneFixture {};

} // namespace

TEST_F(CLICatalogGrid, ASearchThatMatchesNothingStillOffersACustomTool)
{
    const auto page = pane(local);
    ProjectSettingsCLIsCatalog& grid = *page->catalog();
    grid.searchField()->setFocus();
    QTest::keyClicks(grid.searchField(), "zzz");
    EXPECT_EQ(page->model().query(), "zzz");
    EXPECT_TRUE(grid.emptyMessage()->isVisibleTo(page.get()));
    EXPECT_EQ(grid.emptyMessage()->text(), "No CLIs match your search.");
    // A tile that the search filters out is not merely hidden: its lookup gives null.
    EXPECT_FALSE(grid.tile("gh"));
    ASSERT_TRUE(grid.customLink()->isVisibleTo(page.get()));
    EXPECT_EQ(grid.customLink()->text(), "Custom CLI…");

    grid.searchField()->clear();
    // The typed word is matched against more than the id: "github" finds the tool whose id is
    // "gh".
    QTest::keyClicks(grid.searchField(), "github");
    EXPECT_FALSE(grid.emptyMessage()->isVisibleTo(page.get()));
    EXPECT_TRUE(grid.tile("gh"));
    EXPECT_FALSE(grid.tile("vercel"));
}

TEST_F(CLICatalogGrid, ToolsThatCannotBeKeptApartAreShownDimmedAndCannotBeChosen)
{
    const auto page = pane(local);
    QAbstractButton* docker = page->catalog()->tile("docker");
    ASSERT_TRUE(docker);
    EXPECT_FALSE(docker->isEnabled());
    const auto* dim = qobject_cast<QGraphicsOpacityEffect*>(docker->graphicsEffect());
    ASSERT_TRUE(dim);
    EXPECT_DOUBLE_EQ(dim->opacity(), 0.45);
    // The reason is part of the accessible name, so it is also available to someone who cannot see
    // the dimming.
    EXPECT_EQ(docker->accessibleName(), "Docker, not available: Registry logins go to the system credential helper; "
                                        "DOCKER_CONFIG alone does not isolate them.");
    EXPECT_FALSE(texts(docker).contains("Not installed"));
    // The store is checked after a real click, so the tile must refuse the action as well as look
    // disabled.
    QTest::mouseClick(docker, Qt::LeftButton);
    EXPECT_TRUE(store.project(local)->clis.empty());

    // A supported tool not on the search path can still be added.
    QAbstractButton* vercel = page->catalog()->tile("vercel");
    EXPECT_TRUE(vercel->isEnabled());
    EXPECT_FALSE(vercel->graphicsEffect());
    EXPECT_EQ(vercel->accessibleName(), "Add Vercel");
}

TEST_F(CLICatalogGrid, Subtitles)
{
    // One case for each kind of subtitle: a pasted token, a plain command, a command whose
    // <cliDir> placeholder stays as written, and the reason why a tool is unsupported.
    const std::pair<const char*, const char*> cases[] = {
        {"stripe", "Paste token"},
        {"aws", "aws configure"},
        {"vercel", "vercel login --global-config <cliDir>"},
        {"docker", "Registry logins go to the system credential helper; DOCKER_CONFIG alone does not isolate them."},
    };
    for (const auto& [id, subtitle] : cases) {
        SCOPED_TRACE(id);
        const CLICatalogEntry* entry = CLICatalog::entry(QString::fromUtf8(id));
        ASSERT_TRUE(entry);
        EXPECT_EQ(ProjectSettingsCLIsCatalog::subtitle(*entry), subtitle);
    }
    const CLICatalogEntry* npm = CLICatalog::entry("npm");
    ASSERT_TRUE(npm);
    EXPECT_EQ(ProjectSettingsCLIsCatalog::subtitle(*npm), npm->signInCommand().join(' '));
    // The comparison above would also hold for a shortened command, as both sides come from the
    // same call. More than two words proves that the arguments are there.
    EXPECT_GT(npm->signInCommand().size(), 2) << "the whole login command with its registry";
}

TEST_F(CLICatalogGrid, TheScanMarksWhatIsNotInstalledAndAddedWins)
{
    tool("vercel", "exit 0");
    const auto page = pane(local);
    ProjectSettingsCLIsCatalog& grid = *page->catalog();
    // The scan finishes in its own time; before that the installed set says nothing about this
    // computer.
    ASSERT_TRUE(waitUntil([&] { return grid.scanned(); }));
    // The scan reads the shell's search path, which does not hold the fixture's folder.
    QSet<QString> installed = grid.installed();
    // The expectation is built from the scan's own result, so the test holds whatever tools the
    // computer has. Unsupported tools are left out, as they carry no such mark.
    for (const CLICatalogEntry& entry : CLICatalog::entries())
        if (!entry.isSupported() || installed.contains(entry.id))
            continue;
        else
            EXPECT_TRUE(texts(grid.tile(entry.id)).contains("Not installed")) << entry.id.toStdString();

    QTest::mouseClick(grid.tile("gh"), Qt::LeftButton);
    ASSERT_EQ(store.project(local)->clis.size(), 1u);
    EXPECT_EQ(store.project(local)->clis.front().id, "gh");
    // Looked up after the click, since adding a tool changes the grid.
    QAbstractButton* gh = grid.tile("gh");
    ASSERT_TRUE(gh);
    EXPECT_TRUE(texts(gh).contains("Added"));
    // Matters on a computer without gh, where both marks would apply to the tile.
    EXPECT_FALSE(texts(gh).contains("Not installed")) << "Added wins";
    EXPECT_FALSE(gh->isEnabled());
    EXPECT_EQ(gh->accessibleName(), "Add GitHub, already added");
    EXPECT_DOUBLE_EQ(qobject_cast<QGraphicsOpacityEffect*>(gh->graphicsEffect())->opacity(), 0.45);
}

TEST_F(CLICatalogGrid, ARemoteProjectRunsNoScanAndFollowsThePanesStatuses)
{
    // Only vercel has a status here. Its tile gets the mark, while gh, with no status at all, is
    // not taken to be missing.
    const auto page = pane(remote, ProjectSettingsCLIsModel::Statuses {{"vercel", notInstalled()}});
    ProjectSettingsCLIsCatalog& grid = *page->catalog();
    // Gives anything posted while the pane was built a chance to run before the test claims that
    // no scan took place.
    QApplication::processEvents();
    EXPECT_FALSE(grid.scanned());
    EXPECT_TRUE(grid.installed().isEmpty());
    EXPECT_TRUE(texts(grid.tile("vercel")).contains("Not installed"));
    EXPECT_FALSE(texts(grid.tile("gh")).contains("Not installed"));
}

TEST_F(CLICatalogGrid, TheCustomFormAddsOnlyAValidToolAndKeepsItsFields)
{
    const auto page = pane(local);
    ProjectSettingsCLIsCatalog& grid = *page->catalog();
    QTest::mouseClick(grid.customLink(), Qt::LeftButton);
    ASSERT_TRUE(page->model().custom());
    ASSERT_TRUE(grid.addButton()->isVisibleTo(page.get()));
    EXPECT_FALSE(grid.addButton()->isEnabled());
    const std::pair<QLineEdit*, const char*> steps[] = {{grid.nameField(), "My Tool"},
                                                        {grid.commandField(), "mytool"},
                                                        {grid.signInField(), "mytool login"},
                                                        {grid.variableField(), "PATH"}};
    // The button is checked before each field is filled, so it must stay off with one, two and
    // three valid fields. The fourth text fails for its value, not for being empty.
    for (const auto& [field, text] : steps) {
        EXPECT_FALSE(grid.addButton()->isEnabled()) << text;
        field->setFocus();
        QTest::keyClicks(field, text);
    }
    EXPECT_FALSE(grid.addButton()->isEnabled()) << "PATH is reserved";
    // Selected so that typing replaces the old text; otherwise the field would read
    // PATHMYTOOL_HOME.
    grid.variableField()->selectAll();
    QTest::keyClicks(grid.variableField(), "MYTOOL_HOME");
    EXPECT_TRUE(grid.addButton()->isEnabled());

    // Cancel keeps the fields for the next visit.
    QTest::mouseClick(grid.cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(page->model().custom());
    QTest::mouseClick(grid.customLink(), Qt::LeftButton);
    EXPECT_EQ(grid.nameField()->text(), "My Tool");
    test::saveWidgetPictures(*page, QStringLiteral("project-settings-clis-custom-form"));

    // Nothing was typed since the form was reopened, so the tool that is added comes from the kept
    // fields.
    QTest::mouseClick(grid.addButton(), Qt::LeftButton);
    ASSERT_EQ(store.project(local)->clis.size(), 1u);
    EXPECT_EQ(store.project(local)->clis.front().custom->configEnvVar, "MYTOOL_HOME");
    EXPECT_FALSE(page->model().custom()) << "back to the grid";
}
