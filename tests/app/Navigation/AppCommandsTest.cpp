/*
 * Drives the running application through its menu actions and checks their titles, enabled states
 * and shortcuts, and what triggering them does to projects, sessions, tabs, documents, tasks and
 * windows. The fixture clears the saved settings and projects, then builds and shows the
 * application, whose commands and store the tests reach through small accessors. What an action
 * says and does depends on the section, the selected project's view mode, its documents and the
 * keyboard focus, so a test sets these first and reads the action afterwards. Settings and several
 * registries are shared by the whole process, so some tests undo what they changed there.
 */
#include "app/Shell/AppCommands.h"
#include "app/Design/WorkDesignStudioController.h"
#include "app/Editor/EditorDocument.h"
#include "app/Editor/EditorPaneSettings.h"
#include "app/Editor/EditorRegistry.h"
#include "core/Foundation/Defaults.h"
#include "app/Brisenta/BrisentaProjects.h"
#include "app/Harness/Workspaces/BrowserAgentSessions.h"
#include "app/Harness/Session/HarnessPanels.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "app/Harness/Session/RemoteSessionLoading.h"
#include "app/Models/AppSettings.h"
#include "app/Widgets/AppWindows.h"
#include "app/Shell/MirovantiMain.h"
#include "app/Store/ProjectStore.h"
#include "app/Terminal/AppTerminalView.h"
#include "app/Terminal/TerminalController.h"
#include "app/Terminal/TerminalKeys.h"
#include "app/Terminal/TerminalRegistry.h"
#include "app/Views/Workspace/InlineActionIcon.h"
#include "app/Tasks/TaskStore.h"
#include "tests/support/HermeticShell.h"
#include "tests/support/TestEnvironment.h"
#include "tests/app/Editor/EditorDocumentWaits.h"
#include "app/System/AppActions.h"
#include "app/System/AppSection.h"
#include "app/Views/Sheets/ProjectSwitcherController.h"
#include "app/Web/BrowserSplit.h"
#include "app/Web/GlobalBrowser.h"
#include "app/Web/WebController.h"
#include "app/Web/WebRegistry.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QShortcut>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// The application is declared after the temporary folder and so is destroyed first, while the
// projects' files still exist.
class AppCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both clears come before the application is built, so that it cannot start from settings
        // or projects an earlier test left behind.
        test::clearStandardDefaults();
        test::clearSavedProjects();
        application = std::make_unique<MirovantiMain>();
        // Tests that look for visible widgets or send keys to the window need it on screen.
        application->mainWindow().show();
    }

    AppCommands& commands() { return application->commands(); }
    ProjectStore& store() { return application->store(); }
    // The looked-up pointer is dereferenced unchecked, so the name must be one the commands
    // register.
    QAction& item(const char* name) { return *commands().action(QLatin1String(name)); }

    // Makes the folder first, then adds it; the new project also becomes the selected one, which
    // setViewMode relies on. The returned project is a copy taken at that moment, so later changes
    // must be read from the store by its id.
    Project addCommandsProject(const QString& name)
    {
        QDir(folders.path()).mkpath(name);
        return store().addProject(folders.filePath(name));
    }

    // A file below the projects' folder with the text; its path.
    QString writeCommandsFile(const QString& relative, const QByteArray& text)
    {
        // The folder in the relative path must exist already, because opening a file does not
        // create it. The file is closed when it leaves scope, so the text is written out before a
        // caller uses the path.
        const QString path = folders.filePath(relative);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }

    // A file that cannot be opened reads as empty, so comparing with a non-empty text also proves
    // that the file exists.
    QByteArray commandsFileText(const QString& path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Needs a selected project, since the optional id is dereferenced; tests add or select one
    // first.
    void setViewMode(ProjectViewMode mode) { store().setViewMode(mode, *store().selectedProjectID()); }

    // Pairs title and enabled state so that one comparison checks both and a failure prints both.
    std::pair<QString, bool> shown(const char* name) { return { item(name).text(), item(name).isEnabled() }; }

    QTemporaryDir folders;
    std::unique_ptr<MirovantiMain> application;
};

using Shown = std::pair<QString, bool>;

} // namespace

TEST_F(AppCommandsTest, WithNothingSelectedInWorkOnlyProjectCommandsAreOff)
{
    // With no project to take a view mode from, the titles are those of the terminals view,
    // switched off.
    EXPECT_EQ(shown("newTab"), Shown(QStringLiteral("New Claude Session"), false));
    EXPECT_EQ(shown("close"), Shown(QStringLiteral("Close Session"), false));
    EXPECT_TRUE(item("newProject").isEnabled());
    EXPECT_TRUE(item("newArea").isEnabled());
    EXPECT_FALSE(item("goToProject").isEnabled());
    EXPECT_EQ(shown("reload"), Shown(QStringLiteral("Restart Session"), false));
    EXPECT_FALSE(item("revealProject").isEnabled());
    // The column does not need a project: it stays available where the session commands are off.
    EXPECT_EQ(shown("browserColumn"), Shown(QStringLiteral("Show Browser Column"), true));
    // Shortcuts read as the platform writes them.
    EXPECT_EQ(item("newProject").shortcut().toString(QKeySequence::NativeText), QStringLiteral("Ctrl+N"));
    EXPECT_EQ(item("projectSettings").shortcut().toString(QKeySequence::NativeText), QStringLiteral("Ctrl+Alt+,"));
    // Control with Command is Ctrl+Alt+Shift, never Super, which the desktop takes for itself.
    EXPECT_EQ(item("claudeAccounts").shortcut().toString(QKeySequence::NativeText), QStringLiteral("Ctrl+Alt+Shift+A"));
    EXPECT_EQ(item("macAgent").shortcut().toString(QKeySequence::NativeText), QStringLiteral("Ctrl+Alt+Shift+M"));
    // Walks every action under the menu bar, every shortcut of an action and every chord of a
    // shortcut, since one key sequence may hold several. Outside macOS, Qt's MetaModifier is the
    // Super key.
    for (QAction* action : application->mainWindow().menuBar()->findChildren<QAction*>())
        for (const QKeySequence& keys : action->shortcuts())
            for (int index = 0; index < keys.count(); ++index)
                EXPECT_FALSE(keys[index].keyboardModifiers() & Qt::MetaModifier) << action->text().toStdString();
}

