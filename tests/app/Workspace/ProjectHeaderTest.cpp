// The workspace header on screen: identity and git badge, the actions,
// the account pills and a server account's status, driven by clicks and
// read from what it shows.
#include "app/Harness/Session/HarnessSession.h"
#include "app/Editor/EditorDocument.h"
#include "app/Editor/EditorRegistry.h"
#include "app/Host/HostRegistry.h"
#include "app/Host/HostdClient.h"
#include "app/Host/RemoteEngineAccounts.h"
#include "app/Models/EngineProfiles.h"
#include "app/Views/Workspace/EngineAccountPill.h"
#include "app/Views/Workspace/GitBadge.h"
#include "app/Views/Workspace/InlineActionIcon.h"
#include "app/Views/Workspace/ProjectHeader.h"
#include "app/Views/Workspace/ProjectHeaderLayout.h"
#include "app/Views/Workspace/RemoteAccountStatus.h"
#include "app/Views/RemoteSignIn/RemoteEngineSignInSheet.h"
#include "app/Views/Workspace/WorkModeSwitcher.h"
#include "app/Views/ThreadPanels/ElidedLabel.h"
#include "app/Views/SessionPane/SessionUsageBadge.h"
#include "app/Views/Sidebar/SidebarModel.h"
#include "app/Views/Sidebar/SidebarView.h"
#include "app/Harness/Commands/BrowserColumn.h"
#include "app/Web/BrowserSplit.h"
#include "tests/support/Animations.h"
#include "tests/support/SignedInEngines.h"
#include "tests/app/Editor/EditorDocumentWaits.h"
#include "tests/support/QueuedWork.h"
#include "tests/support/VisibleAlert.h"
#include "tests/support/WidgetPicture.h"
#include "app/Views/AccountPickers/EngineProfilePicker.h"
#include "app/Views/SignIn/CodexSignInSheet.h"
#include "app/Views/SignIn/GeminiSignInSheet.h"
#include "app/Engines/EngineAvailability.h"
#include <QScopeGuard>
#include "app/Widgets/SettingsModal.h"
#include "app/Models/CodexSignIn.h"
#include "core/Foundation/Json.h"
#include "tests/app/Workspace/WorkspaceFixture.h"
#include "tests/support/HostdRouteLine.h"

#include <QClipboard>
#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QDir>
#include <QFontMetricsF>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QWidgetAction>
#include <cmath>
#include <cstdlib>

using namespace mirovanti;

namespace {

// A host daemon that answers every account read from a script and counts the reads.
class CountingHostd : public HostdClient {
public:
    // Answers with a future that is already finished, so no network or delay is involved. Each
    // route gets the same body with status 200, and the body is read at the time of the call, so a
    // test can replace it beforehand.
    QFuture<HostdReply> perform(const HostdRoute& route) override
    {
        requests << test::routeLine(route);
        return QtFuture::makeReadyFuture(HostdReply {200, "OK", reply});
    }
    // One line for each request, in the order made, such as "GET /host/usage?codex=".
    QStringList requests;
    // By default a Codex account that exists and is signed in; its email is the name the pill has
    // to show.
    QByteArray reply = R"({"codex":{"engine":"codex","directory":"/home/me/.codex","exists":true,"loggedIn":true,"email":"me@box.example","signInCommand":"codex login"}})";
};

// Works on the header that is on screen now. The header makes its controls again when its content
// changes, so tests look controls up by name after each change instead of keeping pointers.
class ProjectHeaderTest : public test::WorkspaceFixture {
protected:
    // The account and host registries outlive a test, so what a test put there is taken out again.
    void TearDown() override
    {
        // The tests install a client that points to a daemon living on their own stack, and that
        // daemon is gone by now. Replacing the client before anything else keeps the steps below
        // from reaching it.
        RemoteEngineAccounts::shared().client = [](const QString&) { return nullptr; };
        RemoteEngineAccounts::shared().reset();
        HostRegistry::shared().hosts.clear();
        HostRegistry::shared().states.clear();
        test::WorkspaceFixture::TearDown();
    }

    ProjectHeader& header() { return *view->header(); }
    // Whether the header shows the action enabled (it is rebuilt on the event loop).
    bool actionEnabled(const QString& name) { return header().action(name) && header().action(name)->isEnabled(); }

    // Leaves one engine enabled, so the header has a single pill and shownPills()[0] is sure to be
    // the Codex one. Called before show().
    static void onlyCodex()
    {
        AppSettings::shared().setClaudeAgentsEnabled(false);
        AppSettings::shared().setCodexAgentsEnabled(true);
        AppSettings::shared().setGeminiAgentsEnabled(false);
    }

    // The search returns hidden pills too, so they are filtered by whether they would be visible
    // within the view. Empty while the header has no accounts.
    QList<EngineAccountPill*> shownPills()
    {
        QList<EngineAccountPill*> shown;
        if (!header().accounts())
            return shown;
        for (EngineAccountPill* pill : header().accounts()->findChildren<EngineAccountPill*>())
            if (pill->isVisibleTo(view.get()))
                shown << pill;
        return shown;
    }

