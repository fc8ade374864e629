// A design's actions menu and the sheets and confirmations of its requests,
// over real app-level and Work catalog workspaces: which entries, what they
// do, the alerts of failed steps and the folders never moved to the Trash.
#include "app/Views/DesignStudio/DesignProjectActions.h"

#include "app/Design/DesignProjectStore.h"
#include "app/Harness/Workspaces/DesignWorkspace.h"
#include "app/Views/Sheets/DesignExportSheet.h"
#include "app/Views/Sheets/RenameSheet.h"
#include "app/Widgets/FolderPanel.h"
#include "core/Host/LocalHost.h"
#include "core/Models/AppPaths.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/VisibleAlert.h"

#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// The menu's entries in order, a separator as "-".
QStringList actionEntries(const QMenu& menu)
{
    QStringList out;
    for (const QAction* action : menu.actions())
        out << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return out;
}

// Gives the first entry with exactly this text, or null. Most callers use the result unchecked, so
// the text must match the menu's, including the "…" character.
QAction* actionEntry(const QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// The platform orders an alert's buttons by their roles.
QStringList sortedButtons(const QMessageBox& alert)
{
    // Sorting makes the comparison independent of the platform, so expected lists must be written
    // in alphabetical order.
    QStringList titles = alertButtons(alert);
    titles.sort();
    return titles;
}

// The tests follow a request along its path: a menu entry either acts on the workspace at once or
// adds an action to `requested`, which the test then hands to a presentation to open the sheet or
// alert. The store is read again afterwards to see what changed.
class DesignProjectActionsTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        FolderPanel::presenter() = previousPanel;
        // A test that stops at a failed assertion can leave its alert open, and the next test
        // would then find that one first. Events are processed while `host` still exists.
        while (QMessageBox* alert = visibleAlert())
            alert->close();
        QApplication::processEvents();
    }

    DesignWorkspace& catalogWorkspace()
    {
        return DesignWorkspace::workspace(QDir(work.path()).canonicalPath(),
                                          LocalHost::sharedHost(),
                                          QUuid::createUuid());
    }
    static DesignProject createIn(DesignWorkspace& workspace, const QString& name)
    {
        // Work designs are created through a future. The wait comes first because `result()`
        // blocks the thread until the future is finished.
        QFuture<DesignProject> made = workspace.store().createWorkProject(name, std::nullopt, QUuid::createUuid());
        EXPECT_TRUE(waitUntil([&] { return made.isFinished(); }));
        return made.result();
    }
    // An app-level design with a folder of its own under `parent`.
    DesignProject createAt(DesignWorkspace& workspace, const QString& name, const QString& parent)
    {
        // App-level creation returns the design directly, so no wait is needed here.
        return workspace.createProject(name, {}, parent, std::nullopt, QUuid::createUuid());
    }
    // Reads the store's present entry. A `DesignProject` held by a test is a copy and keeps its
    // old name, location and links after a change. An empty result means the design is no longer
    // listed.
    std::optional<DesignProject> listed(DesignWorkspace& workspace, const QUuid& id)
    {
        for (const DesignProject& project : workspace.store().projects())
            if (project.id == id)
                return project;
        return std::nullopt;
    }
    // Rename, export and delete arrive in `requested`, while locate, remove from list, link and
    // unlink take effect during the trigger.
    std::unique_ptr<QMenu> menu(DesignWorkspace& workspace, const DesignProject& project)
    {
        auto made = std::make_unique<QMenu>();
        DesignProjectActions::fill(*made, workspace, project,
                                   [this](const DesignProjectAction& action) { requested.push_back(action); }, &host);
        return made;
    }
    DesignProjectActionPresentation& presentation(DesignWorkspace& workspace)
    {
        host.show();
        // The protected folders are passed as a callback, so the presentation can ask for the
        // current list instead of keeping one from its construction.
        return *new DesignProjectActionPresentation(workspace, host, [this] { ++deletes; },
                                                    [this] { return protectedFolders; });
    }

    QTemporaryDir work;
    QTemporaryDir legacy;
    // Holds the folders of designs that live outside the store's own folder, so they can be
    // deleted or moved without touching the store.
    QTemporaryDir places;
    QWidget host;
    std::vector<DesignProjectAction> requested;
    // Counts the presentation's reports of a finished delete. It stays 0 after Cancel, after a
    // failed move to the Trash and after "Remove from list", which does not pass through a
    // presentation.
    int deletes = 0;
    QStringList protectedFolders;
    FolderPanel::Presenter previousPanel = FolderPanel::presenter();
};

} // namespace

