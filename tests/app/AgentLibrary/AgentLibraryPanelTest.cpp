// The agent library panel as a person uses it: the list and its search, a
// card's run and delete, the new-agent menu and the form with its appearance
// popover and engine menu, driven by keys and clicks; the session pane's
// compact sheet shows it for `library`. Pictures light and dark.

#include "tests/app/AgentLibrary/AgentLibraryTestSupport.h"

#include "app/Style/SystemStyle.h"
#include "app/Views/AgentLibrary/AgentEditor.h"
#include "app/Views/AgentLibrary/AgentHistory.h"
#include "app/Views/AgentLibrary/AgentLibraryPanel.h"
#include "app/PanelChat/AgentChat.h"
#include "app/Views/PanelChat/AgentChatView.h"
#include "app/Views/AgentLibrary/AgentList.h"
#include "app/Views/Composer/ComposerPopover.h"
#include "app/Views/ThreadPanels/ElidedLabel.h"
#include "app/Views/ThreadPanels/HarnessThreadCard.h"
#include "app/Views/ThreadPanels/HarnessThreadChat.h"
#include "app/Views/ThreadPanels/StatusRing.h"
#include "app/Widgets/SettingsModal.h"
#include "core/Models/AppPaths.h"
#include "tests/support/WidgetPicture.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QPainter>
#include <QScrollArea>

using namespace mirovanti;
using namespace mirovanti::test;
using Content = AgentLibraryPanelModel::Content;

namespace {

// Drives the real panel, and in some tests the form alone, with synthetic keys and clicks, then
// checks the widgets, the model behind them and the files on disk. A test writes its definition
// files first and then calls panel(), which shows the widget, waits for its first answer and
// reloads the library, so the rows match the files when it returns. Clicks go through click(),
// which pumps the event loop so that the panel's deferred refresh has run before the next check.
// Saves and deletes end later than the click that starts them, so those tests poll with waitUntil.
// The fold state lives in the fixture and is shared by the panels of one test.
class AgentLibraryPanels : public AgentLibraryFixture {
protected:
    void TearDown() override
    {
        // The panels go before the base class cleans up, because each was built on the fixture's
        // store and holds callbacks that capture this object.
        panels.clear();
        AgentLibraryFixture::TearDown();
    }

    // Returns a panel that is shown, active and filled. The reference stays good when a test makes
    // another panel, since the vector owns pointers and only those move when it grows. The wait is
    // checked with EXPECT because ASSERT returns without a value, which a function returning a
    // reference cannot do.
    AgentLibraryPanel& panel(QSize size = {420, 560})
    {
        AgentLibraryPanel::Inputs inputs;
        inputs.project = project;
        inputs.parent = current().id;
        // A getter and a setter over the fixture's flag, so a test can read the effect of the fold
        // button from `expanded`.
        inputs.isExpanded = {[this] { return expanded; }, [this](bool open) { expanded = open; }};
        panels.push_back(std::make_unique<AgentLibraryPanel>(std::move(inputs), store));
        AgentLibraryPanel& made = *panels.back();
        made.resize(size);
        // Shown, it reads whether the briefing is there and what the folders hold.
        QSignalSpy answered(&made.model(), &AgentLibraryPanelModel::changed);
        // The spy is connected before this call, since showing starts the read and a signal sent
        // during show() would otherwise be missed.
        made.show();
        // Key focus belongs to the active window, and several tests type into the panel.
        QApplication::setActiveWindow(&made);
        EXPECT_TRUE(waitUntil([&] { return !answered.isEmpty(); })) << "the briefing's presence never answered";
        // The answer about the briefing says nothing of the list, so a reload is asked for and
        // waited on separately.
        libraryAnswer(made.model().library().reload());
        turn();
        return made;
    }