TEST_F(AppCommandsTest, TitlesFollowTheProjectsViewMode)
{
    addCommandsProject(QStringLiteral("atlas"));
    // One view mode with the titles expected in it. The menu item of the view on screen offers the
    // way back and reads Show Agent; the agent's own row has no such item, so its three titles all
    // name other views.
    struct Row {
        ProjectViewMode mode;
        const char* newTab;
        const char* close;
        const char* browser;
        const char* editor;
        const char* tasks;
    };
    const Row rows[] = {
        { ProjectViewMode::terminals, "New Claude Session", "Close Session", "Show Browser", "Show Editor",
            "Show Tasks" },
        { ProjectViewMode::browser, "New Browser Tab", "Close Tab", "Show Agent", "Show Editor", "Show Tasks" },
        { ProjectViewMode::editor, "Open File…", "Close File", "Show Browser", "Show Agent", "Show Tasks" },
        { ProjectViewMode::tasks, "New Task", "Delete Task", "Show Browser", "Show Editor", "Show Agent" },
        { ProjectViewMode::agent, "New Session", "Close", "Show Browser", "Show Editor", "Show Tasks" },
    };
    // No refresh is asked for after the mode changes: the actions must follow the store by
    // themselves.
    for (const Row& row : rows) {
        setViewMode(row.mode);
        EXPECT_EQ(shown("newTab"), Shown(QString::fromUtf8(row.newTab), true));
        EXPECT_EQ(shown("close"), Shown(QString::fromUtf8(row.close), true));
        EXPECT_EQ(item("showBrowser").text(), QLatin1String(row.browser));
        EXPECT_EQ(item("showEditor").text(), QLatin1String(row.editor));
        EXPECT_EQ(item("showTasks").text(), QLatin1String(row.tasks));
        // Quick open and the agent column belong to the editor and are off in the other four
        // modes. The terminal panel belongs to the agent view, and the browser column is off just
        // where the browser already fills the view.
        const bool editor = row.mode == ProjectViewMode::editor;
        EXPECT_EQ(item("quickOpen").isEnabled(), editor);
        EXPECT_EQ(item("toggleAIAgent").isEnabled(), editor);
        EXPECT_EQ(item("panel.terminal").isEnabled(), row.mode == ProjectViewMode::agent);
        EXPECT_EQ(item("browserColumn").isEnabled(), row.mode != ProjectViewMode::browser);
    }
    EXPECT_TRUE(item("goToProject").isEnabled());
    EXPECT_TRUE(item("revealProject").isEnabled());
}

TEST_F(AppCommandsTest, ShowAIAgentFlipsTheEditorsAgentColumnSetting)
{
    addCommandsProject(QStringLiteral("atlas"));
    setViewMode(ProjectViewMode::editor);
    EXPECT_EQ(item("toggleAIAgent").shortcut().toString(QKeySequence::NativeText), QStringLiteral("Ctrl+Alt+A"));
    EXPECT_EQ(item("toggleAIAgent").text(), QStringLiteral("Show AI Agent"));
    item("toggleAIAgent").trigger();
    EXPECT_TRUE(EditorPaneSettings::shared().showsAgent());
    // Reads the stored key itself, to show that the setting was written to the defaults and not
    // just held by the shared object.
    EXPECT_EQ(Defaults::standard().storedBool(QStringLiteral("editorShowsAgent")), true);
    EXPECT_EQ(item("toggleAIAgent").text(), QStringLiteral("Hide AI Agent"));
    // The pane's own button writes the same value, and the title follows.
    EditorPaneSettings::shared().setShowsAgent(false);
    EXPECT_EQ(item("toggleAIAgent").text(), QStringLiteral("Show AI Agent"));
}