    void runInFolder(const QString& commands)
    {
        // The parentheses run the commands as a group, so that the redirection silences all of
        // them and the folder change covers each. The path stands in single quotes, so it may hold
        // spaces but no single quote.
        const QString line = QStringLiteral("cd '%1' && (%2) >/dev/null 2>&1").arg(folder(), commands);
        // A failed assertion leaves this helper only; the calling test is marked as failed but
        // goes on.
        ASSERT_EQ(std::system(line.toUtf8().constData()), 0) << line.toStdString();
    }
};

TEST_F(ProjectHeaderTest, TheGitBadgeShowsTheBranchAndCountsChanges)
{
    // The author is given on the command line, so the commit does not depend on the machine's git
    // settings. The empty commit leaves the working tree clean and makes the branch exist.
    runInFolder(QStringLiteral("git init -q -b main && git -c user.email=t@t -c user.name=t commit -q --allow-empty -m start"));
    makeProject({});
    show();
    ASSERT_TRUE(test::waitUntil([&] { return header().findChild<GitBadge*>() != nullptr; }));
    GitBadge* badge = header().findChild<GitBadge*>();
    EXPECT_EQ(badge->snapshot().branch, QStringLiteral("main"));
    EXPECT_EQ(badge->countText(), QString());
    EXPECT_EQ(badge->toolTip(), QStringLiteral("Working tree clean"));

    // Three files git does not track yet count as three changes.
    runInFolder(QStringLiteral("touch a b c"));
    // Asked for directly, so that the test need not wait until the change is noticed by itself.
    workspace().git().refresh();
    ASSERT_TRUE(test::waitUntil([&] {
        GitBadge* now = header().findChild<GitBadge*>();
        return now && now->snapshot().changedFiles == 3;
    }));
    // Fetched again, because the header may have replaced the first badge while the count changed.
    badge = header().findChild<GitBadge*>();
    EXPECT_EQ(badge->countText(), QStringLiteral("•3"));
    EXPECT_EQ(badge->toolTip(), QStringLiteral("3 uncommitted change(s)"));
    EXPECT_EQ(header().identity()->findChild<QLabel*>(QStringLiteral("name"))->text(), QStringLiteral("App"));
    EXPECT_EQ(header().identityTooltip(), folder());
}

TEST_F(ProjectHeaderTest, TheNewSessionMenuAddsUniquelyTitledSessionsAndTheLayoutMenuChooses)
{
    makeProject(shells(1));
    show();
    ASSERT_TRUE(test::waitUntil([&] { return header().action(QStringLiteral("New session")) != nullptr; }));
    InlineActionIcon* add = header().action(QStringLiteral("New session"));
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->toolTip(), QStringLiteral("New session (Ctrl+T)"));
    ASSERT_NE(add->menu(), nullptr);
    // Triggers the action without opening the menu. The menu is looked up at each call, since the
    // one before went with the old header. An unknown title does nothing and would show in the
    // title check.
    const auto choose = [&](const QString& title) {
        for (QAction* action : header().action(QStringLiteral("New session"))->menu()->actions())
            if (action->text() == title)
                action->trigger();
    };
    // Each choice rebuilds the header on the event loop before the next is made.
    choose(QStringLiteral("Claude Code"));
    ASSERT_TRUE(test::waitForQueuedCalls());
    choose(QStringLiteral("Claude Code"));
    ASSERT_TRUE(test::waitForQueuedCalls());
    choose(QStringLiteral("Claude Code · Planning"));
    ASSERT_TRUE(test::waitForQueuedCalls());
    // Each new session is selected, so it takes the single pane's place.
    EXPECT_EQ(sessionTitles(), (QStringList {"plan", "s1", "claude", "claude 2"}));
    // The order comes from trading places with the single pane: s1 becomes claude, s1; then claude
    // 2, s1, claude; then plan, s1, claude, claude 2.
    EXPECT_EQ(current().sessions.front().role, SessionRole::planning);
    EXPECT_EQ(store.selectedSessionID(current()), current().sessions.front().id);

    InlineActionIcon* layouts = header().action(QStringLiteral("Pane layout"));
    ASSERT_NE(layouts, nullptr);
    EXPECT_EQ(layouts->symbol(), QStringLiteral("rectangle"));
    for (QAction* action : layouts->menu()->actions())
        if (action->text() == QStringLiteral("Grid 2×2"))
            action->trigger();
    // The store has the new layout at once; the button's symbol has to wait until the header is
    // made again.
    EXPECT_EQ(current().layout, PaneLayout::grid);
    EXPECT_TRUE(test::waitUntil([&] {
        return header().action(QStringLiteral("Pane layout")) && header().action(QStringLiteral("Pane layout"))->symbol() == "rectangle.split.2x2";
    }));
    // Exactly one entry may be checked, so each is compared and not only the chosen one.
    for (QAction* action : header().action(QStringLiteral("Pane layout"))->menu()->actions())
        EXPECT_EQ(action->isChecked(), action->text() == QStringLiteral("Grid 2×2"));
}

TEST_F(ProjectHeaderTest, SaveWritesTheSelectedDocumentAndSaysWhichFileFailedAndWhy)
{
    const QString sub = dir.filePath(QStringLiteral("project/src"));
    QDir().mkpath(sub);
    const QString file = sub + QStringLiteral("/main.c");
    QFile seed(file);
    ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
    seed.write("int main;\n");
    seed.close();
    Project project = makeProject({}, PaneLayout::single, ProjectViewMode::editor);
    project.editorFiles = {file};
    store.setProjects({project});
    // The document is open and loaded before the header appears, so a disabled save button means
    // an unchanged document and not one still loading.
    EditorDocument& document = test::loaded(EditorRegistry::shared().open(file));
    show();
    ASSERT_TRUE(test::waitUntil([&] { return header().action(QStringLiteral("Save file")) != nullptr; }));
    EXPECT_EQ(header().action(QStringLiteral("Save file"))->toolTip(), QStringLiteral("Save file (Ctrl+S)"));
    EXPECT_FALSE(actionEnabled(QStringLiteral("Save file"))); // nothing to save yet

    document.setText(QStringLiteral("int main(void) { return 0; }\n"));
    // The edit makes the document dirty, and the header enables the button afterwards on the event
    // loop.
    ASSERT_TRUE(test::waitUntil([&] { return actionEnabled(QStringLiteral("Save file")); }));
    QTest::mouseClick(header().action(QStringLiteral("Save file")), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return !document.isDirty(); }));
    // Read back from the disk, because a clean document alone would not prove what was written.
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("int main(void) { return 0; }\n"));

    // The folder goes away under the editor: the save fails and says so.
    QDir(sub).removeRecursively();
    document.setText(QStringLiteral("lost?"));
    // The first save disabled the button again; a click before it is enabled would do nothing.
    ASSERT_TRUE(test::waitUntil([&] { return actionEnabled(QStringLiteral("Save file")); }));
    QTest::mouseClick(header().action(QStringLiteral("Save file")), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return header().findChild<QMessageBox*>() != nullptr; }));
    auto* failure = header().findChild<QMessageBox*>();
    EXPECT_EQ(failure->text(), QStringLiteral("“main.c” couldn't be saved."));
    // Only the presence of a reason is checked, not its wording.
    EXPECT_FALSE(failure->informativeText().isEmpty());
    // The document stays dirty after a failed save, so the text is still known to be unsaved.
    EXPECT_TRUE(document.isDirty());
    failure->close();
    // The registry is shared by the process; closing the file keeps this document out of later
    // tests.
    EditorRegistry::shared().close(file);
}

TEST_F(ProjectHeaderTest, TerminalToolsFollowTheFocusedPaneAndTheBrowserColumn)
{
    makeProject(shells(1));
    show();
    ASSERT_TRUE(test::waitUntil([&] { return actionEnabled(QStringLiteral("Restart session")); }));
    EXPECT_TRUE(header().action(QStringLiteral("Clear screen"))->isEnabled());
    // With an empty slot focused no terminal is selected, so restart and clear have nothing to act
    // on.
    workspace().focusEmptySlot(1);
    ASSERT_TRUE(test::waitUntil([&] { return !actionEnabled(QStringLiteral("Restart session")); }));
    EXPECT_FALSE(header().action(QStringLiteral("Clear screen"))->isEnabled());

    InlineActionIcon* column = header().action(QStringLiteral("Browser column"));
    EXPECT_FALSE(column->isSelected());
    QTest::mouseClick(column, Qt::LeftButton);
    // Whether the column is open is kept by project ID outside the header. The header's button
    // follows it once it is made again.
    EXPECT_TRUE(BrowserColumn::isOpen(projectID));
    ASSERT_TRUE(test::waitUntil([&] {
        return header().action(QStringLiteral("Browser column")) && header().action(QStringLiteral("Browser column"))->isSelected();
    }));
    column = header().action(QStringLiteral("Browser column"));
    EXPECT_EQ(column->symbol(), QStringLiteral("rectangle.trailinghalf.inset.filled.arrow.trailing"));
    // The column is open here, so this closes it and does not leave it open for what follows.
    BrowserColumn::toggle(projectID);

    // The work mode switcher moves the pane to the agent: the tools go.
    QTest::mouseClick(header().workModeSwitcher()->button(WorkTab::agent), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return current().viewMode == ProjectViewMode::agent; }));
    // A missing action, not a disabled one: the agent view has no terminal tools in its header.
    EXPECT_TRUE(test::waitUntil([&] { return header().action(QStringLiteral("New session")) == nullptr; }));
    EXPECT_EQ(header().settingsButton()->objectName(), QStringLiteral("project-settings-button"));
}