    // Lets the panel's one refresh per event-loop turn run.
    static void turn()
    {
        // Work handled in one pass can schedule more, such as a zero timer, so the loop is pumped
        // three times. This does not wait for work on other threads; tests use waitUntil for that.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    // Reads the rows as they are shown, after the filter and across both sections, so comparing
    // the result checks the order as well as the content.
    static QStringList names(const AgentLibraryPanel& shown)
    {
        QStringList out;
        for (AgentRow* row : shown.list()->rows())
            out << row->agent().name;
        return out;
    }

    // Clicks the middle of the widget and lets the refresh run. A null widget fails the test but
    // returns only from this helper, so a caller that goes on to use the widget has to assert it
    // for itself. Rows, cells and menus are best fetched again after a click.
    static void click(QWidget* widget)
    {
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        turn();
    }

    // Searches depth first for an exact text and returns the first match, or null. An entry's own
    // text is compared before its submenu is entered, so "Effort" finds the submenu's entry
    // itself, while "The model's default" is found inside it.
    static QAction* action(QMenu* menu, const QString& text)
    {
        for (QAction* entry : menu->actions()) {
            if (entry->text() == text)
                return entry;
            if (entry->menu())
                if (QAction* inner = action(entry->menu(), text))
                    return inner;
        }
        return nullptr;
    }

    // Two definitions in the project and one in the support folder for all projects. Migrator has
    // no description and leaves the part between the slashes of its role empty, which its chip
    // shows as "Codex default".
    void twoScopes()
    {
        writeAgent(projectAgents() + "/code-reviewer.md", "Code reviewer", "Reads a diff and says what is wrong with it");
        writeAgent(projectAgents() + "/migrator.md", "Migrator", "", "codex//high");
        writeAgent(AppPaths::support("agents", true) + "/resume.md", "Résumé writer", "Turns notes into a résumé",
                   "gemini/");
    }

    // What the panel reads and writes through isExpanded; each test starts with it open.
    bool expanded = true;
    std::vector<std::unique_ptr<AgentLibraryPanel>> panels;
};

} // namespace

TEST_F(AgentLibraryPanels, TheListShowsBothScopesAndTheSearchFiltersIt)
{
    twoScopes();
    AgentLibraryPanel& shown = panel();
    EXPECT_TRUE(shown.isListHeader());
    EXPECT_EQ(shown.countLabel()->text(), "3");
    EXPECT_EQ(shown.list()->sectionTitles(), (QStringList {"This project", "All projects"}));
    EXPECT_EQ(names(shown), (QStringList {"Code reviewer", "Migrator", "Résumé writer"}));
    // The project's section comes first, so row 0 is Code reviewer, row 1 Migrator and row 2 the
    // résumé writer.
    AgentRow* migrator = shown.list()->rows()[1];
    EXPECT_EQ(migrator->chip()->text(), "Codex default");
    // The expected color is worked out from the panel's own palette, so the check does not depend
    // on the color scheme in use.
    EXPECT_EQ(migrator->chip()->color(), systemColor(TintColor::green, shown.palette()));
    EXPECT_FALSE(migrator->descriptionLabel()) << "an empty description shows no line";
    EXPECT_EQ(shown.list()->rows()[0]->toolTip(), QString::fromUtf8("agent start \"\u2026\" \"<prompt>\" code-reviewer"));

    // Spaces show every agent, and the clear button; a query filters by name or description.
    QTest::keyClicks(shown.searchField(), "  ");
    turn();
    EXPECT_TRUE(shown.clearSearchButton()->isVisible());
    EXPECT_EQ(names(shown).size(), 3);
    // keyClicks adds to the text already there, so the field is emptied before each new query.
    shown.searchField()->clear();
    QTest::keyClicks(shown.searchField(), "REVIEW");
    turn();
    EXPECT_EQ(names(shown), QStringList {"Code reviewer"});
    EXPECT_EQ(shown.countLabel()->text(), "3") << "the count is never filtered";
    shown.searchField()->clear();
    // The query has no accents and the name does, so this match depends on accents being ignored.
    // The file is also called resume, but the slug takes no part in the search.
    QTest::keyClicks(shown.searchField(), "resume");
    turn();
    // A section whose agents are all filtered out loses its title too.
    EXPECT_EQ(shown.list()->sectionTitles(), QStringList {"All projects"});
    EXPECT_EQ(names(shown), QStringList {QString::fromUtf8("Résumé writer")});
    shown.searchField()->clear();
    // This contains the whole name Migrator plus two characters more: the agent's text must
    // contain the query, not the other way round.
    QTest::keyClicks(shown.searchField(), "migrator-x");
    turn();
    EXPECT_EQ(shown.list()->state(), AgentLibraryPanelModel::ListState::noMatch);
    EXPECT_EQ(shown.list()->stateTitle()->text(), "No matching agents");
    // This is the button in the list's empty state, not the one in the search field, and it has to
    // empty the field as well as bring back the rows.
    click(shown.list()->clearButton());
    EXPECT_EQ(shown.searchField()->text(), "");
    EXPECT_EQ(names(shown).size(), 3);
}

// An empty library takes precedence over a search without hits: with no definitions the text is
// the same before and after typing. The briefing row is independent of the agents and offers to
// create the file.
TEST_F(AgentLibraryPanels, NoDefinitionsShowNoAgentsYetWhateverTheSearch)
{
    AgentLibraryPanel& shown = panel();
    EXPECT_EQ(shown.countLabel()->text(), "0");
    EXPECT_EQ(shown.list()->stateTitle()->text(), "No agents yet");
    QTest::keyClicks(shown.searchField(), "anything");
    turn();
    EXPECT_EQ(shown.list()->stateTitle()->text(), "No agents yet");
    EXPECT_EQ(shown.briefingRow()->stateLabel()->text(), "Not set");
    EXPECT_EQ(shown.briefingRow()->button()->text(), "Create");
}

TEST_F(AgentLibraryPanels, TheFormKeepsSaveOffUntilTheNameGivesAFileName)
{
    int saves = 0;
    int chats = 0;
    AgentDefinition agent = agentNamed("", "", "kept-slug");
    agent.extras = {{"tools", "[Read, Grep]"}};
    AgentEditor::Inputs inputs;
    inputs.agent = agent;
    inputs.projectID = projectID;
    // The callbacks only count, so the test sees when the form asks for a save or a chat without a
    // model or a file being involved.
    inputs.onSave = [&] { ++saves; };
    inputs.onChat = [&] { ++chats; };
    inputs.chatButtonTitle = QStringLiteral("Edit in chat");
    AgentEditor form(std::move(inputs));
    form.resize(380, 560);
    form.show();
    QApplication::setActiveWindow(&form);
    form.nameField()->setFocus();

    // Three spaces and "!!!" both give an empty file name, the second although it has visible
    // characters; a single letter is enough.
    const struct {
        const char* typed;
        bool enabled;
    } cases[] = {{"   ", false}, {"!!!", false}, {"a", true}};
    for (const auto& c : cases) {
        // Selecting everything makes the typed text replace the previous case instead of following
        // it.
        form.nameField()->selectAll();
        QTest::keyClicks(form.nameField(), c.typed);
        EXPECT_EQ(form.saveButton()->isEnabled(), c.enabled) << c.typed;
        EXPECT_EQ(form.chatButton()->isEnabled(), c.enabled) << c.typed;
    }
    form.nameField()->selectAll();
    QTest::keyClicks(form.nameField(), "   ");
    // Return is a second way to save that does not pass through the button, so it has to keep the
    // same rule by itself.
    QTest::keyClick(form.nameField(), Qt::Key_Return);
    EXPECT_EQ(saves, 0) << "Return with a blank name does nothing";
    form.nameField()->selectAll();
    QTest::keyClicks(form.nameField(), "Reviewer");
    QTest::keyClick(form.nameField(), Qt::Key_Return);
    EXPECT_EQ(saves, 1);
    QTest::keyClicks(form.descriptionField(), "Reads diffs");
    QTest::keyClicks(form.instructionsField(), "Be strict.");
    click(form.chatButton());
    EXPECT_EQ(chats, 1);
    // The name is now Reviewer, which would give another slug, yet the form keeps the slug and the
    // extras it was handed: typing in its fields never changes them.
    EXPECT_EQ(form.agent().slug, "kept-slug");
    EXPECT_EQ(form.agent().extras, agent.extras);
    EXPECT_EQ(form.agent().description, "Reads diffs");
    EXPECT_EQ(form.agent().instructions, "Be strict.");
}

TEST_F(AgentLibraryPanels, TheAppearancePopoverOffersThirteenCellsAndFollowsTheTint)
{
    AgentDefinition agent = agentNamed("Reviewer", "");
    agent.icon = QStringLiteral("star");
    AgentEditor::Inputs inputs;
    inputs.agent = agent;
    inputs.projectID = projectID;
    AgentEditor form(std::move(inputs));
    form.resize(380, 560);
    form.show();
    click(form.appearanceButton());
    ASSERT_TRUE(form.appearanceGrid());
    const QList<QAbstractButton*> cells = form.appearanceGrid()->iconCells();
    // Star is not among the twelve built-in icons, so it is put in front of them: 1 + 12 = 13
    // cells.
    ASSERT_EQ(cells.size(), 13);
    EXPECT_EQ(cells[0]->accessibleName(), "star");
    EXPECT_EQ(cells[0]->accessibleDescription(), "selected");
    EXPECT_EQ(cells[1]->accessibleDescription(), "");
    QStringList swatches;
    for (QAbstractButton* swatch : form.appearanceGrid()->swatches())
        swatches << swatch->accessibleName();
    EXPECT_EQ(swatches, (QStringList {"Blue", "Purple", "Pink", "Red", "Orange", "Yellow", "Green", "Teal", "Gray"}));

    // Index 4 in the order checked above, counting from 0, is Orange.
    click(form.appearanceGrid()->swatches()[4]);
    EXPECT_EQ(form.agent().tint, TintColor::orange);
    ASSERT_TRUE(form.appearanceGrid()) << "the popover stays";
    EXPECT_TRUE(form.appearanceGrid()->isVisible());
    EXPECT_EQ(form.appearanceGrid()->swatches()[4]->accessibleDescription(), "selected");
    // Star still holds cell 0, so cell 6 is the sixth built-in icon, the hammer.
    click(form.appearanceGrid()->iconCells()[6]);
    EXPECT_EQ(form.agent().icon, "hammer");
    EXPECT_EQ(form.agent().tint, TintColor::orange);
    // Star is no longer the agent's icon, yet the hammer is still at 6. The leading cell stays
    // while the popover is open; were it dropped, the hammer would move to 5.
    EXPECT_EQ(form.appearanceGrid()->iconCells()[6]->accessibleDescription(), "selected");
}

TEST_F(AgentLibraryPanels, TheEngineMenuWritesTheRoleAndItsFace)
{
    AgentDefinition agent = agentNamed("Reviewer", "");
    // A role is the engine, the model and the effort, in that order; an empty model or effort
    // means the default.
    agent.role = {HarnessProvider::codex, "", "high"};
    AgentEditor::Inputs inputs;
    inputs.agent = agent;
    inputs.projectID = projectID;
    AgentEditor form(std::move(inputs));
    form.resize(380, 560);
    form.show();
    // The empty model reads as "Codex default" and the effort is added after it.
    EXPECT_EQ(form.roleFaceText(), "Codex default high");
    EXPECT_EQ(form.roleDotColor(), systemColor(TintColor::green, form.palette()));

    click(form.roleButton());
    ASSERT_TRUE(form.openMenu());
    QAction* defaultEffort = action(form.openMenu(), "The model's default");
    ASSERT_TRUE(defaultEffort);
    defaultEffort->trigger();
    // Only the effort is cleared; the engine and the model stay as they were.
    EXPECT_EQ(form.agent().role, (ThreadRole {HarnessProvider::codex, "", ""}));
    EXPECT_EQ(form.roleFaceText(), "Codex default");

    // The menu is opened anew for each choice, because what it offers depends on the role at that
    // moment. After Haiku is picked below, the next menu has no efforts.
    click(form.roleButton());
    action(form.openMenu(), "Haiku")->trigger();
    EXPECT_EQ(form.agent().role, (ThreadRole {HarnessProvider::claude, "haiku", ""}));
    EXPECT_EQ(form.roleFaceText(), "Haiku");
    EXPECT_EQ(form.roleDotColor(), systemColor(TintColor::teal, form.palette()));
    click(form.roleButton());
    EXPECT_FALSE(action(form.openMenu(), "Effort")) << "efforts only for a Codex role";
    action(form.openMenu(), "Gemini default")->trigger();
    EXPECT_EQ(form.agent().role, (ThreadRole {HarnessProvider::gemini, "", ""}));

    // openMenu() gives whichever of the form's menus is open, so the scope and kind menus are
    // reached the same way as the engine's.
    click(form.scopeButton());
    action(form.openMenu(), "All projects")->trigger();
    EXPECT_EQ(form.agent().scope, AgentDefinition::Scope::global);
    click(form.kindButton());
    action(form.openMenu(), "Long")->trigger();
    // The underscore is there because long is a C++ keyword.
    EXPECT_EQ(form.agent().kind, ThreadKind::long_);
}

TEST_F(AgentLibraryPanels, WriteItMyselfSavesAFileAndReturnsToTheList)
{
    AgentLibraryPanel& shown = panel();
    click(shown.newButton());
    ASSERT_TRUE(shown.newMenu());
    const QList<QAbstractButton*> entries = shown.newMenuEntries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0]->text(), "Describe it to an agent");
    EXPECT_EQ(entries[1]->text(), "Write it myself");
    click(entries[1]);
    EXPECT_FALSE(shown.newMenu()) << "the menu closes before the form shows";
    ASSERT_TRUE(shown.editor());
    EXPECT_FALSE(shown.editor()->chatButton()) << "a new agent has no chat button";
    EXPECT_FALSE(shown.isListHeader());
    // The ring and the history belong to a running agent, and a new definition has none.
    EXPECT_FALSE(shown.ring()->isVisible());
    EXPECT_FALSE(shown.historyButton()->isVisible());
    shown.editor()->nameField()->setFocus();
    QTest::keyClicks(shown.editor()->nameField(), "Code Reviewer");
    // The title is brought up to date by the panel's deferred refresh, not by the key press
    // itself.
    turn();
    EXPECT_EQ(shown.titleLabel()->fullText(), "Code Reviewer") << "the title follows the typing";
    QTest::keyClick(shown.editor()->nameField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return shown.isListHeader(); })) << "the save answers on a later turn";
    // The wait ends as soon as the header is the list's again; one more turn lets the count and
    // the rows catch up.
    turn();
    EXPECT_TRUE(QFile::exists(projectAgents() + "/code-reviewer.md"));
    EXPECT_EQ(shown.countLabel()->text(), "1");
    EXPECT_EQ(names(shown), QStringList {"Code Reviewer"});
}