TEST_F(AppCommandsTest, ViewTogglesFlipAndAlwaysLeaveTheDesignStudio)
{
    const Project atlas = addCommandsProject(QStringLiteral("atlas"));
    item("showBrowser").trigger();
    EXPECT_EQ(store().project(atlas.id)->viewMode, ProjectViewMode::browser);
    // The same item a second time goes back to the agent view, not to some remembered earlier
    // view.
    item("showBrowser").trigger();
    EXPECT_EQ(store().project(atlas.id)->viewMode, ProjectViewMode::agent);
    setViewMode(ProjectViewMode::browser);
    // The studio is opened for a project that is already in browser mode, which sets the view on
    // screen apart from the stored view mode.
    WorkDesignStudioController::shared().save({ true, std::nullopt }, atlas.id);
    commands().refresh();
    EXPECT_TRUE(commands().designIsVisible());
    // The studio covers the browser, so the title offers to show it although the project's mode is
    // browser already.
    EXPECT_EQ(item("showBrowser").text(), QStringLiteral("Show Browser"));
    EXPECT_FALSE(item("newTab").isEnabled());
    // A plain flip would turn browser into agent here. With the studio in front the command means
    // to show the browser, so the mode has to stay as it is.
    item("showBrowser").trigger();
    EXPECT_EQ(store().project(atlas.id)->viewMode, ProjectViewMode::browser);
}

TEST_F(AppCommandsTest, TheBrowserSectionOpensAndClosesAppWideTabs)
{
    // No project is added in this test: in this section the tab commands work on the app-wide
    // browser and are enabled without one.
    AppSettings::shared().setAppSectionName(QStringLiteral("browser"));
    EXPECT_EQ(shown("newTab"), Shown(QStringLiteral("New Browser Tab"), true));
    EXPECT_EQ(shown("close"), Shown(QStringLiteral("Close Tab"), true));
    GlobalBrowser& browser = GlobalBrowser::shared();
    // The browser is shared by the process and may hold tabs already, so the new tab is judged
    // against this count.
    const size_t before = browser.tabs().size();
    item("newTab").trigger();
    ASSERT_EQ(browser.tabs().size(), before + 1);
    const QUuid added = browser.tabs().back().id;
    EXPECT_EQ(browser.selectedTab()->id, added);
    // The section on screen makes the new tab's page at once, and a live page makes ⌘R reload it.
    QTRY_VERIFY(WebRegistry::shared().existingController(added));
    WebController* page = WebRegistry::shared().existingController(added);
    EXPECT_EQ(shown("reload"), Shown(QStringLiteral("Reload Page"), true));
    item("reload").trigger();
    // The stored address is plain text, so it is turned into a URL by the rules for typed input
    // before it is compared with the page's own.
    EXPECT_EQ(page->webView()->url(), QUrl::fromUserInput(browser.tabs().back().address));
    item("openLocation").trigger();
    // The request is a counter that goes up when the address field should take focus, so one
    // trigger on a new page leaves it at 1.
    EXPECT_EQ(page->focusAddressRequest(), 1);
    item("close").trigger();
    // The registry has let go of the closed tab's page, so the page pointer is not used from here
    // on.
    EXPECT_EQ(WebRegistry::shared().existingController(added), nullptr);
    const std::vector<BrowserTab> left = browser.tabs();
    EXPECT_TRUE(std::none_of(left.begin(), left.end(), [&](const BrowserTab& tab) { return tab.id == added; }));
    // "Work" brings the Work section back.
    ASSERT_EQ(
        AppActions::menuItem(*application->mainWindow().menuBar(), QStringLiteral("Work")), &item("section.work"));
    item("section.work").trigger();
    EXPECT_EQ(AppSettings::shared().appSectionName(), QStringLiteral("work"));
    EXPECT_EQ(item("section.work").shortcut().toString(QKeySequence::NativeText), QStringLiteral("Ctrl+Alt+Shift+1"));
    EXPECT_EQ(item("section.work").toolTip(), QStringLiteral("Work (Ctrl+Alt+Shift+1)"));
}

