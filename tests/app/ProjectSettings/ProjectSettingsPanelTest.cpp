// A project's settings over the main window: the presenter, the overlay and
// the settings view with its sidebar, driven through real clicks and keys.
#include "app/Brisenta/BrisentaProjects.h"
#include "app/Brisenta/BrisentaStore.h"
#include "core/Foundation/Defaults.h"
#include "app/Models/ClaudeProfiles.h"
#include "app/Store/GitStatusModel.h"
#include "app/Store/ProjectStore.h"
#include "app/Views/Onboarding/GoogleOnboarding.h"
#include "app/Views/ProjectSettings/ProjectSettingsGeneral.h"
#include "app/Views/ProjectSettings/ProjectSettingsMCP.h"
#include "app/Views/ProjectSettings/ProjectSettingsOverlay.h"
#include "app/Views/ProjectSettings/ProjectSettingsView.h"
#include "app/Views/ProjectSettings/ProjectSettingsWindows.h"
#include "app/Views/Window/ContentView.h"
#include "app/Widgets/SettingsModal.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"
#include "app/Views/ProjectSettings/ProjectSettingsCLIsPane.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Checks the settings panel as a whole: when it appears, is replaced and closes, what its header
// and sidebar say, and how it looks over the main window. The shared presenter holds the project
// and section asked for, the overlay follows it by making or dropping a view, and the view keeps
// its own section, page and typed name. Tests change the presenter, the store or the view and read
// the result through view(), which runs pending events first. Views and pages are replaced along
// the way, so tests watch the old ones through QPointer.
constexpr ProjectSettingsSection kAllSections[] = {
    ProjectSettingsSection::general, ProjectSettingsSection::engines, ProjectSettingsSection::mcp,
    ProjectSettingsSection::clis, ProjectSettingsSection::danger};

// Sets up three local projects over a shown host widget. The presenter is shared by the process,
// so a presentation left open by a test is closed in TearDown before the overlay goes; a test that
// has already reset the overlay does no harm there.
class ProjectSettingsPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.resize(1100, 820);
        host.show();
        overlay = std::make_unique<ProjectSettingsOverlay>(presenter(), &host);
        a = addPanelProject(QStringLiteral("atlas"));
        b = addPanelProject(QStringLiteral("borealis"));
        c = addPanelProject(QStringLiteral("cirrus"));
    }

    void TearDown() override
    {
        if (const auto shown = presenter().projectID())
            presenter().close(*shown);
        overlay.reset();
        QApplication::processEvents();
    }

    static ProjectSettingsWindows& presenter() { return ProjectSettingsWindows::shared(); }

    // Creates the folder first and names the project after it. The returned Project is a copy: a
    // later rename in the store does not show in a, b or c, and a test that needs the new state
    // has to ask the store again.
    Project addPanelProject(const QString& name)
    {
        QDir(folders.path()).mkpath(name);
        return store.addProject(folders.filePath(name));
    }

    // More than a getter: it runs pending events first, so the overlay can catch up with the
    // presenter. Two calls in a row can therefore return different views, and the result is null
    // when nothing is shown.
    ProjectSettingsView* view() const
    {
        QApplication::processEvents();
        return overlay->view();
    }

    // Clicks the centre of the button and then runs events. A null button ends only this helper,
    // with the failure recorded.
    void click(QAbstractButton* button)
    {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    }

    // The folder comes before the store, whose initializer needs a path inside it, and the host
    // before the overlay built on it. Destruction in reverse order keeps each one alive for as
    // long as it is used.
    QTemporaryDir folders;
    ProjectStore store {folders.filePath(QStringLiteral("projects.json"))};
    QWidget host;
    std::unique_ptr<ProjectSettingsOverlay> overlay;
    Project a, b, c;
};

// Runs git in the given folder with an identity of its own on the command line, so commits do not
// depend on the machine's configuration. The exit code is read only after the process has ended,
// and git's error output goes into the failure message.
void gitFixture(const QString& folder, const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("git"),
                  QStringList {QStringLiteral("-C"), folder, QStringLiteral("-c"), QStringLiteral("user.name=Test"),
                               QStringLiteral("-c"), QStringLiteral("user.email=test@example.com")}
                      + arguments);
    ASSERT_TRUE(process.waitForFinished());
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
}

} // namespace