TEST_F(DesignProjectActionsTest, AMissingAppLevelProjectStartsWithLocateAndRemoveAndCannotExport)
{
    DesignProjectStore store(legacy.path());
    DesignWorkspace workspace(store);
    const DesignProject project = createAt(workspace, QStringLiteral("Shop"), places.path());
    // Only the folder goes. The store still lists the design, and that mismatch is what makes it
    // missing and brings "Locate…" and "Remove from list" to the top.
    ASSERT_TRUE(QDir(*project.location).removeRecursively());
    auto shown = menu(workspace, project);
    EXPECT_EQ(actionEntries(*shown), (QStringList {"Locate…", "Remove from list", "-", "Rename…", "Link Folder…", "-", "Export…",
                                             "Show in File Manager", "-", "Delete…"}));
    EXPECT_FALSE(actionEntry(*shown, "Export…")->isEnabled());
    EXPECT_TRUE(actionEntry(*shown, "Rename…")->isEnabled());

    // Cancelling the panel changes nothing; a folder gone meanwhile is told.
    FolderPanel::Options asked;
    // Empty stands for a cancelled panel. The presenter reads it by reference, so setting it later
    // changes the answer of the next panel.
    std::optional<QStringList> answer;
    FolderPanel::presenter() = [&](const FolderPanel::Options& options) {
        asked = options;
        return answer;
    };
    actionEntry(*shown, "Locate…")->trigger();
    EXPECT_EQ(asked.prompt, QStringLiteral("Locate"));
    EXPECT_EQ(asked.message, QStringLiteral("Choose the existing folder for “Shop”."));
    EXPECT_EQ(listed(workspace, project.id)->location, project.location);
    // Cancelling is not a failure: the location stays as it was and no alert is raised.
    EXPECT_EQ(visibleAlert(), nullptr);
    // This path was never created, so locating must fail, and the old location must survive the
    // failure.
    answer = QStringList {places.path() + QStringLiteral("/vanished")};
    actionEntry(*shown, "Locate…")->trigger();
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (alert = visibleAlert()) != nullptr; }));
    EXPECT_EQ(alert->text(), QStringLiteral("Cannot locate project"));
    EXPECT_FALSE(alert->informativeText().isEmpty());
    EXPECT_EQ(alertButtons(*alert), QStringList {"OK"});
    EXPECT_EQ(listed(workspace, project.id)->location, project.location);
    clickAlertButton(*alert, QStringLiteral("OK"));

    actionEntry(*shown, "Remove from list")->trigger();
    EXPECT_FALSE(listed(workspace, project.id)) << "at once, without asking";
    EXPECT_EQ(deletes, 0);
}

// A catalog design's place is fixed by its project, so even with its folder gone the menu has no
// entry for locating, removing or linking. Export is still listed, but disabled.
TEST_F(DesignProjectActionsTest, AMissingCatalogDesignHasNoLocateRemoveNorLinks)
{
    DesignWorkspace& workspace = catalogWorkspace();
    const DesignProject project = createIn(workspace, QStringLiteral("Landing"));
    ASSERT_TRUE(QDir(workspace.store().root(project.id)).removeRecursively());
    auto shown = menu(workspace, project);
    EXPECT_EQ(actionEntries(*shown), (QStringList {"Rename…", "-", "Export…", "Show in File Manager", "-", "Delete…"}));
    EXPECT_FALSE(actionEntry(*shown, "Export…")->isEnabled());
}