// The header is made again when what it shows changes; its new controls are on screen at once, so a click
// landing before the next turn meets them and not an empty header.
TEST_F(ProjectHeaderTest, AHeaderMadeAgainShowsItsControlsAtOnce)
{
    makeProject(shells(1));
    show();
    ASSERT_TRUE(test::waitUntil([&] { return header().workModeSwitcher() && header().workModeSwitcher()->isVisible(); }));
    // Goes null when the old button is deleted. A new button that got the same address is
    // therefore still recognised as new.
    const QPointer<QAbstractButton> before = header().identity();
    // The tint is part of what the header shows, so changing it is enough to have the header made
    // again.
    store.setTint(TintColor::orange, projectID);
    // Runs after the header's own rebuild, which is asked for on the event loop, before anything it posts.
    bool checked = false;
    // Tells a check that ran too early from a header that came up empty: without a rebuild, the
    // old controls would be visible and the test would pass for nothing.
    bool remade = false;
    bool shown = false;
    QRect place;
    // Measured in the view's coordinates, so the place can be compared between two moments even
    // when the widget's parent is a new one.
    const auto placeOf = [&](const QWidget* widget) { return QRect(widget->mapTo(view.get(), QPoint(0, 0)), widget->size()); };
    QTimer::singleShot(0, view.get(), [&] {
        checked = true;
        remade = header().identity() != before.data();
        shown = header().workModeSwitcher() && header().workModeSwitcher()->isVisible();
        if (shown)
            place = placeOf(header().workModeSwitcher());
    });
    ASSERT_TRUE(test::waitUntil([&] { return checked; }));
    ASSERT_TRUE(remade) << "the header was not made again before the check";
    EXPECT_TRUE(shown);
    // Already where it stays.
    QApplication::processEvents();
    EXPECT_EQ(place, placeOf(header().workModeSwitcher()));
}

TEST_F(ProjectHeaderTest, ARemoteProjectHasNoTerminalTabNorRevealAndNeverLooksForItsFolderHere)
{
    Project project = makeProject(shells(1));
    // A host ID is what makes the project a remote one.
    project.hostID = QStringLiteral("box");
    project.path = QStringLiteral("/srv/nowhere-here");
    store.setProjects({project});
    show();
    ASSERT_TRUE(test::waitUntil([&] { return header().workModeSwitcher() != nullptr; }));
    // The exact list is compared, in order, and the terminal tab is not in it.
    EXPECT_EQ(header().workModeSwitcher()->tabs(), (std::vector {WorkTab::agent, WorkTab::design, WorkTab::meet}));
    EXPECT_EQ(header().action(QStringLiteral("Show in File Manager")), nullptr);
    // The path is meant not to exist on this computer. A look at the local disk would report a
    // missing folder, so true means that none was made.
    EXPECT_TRUE(header().folderAvailable());
    EXPECT_EQ(header().identityTooltip(), QStringLiteral("/srv/nowhere-here"));
}

// A name given on the phone may hold line breaks; the pill shows it on its one line.
TEST_F(ProjectHeaderTest, ANameWithLineBreaksShowsOnOneLine)
{
    Project project = makeProject({});
    project.name = QStringLiteral("Shop\nfront\r\nnew");
    store.setProjects({ project });
    show();
    QLabel* name = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        name = header().identity() ? header().identity()->findChild<QLabel*>(QStringLiteral("name")) : nullptr;
        return name && name->isVisible();
    }));
    // Each break becomes one space, and "\r\n" counts as a single break: "Shop\nfront\r\nnew"
    // gives three words with one space between them.
    EXPECT_EQ(name->text(), QStringLiteral("Shop front new"));
    // Two lines of text would be about twice the font's height; the two pixels allow for rounding.
    EXPECT_LE(name->sizeHint().height(), name->fontMetrics().height() + 2);
    test::saveWidgetPictures(header(), QStringLiteral("project-header-name-with-line-breaks"));
}

// A long path (far wider than 280 px) is whole while the row has room for
// it, and only a short row cuts it, at its head, between folders.
TEST_F(ProjectHeaderTest, ALongPathIsWholeWithRoomAndCutAtItsHeadInAShortRow)
{
    Project project = makeProject({});
    project.path = folder()
        + QStringLiteral("/clients/northwind-traders/storefront-redesign-2027/packages/web-application-of-the-shop/src");
    // The folder is really made; otherwise the header would call it missing.
    QDir().mkpath(project.path);
    store.setProjects({ project });
    show();
    ElidedLabel* path = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        path = header().identity() ? header().identity()->findChild<ElidedLabel*>(QStringLiteral("path")) : nullptr;
        return path && path->isVisible();
    }));
    const QString whole = project.displayPath();
    // A short path would fit in every row and the cases below would test nothing.
    ASSERT_GT(QFontMetricsF(path->font()).horizontalAdvance(whole), 280) << whole.toStdString();
    const struct {
        int width;
        const char* picture;
    } cases[] = {
        {2600, "project-header-long-path-wide"},
        {1400, "project-header-long-path-medium"},
        {700, "project-header-long-path-narrow"},
    };
    std::vector<bool> cut;
    for (const auto& c : cases) {
        // The path's width depends on what the rest of the row leaves for it, so the window is
        // resized and not the label.
        view->resize(c.width, 620);
        // Once laid out, the path is whole exactly when it was given its whole width.
        ASSERT_TRUE(test::waitUntil([&] {
            // The label may be a new one after the resize. Comparing the two conditions for
            // equality waits until text and width agree, whether the path came out whole or cut.
            path = header().identity() ? header().identity()->findChild<ElidedLabel*>(QStringLiteral("path")) : nullptr;
            return path && path->isVisible() && view->width() == c.width
                && (path->width() >= path->sizeHint().width()) == (path->text() == whole);
        })) << c.width << " (" << view->width() << "): " << (path ? path->text().toStdString() : "no path label") << " in "
            << (path ? path->width() : -1) << " of " << (path ? path->sizeHint().width() : -1);
        cut.push_back(path->text() != whole);
        if (cut.back()) {
            // A cut path starts with the ellipsis and a slash, so it was cut between folders and
            // not inside a name.
            EXPECT_TRUE(path->text().startsWith(QStringLiteral("\u2026/"))) << path->text().toStdString();
            // mid(1) drops the ellipsis; what is left has to be the unchanged end of the path.
            EXPECT_TRUE(whole.endsWith(path->text().mid(1))) << path->text().toStdString();
        } else {
            EXPECT_GT(path->width(), 280) << c.width;
        }
        test::saveWidgetPictures(header(), QString::fromLatin1(c.picture));
    }
    // Fixes the result for each width, since the loop accepts a whole path as well as a cut one.
    EXPECT_EQ(cut, (std::vector<bool> {false, false, true})) << "whole with room, cut only in the short row";
}