// The Apps menu's keys are the section table's, the same the launcher's tooltips name.
TEST_F(AppCommandsTest, TheFixedSectionsKeysOpenTheirSections)
{
    QWidget& window = application->mainWindow();
    // Qt matches menu shortcuts against the active window, so the keys below would reach nothing
    // without this.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Joins a section with its menu item, its digit key and the tooltip that both the item and the
    // section must give.
    struct Case {
        AppSection section;
        const char* item;
        Qt::Key digit;
        const char* tooltip;
    };
    // Browser comes first so that the Work key afterwards has another section to leave; a key for
    // the section already on screen would prove nothing.
    const std::vector<Case> cases {
        {AppSection::browser(), "section.browser", Qt::Key_2, "Browser (Ctrl+Alt+Shift+2)"},
        {AppSection::work(), "section.work", Qt::Key_1, "Work (Ctrl+Alt+Shift+1)"},
    };
    for (const Case& row : cases) {
        // The item's keys are compared with the section's own, so the two cannot drift apart.
        // Dereferencing needs a section that has a shortcut, which storage, checked below, has
        // not.
        EXPECT_EQ(item(row.item).shortcut(), *row.section.shortcut());
        EXPECT_EQ(item(row.item).toolTip(), QString::fromUtf8(row.tooltip));
        EXPECT_EQ(row.section.titleWithShortcut(), QString::fromUtf8(row.tooltip));
        QTest::keyClick(&window, row.digit, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
        EXPECT_EQ(AppSettings::shared().appSectionName(), row.section.rawValue()) << row.item;
    }
    EXPECT_FALSE(AppSection::storage().shortcut());
    EXPECT_EQ(AppSection::storage().titleWithShortcut(), QStringLiteral("Storage"));
}

TEST_F(AppCommandsTest, NewShellSessionIsNumberedShownAndItsPanelOpened)
{
    const Project atlas = addCommandsProject(QStringLiteral("atlas"));
    setViewMode(ProjectViewMode::editor);
    // Two shells exist before the command runs, so the one it adds must be numbered 3.
    store().addSession(SessionSpec::Kind::shell(), std::nullopt, std::nullopt, atlas.id);
    store().addSession(SessionSpec::Kind::shell(), std::nullopt, std::nullopt, atlas.id);
    item("newShell").trigger();
    // Read again from the store, because the copy made when the project was added knows nothing of
    // the new session.
    const Project after = *store().project(atlas.id);
    // Found by its title, so that the test does not depend on where in the list a new session is
    // put.
    const auto added = std::find_if(after.sessions.begin(), after.sessions.end(),
        [](const SessionSpec& spec) { return spec.title == QStringLiteral("shell 3"); });
    ASSERT_NE(added, after.sessions.end());
    EXPECT_EQ(store().selectedSessionID(after), added->id);
    // The project was in the editor view. The command has to switch it to the agent view, where
    // the terminal panel can be shown.
    EXPECT_EQ(after.viewMode, ProjectViewMode::agent);
    EXPECT_TRUE(HarnessPanels::isOpenInCurrentSession(HarnessPanels::Panel::terminal, atlas.id));
    EXPECT_EQ(item("panel.terminal").text(), QStringLiteral("Hide Terminal"));
    // The panel is open now, so the same item closes it and its title turns round.
    item("panel.terminal").trigger();
    EXPECT_EQ(item("panel.terminal").text(), QStringLiteral("Show Terminal"));
}

TEST_F(AppCommandsTest, TabsCycleAndNumbersSelectWithinTheLists)
{
    const Project atlas = addCommandsProject(QStringLiteral("atlas"));
    for (int i = 0; i < 4; ++i)
        store().addSession(SessionSpec::Kind::shell(), std::nullopt, std::nullopt, atlas.id);
    // Selecting may swap a session into the visible pane, so each step reads the list anew.
    const auto sessions = [&] { return store().project(atlas.id)->sessions; };
    const auto selected = [&] { return store().selectedSessionID(*store().project(atlas.id)); };
    // The project brings one session of its own, and the loop adds four.
    ASSERT_EQ(sessions().size(), 5u);
    QUuid expected = sessions()[0].id;
    item("tab1").trigger();
    EXPECT_EQ(selected(), expected);
    // The expected id is taken before the trigger, since selecting may reorder the list. Going
    // back from the first place wraps to the last, from index 0 to 4.
    expected = sessions()[4].id;
    item("previousTab").trigger();
    EXPECT_EQ(selected(), expected);
    const auto at = [&](const QUuid& id) {
        const auto list = sessions();
        return std::find_if(list.begin(), list.end(), [&](const SessionSpec& spec) { return spec.id == id; })
            - list.begin();
    };
    // The place is looked up again because the last selection may have moved the session. If it is
    // still at index 4, (4 + 1) % 5 gives 0; if it was moved to 2, the next one is 3.
    expected = sessions()[size_t((at(*selected()) + 1) % 5)].id;
    item("nextTab").trigger();
    EXPECT_EQ(selected(), expected);
    // There is no seventh session among five, so the selection must stay where it is instead of
    // falling to the nearest one.
    item("tab7").trigger();
    EXPECT_EQ(selected(), expected);
    // In the editor view the same keys move between open files.
    setViewMode(ProjectViewMode::editor);
    // These files are not written to disk: moving between them just needs their paths in the
    // project's list.
    for (const char* name : { "a.txt", "b.txt", "c.txt" })
        store().openEditorFile(folders.filePath(QLatin1String(name)), atlas.id);
    // A selection no longer among the files counts as the first file.
    std::vector<Project> projects = store().projects();
    // The saved projects were cleared and one was added, so the front of the list is atlas. The
    // path set here is missing from its three open files.
    projects.front().selectedEditorFile = folders.filePath("gone.txt");
    store().setProjects(projects);
    // The unknown selection counts as index 0, a.txt, so the next file is b.txt at index 1.
    item("nextTab").trigger();
    EXPECT_EQ(store().project(atlas.id)->selectedEditorFile, folders.filePath("b.txt"));
    item("tab3").trigger();
    EXPECT_EQ(store().project(atlas.id)->selectedEditorFile, folders.filePath("c.txt"));
}

TEST_F(AppCommandsTest, DocumentsDecideSaveRevertAndSaveAll)
{
    const Project atlas = addCommandsProject(QStringLiteral("atlas"));
    setViewMode(ProjectViewMode::editor);
    const QString path = writeCommandsFile(QStringLiteral("atlas/notes.txt"), "first");
    store().openEditorFile(path, atlas.id);
    // The store lists the file as open in the project, while the registry holds its text. Both are
    // needed before the document commands have something to act on.
    EditorDocument& document = test::loaded(EditorRegistry::shared().open(path));
    commands().refresh();
    EXPECT_FALSE(item("save").isEnabled());
    EXPECT_FALSE(item("saveAll").isEnabled());
    EXPECT_TRUE(item("toggleComment").isEnabled());
    // Once the text differs from the file, Save and Revert come on without a refresh, as the
    // commands follow the document.
    document.setText(QStringLiteral("second"));
    EXPECT_TRUE(item("save").isEnabled());
    EXPECT_TRUE(item("revert").isEnabled());
    // Save All follows any document of any project, whatever is shown.
    setViewMode(ProjectViewMode::agent);
    // Save is about the document in the editor on screen, so leaving that view turns it off while
    // the edit is still pending.
    EXPECT_FALSE(item("save").isEnabled());
    EXPECT_TRUE(item("saveAll").isEnabled());
    item("saveAll").trigger();
    // Saving ends later. Save All goes off once no document has unsaved edits, so the file is read
    // after that.
    EXPECT_TRUE(test::waitUntil([&] { return !item("saveAll").isEnabled(); }));
    EXPECT_EQ(commandsFileText(path), QByteArray("second"));
    // The registry is shared, so the document is closed here to keep it from turning up in a later
    // test.
    EditorRegistry::shared().close(path);
}

TEST_F(AppCommandsTest, ClosingAFileWithUnsavedEditsAsksFirst)
{
    const Project atlas = addCommandsProject(QStringLiteral("atlas"));
    setViewMode(ProjectViewMode::editor);
    const QString path = writeCommandsFile(QStringLiteral("atlas/notes.txt"), "kept");
    store().openEditorFile(path, atlas.id);
    test::loaded(EditorRegistry::shared().open(path)).setText(QStringLiteral("edited"));
    QStringList asked;
    // The question below captures this variable by reference, so setting it before a trigger
    // decides what the person is taken to answer.
    auto answer = AppActions::UnsavedAnswer::cancel;
    // Keeps a copy of the real question, which is a process-wide hook, to put it back at the end.
    const auto askPerson = AppActions::unsavedQuestion();
    AppActions::unsavedQuestion() = [&](const QStringList& names) {
        asked << names;
        return answer;
    };
    struct Case {
        AppActions::UnsavedAnswer answer;
        bool closes;
        QByteArray onDisk;
    };
    // Cancel keeps the file open with its edits; Save writes them and closes once written.
    for (const Case& step : { Case { AppActions::UnsavedAnswer::cancel, false, "kept" },
             Case { AppActions::UnsavedAnswer::save, true, "edited" } }) {
        answer = step.answer;
        item("close").trigger();
        // A saved file leaves the list once it is written, so that step waits. After Cancel
        // nothing is due to happen, and the list is checked straight away.
        if (step.closes)
            EXPECT_TRUE(test::waitUntil([&] { return !store().project(atlas.id)->editorFiles.contains(path); }));
        EXPECT_EQ(store().project(atlas.id)->editorFiles.contains(path), !step.closes);
        EXPECT_EQ(commandsFileText(path), step.onDisk);
    }
    // One question for each step, and it names the file without its folder.
    EXPECT_EQ(asked, (QStringList { "notes.txt", "notes.txt" }));
    EXPECT_EQ(EditorRegistry::shared().document(path), nullptr);
    // Don't Save drops the edits; a clean file closes without a question.
    store().openEditorFile(path, atlas.id);
    test::loaded(EditorRegistry::shared().open(path)).setText(QStringLiteral("dropped"));
    // Nothing has to be written for this answer, so the file closes within the trigger. The disk
    // still holds the text that the Save step wrote.
    answer = AppActions::UnsavedAnswer::dontSave;
    item("close").trigger();
    EXPECT_FALSE(store().project(atlas.id)->editorFiles.contains(path));
    EXPECT_EQ(commandsFileText(path), QByteArray("edited"));
    store().openEditorFile(path, atlas.id);
    EditorRegistry::shared().open(path);
    item("close").trigger();
    // Cancel, Save and Don't Save asked once each, which makes three; closing the unchanged file
    // added none.
    EXPECT_EQ(asked.size(), 3);
    // The replacement refers to locals of this test by reference and must not outlive them.
    AppActions::unsavedQuestion() = askPerson;
}

TEST_F(AppCommandsTest, NewSessionOnAServerProjectMakesASelectedMirrorOfTheHost)
{
    const Project billing = store().addRemoteProject(QStringLiteral("lab"), QStringLiteral("/srv/billing"),
                                                     QStringLiteral("billing"));
    // The selection is set explicitly, since setViewMode and the commands act on the selected
    // project.
    store().setSelectedProjectID(billing.id);
    setViewMode(ProjectViewMode::agent);
    // Set by hand in place of an answer from the host, and taken back at the end of the test,
    // because this state is reached by project id outside the fixture.
    RemoteSessionLoading::state(billing.id).knowsList = true;
    // The host's conversation, with words in it, is the one shown.
    HarnessSession& onHost = HarnessSession::makeRemote(billing, std::nullopt, true, std::nullopt, false, false);
    onHost.remoteLink->created = true;
    // A message makes this conversation a used one, so New Session has to make another. An empty
    // one could be handed out again, as the second trigger below shows.
    onHost.appendItem(HarnessItem("u", HarnessItem::Kind::user, "Why do invoices round down?"));

    item("newTab").trigger();
    const auto selected = HarnessSession::selectedThreadID(billing.id);
    ASSERT_TRUE(selected);
    EXPECT_NE(*selected, onHost.id);
    // Looked up by id within the project. The link is asserted before it is read, because a
    // conversation on this computer would have none.
    const HarnessSession* made = HarnessSession::thread(*selected, billing.id);
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->remoteLink) << "a mirror of the host, not a conversation on this computer";
    EXPECT_FALSE(made->remoteLink->created) << "created on the host with its first message";
    EXPECT_EQ(HarnessSession::conversations(billing.id).size(), 2u);

    // Asked again, the unused new mirror serves.
    item("newTab").trigger();
    // The new mirror has no messages yet, so it is selected again instead of a third conversation
    // being made.
    EXPECT_EQ(HarnessSession::selectedThreadID(billing.id), selected);
    EXPECT_EQ(HarnessSession::conversations(billing.id).size(), 2u);
    RemoteSessionLoading::state(billing.id).knowsList = false;
}