// Both submenus are titled "site" by the last part of the path, so only the full path in the
// tooltip tells them apart. Unlinking must act on the path and not on the shared title.
TEST_F(DesignProjectActionsTest, TwoLinkedFoldersOfOneNameAreTwoSubmenusToldApartByTooltip)
{
    DesignProjectStore store(legacy.path());
    DesignWorkspace workspace(store);
    const DesignProject made = createAt(workspace, QStringLiteral("Shop"), places.path());
    const QString first = places.path() + QStringLiteral("/a/site");
    const QString second = places.path() + QStringLiteral("/b/site");
    QDir().mkpath(first);
    QDir().mkpath(second);
    FolderPanel::presenter() = [&](const FolderPanel::Options&) { return std::optional(QStringList {first, second}); };
    // The temporary menu lives until the end of this statement, so the entry is still valid while
    // it is triggered.
    actionEntry(*menu(workspace, made), "Link Folder…")->trigger();
    // `made` was copied before the linking and has no folders, so a menu filled from it would show
    // no submenus.
    const DesignProject project = *listed(workspace, made.id);
    ASSERT_EQ(project.linkedFolders, (QStringList {first, second}));
    auto shown = menu(workspace, project);
    QStringList tooltips;
    for (QAction* action : shown->actions())
        if (action->menu()) {
            EXPECT_EQ(action->text(), QStringLiteral("site"));
            EXPECT_EQ(actionEntries(*action->menu()), (QStringList {"Show in File Manager", "Unlink"}));
            tooltips << action->toolTip();
        }
    EXPECT_EQ(tooltips, (QStringList {first, second}));
    // Two entries come before the submenus, so index 2 is the first folder. Within it, index 1
    // follows "Show in File Manager".
    shown->actions()[2]->menu()->actions()[1]->trigger(); // the first folder's "Unlink"
    EXPECT_EQ(listed(workspace, made.id)->linkedFolders, QStringList {second});
}

// The buttons depend on where the files live. A catalog design can be dropped with its files kept
// or moved to the Trash; an internal one, with no folder chosen by the user, can only be deleted
// from disk. Each alert must say which of these it will do.
TEST_F(DesignProjectActionsTest, ACatalogDesignOffersKeepOrTrashAndAnInternalOneDeleteEachWithItsPath)
{
    DesignWorkspace& catalog = catalogWorkspace();
    const DesignProject design = createIn(catalog, QStringLiteral("Landing"));
    actionEntry(*menu(catalog, design), "Delete…")->trigger();
    ASSERT_EQ(requested.size(), 1u);
    EXPECT_EQ(requested.back().kind, DesignProjectAction::Kind::delete_);
    DesignProjectActionPresentation& keep = presentation(catalog);
    keep.present(requested.back());
    // A delete is asked in an alert, so `sheet()` stays null for it, unlike rename and export.
    EXPECT_EQ(keep.sheet(), nullptr) << "a delete opens no sheet";
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (alert = visibleAlert()) != nullptr; }));
    EXPECT_EQ(alert->text(), QStringLiteral("Delete this project?"));
    EXPECT_EQ(sortedButtons(*alert), (QStringList {"Cancel", "Move Folder to Trash", "Remove from Mirovanti"}));
    EXPECT_TRUE(alert->informativeText().startsWith(
        QStringLiteral("Remove “%1” from Mirovanti and keep its files, or move its folder and conversations to Trash.")
            .arg(design.name)));
    EXPECT_TRUE(alert->informativeText().endsWith(catalog.store().root(design.id))) << "and the folder it means";
    clickAlertButton(*alert, QStringLiteral("Cancel"));
    ASSERT_TRUE(waitUntil([&] { return visibleAlert() == nullptr; }));
    EXPECT_EQ(deletes, 0);

    DesignProjectStore store(legacy.path());
    DesignWorkspace appLevel(store);
    // No parent folder is passed, which makes the design internal: its files lie under the store's
    // own root.
    const DesignProject internal = appLevel.createProject(QStringLiteral("Notes"), {}, std::nullopt, std::nullopt,
                                                          QUuid::createUuid());
    DesignProjectActionPresentation& remove = presentation(appLevel);
    // The request is built by hand here, since the menu's part was already shown with the catalog
    // design.
    remove.present({internal, DesignProjectAction::Kind::delete_});
    ASSERT_TRUE(waitUntil([&] { return (alert = visibleAlert()) != nullptr; }));
    EXPECT_EQ(sortedButtons(*alert), (QStringList {"Cancel", "Delete"}));
    EXPECT_TRUE(alert->informativeText().startsWith(
        QStringLiteral("“Notes” and all its files and conversations will be deleted from disk.")));
    // Taken before the delete, because afterwards the store no longer lists the design whose
    // folder is to be checked.
    const QString root = store.root(internal.id);
    clickAlertButton(*alert, QStringLiteral("Delete"));
    EXPECT_EQ(deletes, 1);
    EXPECT_FALSE(listed(appLevel, internal.id));
    EXPECT_FALSE(QFileInfo::exists(root));
}