// One measure decides whether the path fits and how it is cut: given its
// own width it is whole, given less it is cut between its folders, and given
// less than its last folder it is cut at its head, never at its end.
TEST_F(ProjectHeaderTest, ThePathIsWholeWhenItFitsAndElseCutFromItsHead)
{
    const Project project = makeProject({});
    show();
    ElidedLabel* path = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        path = header().identity() ? header().identity()->findChild<ElidedLabel*>(QStringLiteral("path")) : nullptr;
        return path && path->isVisible();
    }));
    const QString whole = project.displayPath();
    const qreal wholeWidth = QFontMetricsF(path->font()).horizontalAdvance(whole);
    ASSERT_LE(wholeWidth, path->maximumWidth()) << whole.toStdString();
    // The last folder with its slash, which has to survive as long as there is room for it and the
    // ellipsis.
    const QString lastFolder = QLatin1Char('/') + QDir(whole).dirName();
    // The width of the shortest cut that still names the whole last folder, ellipsis included.
    const qreal lastWidth = QFontMetricsF(path->font()).horizontalAdvance(QStringLiteral("\u2026") + lastFolder);
    // Text widths are fractions and widget widths whole pixels, so this rounds up: a text of 120.4
    // pixels needs 121.
    path->resize(int(std::ceil(wholeWidth)), path->height());
    EXPECT_EQ(path->text(), whole);
    // The whole path's width in whole pixels, which may be short of its real width by a fraction.
    path->resize(QFontMetrics(path->font()).horizontalAdvance(whole), path->height());
    // A missing fraction of a pixel may or may not lead to a cut, so both results are accepted as
    // long as the last folder is complete.
    EXPECT_TRUE(path->text().endsWith(lastFolder)) << path->text().toStdString();
    // One pixel more than the shortest cut needs, so that rounding does not cost the last folder
    // its head.
    path->resize(int(std::ceil(lastWidth)) + 1, path->height());
    EXPECT_TRUE(path->text().contains(QStringLiteral("\u2026"))) << path->text().toStdString();
    EXPECT_TRUE(path->text().endsWith(lastFolder)) << path->text().toStdString();
    // Half of that width cannot hold the last folder, so the cut has to go into its name.
    path->resize(int(lastWidth / 2), path->height());
    EXPECT_TRUE(path->text().startsWith(QStringLiteral("\u2026"))) << path->text().toStdString();
    // More than two characters means that something of the name is left beside the ellipsis, and
    // that rest has to be the end of the folder's name.
    EXPECT_TRUE(path->text().size() > 2 && lastFolder.endsWith(path->text().mid(1))) << path->text().toStdString();
    // The label may not show more than it has room for, even in the narrowest case.
    EXPECT_LE(QFontMetricsF(path->font()).horizontalAdvance(path->text()), path->width());
    // As the header lays it out, with room for it: whole.
    path->updateGeometry();
    // The layout takes over from the sizes set by hand and gives the label its full width again.
    QApplication::processEvents();
    EXPECT_EQ(path->text(), whole);
    test::saveWidgetPictures(header(), QStringLiteral("project-header-path"));
}

TEST_F(ProjectHeaderTest, AMissingFolderIsSaidInTheIdentity)
{
    makeProject({});
    // Removed before the workspace is shown, so the header meets the missing folder at its first
    // look.
    QDir(folder()).removeRecursively();
    show();
    ASSERT_TRUE(test::waitUntil([&] { return !header().folderAvailable(); }));
    EXPECT_EQ(header().identityTooltip(), folder() + QStringLiteral(" — folder is missing"));
}

TEST_F(ProjectHeaderTest, OnlyCodexEnabledShowsOnePillAndNoRefreshMeansNoChecksOrReads)
{
    onlyCodex();
    CountingHostd hostd;
    // Whatever host is asked for, the same counting daemon answers; it lives until the end of the
    // test body.
    RemoteEngineAccounts::shared().client = [&](const QString&) -> HostdClient* { return &hostd; };
    // The account is read through a host that is listed and connected, so both registries get an
    // entry under the ID which the project names.
    HostRegistry::shared().hosts.push_back(HostRecord {QStringLiteral("box"), QStringLiteral("Box"), QStringLiteral("box.example"), QStringLiteral("me"), 2222});
    HostRegistry::shared().states.insert(QStringLiteral("box"), {HostConnectionState::Kind::connected, {}});
    Project project = makeProject({});
    project.hostID = QStringLiteral("box");
    store.setProjects({project});
    // Counts the sign-in checks for the accounts of this computer, while the daemon counts the
    // reads on the server.
    QSignalSpy checks(&CodexProfiles::shared(), &EngineProfileStore::signInStateChanged);

    // Shown without refresh first: the pill has to appear without a check or a request having been
    // made.
    show(false);
    ASSERT_TRUE(test::waitUntil([&] { return shownPills().size() == 1; })) << shownPills().size();
    EXPECT_EQ(shownPills()[0]->provider(), HarnessProvider::codex);
    EXPECT_EQ(checks.count(), 0);
    EXPECT_TRUE(hostd.requests.isEmpty());

    // The first view goes before the second is made, so the requests below come from the
    // refreshing one.
    view.reset();
    show(true);
    // The account and, through the usage poll, its limits.
    EXPECT_TRUE(test::waitUntil([&] { return hostd.requests.contains(QStringLiteral("GET /host/engines?codex=")); }));
    EXPECT_TRUE(test::waitUntil([&] { return hostd.requests.contains(QStringLiteral("GET /host/usage?codex=")); }));
    // This name is the email in the daemon's reply, so the answer has travelled from the request
    // to the pill.
    ASSERT_TRUE(test::waitUntil([&] { return !shownPills().isEmpty() && shownPills()[0]->accountName() == "me@box.example"; }));
    EXPECT_TRUE(shownPills()[0]->isSignedIn());
}