TEST_F(AppCommandsTest, NewSessionOpensAConversationAndTasksAreAddedAndDeleted)
{
    const Project atlas = addCommandsProject(QStringLiteral("atlas"));
    setViewMode(ProjectViewMode::agent);
    // Just the id is kept, so it can be compared after the command has made another conversation
    // the current one.
    const QUuid first = HarnessSession::session(*store().project(atlas.id)).id;
    item("newTab").trigger();
    const QUuid second = HarnessSession::session(*store().project(atlas.id)).id;
    EXPECT_NE(second, first);
    EXPECT_EQ(HarnessSession::conversations(atlas.id).size(), 2u);

    // Asked for before the board's first answer: the task is added once the board is read.
    setViewMode(ProjectViewMode::tasks);
    TaskStore& tasks = TaskStore::store(*store().project(atlas.id));
    // Given before the board has answered, the new task is added once it has.
    item("newTab").trigger();
    // The selection appears once the board has been read and the task added, so it serves as the
    // signal that both are done.
    ASSERT_TRUE(test::waitUntil([&] { return tasks.selectedTaskID().has_value(); }));
    const auto added = tasks.plan().task(*tasks.selectedTaskID());
    ASSERT_TRUE(added);
    EXPECT_EQ(added->title, QStringLiteral("New task"));
    // In the tasks view the close command deletes the selected task. The selection is cleared with
    // it, so a second trigger cannot hit another task.
    item("close").trigger();
    EXPECT_FALSE(tasks.selectedTaskID());
    EXPECT_FALSE(tasks.plan().task(added->id));
    // Nothing selected: nothing is deleted.
    item("newTab").trigger();
    // The board is loaded by now, so the new task is there as soon as the trigger returns, and the
    // selection can be cleared before the delete is tried. One task must remain.
    tasks.setSelectedTaskID(std::nullopt);
    item("close").trigger();
    EXPECT_EQ(tasks.plan().allTasks().size(), 1u);
}