// Return must never confirm a delete, so Cancel has to be the default button for both kinds of
// design. The list, the folder and the count are all checked to be untouched.
TEST_F(DesignProjectActionsTest, ReturnOnADeleteAlertTakesCancelAndLeavesTheDesign)
{
    DesignProjectStore store(legacy.path());
    DesignWorkspace appLevel(store);
    DesignWorkspace& catalog = catalogWorkspace();
    // The workspace is held by reference and must outlive the cases, while the design is a copy.
    struct Case {
        const char* name;
        DesignWorkspace& workspace;
        DesignProject project;
    };
    const std::vector<Case> cases = {
        {"catalog design", catalog, createIn(catalog, QStringLiteral("Landing"))},
        {"internal design", appLevel,
         appLevel.createProject(QStringLiteral("Notes"), {}, std::nullopt, std::nullopt, QUuid::createUuid())},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        const QString root = each.workspace.store().root(each.project.id);
        presentation(each.workspace).present({each.project, DesignProjectAction::Kind::delete_});
        QMessageBox* alert = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (alert = visibleAlert()) != nullptr; }));
        ASSERT_NE(alert->defaultButton(), nullptr);
        EXPECT_EQ(alert->defaultButton()->text(), QStringLiteral("Cancel"));
        QTest::keyClick(alert, Qt::Key_Return);
        // The alert must be gone before the next round, or that round would find the old one and
        // check the wrong design.
        ASSERT_TRUE(waitUntil([&] { return visibleAlert() == nullptr; }));
        EXPECT_EQ(deletes, 0);
        EXPECT_TRUE(listed(each.workspace, each.project.id));
        EXPECT_TRUE(QFileInfo::exists(root));
    }
}

// The entry may leave the list only once its folder has really been moved. Here the move fails
// between question and answer, so the design must stay listed and no delete be reported.
TEST_F(DesignProjectActionsTest, AFailedMoveToTrashIsToldAndTheProjectStays)
{
    DesignProjectStore store(legacy.path());
    DesignWorkspace workspace(store);
    const DesignProject project = createAt(workspace, QStringLiteral("Shop"), places.path());
    DesignProjectActionPresentation& shown = presentation(workspace);
    shown.present({project, DesignProjectAction::Kind::delete_});
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (alert = visibleAlert()) != nullptr; }));
    // The folder still exists at this point, so the button is offered. The failure has to be met
    // when the move is tried, not when the question opens.
    ASSERT_TRUE(alertButton(*alert, QStringLiteral("Move Folder to Trash"))->isEnabled());
    // The folder goes while the question is up.
    ASSERT_TRUE(QDir(*project.location).removeRecursively());
    // The question is deleted once answered, and the next box may take its address.
    const QPointer<QMessageBox> question(alert);
    clickAlertButton(*alert, QStringLiteral("Move Folder to Trash"));
    QMessageBox* failure = nullptr;
    // Any alert other than the question counts. If the question is already deleted the pointer is
    // null, and a visible failure still differs from it.
    ASSERT_TRUE(waitUntil([&] { return (failure = visibleAlert()) && failure != question.data(); }));
    EXPECT_EQ(failure->text(), QStringLiteral("Cannot move folder to Trash"));
    EXPECT_FALSE(failure->informativeText().isEmpty());
    EXPECT_TRUE(listed(workspace, project.id)) << "the entry stays";
    EXPECT_EQ(deletes, 0);
}

