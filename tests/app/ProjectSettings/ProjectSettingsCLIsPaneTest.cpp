// The CLIs page of a project's settings: the list of the project's tools with
// their statuses and actions, the confirmations, and what an old host daemon
// holds back.

#include "app/Views/ProjectSettings/ProjectSettingsCLIsCatalog.h"
#include "app/Views/ProjectSettings/ProjectSettingsChrome.h"
#include "app/Widgets/SwitchButton.h"
#include "tests/app/ProjectSettings/CLIsPaneFixture.h"
#include "tests/support/WidgetPicture.h"

#include "app/Diagnostics/Diagnostics.h"

#include <QMessageBox>
#include <QScrollBar>
#include <QTest>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Checks the page as a person uses it: tools are recorded for a project, a pane is opened with
// fixed statuses, and rows are read and clicked. Clicks change the model or the store, and the
// page rebuilds its rows from them, so tests look a row up again after a change instead of keeping
// the pointer. Where a tool is recorded or installed after the pane was made, settle brings the
// page up to date. The last test compares the screen positions noted in Diagnostics with the real
// ones.
class CLIsPage : public CLIsPaneFixture {};

// Counts only the lines that are visible in the list's window, because a replaced row can linger
// hidden with its divider.
int dividers(const QWidget& list)
{
    QCoreApplication::sendPostedEvents();
    int count = 0;
    for (const QWidget* line : list.findChildren<QWidget*>(QStringLiteral("cliDivider")))
        count += line->isVisibleTo(list.window()) ? 1 : 0;
    return count;
}

} // namespace

TEST_F(CLIsPage, AProjectWithoutToolsShowsTheEmptyStateAndTheCatalog)
{
    const auto page = pane(local);
    const QStringList shown = texts(page.get());
    EXPECT_TRUE(shown.contains("No CLIs for this project yet"));
    EXPECT_TRUE(shown.contains("Pick GitHub, Vercel or any tool with its own login below."));
    EXPECT_TRUE(shown.contains("Add a CLI"));
    EXPECT_TRUE(shown.contains("Project scope"));
    // The sentence may sit inside a longer text, so labels are filtered by substring, and exactly
    // one must hold it.
    EXPECT_TRUE(shown.filter("Each CLI here gets its own login for " + store.project(local)->name + ".").size() == 1);
    EXPECT_TRUE(page->catalog()->isVisible());
    EXPECT_EQ(dividers(*page->toolList()), 0);
    EXPECT_FALSE(page->hostWarning()->isVisible());
    EXPECT_FALSE(page->errorLabel()->isVisible());
}

TEST_F(CLIsPage, DividersGoBetweenRowsOnly)
{
    record(local, "gh");
    const auto page = pane(local, ProjectSettingsCLIsModel::Statuses {});
    // The count is one less than the number of tools: none for one tool here, two for the three
    // below.
    EXPECT_EQ(dividers(*page->toolList()), 0);
    record(local, "vercel");
    record(local, "aws");
    // The two tools were recorded after the page was built, and settle makes it show them.
    page->model().settle();
    EXPECT_EQ(dividers(*page->toolList()), 2);
    EXPECT_TRUE(page->row("aws") && page->row("vercel") && page->row("gh"));
}

TEST_F(CLIsPage, ASignedInToolOffersTheAgentsSwitchAndSignOut)
{
    record(local, "gh");
    const auto page = pane(local, ProjectSettingsCLIsModel::Statuses {{"gh", signedIn("octo")}});
    QWidget* row = page->row("gh");
    ASSERT_TRUE(row);
    EXPECT_TRUE(texts(row).contains("Agents"));
    EXPECT_TRUE(texts(row).contains("Signed in as octo")) << texts(row).join('|').toStdString();
    // The switch is found by its accessible name, which names the tool and so tells the switches
    // of several rows apart.
    auto* toggle = dynamic_cast<SwitchButton*>(button(row, "Agents for GitHub"));
    ASSERT_TRUE(toggle);
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(button(row, "Sign out"));
    EXPECT_TRUE(button(row, "Remove GitHub"));
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(store.project(local)->clis.front().agents);
    // The row is looked up again: the new state must come back from the store into the rebuilt
    // row, not just remain in the clicked widget.
    EXPECT_FALSE(dynamic_cast<SwitchButton*>(button(page->row("gh"), "Agents for GitHub"))->isChecked());
}