TEST_F(AppCommandsTest, WithATerminalFocusedTheShellKeepsCtrlLettersAndTheAppGetsItsOtherCombinations)
{
    BrisentaProjects::shared().setOnboardingDone(true);
    // The shell is chosen before the session is added, so that its command runs in the test shell
    // and not in the one set up on this computer.
    AppSettings::shared().setShellPath(test::hermeticShell());
    const Project atlas = addCommandsProject(QStringLiteral("atlas"));
    setViewMode(ProjectViewMode::terminals);
    // Raw mode is set before ready is printed, so a key sent after that word reaches the program
    // instead of being handled by the terminal driver. cat -v then prints control bytes visibly:
    // Ctrl+T, byte 0x14, comes back as ^T.
    const std::optional<SessionSpec> spec
        = store().addSession(SessionSpec::Kind::command(QStringLiteral("stty raw -echo; echo ready; exec cat -v")), std::nullopt, std::nullopt, atlas.id);
    ASSERT_TRUE(spec);
    store().selectSession(spec->id, atlas.id);
    TerminalController* terminal = nullptr;
    // The controller is made some time after the session is selected, so it is fetched anew on
    // each try. The wait also covers the view being shown and the program having printed its word.
    ASSERT_TRUE(test::waitUntil([&] {
        terminal = TerminalRegistry::shared().existingController(spec->id);
        return terminal && terminal->termView()->isVisible() && terminal->termView()->text().contains("ready");
    })) << (terminal ? terminal->termView()->isVisible() : -1) << " "
        << (terminal ? terminal->termView()->text().toStdString() : std::string());
    QWidget* view = terminal->termView();
    QApplication::setActiveWindow(&application->mainWindow());
    // Gives the terminal the focus, lets the pending events run, and reports whether it really has
    // it, so callers can assert on that.
    const auto focusTerminal = [&] {
        view->setFocus();
        QApplication::processEvents();
        return QApplication::focusWidget() == view;
    };
    ASSERT_TRUE(focusTerminal());

    // The Terminal tab's session may be restarted and cleared from the menus.
    EXPECT_EQ(shown("reload"), Shown(QStringLiteral("Restart Session"), true));
    EXPECT_EQ(shown("clearScreen"), Shown(QStringLiteral("Clear Screen"), true));
    // The menus name the form that works with the terminal focused.
    const auto keys = [&](const char* name) { return item(name).shortcut().toString(QKeySequence::NativeText); };
    // The shortcut an item shows with the terminal focused and without. Ctrl with a letter belongs
    // to the shell, so such items move to Ctrl+Shift, and an empty text means that this form is
    // already taken and the item has no key while the terminal has the focus.
    const struct {
        const char* item;
        const char* focused;
        const char* elsewhere;
    } forms[] = {
        {"reload", "Ctrl+Shift+R", "Ctrl+R"},
        {"close", "Ctrl+Shift+W", "Ctrl+W"},
        {"clearScreen", "", "Ctrl+K"},   // Ctrl+Shift+K shows the tasks
        {"newTab", "", "Ctrl+T"},        // Ctrl+Shift+T opens a shell
        {"tab1", "Ctrl+1", "Ctrl+1"},
        {"browserColumn", "Ctrl+Alt+B", "Ctrl+Alt+B"},
        {"decreaseFontSize", "Ctrl+Shift+-", "Ctrl+-"},
        {"newShell", "Ctrl+Shift+T", "Ctrl+Shift+T"},
        {"settings", "Ctrl+,", "Ctrl+,"}, // as quitting does: one key wherever the focus is
    };
    for (const auto& form : forms)
        EXPECT_EQ(keys(form.item), QLatin1String(form.focused)) << form.item;
    // So does the header's tooltip.
    const auto tooltips = [&] {
        // Counts visible icons only, because those of views not on screen may still carry tooltips
        // of their own.
        QStringList out;
        for (InlineActionIcon* icon : application->mainWindow().findChildren<InlineActionIcon*>())
            if (icon->isVisible())
                out << icon->toolTip();
        return out;
    };
    EXPECT_TRUE(tooltips().contains(QStringLiteral("Restart session (Ctrl+Shift+R)"))) << tooltips().join(" | ").toStdString();
    EXPECT_TRUE(tooltips().contains(QStringLiteral("Clear screen"))) << tooltips().join(" | ").toStdString();
    EXPECT_TRUE(tooltips().contains(QStringLiteral("Browser column for this project (Ctrl+Alt+B)")));

    QStringList triggered;
    // Each action notes its name when it fires, in addition to doing its work. The list covers
    // more items than the table reaches, so a key that also set off another one would be seen.
    for (const char* name : {"newTab", "reload", "clearScreen", "close", "tab1", "browserColumn", "decreaseFontSize",
                             "increaseFontSize", "showTasks", "newShell"})
        QObject::connect(&item(name), &QAction::triggered, &item(name), [&triggered, name] { triggered << name; });
    // The rows that read the program's output come before the reload row, which restarts the
    // session and so replaces that program. Ctrl+- is byte 0x1F, which cat -v prints as ^_.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* reaches; // the item, or "" for the shell
        const char* echo;    // what the program there printed of it
    } table[] = {
        {Qt::Key_T, Qt::ControlModifier, "", "^T"},
        {Qt::Key_R, Qt::ControlModifier, "", "^R"},
        {Qt::Key_K, Qt::ControlModifier, "", "^K"},
        {Qt::Key_W, Qt::ControlModifier, "", "^W"},
        {Qt::Key_Minus, Qt::ControlModifier, "", "^_"},
        {Qt::Key_Minus, Qt::ControlModifier | Qt::ShiftModifier, "decreaseFontSize", ""},
        {Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier, "reload", ""},
        {Qt::Key_B, Qt::ControlModifier | Qt::AltModifier, "browserColumn", ""},
        {Qt::Key_1, Qt::ControlModifier, "tab1", ""}, // last: it may select another session
    };
    for (const auto& row : table) {
        const std::string where = QKeySequence(QKeyCombination(row.modifiers, row.key)).toString().toStdString();
        // Focus is taken again for each row, since the action of the row before may have moved it.
        ASSERT_TRUE(focusTerminal()) << where;
        triggered.clear();
        QTest::keyClick(view, row.key, row.modifiers);
        // The whole list is compared: a key meant for the shell must set off no action, and a key
        // meant for the app exactly its one.
        EXPECT_EQ(triggered, QLatin1String(row.reaches).isEmpty() ? QStringList() : QStringList {QLatin1String(row.reaches)})
            << where;
        // The byte goes to the program and back before it is drawn, so the text is waited for.
        // Rows for the app have no echo to look for.
        if (*row.echo)
            EXPECT_TRUE(test::waitUntil([&] { return terminal->termView()->text().contains(QLatin1String(row.echo)); }))
                << where << ": " << terminal->termView()->text().toStdString();
    }

    // Elsewhere the items take their own keys again.
    view->clearFocus();
    application->mainWindow().setFocus();
    QApplication::processEvents();
    // Checked first, because the forms compared below hold only once the terminal has really lost
    // the focus.
    ASSERT_FALSE(TerminalKeys::haveFocus());
    for (const auto& form : forms)
        EXPECT_EQ(keys(form.item), QLatin1String(form.elsewhere)) << form.item;
    EXPECT_TRUE(tooltips().contains(QStringLiteral("Restart session (Ctrl+R)"))) << tooltips().join(" | ").toStdString();
    EXPECT_TRUE(tooltips().contains(QStringLiteral("Clear screen (Ctrl+K)")));
}