// The refusal is tested twice: first through the whole alert with a design whose folder is the
// home folder, then directly on a table of paths.
TEST_F(DesignProjectActionsTest, TheHomeFolderAProjectsFolderAndTheRootAreNeverTrashed)
{
    DesignProjectStore store(legacy.path());
    DesignWorkspace workspace(store);
    const DesignProject made = createAt(workspace, QStringLiteral("Shop"), places.path());
    // Locating points the entry at an existing folder, so a design can end up standing for the
    // home folder itself. Moving that design's folder would take everything in it.
    workspace.locateProject(made.id, QDir::homePath());
    const DesignProject atHome = *listed(workspace, made.id);
    ASSERT_EQ(atHome.location, std::optional(QDir::homePath()));
    DesignProjectActionPresentation& shown = presentation(workspace);
    shown.present({atHome, DesignProjectAction::Kind::delete_});
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (alert = visibleAlert()) != nullptr; }));
    EXPECT_TRUE(alert->informativeText().endsWith(QDir::homePath()));
    const QPointer<QMessageBox> question(alert);
    // The button can still be pressed for the home folder; the refusal comes afterwards, as a
    // second alert.
    clickAlertButton(*alert, QStringLiteral("Move Folder to Trash"));
    QMessageBox* refusal = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (refusal = visibleAlert()) && refusal != question.data(); }));
    EXPECT_EQ(refusal->text(), QStringLiteral("Cannot move folder to Trash"));
    EXPECT_EQ(refusal->informativeText(), QStringLiteral("The home folder is never moved to the Trash."));
    EXPECT_TRUE(QFileInfo(QDir::homePath()).isDir());
    EXPECT_TRUE(listed(workspace, made.id));
    EXPECT_EQ(deletes, 0);

    // This folder is never created: the rule is asked about paths alone, with this one as the only
    // protected project.
    const QString project = places.path() + QStringLiteral("/work/app");
    // A folder is refused when it is a protected one or contains it: "/", "/work" and "/work/app"
    // all reach the project. A design folder inside the project is allowed, as is one inside the
    // app's support folder, though the support folder itself is not. "/work/application" begins
    // with the same letters as "/work/app" but is a different folder, so comparing bare string
    // prefixes would wrongly refuse it.
    for (const auto& [folder, refused] : {std::pair {QStringLiteral("/"), true},
                                          {places.path() + QStringLiteral("/work"), true},
                                          {project, true},
                                          {project + QStringLiteral("/.mirovanti/design/landing"), false},
                                          {AppPaths::support(), true},
                                          {AppPaths::support(QStringLiteral("design/projects/X"), true), false},
                                          {places.path() + QStringLiteral("/work/application"), false}})
        EXPECT_EQ(DesignProjectActionPresentation::trashRefusal(folder, {project}).has_value(), refused)
            << folder.toStdString();
}

TEST_F(DesignProjectActionsTest, RenameTrimsAndIgnoresABlankNameAndExportOpensItsSheet)
{
    DesignProjectStore store(legacy.path());
    DesignWorkspace workspace(store);
    const DesignProject project = createAt(workspace, QStringLiteral("Shop"), places.path());
    DesignProjectActionPresentation& shown = presentation(workspace);
    // Two spaces trim to nothing, so the name stays "Shop"; " New " is stored as "New". The order
    // matters, since the first round expects the original name.
    for (const auto& [typed, kept] : {std::pair {QStringLiteral("  "), QStringLiteral("Shop")},
                                      {QStringLiteral(" New "), QStringLiteral("New")}}) {
        // The menu is filled from the store's present entry in each round, so the sheet opens with
        // the current name.
        actionEntry(*menu(workspace, *listed(workspace, project.id)), "Rename…")->trigger();
        shown.present(requested.back());
        auto* sheet = qobject_cast<RenameSheet*>(shown.sheet());
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->field()->text(), listed(workspace, project.id)->name);
        // Selects the old name so that typing replaces it. Otherwise the typed text would be added
        // to "Shop".
        sheet->field()->selectAll();
        QTest::keyClicks(sheet->field(), typed);
        QTest::keyClick(sheet->field(), Qt::Key_Return);
        // The sheet also closes for a blank name: it is ignored without an error, and the wait
        // ends in both rounds.
        ASSERT_TRUE(waitUntil([&] { return shown.sheet() == nullptr; }));
        EXPECT_EQ(listed(workspace, project.id)->name, kept) << typed.toStdString();
    }
    actionEntry(*menu(workspace, project), "Export…")->trigger();
    shown.present(requested.back());
    EXPECT_NE(qobject_cast<DesignExportSheet*>(shown.sheet()), nullptr);
    EXPECT_EQ(visibleAlert(), nullptr) << "an export raises no confirmation";
    // Closed here because `TearDown` closes only alerts, not sheets.
    shown.sheet()->close();
}