TEST_F(AgentLibraryPanels, AFailedSaveShowsTheAlertOverTheKeptForm)
{
    // A plain file where the folder belongs makes the save fail for every user, while a folder
    // without write permission would not stop a test run as root.
    writeText(projectAgents(), "not a folder");
    AgentLibraryPanel& shown = panel();
    shown.model().writeNew();
    turn();
    QTest::keyClicks(shown.editor()->nameField(), "Code Reviewer");
    click(shown.editor()->saveButton());
    ASSERT_TRUE(waitUntil([&] { return shown.saveAlert() != nullptr; })) << "the save answers on a later turn";
    QMessageBox* alert = shown.saveAlert();
    EXPECT_EQ(alert->text(), "Could not save this agent");
    EXPECT_EQ(alert->informativeText(),
              "Your changes are still in the form. Check that the agents folder is writable and try again.");
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons()[0]->text(), "OK");
    // OK only clears the failure. The form and what was typed stay, so the person can try again.
    click(alert->buttons()[0]);
    EXPECT_FALSE(shown.model().saveFailed());
    ASSERT_TRUE(shown.editor());
    EXPECT_EQ(shown.editor()->nameField()->text(), "Code Reviewer");
}

TEST_F(AgentLibraryPanels, ACardsTrashAsksAndKeepOrDeleteAnswers)
{
    twoScopes();
    AgentLibraryPanel& shown = panel();
    AgentRow* reviewer = shown.list()->rows()[0];
    QTest::mouseMove(reviewer, reviewer->rect().center());
    turn();
    click(reviewer->deleteButton());
    QMessageBox* alert = shown.deleteAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), "Delete Code reviewer?");
    EXPECT_EQ(alert->informativeText(), "Removes " + projectAgents() + "/code-reviewer.md.");
    // The button is found by its text, because QMessageBox orders its buttons by the platform's
    // habits.
    QPushButton* keep = nullptr;
    for (QAbstractButton* button : alert->buttons())
        if (button->text() == "Keep")
            keep = static_cast<QPushButton*>(button);
    click(keep);
    EXPECT_TRUE(QFile::exists(projectAgents() + "/code-reviewer.md"));
    EXPECT_FALSE(shown.model().deleting());

    // Keep has ended the first question, so the trash has to be clicked again, on a freshly
    // fetched row, and a new alert is read.
    click(shown.list()->rows()[0]->deleteButton());
    alert = shown.deleteAlert();
    ASSERT_TRUE(alert);
    for (QAbstractButton* button : alert->buttons())
        if (button->text() == "Delete")
            click(button);
    // The file is removed after the click has returned, so the test waits for the row to go before
    // it looks at the disk.
    EXPECT_TRUE(waitUntil([&] { return names(shown) == QStringList {"Migrator", QString::fromUtf8("Résumé writer")}; }))
        << names(shown).join(", ").toStdString();
    EXPECT_FALSE(QFile::exists(projectAgents() + "/code-reviewer.md"));
}