TEST_F(AppCommandsTest, FontSizeStepsStayBetweenNineAndTwentyFour)
{
    AppSettings& settings = AppSettings::shared();
    // Four steps up from the default size end at 17.
    for (int i = 0; i < 4; ++i)
        item("increaseFontSize").trigger();
    EXPECT_DOUBLE_EQ(settings.fontSize(), 17);
    settings.setFontSize(24);
    item("increaseFontSize").trigger();
    EXPECT_DOUBLE_EQ(settings.fontSize(), 24);
    // Setting a size does not limit it, but stepping does: from 30 one step down is still above
    // the range, so it lands on 24. Had the setter already cut it to 24, the step would end below
    // that.
    settings.setFontSize(30);
    item("decreaseFontSize").trigger();
    EXPECT_DOUBLE_EQ(settings.fontSize(), 24);
    settings.setFontSize(9);
    item("decreaseFontSize").trigger();
    EXPECT_DOUBLE_EQ(settings.fontSize(), 9);
}

TEST_F(AppCommandsTest, WindowsMacAgentAndTheSwitcherAreReachedFromTheMenus)
{
    // Opens the window by the action itself and finds it by its identifier; the manager window
    // below goes through its menu item instead.
    AppActions::openClaudeAccounts();
    QWidget* accounts = AppWindows::shared().window(QStringLiteral("claude-accounts"));
    ASSERT_NE(accounts, nullptr);
    EXPECT_EQ(accounts->windowTitle(), QStringLiteral("Claude Accounts"));
    item("manager").trigger();
    ASSERT_NE(AppWindows::shared().window(QStringLiteral("mirovanti-manager")), nullptr);

    item("macAgent").trigger();
    EXPECT_TRUE(AppSettings::shared().macAgentEnabled());
    EXPECT_TRUE(item("macAgent").isChecked());

    // Go to Project is off while there is no project, so one is added before it is triggered. Its
    // second trigger closes the switcher again.
    addCommandsProject(QStringLiteral("atlas"));
    item("goToProject").trigger();
    EXPECT_TRUE(ProjectSwitcherController::shared().isShowing());
    item("goToProject").trigger();
    EXPECT_FALSE(ProjectSwitcherController::shared().isShowing());

    item("newProject").trigger();
    EXPECT_TRUE(store().isPresentingAddLocalProject());
}