TEST_F(CLIsPage, InstallIsOfferedWhereItCanRunAndAskedFirst)
{
    record(local, "gh");
    const auto page = pane(local, ProjectSettingsCLIsModel::Statuses {{"gh", notInstalled()}});
    // Compares the whole list, so an Install button that could not work would fail the test.
    EXPECT_EQ(buttonNames(page->row("gh")), QStringList {"Remove GitHub"}) << "no brew here: only the remove button";

    // A brew that waits until told, so the install can be watched.
    const QString go = dir.filePath("go");
    // Until the go file exists this brew does not return, so the page stays in its installing
    // state for as long as the checks need.
    tool("brew", "while [ ! -e '" + go.toUtf8() + "' ]; do sleep 0.05; done; echo \"$@\" > '" + dir.filePath("brew-args").toUtf8() + "'");
    // Makes the page look for brew again now that there is one; the row was built without it.
    page->model().settle();
    QAbstractButton* install = button(page->row("gh"), "Install");
    ASSERT_TRUE(install);
    QTest::mouseClick(install, Qt::LeftButton);
    ASSERT_TRUE(page->installAlert());
    EXPECT_EQ(page->installAlert()->text(), "Install CLI?");
    EXPECT_EQ(page->installAlert()->informativeText(), "Run this command on this computer?\n\nbrew install gh");

    // Cancel asks nothing further.
    page->installAlert()->button(QMessageBox::Cancel)->click();
    // Cancel must clear the question in the model as well as close the alert.
    EXPECT_FALSE(page->model().installConfirmation());
    EXPECT_FALSE(page->installAlert());

    QTest::mouseClick(button(page->row("gh"), "Install"), Qt::LeftButton);
    ASSERT_TRUE(page->installAlert());
    // Install is not one of QMessageBox's standard buttons, so unlike Cancel it has to be found by
    // its text.
    QAbstractButton* confirm = nullptr;
    for (QAbstractButton* candidate : page->installAlert()->buttons())
        if (candidate->text() == "Install")
            confirm = candidate;
    ASSERT_TRUE(confirm);
    confirm->click();
    ASSERT_EQ(page->model().installing(), "gh");
    QWidget* row = page->row("gh");
    EXPECT_TRUE(texts(row).contains("Installing…"));
    EXPECT_TRUE(texts(row).contains("brew install gh"));
    // Not even Remove is offered during an install, so the tool cannot be taken away under the
    // running command.
    EXPECT_TRUE(buttonNames(row).isEmpty()) << buttonNames(row).join('|').toStdString();
    test::saveWidgetPictures(*page, QStringLiteral("project-settings-clis-installing"));

    // Opening for writing creates the empty file, which is enough: the script tests only that it
    // exists. The temporary QFile closes at the end of the statement.
    QFile(go).open(QIODevice::WriteOnly);
    ASSERT_TRUE(waitUntil([&] { return !page->model().installing(); }));
    EXPECT_TRUE(button(page->row("gh"), "Remove GitHub"));

    // A remote project's question names the server.
    const auto far = pane(remote);
    // Only the text is asked for; nothing is installed for the remote project.
    EXPECT_EQ(far->installMessage("gh"), "Run this command on this server?\n\nbrew install gh");
}

TEST_F(CLIsPage, RemovalAsksInTheRow)
{
    record(local, "gh");
    const auto page = pane(local, ProjectSettingsCLIsModel::Statuses {{"gh", signedOut()}});
    EXPECT_TRUE(button(page->row("gh"), "Sign in…"));
    // The first click opens a question in the row and removes nothing yet.
    QTest::mouseClick(button(page->row("gh"), "Remove GitHub"), Qt::LeftButton);
    const QString name = store.project(local)->name;
    EXPECT_TRUE(texts(page->row("gh"))
                    .contains("Remove GitHub from " + name
                              + "?\nSigns out here and deletes this project's GitHub login. Your own global login is "
                                "not touched."))
        << texts(page->row("gh")).join('|').toStdString();
    // The question is answered with Keep first, which must clear it and leave the tool in place
    // for the second attempt.
    QTest::mouseClick(button(page->row("gh"), "Keep"), Qt::LeftButton);
    EXPECT_FALSE(page->model().removal());
    QTest::mouseClick(button(page->row("gh"), "Remove GitHub"), Qt::LeftButton);
    // Names are compared whole, so "Remove" finds the confirming button and not "Remove GitHub".
    QTest::mouseClick(button(page->row("gh"), "Remove"), Qt::LeftButton);
    // The removal finishes after the click has returned, so both the store and the empty state are
    // waited for.
    EXPECT_TRUE(waitUntil([&] { return store.project(local)->clis.empty(); }));
    EXPECT_TRUE(waitUntil([&] { return texts(page.get()).contains("No CLIs for this project yet"); }));
}

TEST_F(CLIsPage, TheModelsErrorWinsOverTheServices)
{
    record(local, "gh");
    const auto page = pane(local, ProjectSettingsCLIsModel::Statuses {{"gh", notInstalled()}});
    // With no error in the model, the service's message is shown at once.
    service.setError(local, QStringLiteral("The service broke."));
    EXPECT_TRUE(page->errorLabel()->isVisible());
    EXPECT_EQ(page->errorLabel()->text(), "The service broke.");
    // Set on the model directly, because without a way to install gh the row has no Install button
    // to click.
    page->model().setInstallConfirmation("gh");
    page->model().installConfirmed(); // nothing can install gh here
    ASSERT_TRUE(waitUntil([&] { return page->model().error().has_value(); }));
    // Set once more, so that the service's error is the latest one. The model's message must win
    // by rank and not because it came last.
    service.setError(local, QStringLiteral("The service broke."));
    EXPECT_EQ(page->errorLabel()->text(), "Installation is unavailable.");
    EXPECT_FALSE(texts(page.get()).contains("The service broke."));
}