TEST_F(ProjectHeaderTest, ASignedOutAccountSignsInThroughTheEnginesSignInSheet)
{
    onlyCodex();
    makeProject(shells(1));
    show(false);
    ASSERT_TRUE(test::waitUntil([&] { return shownPills().size() == 1; }));
    // Count and view mode are kept to show that signing in neither opens a terminal session nor
    // leaves the current view.
    const auto sessionsBefore = current().sessions.size();
    const ProjectViewMode modeBefore = current().viewMode;
    EngineAccountPill* pill = shownPills()[0];
    EXPECT_FALSE(pill->isSignedIn());
    pill->openPopover();
    ASSERT_NE(pill->popover(), nullptr);
    auto* picker = pill->popover()->findChild<EngineProfilePicker*>();
    ASSERT_NE(picker, nullptr);
    QStringList rows;
    for (const EngineProfileRow* row : picker->rows())
        rows << row->profile().name;
    // Without an ID the store gives the default account, the one a project uses while it has
    // chosen none.
    const EngineProfile account = CodexProfiles::shared().profile(std::nullopt);
    EXPECT_TRUE(rows.contains(account.name)) << rows.join('|').toStdString();
    ASSERT_FALSE(picker->actions().empty());
    // The sign-in action stands first and names the account, here the default one.
    EXPECT_EQ(picker->actions().front()->title(), "Sign in to " + account.name + "…");
    QTest::mouseClick(picker->actions().front(), Qt::LeftButton);
    EXPECT_FALSE(pill->popover()->isVisible());
    ASSERT_TRUE(workspace().sheet());
    // The identity joins the kind of sheet and the account's ID, so it also proves which account
    // the sheet is for.
    EXPECT_EQ(workspace().sheet()->identity(), "codexSignIn-" + uuidText(account.id));
    auto* sheet = qobject_cast<CodexSignInSheet*>(view->sheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->model().profile().id, account.id);
    EXPECT_EQ(current().sessions.size(), sessionsBefore) << "no terminal session signs in";
    EXPECT_EQ(current().viewMode, modeBefore);
    // Over the window's dimmed content, as the other sheets are.
    const SettingsModalSurface* backdrop = nullptr;
    // Looks for the visible surface that has the sheet inside it, since the window may hold other
    // surfaces.
    for (const SettingsModalSurface* surface : view->window()->findChildren<SettingsModalSurface*>())
        if (surface->isVisible() && surface->isAncestorOf(sheet))
            backdrop = surface;
    EXPECT_NE(backdrop, nullptr) << "no dimmed surface holds the sheet";
    test::saveWidgetPictures(*view->window(), QStringLiteral("project-sign-in-sheet"));
    // Closing the sheet has to clear the workspace's state too, or it would still count as open.
    sheet->reject();
    EXPECT_EQ(workspace().sheet(), std::nullopt);
}

// Engines as this computer has them: each named one installed, the others not.
std::unique_ptr<EngineAvailability> installedEngines(const QList<HarnessProvider>& installed)
{
    // Lists every engine, also those not installed, so that each has a known state.
    std::vector<EngineStatus> engines;
    for (HarnessProvider provider : {HarnessProvider::claude, HarnessProvider::codex, HarnessProvider::gemini}) {
        EngineStatus status;
        status.provider = provider;
        // An engine counts as installed through its executable, so for the others it is left
        // unset.
        if (installed.contains(provider))
            status.executable = QStringLiteral("/usr/local/bin/") + toString(provider);
        engines.push_back(status);
    }
    return std::make_unique<EngineAvailability>(engines);
}

// agy enabled but not installed here: no Gemini pill in a local project.
TEST_F(ProjectHeaderTest, NoGeminiPillWithoutAgyInstalled)
{
    // The availability is shared by the process. The guard restores it even when a failed
    // assertion leaves the test early.
    const auto restore = qScopeGuard([] { test::installSignedInEngines(); });
    AppSettings::shared().setClaudeAgentsEnabled(true);
    AppSettings::shared().setCodexAgentsEnabled(false);
    AppSettings::shared().setGeminiAgentsEnabled(true);
    // Gemini is enabled in the settings and missing here, so only the missing program can be the
    // reason for its absent pill.
    EngineAvailability::install(installedEngines({HarnessProvider::claude}));
    makeProject({});
    show(false);
    ASSERT_TRUE(test::waitUntil([&] { return !shownPills().isEmpty(); }));
    QList<HarnessProvider> providers;
    for (EngineAccountPill* pill : shownPills())
        providers << pill->provider();
    // Comparing the whole list rules out a Gemini pill and also a second Claude one.
    EXPECT_EQ(providers, QList<HarnessProvider> {HarnessProvider::claude});
    test::saveWidgetPictures(header(), QStringLiteral("project-header-without-agy"));
}

TEST_F(ProjectHeaderTest, TheAgyPillOffersASignInSheetToo)
{
    const auto restore = qScopeGuard([] { test::installSignedInEngines(); });
    // Only this engine is installed and enabled, so the one pill must be its own.
    EngineAvailability::install(installedEngines({HarnessProvider::gemini}));
    AppSettings::shared().setClaudeAgentsEnabled(false);
    AppSettings::shared().setCodexAgentsEnabled(false);
    AppSettings::shared().setGeminiAgentsEnabled(true);
    makeProject({});
    show(false);
    ASSERT_TRUE(test::waitUntil([&] { return shownPills().size() == 1; }));
    EngineAccountPill* pill = shownPills()[0];
    ASSERT_EQ(pill->provider(), HarnessProvider::gemini);
    pill->openPopover();
    auto* picker = pill->popover()->findChild<EngineProfilePicker*>();
    ASSERT_NE(picker, nullptr);
    ASSERT_FALSE(picker->actions().empty());
    const EngineProfile account = GeminiProfiles::shared().profile(std::nullopt);
    ASSERT_EQ(picker->actions().front()->title(), "Sign in to " + account.name + "…");
    // The sheet, not the click, is what this test looks at: its agy would run on the test's PATH.
    pill->popover()->close();
    // Takes the place of the click and names the same engine and account as the action's title.
    workspace().setSheet(ProjectWorkspace::Sheet::signIn(HarnessProvider::gemini, account.id));
    EXPECT_EQ(workspace().sheet()->identity(), "geminiSignIn-" + uuidText(account.id));
    ASSERT_NE(qobject_cast<GeminiSignInSheet*>(view->sheet()), nullptr);
    view->sheet()->reject();
    EXPECT_EQ(workspace().sheet(), std::nullopt);
}