TEST_F(AgentLibraryPanels, RunningAnAgentOpensItsChatAndItsHistory)
{
    twoScopes();
    AgentLibraryPanel& shown = panel();
    // No thread of this agent exists yet, so the click opens a draft.
    click(shown.list()->rows()[0]);
    ASSERT_TRUE(shown.chat()) << "the draft's chat";
    HarnessSession* draft = shown.model().draft();
    ASSERT_TRUE(draft);
    EXPECT_EQ(shown.chat()->thread(), draft);
    EXPECT_EQ(shown.titleLabel()->fullText(), "Code reviewer");
    EXPECT_TRUE(shown.ring()->isVisible());
    EXPECT_TRUE(shown.historyButton()->isVisible());
    EXPECT_TRUE(shown.editButton()->isVisible());

    click(shown.historyButton());
    ASSERT_TRUE(shown.history());
    // The draft is open but has no message, so it does not count as a session.
    EXPECT_EQ(shown.history()->emptyLine()->text(), "No sessions yet");
    // The same button closes the history again.
    click(shown.historyButton());
    EXPECT_FALSE(shown.model().showingHistory());

    // An agent's finished thread: the history opens on Done and reopens it.
    HarnessSession& earlier = agentThread(shown.model().running().value());
    earlier.setName(QStringLiteral("Earlier review"));
    turn();
    click(shown.historyButton());
    ASSERT_TRUE(shown.history());
    turn();
    EXPECT_TRUE(shown.history()->showingDone());
    ASSERT_EQ(shown.history()->cards().size(), 1u);
    click(shown.history()->cards()[0]);
    EXPECT_FALSE(shown.model().showingHistory());
    ASSERT_TRUE(shown.chat());
    EXPECT_EQ(shown.chat()->thread(), &earlier);
    // Opening the earlier thread lets go of the unsent draft, so the `draft` pointer above must
    // not be used from here on.
    EXPECT_FALSE(shown.model().draft());

    // "Edit this agent" hangs the form over the chat; the title stays the running agent's.
    click(shown.editButton());
    ASSERT_TRUE(shown.editorPopover());
    ASSERT_TRUE(shown.editor());
    EXPECT_EQ(shown.editor()->chatButton()->text(), "Edit in chat");
    shown.editor()->nameField()->selectAll();
    QTest::keyClicks(shown.editor()->nameField(), "Strict reviewer");
    turn();
    // The label depends on whether the form differs from the saved definition: a changed name
    // means that going to the chat saves first.
    EXPECT_EQ(shown.editor()->chatButton()->text(), "Save and edit in chat");
    EXPECT_EQ(shown.titleLabel()->fullText(), "Code reviewer");
    click(shown.editor()->cancelButton());
    EXPECT_FALSE(shown.editorPopover());

    click(shown.backButton());
    EXPECT_TRUE(shown.isListHeader());
    EXPECT_TRUE(shown.list());
}