TEST(AppActionsMenuSearch, FindsTheFirstItemDepthFirst)
{
    QMenuBar bar;
    QMenu* app = bar.addMenu(QStringLiteral("App"));
    QMenu* nested = app->addMenu(QStringLiteral("More"));
    // Three items share one title. The search goes down into More before it looks at the next item
    // of App, so the deepest one is found first, ahead of its parent's sibling and the later menu.
    QAction* deep = nested->addAction(QStringLiteral("Claude Accounts…"));
    app->addAction(QStringLiteral("Claude Accounts…"));
    bar.addMenu(QStringLiteral("Other"))->addAction(QStringLiteral("Claude Accounts…"));
    EXPECT_EQ(AppActions::menuItem(bar, QStringLiteral("Claude Accounts…")), deep);
    // A title that no item has gives a null pointer, which a caller must check for.
    EXPECT_EQ(AppActions::menuItem(bar, QStringLiteral("Missing")), nullptr);
}

TEST_F(AppCommandsTest, InTheBrowserSectionCtrlNStartsABrowserAgentSession)
{
    BrisentaProjects::shared().setOnboardingDone(true);
    // The menu item gives this key up while the browser section is on screen. Qt treats two active
    // shortcuts with the same keys as ambiguous and triggers neither, so just one may hold it.
    EXPECT_EQ(item("newProject").shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
    AppSettings::shared().setAppSectionName(QStringLiteral("browser"));
    EXPECT_TRUE(item("newProject").shortcut().isEmpty()) << "Ctrl+N is the browser agent header's there";
    // Only the key is given away: the item can still be chosen from the menu.
    EXPECT_TRUE(item("newProject").isEnabled());
    // Returns null as long as the sessions have not been created, so it also checks that entering
    // the section made them.
    BrowserAgentSessions* sessions = BrowserAgentSessions::sharedIfLoaded();
    ASSERT_TRUE(sessions);
    QWidget& window = application->mainWindow();
    // The agent header's shortcut, once the section is on screen.
    const auto headerShortcutShown = [&window] {
        // Matches on the keys and on a visible owner, because the shortcut may exist before its
        // header is shown and would not answer then.
        const QList<QShortcut*> shortcuts = window.findChildren<QShortcut*>();
        return std::any_of(shortcuts.begin(), shortcuts.end(), [](const QShortcut* shortcut) {
            const auto* owner = qobject_cast<const QWidget*>(shortcut->parent());
            return shortcut->key() == QKeySequence(Qt::CTRL | Qt::Key_N) && owner && owner->isVisible();
        });
    };
    ASSERT_TRUE(test::waitUntil(headerShortcutShown));
    HarnessSession* before = sessions->current();
    // Gives the current session a message, so that it counts as used and the key has a reason to
    // start another.
    before->restoreTranscript({HarnessItem(QStringLiteral("asked"), HarnessItem::Kind::user, QStringLiteral("asked"))});
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
    // Comparing the pointers is enough: the earlier session is not read again, whatever became of
    // it.
    EXPECT_NE(sessions->current(), before);
    // Leaving the section must hand Ctrl+N back to New Project, without a refresh being asked for.
    AppSettings::shared().setAppSectionName(QStringLiteral("work"));
    EXPECT_EQ(item("newProject").shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
}