TEST_F(ProjectHeaderTest, ChoosingAnotherAccountAsksBeforeTheConversationMoves)
{
    onlyCodex();
    // A second account is needed, so that there is something to switch to.
    const auto work = CodexProfiles::shared().addProfile(QStringLiteral("Work"));
    ASSERT_TRUE(work);
    makeProject({});
    HarnessSession& conversation = HarnessSession::add(std::make_unique<HarnessSession>(projectID, folder()));
    // A thread ID and a first message make this a conversation that has begun under the present
    // account, which is why the switch has to be confirmed.
    conversation.setCodexThreadID(QStringLiteral("thread-1"));
    conversation.setItems({HarnessItem(QStringLiteral("u1"), HarnessItem::Kind::user, QStringLiteral("Port the parser"))});
    HarnessSession::select(conversation.id, projectID);
    show(false);
    ASSERT_TRUE(test::waitUntil([&] { return shownPills().size() == 1; }));
    EngineAccountPill* pill = shownPills()[0];
    pill->openPopover();
    auto* picker = pill->popover()->findChild<EngineProfilePicker*>();
    ASSERT_NE(picker, nullptr);
    // Found by profile ID, so the test does not depend on the order of the rows.
    EngineProfileRow* workRow = nullptr;
    for (EngineProfileRow* row : picker->rows())
        if (row->profile().id == work->id)
            workRow = row;
    ASSERT_NE(workRow, nullptr);
    QTest::mouseClick(workRow, Qt::LeftButton);
    QMessageBox* alert = test::visibleAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Switch to Work?"));
    EXPECT_EQ(test::alertButtons(*alert), QStringList({QStringLiteral("Switch"), QStringLiteral("Cancel")}));
    EXPECT_FALSE(pill->popover()->isVisible()) << "the menu closed before the question";
    EXPECT_EQ(store.project(projectID)->codexProfileID, std::nullopt) << "nothing moved before the answer";
    // Cancel has to leave the project and the conversation as they were, which the next two checks
    // read separately.
    EXPECT_TRUE(test::clickAlertButton(*alert, QStringLiteral("Cancel")));
    EXPECT_EQ(store.project(projectID)->codexProfileID, std::nullopt);
    EXPECT_NE(conversation.launchProfileID(HarnessProvider::codex), work->id);
    // Profiles and conversations are kept by the process, so both are removed before the next
    // test.
    CodexProfiles::shared().remove(work->id);
    HarnessSession::closeAll();
}

TEST_F(ProjectHeaderTest, PictureOfTheAccountPopoverWithItsPicker)
{
    onlyCodex();
    makeProject({});
    show(false);
    ASSERT_TRUE(test::waitUntil([&] { return shownPills().size() == 1; }));
    shownPills()[0]->openPopover();
    test::saveWidgetPictures(*shownPills()[0]->popover(), "account-popover-codex-picker");
    // Closed before the test ends, so that no open popover is left behind.
    shownPills()[0]->popover()->close();
}

TEST_F(ProjectHeaderTest, TheAccountPopoverShowsTheSelectedConversationsCostWhileItRunsOnThatEngine)
{
    onlyCodex();
    makeProject({});
    // Two conversations in one project, one with a Codex thread and one with a Gemini thread.
    // Selecting one or the other changes the engine while the pill stays the same.
    HarnessSession& codex = HarnessSession::add(std::make_unique<HarnessSession>(projectID, folder()));
    codex.setCodexThreadID(QStringLiteral("thread-1"));
    HarnessSession& agy = HarnessSession::add(std::make_unique<HarnessSession>(projectID, folder()));
    agy.setGeminiThreadID(QStringLiteral("conversation-1"));
    HarnessSession::select(codex.id, projectID);
    show(false);
    ASSERT_TRUE(test::waitUntil([&] { return shownPills().size() == 1; }));
    EngineAccountPill* pill = shownPills()[0];
    pill->openPopover();
    ASSERT_NE(pill->popover(), nullptr);
    auto* badge = pill->popover()->findChild<SessionUsageBadge*>();
    ASSERT_NE(badge, nullptr);
    QAction* cost = nullptr;
    // The badge sits in the menu inside a widget action, and showing or hiding goes through that
    // action. So the action whose widget contains the badge is looked up.
    for (QAction* action : pill->popover()->actions())
        if (auto* holder = qobject_cast<QWidgetAction*>(action); holder && holder->defaultWidget()->isAncestorOf(badge))
            cost = action;
    ASSERT_NE(cost, nullptr);
    // A Codex conversation without a transcript yet: its session is named, so the reading is incomplete.
    ASSERT_TRUE(test::waitUntil([&] { return badge->snapshot().incomplete; }));
    EXPECT_TRUE(cost->isVisible());
    test::saveWidgetPictures(*pill->popover(), "account-popover-session-cost");

    HarnessSession::select(agy.id, projectID);
    ASSERT_TRUE(test::waitUntil([&] { return !cost->isVisible(); }));
    // The hidden badge goes on refreshing while the popover is open, since the Codex conversation
    // can be selected again.
    EXPECT_TRUE(badge->isRefreshing());
    HarnessSession::select(codex.id, projectID);
    EXPECT_TRUE(test::waitUntil([&] { return cost->isVisible(); }));
    pill->popover()->close();
    // Refreshing is tied to the open popover and ends with it.
    EXPECT_FALSE(badge->isRefreshing());
    HarnessSession::closeAll();
}

TEST_F(ProjectHeaderTest, AnAnswerThatCannotBeReadMarksTheServerAccountUnchecked)
{
    onlyCodex();
    CountingHostd hostd;
    // The daemon still answers with status 200, so only the body, which is not JSON, makes this
    // read fail.
    hostd.reply = "<html>proxy error</html>";
    RemoteEngineAccounts::shared().client = [&](const QString&) -> HostdClient* { return &hostd; };
    HostRegistry::shared().hosts.push_back(HostRecord {QStringLiteral("box"), QStringLiteral("Box"), QStringLiteral("box.example"), QStringLiteral("me"), 22});
    HostRegistry::shared().states.insert(QStringLiteral("box"), {HostConnectionState::Kind::connected, {}});
    Project project = makeProject({});
    project.hostID = QStringLiteral("box");
    store.setProjects({project});
    show(true);
    // The server was reached but its answer says nothing about the account, so the pill shows the
    // failed check and not a signed-out account.
    ASSERT_TRUE(test::waitUntil([&] { return !shownPills().isEmpty() && shownPills()[0]->accountName() == "Could not check Box"; }));
    EXPECT_FALSE(shownPills()[0]->isSignedIn());
    // No folder could be read, so the engine's usual one on the server is named.
    EXPECT_EQ(RemoteAccountStatus::of(HarnessProvider::codex, current())->folder(), QStringLiteral("~/.codex"));
}