// Follows one presenter through its whole life: another project, the same project again, closing
// the wrong and the right one, removal from the store, and a project the store does not know.
TEST_F(ProjectSettingsPanelTest, EveryShowIsAFreshPresentationAndOnlyTheShownProjectCloses)
{
    presenter().show(a, store, ProjectSettingsSection::general);
    QPointer<ProjectSettingsView> first = view();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->projectID(), a.id);
    EXPECT_EQ(first->name(), QStringLiteral("atlas"));
    // This text is typed but not committed. It lives in the view only, so it must be gone when
    // atlas is shown again below.
    first->setName(QStringLiteral("typed on atlas"));

    // Another project at another page: a new view, nothing of the first left.
    presenter().show(b, store, ProjectSettingsSection::clis);
    ProjectSettingsView* second = view();
    ASSERT_NE(second, nullptr);
    // The replaced view may be deleted later than the new one appears. The QPointer becomes null
    // at that moment, so the test waits for it instead of checking at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, test::eventTimeoutMs));
    EXPECT_EQ(second->projectID(), b.id);
    EXPECT_EQ(second->section(), ProjectSettingsSection::clis);
    EXPECT_EQ(second->headerTitle(), QStringLiteral("CLIs"));
    EXPECT_EQ(second->name(), QStringLiteral("borealis"));
    presenter().show(a, store, ProjectSettingsSection::general);
    EXPECT_EQ(view()->name(), QStringLiteral("atlas")) << "the typed name went with its presentation";

    // The same project again: rebuilt at the page asked for, whatever was picked in between.
    QPointer<ProjectSettingsView> picked = view();
    // Picking a row changes the view's section but is not a new presentation. The show() that
    // follows is for the same project and must still replace the view and its section.
    click(picked->navigationRow(ProjectSettingsSection::mcp));
    EXPECT_EQ(picked->section(), ProjectSettingsSection::mcp);
    presenter().show(a, store, ProjectSettingsSection::clis);
    EXPECT_TRUE(QTest::qWaitFor([&] { return picked.isNull(); }, test::eventTimeoutMs));
    EXPECT_EQ(view()->section(), ProjectSettingsSection::clis);
    EXPECT_TRUE(view()->navigationRow(ProjectSettingsSection::clis)->isChecked());

    // Closing a project that is not shown changes nothing; closing the shown one keeps the section.
    ProjectSettingsView* shown = view();
    // Remembered so that the check after close() can show that closing does not start a new
    // presentation: the id is the same before and after.
    const QUuid presentation = presenter().presentationID();
    // The project c is not the one shown, so this call must leave the view, by pointer, and the
    // shown id as they are. It keeps a late close for one project from taking away another's
    // panel.
    presenter().close(c.id);
    EXPECT_EQ(view(), shown);
    EXPECT_EQ(presenter().projectID(), a.id);
    presenter().close(a.id);
    EXPECT_EQ(view(), nullptr);
    EXPECT_FALSE(presenter().isShowing());
    EXPECT_EQ(presenter().section(), ProjectSettingsSection::clis);
    EXPECT_EQ(presenter().presentationID(), presentation);

    // The shown project removed from the store: the panel goes.
    presenter().show(b, store, ProjectSettingsSection::general);
    ASSERT_NE(view(), nullptr);
    // Nobody calls close() here: the panel has to notice the removal in the store by itself. The
    // presenter must then forget the project too, not just lose its view.
    store.removeProject(b.id);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view() == nullptr; }, test::eventTimeoutMs));
    EXPECT_FALSE(presenter().projectID());

    // A project that is gone by the time the view appears closes it at once.
    Project missing = c;
    // A copy of a real project with a fresh id stands for one that was removed between the request
    // and the view. Both the presenter and the overlay have to end up empty, so the wait covers
    // both.
    missing.id = QUuid::createUuid();
    presenter().show(missing, store, ProjectSettingsSection::general);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !presenter().isShowing() && view() == nullptr; }, test::eventTimeoutMs));
}