TEST_F(AgentLibraryPanels, TheTeamBriefingRowCreatesAndThenEdits)
{
    AgentLibraryPanel& shown = panel();
    click(shown.briefingRow()->button());
    // The row shows the path once the model has its answer, so waiting for the label covers both
    // the file and the refresh.
    ASSERT_TRUE(waitUntil([&] { return shown.briefingRow()->stateLabel()->text() == ".mirovanti/team.md"; }))
        << shown.briefingRow()->stateLabel()->text().toStdString();
    EXPECT_EQ(shown.briefingRow()->button()->text(), "Edit");
    EXPECT_EQ(shown.briefingRow()->button()->toolTip(), "Open .mirovanti/team.md in the editor");
    EXPECT_TRUE(QFile::exists(projectPath() + "/.mirovanti/team.md"));
}

TEST_F(AgentLibraryPanels, TheFoldButtonClosesThePanel)
{
    AgentLibraryPanel& shown = panel();
    click(shown.foldButton());
    // The flag is the fixture's own, which shows that the button reports through the isExpanded
    // setter.
    EXPECT_FALSE(expanded);
}

TEST_F(AgentLibraryPanels, ThePanesCompactSheetShowsTheLibrary)
{
    twoScopes();
    HarnessPaneView& view = pane({700, 600});
    ASSERT_TRUE(view.isCompact());
    // The pane builds its own library panel here, so neither panel() nor the fixture's fold flag
    // is involved.
    view.setCompactPanel(HarnessPanels::Panel::library);
    settle(view);
    SettingsModalSurface* sheet = view.compactSheet();
    ASSERT_TRUE(sheet);
    AgentLibraryPanel* shown = sheet->findChild<AgentLibraryPanel*>();
    ASSERT_TRUE(shown) << "the library itself, not a placeholder";
    EXPECT_EQ(shown->countLabel()->text(), "3");
    click(shown->foldButton());
    settle(view);
    EXPECT_FALSE(view.compactSheet()) << "folding the panel ends the sheet";
}