TEST_F(ProjectHeaderTest, PillsDropTheirNamesWhenTheHeaderIsNarrow)
{
    onlyCodex();
    makeProject({});
    show(false);
    // Starts wide, so that the width of the pill with its name can be measured for comparison.
    view->resize(1200, 600);
    ASSERT_TRUE(test::waitUntil([&] { return !shownPills().isEmpty(); }));
    EXPECT_FALSE(shownPills()[0]->accountName().isEmpty());
    const int wide = shownPills()[0]->width();
    // Beside the tabs, which keep their size, there is room only for the pill without its name.
    view->resize(460, 600);
    ASSERT_TRUE(test::waitUntil([&] { return !shownPills().isEmpty() && shownPills()[0]->width() < wide; }));
    // The header's layout sits two parents above the identity. The static cast checks nothing, so
    // this line has to change whenever that nesting does.
    auto* layout = static_cast<ProjectHeaderLayout*>(header().identity()->parentWidget()->parentWidget()->layout());
    // Asks the layout itself what it makes of the present width: the narrow header needs two rows.
    EXPECT_TRUE(layout->measure(double(header().width() - 24)).twoRows);
}

TEST(RemoteAccountStatusText, TellsTheStateOfAServerAccount)
{
    // loggedIn has three states: true, false, and no value when the server could not tell. exists
    // says whether the account's folder is there.
    const auto account = [](std::optional<bool> loggedIn, bool exists, std::optional<QString> email = {},
                            std::optional<QString> plan = {}) {
        return HostdEngineAccount {QStringLiteral("codex"), {}, QStringLiteral("/home/me/.codex"), exists, loggedIn, email, plan, {}, QStringLiteral("codex login")};
    };
    // One state of the account with the text expected for it.
    struct Row {
        bool connected;
        std::optional<HostdEngineAccount> account;
        bool failed;
        QString detail;
    };
    // The rows fix which fact wins. Offline hides a good account, and a known email is shown even
    // after a failed read of a signed-out account. A missing folder beats both a signed-in and an
    // unknown state, and an unknown state alone reads as a failed check.
    const Row rows[] = {
        {false, account(true, true), false, "Box offline"},
        {true, std::nullopt, false, "Checking Box…"},
        {true, std::nullopt, true, "Could not check Box"},
        {true, account(false, true, QStringLiteral("me@x.io")), true, "me@x.io"},
        {true, account(true, true, std::nullopt, QStringLiteral("Pro")), false, "Pro"},
        {true, account(true, true), false, "Signed in on Box"},
        {true, account(true, false), false, "Missing on Box"},
        {true, account(false, true), false, "Not signed in on Box"},
        {true, account(std::nullopt, true), false, "Could not check Box"},
        {true, account(std::nullopt, false), false, "Missing on Box"},
    };
    // Each row starts from a fresh status, so nothing carries over from the row before.
    for (const Row& row : rows) {
        RemoteAccountStatus status;
        status.record = HostRecord {QStringLiteral("box"), QStringLiteral("Box"), QStringLiteral("box.internal"), QStringLiteral("me")};
        status.hostName = QStringLiteral("Box");
        status.connected = row.connected;
        status.account = row.account;
        status.failed = row.failed;
        EXPECT_EQ(status.detail(), row.detail);
        // A server the Hosts list does not have says so, whatever else is known.
        status.record.reset();
        status.hostName = QStringLiteral("box");
        // With the record gone, each row must give this one text, so the unlisted host comes
        // before everything in the table.
        EXPECT_EQ(status.detail(), HostRegistry::unlistedText);
    }
}

TEST(RemoteAccountStatusText, TheCopiedSignInCommandQuotesForTheShellAndRefusesOptionLikeHosts)
{
    RemoteAccountStatus status;
    status.hostName = QStringLiteral("Box");
    status.connected = true;
    status.record = HostRecord {QStringLiteral("box"), QStringLiteral("Box"), QStringLiteral("box.example"), QStringLiteral("me"), 2222};
    status.account = HostdEngineAccount {QStringLiteral("codex"), {}, QStringLiteral("~/.codex"), true, false, {}, {}, {}, QStringLiteral("login --name 'a b'")};
    // The sign-in command is one quoted argument, so ssh passes it on whole. Each single quote
    // inside it becomes '\'': close the quotes, add an escaped quote, open them again. The
    // server's shell then sees login --name 'a b'.
    EXPECT_EQ(status.signInCommand(), QStringLiteral(R"(ssh -t -p 2222 me@box.example 'login --name '\''a b'\''')"));

    // Built straight from the status, without a window or a pill, and clicked as it is.
    RemoteAccountFooter footer(status);
    auto* copy = footer.findChild<QPushButton*>(QStringLiteral("copy"));
    ASSERT_NE(copy, nullptr);
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), *status.signInCommand());
    EXPECT_EQ(footer.findChild<QLabel*>(QStringLiteral("state"))->text(), QStringLiteral("Box: ~/.codex — Not signed in on Box"));

    status.record->user = QStringLiteral("me;rm");
    // A semicolon would end the command in the shell, so the whole user@host part is put in
    // quotes. The plain name above needed none.
    EXPECT_EQ(status.signInCommand(), QStringLiteral(R"(ssh -t -p 2222 'me;rm@box.example' 'login --name '\''a b'\''')"));
    status.record->user = QStringLiteral("me; rm");
    // A user name with a space gives no command at all, quoted or not.
    EXPECT_EQ(status.signInCommand(), std::nullopt);
    status.record->user = QStringLiteral("-oProxyCommand=x");
    // ssh reads an argument that starts with a dash as an option, and quotes do not change that,
    // so the command is refused.
    EXPECT_EQ(status.signInCommand(), std::nullopt);
    status.record->user = QStringLiteral("me");
    status.record->address = QStringLiteral("-box");
    // An address that starts with a dash is refused as well, although the user name would stand
    // before it.
    EXPECT_EQ(status.signInCommand(), std::nullopt);
    status.record.reset();
    // Without a record there is no address to connect to.
    EXPECT_EQ(status.signInCommand(), std::nullopt);
}