// A local project, one on a server and the General project all have to offer the same five pages.
// The presentation is renewed for each of them.
TEST_F(ProjectSettingsPanelTest, EveryKindOfProjectListsEveryPageByItsName)
{
    const Project remote = store.addRemoteProject(QStringLiteral("studio-box"), QStringLiteral("/srv/app"),
                                                  QStringLiteral("app"));
    for (const Project& project : {a, remote, store.general()}) {
        presenter().show(project, store, ProjectSettingsSection::general);
        ProjectSettingsView* shown = view();
        ASSERT_NE(shown, nullptr) << project.name.toStdString();
        for (ProjectSettingsSection section : kAllSections) {
            // Rows are found by object name, a fixed prefix plus the section's display text. The
            // danger section, for example, is "project-settings.Remove Project", so changing that
            // text changes the object name with it.
            const QString name = QStringLiteral("project-settings.") + toString(section);
            auto* row = shown->findChild<QAbstractButton*>(name);
            ASSERT_NE(row, nullptr) << name.toStdString() << " for " << project.name.toStdString();
            EXPECT_TRUE(row->isVisible());
            EXPECT_EQ(row->accessibleName(), toString(section));
        }
        EXPECT_EQ(shown->headerTitle(), QStringLiteral("General"));
        EXPECT_EQ(shown->headerSubtitle(), QStringLiteral("Name, colour and where it lives"));
    }
    EXPECT_EQ(view()->findChild<QAbstractButton*>(QStringLiteral("project-settings.Remove Project"))->text(),
              QStringLiteral("Remove Project"));

    // The Brain stands in for the page; the row it came from stays selected, and choosing it leaves the Brain.
    ProjectSettingsView* shown = view();
    click(shown->navigationRow(ProjectSettingsSection::engines));
    EXPECT_EQ(shown->headerSubtitle(), QStringLiteral("Which agents and accounts this project uses"));
    // The Brain is switched on directly on the view. The section underneath stays at engines,
    // which is why that row remains checked while the header speaks of the Brain.
    shown->setShowingBrain(true);
    EXPECT_EQ(shown->headerTitle(), QStringLiteral("Brain"));
    EXPECT_EQ(shown->headerSubtitle(), QStringLiteral("Project knowledge and instructions"));
    EXPECT_TRUE(shown->navigationRow(ProjectSettingsSection::engines)->isChecked());
    EXPECT_FALSE(shown->navigationRow(ProjectSettingsSection::general)->isChecked());
    // The row clicked is the one already checked, so the section does not change. The click must
    // be handled all the same, or there would be no way back to the page from its own row.
    click(shown->navigationRow(ProjectSettingsSection::engines));
    EXPECT_FALSE(shown->isShowingBrain());
    EXPECT_EQ(shown->headerTitle(), QStringLiteral("Engines"));
}

// Covers the ways out of the panel: Escape, a click beside it and the close button. Escape has two
// steps while a field is being edited, so that a person leaving a field does not lose the panel.
TEST_F(ProjectSettingsPanelTest, EscapeEndsEditingFirstAndTheBackdropAndCloseButtonClose)
{
    presenter().show(a, store, ProjectSettingsSection::mcp);
    ProjectSettingsView* shown = view();
    ASSERT_NE(shown, nullptr);
    QLineEdit* field = nullptr;
    // Takes the first field that is really visible, since a hidden one could not keep the focus.
    for (QLineEdit* candidate : shown->page()->findChildren<QLineEdit*>())
        if (candidate->isVisible() && !field)
            field = candidate;
    ASSERT_NE(field, nullptr) << "the MCP page has a field to type in";
    field->setFocus();
    // The host's own focus widget is asked, not the application's, because this also works when
    // the window system has not made the test window active.
    ASSERT_EQ(host.focusWidget(), field);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_NE(host.focusWidget(), field);
    EXPECT_EQ(view(), shown) << "the first Escape only ends the editing";
    // This Escape goes to the view itself, as the field no longer has the focus. With no editing
    // left to end, it closes the panel.
    QTest::keyClick(shown, Qt::Key_Escape);
    EXPECT_EQ(view(), nullptr);

    presenter().show(a, store, ProjectSettingsSection::general);
    ASSERT_NE(view(), nullptr);
    // The point lies 6 pixels in from the corner of the surface, outside the panel in its middle.
    // The panel must let only such clicks close it.
    QTest::mouseClick(overlay->surface(), Qt::LeftButton, {}, QPoint(6, 6));
    EXPECT_EQ(view(), nullptr) << "a click on the backdrop closes";

    presenter().show(a, store, ProjectSettingsSection::general);
    ASSERT_NE(view(), nullptr);
    EXPECT_EQ(view()->closeButton()->accessibleName(), QStringLiteral("Close Project Settings"));
    click(view()->closeButton());
    EXPECT_EQ(view(), nullptr);
}