TEST_F(CLIsPage, AnOldHostDaemonHoldsEverythingBack)
{
    record(remote, "gh");
    // Set before the pane is made, so the page has to show the warning from its first build.
    service.setHostNeedsUpdate(remote, true);
    const auto page = pane(remote, ProjectSettingsCLIsModel::Statuses {{"gh", signedIn("octo")}});
    EXPECT_TRUE(page->hostWarning()->isVisible());
    EXPECT_TRUE(page->hostWarning()->text().contains("This server's hostd needs an update for project CLIs."));
    const auto* status = widgetOf<ProjectSettingsStatusText>(page->row("gh"));
    ASSERT_TRUE(status);
    // The need for an update replaces the known sign-in: the fixed status says octo, yet the row
    // does not.
    EXPECT_EQ(status->text(), "Needs hostd update");
    EXPECT_EQ(status->color(), QColor(255, 149, 0));
    // The actions stay visible but disabled. A missing button would give null here and crash the
    // test.
    EXPECT_FALSE(button(page->row("gh"), "Sign out")->isEnabled());
    EXPECT_FALSE(button(page->row("gh"), "Remove GitHub")->isEnabled());
    EXPECT_FALSE(page->catalog()->isEnabled());
}

TEST_F(CLIsPage, PicturesOfFourToolsInDifferentStates)
{
    record(local, "gh");
    record(local, "vercel");
    record(local, "aws");
    store.addCLI(ProjectCLIRecord {QStringLiteral("custom-1"),
                                   CustomCLI {"Deployer", "deploy", "deploy login", "DEPLOY_HOME"}},
                 local);
    // The custom tool is left out of the statuses on purpose of the picture: its row shows how a
    // tool without one looks.
    const ProjectSettingsCLIsModel::Statuses statuses {
        {"gh", signedIn("octo")}, {"vercel", signedOut()}, {"aws", notInstalled()}};
    for (const auto& [name, size] : {std::pair {"wide", QSize(760, 1100)}, {"narrow", QSize(560, 1100)}}) {
        const auto page = pane(local, statuses, size);
        // Opens the removal question in the aws row, so that the pictures include it at both
        // widths.
        page->model().setRemoval(QStringLiteral("aws"));
        test::saveWidgetPictures(*page, QStringLiteral("project-settings-clis-pane-") + QLatin1String(name));
    }
    // These braces make an empty optional, not an empty set of statuses as Statuses {} does
    // elsewhere.
    const auto empty = pane(remote, {}, QSize(640, 900));
    test::saveWidgetPictures(*empty, QStringLiteral("project-settings-clis-pane-empty"));
}

// A driver from outside clicks where the page notes the search field and the tiles: the notes follow the
// catalog when the list above it grows and when the page scrolls, though it keeps its place in its card.
TEST_F(CLIsPage, TheCatalogsNotedPlacesFollowItWhenTheListAboveGrowsAndThePageScrolls)
{
    // The low height of 420 makes the page taller than its view, which the scrolling part below
    // depends on.
    const auto page = pane(local, ProjectSettingsCLIsModel::Statuses {}, QSize(720, 420));
    ProjectSettingsCLIsCatalog* catalog = page->catalog();
    // Gives the centre of a control in window coordinates, written like the notes: a centre at x
    // 360 and y 210 becomes "360,210".
    const auto at = [](const QWidget* control) {
        const QPoint centre = control->mapTo(control->window(), control->rect().center());
        return QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y());
    };
    // Compares with the place at the moment of each try, so the controls may still move while it
    // waits. Both the search field and a tile must agree in the same try.
    const auto follows = [&] {
        return waitUntil([&] {
            const auto notes = Diagnostics::values();
            return notes.at(QStringLiteral("place.projectSettings.cliSearch")) == at(catalog->searchField())
                && notes.at(QStringLiteral("place.projectSettings.cli.aws")) == at(catalog->tile(QStringLiteral("aws")));
        });
    };
    // The tile's note must exist before follows reads it, since at throws for a missing key.
    ASSERT_TRUE(waitUntil([&] { return Diagnostics::values().count(QStringLiteral("place.projectSettings.cli.aws")); }));
    ASSERT_TRUE(follows());

    const QString before = at(catalog->searchField());
    record(local, "gh");
    record(local, "vercel");
    page->model().settle();
    // Waits for the real move first. Without it follows could pass on the old places before the
    // list has grown.
    ASSERT_TRUE(waitUntil([&] { return at(catalog->searchField()) != before; })) << "the list above grew";
    EXPECT_TRUE(follows()) << Diagnostics::values().at(QStringLiteral("place.projectSettings.cliSearch")).toStdString()
                           << " noted, the search field at " << at(catalog->searchField()).toStdString();

    // Nothing else is left to note them before the scroll.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
    // If the whole page fitted its view, the maximum would be 0, nothing would scroll and the last
    // check would prove nothing.
    ASSERT_NE(page->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(follows()) << Diagnostics::values().at(QStringLiteral("place.projectSettings.cliSearch")).toStdString()
                           << " noted, the search field at " << at(catalog->searchField()).toStdString();
}