TEST_F(AgentLibraryPanels, Pictures)
{
    twoScopes();
    writeAgent(AppPaths::support("agents", true) + "/docs.md", "Docs keeper", "Keeps the README and the guides true");
    // The list is drawn once narrow and once wide.
    for (const int width : {340, 520}) {
        AgentLibraryPanel& shown = panel({width, 520});
        AgentRow* hovered = shown.list()->rows()[1];
        QTest::mouseMove(hovered, hovered->rect().center());
        turn();
        // Without this a missed hover would go unnoticed and the picture would show a plain row.
        ASSERT_TRUE(hovered->isHovering());
        saveWidgetPictures(shown, QStringLiteral("agent-library-list-%1").arg(width));
    }

    AgentLibraryPanel& writing = panel({380, 640});
    // The form is drawn after a chat has been opened and left, so anything remaining of the chat
    // would show in the picture.
    writing.model().openChat(writing.model().library().agents().front(), false);
    writing.model().back();
    writing.model().writeNew();
    turn();
    QTest::keyClicks(writing.editor()->nameField(), "Code Reviewer");
    QTest::keyClicks(writing.editor()->descriptionField(), "Reads a diff and says what is wrong with it");
    turn();
    saveWidgetPictures(writing, QStringLiteral("agent-library-form"));

    AgentDefinition agent = writing.model().library().agents().front();
    AgentEditor::Inputs inputs;
    inputs.agent = agent;
    inputs.projectID = projectID;
    inputs.onChat = [] {};
    inputs.chatButtonTitle = QStringLiteral("Edit in chat");
    AgentEditor form(std::move(inputs));
    form.resize(380, 560);
    form.show();
    click(form.roleButton());
    ASSERT_TRUE(form.openMenu());
    // The form with its open menu laid over it, as one picture.
    for (const auto& [scheme, suffix] : {std::pair {ColorScheme::light, "light"}, {ColorScheme::dark, "dark"}}) {
        applyColorScheme(scheme);
        QCoreApplication::processEvents();
        // The menu is a window of its own, so rendering the form does not include it. Its screen
        // position is turned into the form's coordinates to lay it where a person sees it.
        const QPoint at = form.mapFromGlobal(form.openMenu()->pos());
        // Large enough for both: with a form 380 wide and a menu 240 wide starting at x = 200, the
        // picture is 440 wide.
        QPixmap picture(std::max(form.width(), at.x() + form.openMenu()->width()),
                        std::max(form.height(), at.y() + form.openMenu()->height()));
        // A new pixmap has undefined content, and the part beyond the form's edge is painted by
        // nothing else.
        picture.fill(form.palette().color(QPalette::Window));
        form.render(&picture);
        // A pixmap takes one painter at a time, so this one starts after the form's render is done
        // and ends before the file is saved.
        QPainter painter(&picture);
        form.openMenu()->render(&painter, at);
        painter.end();
        picture.save(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures/agent-library-role-menu-%1.png").arg(suffix));
    }
    // The scheme applies to the whole application, so it is set back for what follows.
    applyColorScheme(ColorScheme::light);

    click(form.appearanceButton());
    ASSERT_TRUE(form.appearanceGrid());
    saveWidgetPictures(*form.appearanceGrid(), QStringLiteral("agent-library-appearance"));
}

TEST_F(AgentLibraryPanels, DescribingItToAnAgentShowsTheBuildersChat)
{
    AgentLibraryPanel& shown = panel();
    click(shown.newButton());
    ASSERT_TRUE(shown.newMenu());
    click(shown.newMenuEntries()[0]);
    turn();
    // builderView() is typed more generally; the cast gives null if the builder shows some other
    // kind of view.
    auto* chat = qobject_cast<AgentChatView*>(shown.builderView());
    ASSERT_TRUE(chat) << "the builder is a panel chat";
    EXPECT_TRUE(chat->isVisible());
    // The addresses are compared, since the view has to show the model's own chat and not another
    // one like it.
    EXPECT_EQ(&chat->chat(), &shown.model().builderChat());
    EXPECT_EQ(chat->shownTitle(), "New agent");
    EXPECT_EQ(chat->shownTint(), systemColor(project.tint, chat->palette())) << "in the project's tint";
}