// The page is kept as long as what it was made from is unchanged and replaced when the project's
// account changes. The two store calls below show one case each.
TEST_F(ProjectSettingsPanelTest, TheMCPPageIsTheProjectsAndANewAccountMakesAFreshOne)
{
    presenter().show(a, store, ProjectSettingsSection::mcp);
    QPointer<ProjectSettingsMCP> page = dynamic_cast<ProjectSettingsMCP*>(view()->page());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->project().id, a.id);
    EXPECT_TRUE(page->loadsServers());

    // What the page was not made from leaves it alone.
    store.rename(a.id, QStringLiteral("atlas two"));
    // The pointers are compared: a rename must not rebuild the page, which would throw away what
    // was being typed in it.
    EXPECT_EQ(view()->page(), page.data());

    const std::optional<EngineProfile> work = ClaudeProfiles::shared().addProfile(QStringLiteral("Work"));
    ASSERT_TRUE(work);
    store.storeProfile(HarnessProvider::claude, work->id, a.id);
    // Changing the Claude account does rebuild the page. The old one is deleted some time later,
    // so the test waits for the QPointer to clear before it looks at the new page, which must
    // carry the new profile id.
    EXPECT_TRUE(QTest::qWaitFor([&] { return page.isNull(); }, test::eventTimeoutMs));
    auto* fresh = dynamic_cast<ProjectSettingsMCP*>(view()->page());
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->project().claudeProfileID, work->id);
    EXPECT_EQ(view()->section(), ProjectSettingsSection::mcp);
}

// The line gives the branch and the parent folder, not the project's own folder, whose name is
// already shown. It is tested on a real repository, on a server that is not connected and then
// through the static function with a table of paths.
TEST_F(ProjectSettingsPanelTest, TheSidebarNamesTheBranchAndTheFolderAboveTheProject)
{
    // A git work tree on main under the home folder.
    const QString folder = test::home() + QStringLiteral("/work/p");
    ASSERT_TRUE(QDir().mkpath(folder));
    gitFixture(folder, {QStringLiteral("init"), QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("main")});
    // An empty commit gives main a first commit without needing a file in the folder.
    gitFixture(folder, {QStringLiteral("commit"), QStringLiteral("--quiet"), QStringLiteral("--allow-empty"),
                        QStringLiteral("-m"), QStringLiteral("start")});
    const Project repository = store.addProject(folder);
    presenter().show(repository, store, ProjectSettingsSection::general);
    ASSERT_NE(view(), nullptr);
    // The branch is known only once git has been read in the background, so the line is polled.
    // The project at ~/work/p gives "~/work" as the folder above it.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return view()->folderLine() == QStringLiteral("\u2387 main \u00b7 ~/work"); }, test::eventTimeoutMs))
        << view()->folderLine().toStdString();

    // A server that is not connected: no reading, the folder as the host gives it.
    const Project remote = store.addRemoteProject(QStringLiteral("studio-box"), test::home() + QStringLiteral("/work/app"),
                                                  QStringLiteral("app"));
    presenter().show(remote, store, ProjectSettingsSection::general);
    ASSERT_NE(view(), nullptr);
    EXPECT_FALSE(view()->git().currentPath());
    // The path begins with this computer's home folder on purpose. For a server it must still be
    // written in full, because "~" would mean the home of a different machine. The dash takes the
    // place of the unknown branch.
    EXPECT_EQ(view()->folderLine(), QStringLiteral("\u2387 \u2014 \u00b7 ") + test::home() + QStringLiteral("/work"));

    struct Case {
        QString path;
        bool remote;
        std::optional<QString> branch;
        QString line;
    };
    const Case cases[] = {
        {"/home/al/work/p", false, "main", "\u2387 main \u00b7 ~/work"},
        {"/home/al/p", false, "main", "\u2387 main \u00b7 ~"},
        {"/home/alice/p", false, "main", "\u2387 main \u00b7 /home/alice"},
        {"/home/al", false, std::nullopt, "\u2387 \u2014 \u00b7 /home"},
        {"/home/al/work/p/", false, "dev", "\u2387 dev \u00b7 ~/work"},
        {"/srv/p", false, "main", "\u2387 main \u00b7 /srv"},
        {"/p", false, "main", "\u2387 main \u00b7 /"},
        {"/home/al/work/p", true, std::nullopt, "\u2387 \u2014 \u00b7 /home/al/work"},
    };
    // With the home /home/al, the path /home/al/work/p gives ~/work and /home/al/p gives just ~.
    // /home/alice/p keeps /home/alice, since sharing the first letters is not being inside the
    // folder. The home folder itself gives /home, a trailing slash changes nothing, and /p gives
    // the root. The last entry is on a server and stays unshortened.
    for (const Case& entry : cases) {
        Project project;
        project.path = entry.path;
        if (entry.remote)
            project.hostID = QStringLiteral("box");
        EXPECT_EQ(ProjectSettingsView::folderLine(entry.branch, project, QStringLiteral("/home/al")), entry.line)
            << entry.path.toStdString();
    }
}