// The main window's work section as the two columns draw it: the sidebar
// with areas, pinned and active entries beside a project's workspace.
TEST_F(ProjectHeaderTest, APictureOfTheSidebarBesideAWorkspace)
{
    Area area;
    area.name = QStringLiteral("Client work");
    area.symbol = QStringLiteral("briefcase");
    area.tint = TintColor::purple;
    // Stored before the project that refers to the area by its ID.
    store.setAreas({area});
    Project project = makeProject(shells(2), PaneLayout::columns);
    project.areaID = area.id;
    project.tint = TintColor::teal;
    project.isPinned = true;
    // A second project without area, pin or work, so that the sidebar shows a plain entry as well.
    Project other;
    other.name = QStringLiteral("Notes");
    other.path = dir.filePath(QStringLiteral("notes"));
    other.tint = TintColor::yellow;
    store.setProjects({project, other});
    store.setSelectedProjectID(projectID);
    // A conversation at work makes the project an active one, which the wait on the sidebar's
    // model below depends on.
    HarnessSession& busy = HarnessSession::add(std::make_unique<HarnessSession>(projectID, folder()));
    busy.setName(QStringLiteral("Checkout redesign"));
    busy.setBusy(true);
    // Two files git does not track give the badge a branch and a count to show in the picture.
    runInFolder(QStringLiteral("git init -q -b main && git -c user.email=t@t -c user.name=t commit -q --allow-empty -m start && touch x y"));

    QWidget window;
    auto* columns = new QHBoxLayout(&window);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    // Owned by the window, which deletes it at the end of the test.
    auto* sidebar = new SidebarView(store, terminals, AppSettings::shared(), [] {}, &window);
    sidebar->setFixedWidth(260);
    columns->addWidget(sidebar);
    // Made by hand and not by show(), because here it has to stand in a window beside the sidebar.
    view = std::make_unique<ProjectDetailView>(store, terminals, web, AppSettings::shared(), false);
    view->setProjectID(projectID);
    columns->addWidget(view.get(), 1);
    window.resize(1180, 640);
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return header().findChild<GitBadge*>() != nullptr; }));
    ASSERT_TRUE(test::waitUntil([&] { return !sidebar->model().activeProjects().empty(); }));
    // A picture taken during an animation or before queued rebuilds would differ from run to run.
    ASSERT_TRUE(test::waitForAnimations(window));
    ASSERT_TRUE(test::waitForQueuedCalls());
    test::saveWidgetPictures(window, QStringLiteral("main-window-work"));
    columns->removeWidget(view.get());
    // Adding the view to the columns made it a child of the window, while the fixture's pointer
    // owns it. Without this line, the window and the pointer could both delete it.
    view->setParent(nullptr);
    view.reset();
    HarnessSession::closeAll();
}

} // namespace

TEST_F(ProjectHeaderTest, TheServerAccountsFooterSignsTheAccountInOnTheServer)
{
    onlyCodex();
    CountingHostd hostd;
    RemoteEngineAccounts::shared().client = [&](const QString&) -> HostdClient* { return &hostd; };
    HostRegistry::shared().hosts.push_back(HostRecord {QStringLiteral("box"), QStringLiteral("Box"), QStringLiteral("box.example"), QStringLiteral("me"), 22});
    HostRegistry::shared().states.insert(QStringLiteral("box"), {HostConnectionState::Kind::connected, {}});
    Project project = makeProject({});
    project.hostID = QStringLiteral("box");
    store.setProjects({project});
    show(true);
    // The name and the sign-in state come from the daemon's answer, so the popover is opened only
    // after that has arrived.
    ASSERT_TRUE(test::waitUntil([&] { return !shownPills().isEmpty() && shownPills()[0]->isSignedIn(); }));
    EngineAccountPill* pill = shownPills()[0];
    pill->openPopover();
    ASSERT_NE(pill->popover(), nullptr);
    auto* footer = pill->popover()->findChild<RemoteAccountFooter*>();
    ASSERT_NE(footer, nullptr);
    auto* signIn = footer->findChild<QPushButton*>(QStringLiteral("signIn"));
    ASSERT_NE(signIn, nullptr);
    // The account is signed in already, so the button offers to do it again.
    EXPECT_EQ(signIn->text(), QStringLiteral("Sign in again on Box"));
    signIn->click();
    ASSERT_NE(pill->remoteSignInSheet(), nullptr);
    // The sheet has to aim at the project's host and not at the account of this computer.
    const RemoteEngineSignInTarget& target = pill->remoteSignInSheet()->model().target();
    EXPECT_EQ(target.provider, HarnessProvider::codex);
    EXPECT_EQ(target.hostID, QStringLiteral("box"));
    EXPECT_EQ(target.profile, std::nullopt) << "the live profile: the host's default account";
    EXPECT_EQ(pill->remoteSignInSheet()->titleLabel()->text(), QStringLiteral("Sign in to Codex on Box"));
    EXPECT_TRUE(pill->remoteSignInSheet()->isVisible());
    pill->remoteSignInSheet()->reject();

    // A signed-out account offers the first sign-in.
    RemoteAccountStatus status = *RemoteAccountStatus::of(HarnessProvider::codex, current());
    status.account->loggedIn = false;
    // An empty handler is enough, as only the button's text is read and nothing is clicked.
    status.signIn = [] {};
    RemoteAccountFooter signedOut(status);
    EXPECT_EQ(signedOut.findChild<QPushButton*>(QStringLiteral("signIn"))->text(), QStringLiteral("Sign in on Box"));
}

TEST_F(ProjectHeaderTest, TheWorkModeSwitcherKeepsItsPlaceWhateverTheViewAdds)
{
    const QString file = folder() + QStringLiteral("/main.py");
    QFile seed(file);
    ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
    seed.write("print(1)\n");
    seed.close();
    // Every engine found: the accounts stay as wide whatever the view.
    const auto restore = qScopeGuard([] { test::installSignedInEngines(); });
    // Engines that are not installed have no pill, and a row of pills that changed would move the
    // switcher for another reason than the view.
    EngineAvailability::install(installedEngines({HarnessProvider::claude, HarnessProvider::codex, HarnessProvider::gemini}));
    Project project = makeProject(shells(1), PaneLayout::single, ProjectViewMode::agent);
    project.editorFiles = { file };
    store.setProjects({ project });
    show();
    // The terminal tab's button stands for the switcher's place. The point (-1, -1) means that no
    // switcher is visible, so a wait on x >= 0 is a wait for the first laid-out header.
    const auto terminalTabAt = [&] {
        const WorkModeSwitcher* switcher = header().workModeSwitcher();
        return switcher && switcher->isVisible() ? switcher->button(WorkTab::terminal)->mapTo(view.get(), QPoint())
                                                 : QPoint(-1, -1);
    };
    ASSERT_TRUE(test::waitUntil([&] { return terminalTabAt().x() >= 0; }));
    const QPoint first = terminalTabAt();
    // Pairs each view with a button that only its header is expected to have, or with null where
    // there is none to wait for.
    const struct {
        ProjectViewMode mode;
        const char* tool; // a button the view adds to the header
    } views[] = {
        { ProjectViewMode::editor, "Save file" },
        { ProjectViewMode::terminals, "Pane layout" },
        { ProjectViewMode::tasks, nullptr },
        { ProjectViewMode::agent, nullptr },
    };
    // Starts from the agent view and ends there, so both ways are covered: tools that appear and
    // tools that go.
    for (const auto& shown : views) {
        store.setViewMode(shown.mode, projectID);
        // Waits until the header belongs to the new view; the old one still stands at the first
        // place and would pass the check below.
        if (shown.tool)
            ASSERT_TRUE(test::waitUntil([&] { return header().action(QLatin1String(shown.tool)) != nullptr; }))
                << shown.tool;
        EXPECT_TRUE(test::waitUntil([&] { return terminalTabAt() == first; }))
            << int(shown.mode) << ": " << terminalTabAt().x() << " for " << first.x();
        if (shown.tool) // on the other side of the switcher from the settings
            EXPECT_LT(header().action(QLatin1String(shown.tool))->mapTo(view.get(), QPoint()).x(), first.x());
    }
}