TEST_F(ProjectSettingsPanelTest, NamesAreShownAsTheyAre)
{
    store.rename(a.id, QStringLiteral("<b>bold</b> & co"));
    // The project is fetched again after the rename, because the copy in a still has the old name.
    presenter().show(*store.project(a.id), store, ProjectSettingsSection::general);
    ASSERT_NE(view(), nullptr);
    bool found = false;
    for (const QLabel* label : view()->findChildren<QLabel*>())
        if (label->text() == QStringLiteral("<b>bold</b> & co")) {
            found = true;
            // A label left at Qt's automatic format would take this name for rich text and show a
            // bold word without its tags.
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    EXPECT_TRUE(found);

    // A folder that looks like markup is shown as it is in the folder line's tooltip too.
    const Project marked = store.addRemoteProject(QStringLiteral("box"), QStringLiteral("/srv/<i>x</i>/p"), QStringLiteral("p"));
    presenter().show(marked, store, ProjectSettingsSection::general);
    ASSERT_NE(view(), nullptr);
    // Tooltips are drawn as rich text, so the tooltip is rendered here in the same way and read
    // back as plain text. Without escaping, the folder /srv/<i>x</i> would come back as /srv/x.
    QTextDocument shown;
    for (const QLabel* label : view()->findChildren<QLabel*>())
        if (label->toolTip().contains(QStringLiteral("\u2387")))
            shown.setHtml(label->toolTip());
    EXPECT_EQ(shown.toPlainText(), QStringLiteral("\u2387 \u2014 \u00b7 /srv/<i>x</i>"));
}

// The panel over the main window, as a person sees it.
TEST_F(ProjectSettingsPanelTest, PicturesOverTheMainWindow)
{
    test::clearStandardDefaults();
    // The database lies in the fixture's temporary folder, so the window runs without touching a
    // real one.
    BrisentaStore database(folders.filePath(QStringLiteral("app.db")));
    BrisentaProjects onboarding(database);
    onboarding.setOnboardingDone(true);
    GoogleOnboardingGate gate(Defaults::standard());
    // The main window brings its own settings overlay on the same shared presenter. The fixture's
    // overlay is removed first, so that a single overlay answers the show() below.
    overlay.reset();
    store.setSelectedProjectID(a.id);
    ContentView window(store, onboarding, gate);
    window.resize(1280, 860);
    window.show();
    presenter().show(a, store, ProjectSettingsSection::general);
    // Sidebar clicks and resizing change the page and the layout inside this view without a new
    // presentation, so the pointer stays good for the rest of the test.
    ProjectSettingsView* shown = window.projectSettings()->view();
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(dynamic_cast<ProjectSettingsGeneral*>(shown->page()), nullptr);
    test::saveWidgetPictures(window, QStringLiteral("project-settings-panel-general"));
    click(shown->navigationRow(ProjectSettingsSection::mcp));
    QApplication::processEvents();
    test::saveWidgetPictures(window, QStringLiteral("project-settings-panel-mcp"));
    window.resize(860, 520); // the smallest the window allows
    test::saveWidgetPictures(window, QStringLiteral("project-settings-panel-mcp-narrow"));
    // The CLIs page, reached from its sidebar row: the real page, not a placeholder.
    click(shown->navigationRow(ProjectSettingsSection::clis));
    QApplication::processEvents();
    EXPECT_NE(dynamic_cast<ProjectSettingsCLIsPane*>(shown->page()), nullptr);
    test::saveWidgetPictures(window, QStringLiteral("project-settings-panel-clis-narrow"));
    window.resize(1280, 860);
    test::saveWidgetPictures(window, QStringLiteral("project-settings-panel-clis"));
    window.resize(860, 520);
    // The presentation is still open when the test ends. The window and its overlay are destroyed
    // first, as locals, and TearDown then closes the project on the presenter.
    click(shown->navigationRow(ProjectSettingsSection::danger));
    test::saveWidgetPictures(window, QStringLiteral("project-settings-panel-remove"));
}
