// The agent library's rules without widgets: the search, the form's rules,
// the engine menu's items and what each writes, and the panel's state
// machine over real definition files, conversations and the team briefing.

#include "tests/app/AgentLibrary/AgentLibraryTestSupport.h"

#include "app/PanelChat/AgentChat.h"
#include "tests/support/ScriptedPanelChat.h"
#include "app/Engines/AgentRoleMenu.h"
#include "app/Harness/Session/HarnessPanels.h"
#include "app/Models/AgentPresentation.h"
#include "app/Models/TeamBriefing.h"
#include "core/Models/AppPaths.h"
#include "tests/support/FakeRemoteHost.h"
#include "tests/support/NullRemoteLink.h"

#include <QDate>
#include <QSemaphore>
#include <atomic>

using namespace mirovanti;
using namespace mirovanti::test;
using Content = AgentLibraryPanelModel::Content;
using ListState = AgentLibraryPanelModel::ListState;
using Scope = AgentDefinition::Scope;

namespace {

// Checks the library's rules without building the panel. The plain tests run small tables through
// functions for the search, file names, roles and colors, while the fixture's tests drive
// AgentLibraryPanelModel over real files. An edit takes the same path in each of them: copy
// editing(), change the copy, hand it back with setEditing(), then save. Work on files answers
// later, so a step is run through a helper such as saved() or followed by waitUntil before its
// result is checked. The tests of a server use a fake host over a temporary folder, and the last
// one holds back a read to force an unlucky order. TearDown also clears the chats and the Codex
// model cache, which outlast a single test.
class AgentLibraryRules : public AgentLibraryFixture {
protected:
    // The Codex home is the process's one home too.
    void TearDown() override
    {
        // The call is static, so it also reaches the chats of models that went out of scope with
        // the test body.
        AgentChat::forgetAll();
        AgentLibraryFixture::TearDown();
        // The engine menu test expects no cache, so a file left here would make its result depend
        // on the order of the tests. Removing a file that is not there does no harm.
        QFile::remove(AgentRoleMenu::codexHome() + "/models_cache.json");
    }
};

QStringList titles(const std::vector<AgentRoleMenu::Section>& sections)
{
    QStringList out;
    for (const AgentRoleMenu::Section& section : sections)
        out << section.title;
    return out;
}

QStringList itemTitles(const AgentRoleMenu::Section& section)
{
    QStringList out;
    for (const AgentRoleMenu::Item& item : section.items)
        out << item.title;
    return out;
}

// Gives null when the menu has no such section. The pointer leads into the menu's own vector, so
// it is good only as long as the menu lives; with a temporary menu it may only be tested for null
// within the same expression.
const AgentRoleMenu::Section* sectionNamed(const AgentRoleMenu& menu, const QString& title)
{
    for (const AgentRoleMenu::Section& section : menu.sections)
        if (section.title == title)
            return &section;
    return nullptr;
}

} // namespace

// ---- Search and form ------------------------------------------------------------------------------

TEST(AgentPresentation, SearchTrimsAndIgnoresCaseAndAccentsButNotTheSlug)
{
    AgentDefinition reviewer = agentNamed("Code reviewer", "Reads a diff");
    // A slug that occurs in neither the name nor the description, so the query "xyzzy" can only
    // match if the slug is searched.
    reviewer.slug = QStringLiteral("xyzzy");
    const AgentDefinition resume = agentNamed("Résumé writer", "");
    // Each row gives the query and whether each agent matches. Spaces and a line break trim to
    // nothing, which matches both agents; "DIFF" is found only in a description; "Résumé" and
    // "resume" find the same agent, so accents are ignored in the query as well as in the name.
    const struct {
        const char* query;
        bool reviewer;
        bool resume;
    } cases[] = {
        {"", true, true},        {"  \n ", true, true}, {"REVIEW", true, false}, {"resume", false, true},
        {"DIFF", true, false},   {"xyzzy", false, false}, {"Résumé", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AgentPresentation::matches(reviewer, QString::fromUtf8(c.query)), c.reviewer) << c.query;
        EXPECT_EQ(AgentPresentation::matches(resume, QString::fromUtf8(c.query)), c.resume) << c.query;
    }
}

// The same rule that switches the form's buttons. Spaces around a name do no harm, but a name
// without any character usable in a file name cannot be saved.
TEST(AgentPresentation, SavingNeedsANameThatGivesAFileName)
{
    const struct {
        const char* name;
        bool savable;
    } cases[] = {{"", false}, {"   ", false}, {"!!!", false}, {"a", true}, {" Code Reviewer ", true}};
    for (const auto& c : cases)
        EXPECT_EQ(AgentPresentation::canSave(agentNamed(c.name, "")), c.savable) << c.name;
}

TEST(AgentPresentation, AnIconOutsideTheTwelveLeadsTheCells)
{
    // An icon that is already among the twelve is not put in front a second time.
    EXPECT_EQ(AgentPresentation::iconCells(QStringLiteral("hammer")), AgentPresentation::icons());
    const QStringList cells = AgentPresentation::iconCells(QStringLiteral("star"));
    ASSERT_EQ(cells.size(), 13);
    EXPECT_EQ(cells.front(), "star");
    // After the extra cell the twelve follow in their usual order.
    EXPECT_EQ(cells.mid(1), AgentPresentation::icons());
    EXPECT_EQ(AgentPresentation::tintLabel(TintColor::gray), "Gray");
    // The quoted parts are placeholders shown as they are; only the slug comes from the agent.
    EXPECT_EQ(AgentPresentation::runHelp(agentNamed("Reviewer", "", "reviewer")),
              QString::fromUtf8("agent start \"\u2026\" \"<prompt>\" reviewer"));
}

TEST(AgentPresentation, ANewSlugIsOneNoDefinitionOfItsFolderHas)
{
    // Both agents are in the project's scope, so there code-reviewer and code-reviewer-2 are taken
    // and 3 is the first free number. Numbering starts at 2, since the name without a number
    // counts as the first.
    std::vector<AgentDefinition> agents {agentNamed("A", "", "code-reviewer"), agentNamed("B", "", "code-reviewer-2")};
    EXPECT_EQ(AgentPresentation::freeSlug("Code Reviewer", Scope::project, agents), "code-reviewer-3");
    EXPECT_EQ(AgentPresentation::freeSlug("Code Reviewer", Scope::global, agents), "code-reviewer")
        << "the other folder's names are free";
    // A name that gives no slug gives none here either, rather than a bare number.
    EXPECT_EQ(AgentPresentation::freeSlug("!!!", Scope::project, agents), "");
}

// ---- The engine menu ------------------------------------------------------------------------------

TEST_F(AgentLibraryRules, TheEngineMenuOffersTheEnginesOfTheProjectsRoster)
{
    setCodexAgents(false);
    // The role is a Codex one although the roster has no Codex: the sections follow the roster,
    // not the role that is set.
    const AgentRoleMenu menu = AgentRoleMenu::make(projectID, {HarnessProvider::codex, "", "high"});
    EXPECT_EQ(titles(menu.sections), (QStringList {"Claude", "Gemini"})) << "no Effort even for a Codex role";
    EXPECT_EQ(itemTitles(menu.sections[0]), (QStringList {"Opus", "Fable", "Sonnet", "Haiku"}));
    // Only the first Gemini entry is checked, so the models listed after it can change without
    // breaking this test.
    EXPECT_EQ(itemTitles(menu.sections[1]).front(), "Gemini default");

    setCodexAgents(true);
    const AgentRoleMenu codex = AgentRoleMenu::make(projectID, {HarnessProvider::codex, "", "high"});
    EXPECT_EQ(titles(codex.sections), (QStringList {"Claude", "Codex", "Effort", "Gemini"}));
    // No models_cache.json in ~/.codex: the default alone, and the usual efforts.
    EXPECT_EQ(itemTitles(*sectionNamed(codex, "Codex")), QStringList {"Codex default"});
    const AgentRoleMenu::Section* effort = sectionNamed(codex, "Effort");
    // The section has to exist and also be marked as a submenu; the rest of the test reads through
    // the pointer.
    ASSERT_TRUE(effort && effort->submenu);
    EXPECT_EQ(itemTitles(*effort), (QStringList {"The model's default", "Low", "Medium", "High", "Xhigh"}));
    // The roster still has Codex here, so it is the Claude role alone that takes the efforts away.
    EXPECT_FALSE(sectionNamed(AgentRoleMenu::make(projectID, {HarnessProvider::claude, "opus", ""}), "Effort"))
        << "efforts are offered once the role is a Codex one";
}

TEST_F(AgentLibraryRules, TheCodexSectionListsTheModelCacheOfTheUsersCodexHome)
{
    writeText(AgentRoleMenu::codexHome() + "/models_cache.json",
              R"({"models":[{"slug":"gpt-5.1-codex","display_name":"GPT-5.1 Codex","supported_reasoning_levels":[{"effort":"low"},{"effort":"high"}]}]})");
    const AgentRoleMenu menu = AgentRoleMenu::make(projectID, {HarnessProvider::codex, "gpt-5.1-codex", ""});
    const AgentRoleMenu::Section* codex = sectionNamed(menu, "Codex");
    ASSERT_TRUE(codex);
    // The default comes first and the one cached model second, so the cache adds to the default
    // and does not replace it.
    ASSERT_EQ(codex->items.size(), 2u) << itemTitles(*codex).join(", ").toStdString();
    // The value is the slug, which is what a role stores, and not the display name.
    EXPECT_EQ(codex->items[1].value, "gpt-5.1-codex");
}

// Picking a Codex model or its default keeps the effort, even one that came from a Claude role:
// opus with max becomes Codex default with max. Picking a Claude or Gemini entry clears the
// effort, and the effort entries leave the engine and the model alone.
TEST(AgentRoleMenuItems, EachItemWritesOnlyTheRole)
{
    using K = AgentRoleMenu::Item::Kind;
    const ThreadRole codexHigh {HarnessProvider::codex, "", "high"};
    // Each row holds the role before, the chosen item with its kind, title and value, and the role
    // after.
    const struct {
        ThreadRole from;
        AgentRoleMenu::Item item;
        ThreadRole to;
    } cases[] = {
        {codexHigh, {K::claude, "Haiku", "haiku"}, {HarnessProvider::claude, "haiku", ""}},
        {codexHigh, {K::codexModel, "GPT", "gpt-5"}, {HarnessProvider::codex, "gpt-5", "high"}},
        {{HarnessProvider::claude, "opus", "max"}, {K::codexDefault, "Codex default", ""}, {HarnessProvider::codex, "", "max"}},
        {codexHigh, {K::effortDefault, "The model's default", ""}, {HarnessProvider::codex, "", ""}},
        {{HarnessProvider::codex, "gpt-5", ""}, {K::effort, "Xhigh", "xhigh"}, {HarnessProvider::codex, "gpt-5", "xhigh"}},
        {codexHigh, {K::geminiDefault, "Gemini default", ""}, {HarnessProvider::gemini, "", ""}},
        {codexHigh, {K::geminiModel, "Flash", "flash"}, {HarnessProvider::gemini, "flash", ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AgentRoleMenu::apply(c.item, c.from), c.to) << c.item.title.toStdString();
}

TEST(AgentRoleMenuItems, TheDotNamesTheEngineAndTheClaudeModel)
{
    using D = AgentRoleMenu::Dot;
    EXPECT_EQ(AgentRoleMenu::dot({HarnessProvider::codex, "", ""}), D::green);
    EXPECT_EQ(AgentRoleMenu::dot({HarnessProvider::gemini, "", ""}), D::cyan);
    // A Claude model that nobody knows still gets a dot, a purple one.
    EXPECT_EQ(AgentRoleMenu::dot({HarnessProvider::claude, "nonsense", ""}), D::purple);
    EXPECT_EQ(AgentRoleMenu::dot({HarnessProvider::claude, "fable", ""}), D::indigo);
    EXPECT_EQ(AgentRoleMenu::dot({HarnessProvider::claude, "sonnet", ""}), D::blue);
    EXPECT_EQ(AgentRoleMenu::dot({HarnessProvider::claude, "haiku", ""}), D::teal);
}

// ---- Files ----------------------------------------------------------------------------------------

TEST_F(AgentLibraryRules, AHandWrittenAgentIsSavedMovedAndNumberedWithoutTouchingAnother)
{
    AgentLibraryPanelModel model(project, current().id);
    appeared(model);
    // Nothing has been written yet, so the list starts out empty.
    EXPECT_EQ(model.listState(), ListState::empty);

    model.writeNew();
    EXPECT_EQ(model.content(), Content::editor);
    EXPECT_FALSE(model.hasChatButton()) << "a new agent has no chat";
    EXPECT_FALSE(model.isListHeader());
    EXPECT_EQ(model.title(), "");
    // This is a copy, so the model learns of the changes only through setEditing().
    AgentDefinition typed = *model.editing();
    typed.name = QStringLiteral("Code Reviewer");
    // Front matter beyond the form's own fields, which has to survive being written to the file
    // and listed again.
    typed.extras = {{"tools", "[Read]"}};
    model.setEditing(typed);
    EXPECT_EQ(model.title(), "Code Reviewer") << "the title follows the typing";
    saved(model);
    EXPECT_EQ(model.content(), Content::list);
    const QString first = projectAgents() + "/code-reviewer.md";
    ASSERT_TRUE(QFile::exists(first));
    ASSERT_EQ(model.library().agents().size(), 1u) << "the pill counts 1";
    EXPECT_EQ(model.section(Scope::project).front().extras, typed.extras);

    // To all projects: written in the support folder, the project's file removed.
    model.openChat(model.library().agents().front(), true);
    AgentDefinition moved = *model.editing();
    moved.scope = Scope::global;
    model.setEditing(moved);
    // The scope now differs from the saved file's, and that alone makes the agent count as
    // changed.
    EXPECT_EQ(model.chatButtonTitle(), "Save and edit in chat");
    saved(model);
    EXPECT_TRUE(QFile::exists(AppPaths::support("agents") + "/code-reviewer.md"));
    // A move keeps the slug and takes the old file away, so the agent is listed once and not in
    // both scopes.
    EXPECT_FALSE(QFile::exists(first));
    // The form was open over a chat, so saving it leaves the chat; going back leads to the list.
    model.back();

    // Two new agents of one name in one folder: the second takes a number.
    for (int round = 0; round < 2; ++round) {
        // The move above emptied the project's folder, so round 0 gets code-reviewer.md although
        // the support folder has a file of that name, and round 1 gets code-reviewer-2.md.
        model.writeNew();
        AgentDefinition again = *model.editing();
        again.name = QStringLiteral("Code Reviewer");
        again.instructions = QStringLiteral("Round %1").arg(round);
        model.setEditing(again);
        saved(model);
    }
    EXPECT_TRUE(readText(projectAgents() + "/code-reviewer.md").contains("Round 0")) << "the first is unchanged";
    EXPECT_TRUE(readText(projectAgents() + "/code-reviewer-2.md").contains("Round 1"));
    // The moved agent for all projects and the two new ones in the project.
    EXPECT_EQ(model.library().agents().size(), 3u);
}

TEST_F(AgentLibraryRules, AFailedSaveKeepsTheFormAndRaisesTheAlert)
{
    // With a plain file in the folder's place there is nowhere to write the definition, whoever
    // runs the test.
    writeText(project.path + "/.mirovanti/agents", "not a folder");
    AgentLibraryPanelModel model(project, current().id);
    model.writeNew();
    AgentDefinition typed = *model.editing();
    typed.name = QStringLiteral("Code Reviewer");
    model.setEditing(typed);
    saved(model);
    EXPECT_TRUE(model.saveFailed());
    EXPECT_EQ(model.content(), Content::editor);
    EXPECT_EQ(model.editing()->name, "Code Reviewer") << "the edits stay in the form";
    // Dismissing clears the alert alone; the form stays open until it is saved or left.
    model.dismissSaveFailure();
    EXPECT_FALSE(model.saveFailed());
    EXPECT_EQ(model.content(), Content::editor);
}

// A new agent whose slug is taken gets a number, but an existing one that changes scope keeps its
// slug, so a clash in the target folder fails the save instead.
TEST_F(AgentLibraryRules, AScopeMoveOntoATakenSlugIsRefused)
{
    writeAgent(projectAgents() + "/reviewer.md", "Mine");
    // The same slug in both folders is allowed, as each folder is a scope of its own.
    writeAgent(AppPaths::support("agents", true) + "/reviewer.md", "Theirs");
    AgentLibraryPanelModel model(project, current().id);
    appeared(model);
    ASSERT_EQ(model.library().agents().size(), 2u);
    model.openChat(model.library().projectAgents().front(), true);
    AgentDefinition moved = *model.editing();
    moved.scope = Scope::global;
    model.setEditing(moved);
    saved(model);
    EXPECT_TRUE(model.saveFailed());
    EXPECT_TRUE(model.showingEditor()) << "the form stays over the chat";
    EXPECT_TRUE(readText(AppPaths::support("agents") + "/reviewer.md").contains("Theirs"));
    // The refusal comes before anything is written or removed, so both files are still there.
    EXPECT_TRUE(QFile::exists(projectAgents() + "/reviewer.md"));
}

TEST_F(AgentLibraryRules, DeletingAsksFirstAndAFileThatStaysIsLogged)
{
    writeAgent(projectAgents() + "/code-reviewer.md", "Code Reviewer");
    AgentLibraryPanelModel model(project, current().id);
    appeared(model);
    // A copy, because the agent leaves the library's list when it is deleted and is needed again
    // further down.
    const AgentDefinition agent = model.library().agents().front();
    EXPECT_EQ(model.deletePath(agent), projectAgents() + "/code-reviewer.md");
    // Asking sets the agent to be deleted and touches no file; keep() withdraws the question.
    model.askDelete(agent);
    model.keep();
    EXPECT_FALSE(model.deleting());
    EXPECT_TRUE(QFile::exists(projectAgents() + "/code-reviewer.md"));
    deleted(model, agent);
    EXPECT_FALSE(QFile::exists(projectAgents() + "/code-reviewer.md"));
    EXPECT_TRUE(model.library().agents().empty());

    // The folder turned into a file: the definition's file cannot be removed.
    QDir(projectAgents()).removeRecursively();
    // The parent of the path is now a file, so removing the definition is a real failure. The
    // agent is no longer listed, but its path can still be worked out from the copy.
    writeText(projectAgents(), "not a folder");
    const QStringList logged = capturedWarnings([&] { deleted(model, agent); });
    // Exactly one warning, so the failure is neither swallowed nor reported twice.
    ASSERT_EQ(logged.size(), 1) << logged.join("\n").toStdString();
    EXPECT_TRUE(logged[0].contains(projectAgents() + "/code-reviewer.md")) << logged[0].toStdString();
}

TEST_F(AgentLibraryRules, TheOldFileOfAMoveThatCannotBeRemovedIsLogged)
{
    writeAgent(projectAgents() + "/reviewer.md", "Reviewer");
    AgentLibraryPanelModel model(project, current().id);
    appeared(model);
    // The form is opened while the file still exists and the folder is spoiled only afterwards, so
    // the save knows of an old file that it then cannot remove.
    model.openChat(model.library().agents().front(), true);
    QDir(projectAgents()).removeRecursively();
    writeText(projectAgents(), "not a folder");
    AgentDefinition moved = *model.editing();
    moved.scope = Scope::global;
    model.setEditing(moved);
    const QStringList logged = capturedWarnings([&] { saved(model); });
    // The new file decides whether a move succeeded. An old file that stays behind is only logged,
    // and the form does not report a failure.
    EXPECT_FALSE(model.saveFailed()) << "the new file was written";
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].contains(projectAgents() + "/reviewer.md")) << logged[0].toStdString();
}

// ---- Running an agent -----------------------------------------------------------------------------

TEST_F(AgentLibraryRules, RunningReusesTheFirstLiveThreadElseDraftsOne)
{
    writeAgent(projectAgents() + "/reviewer.md", "Reviewer");
    AgentLibraryPanelModel model(project, current().id);
    appeared(model);
    const AgentDefinition reviewer = model.library().agents().front();
    // The order in which these are made matters: the idle one comes first, so picking simply the
    // earliest thread would be caught.
    HarnessSession& idle = agentThread(reviewer);
    HarnessSession& first = agentThread(reviewer);
    HarnessSession& second = agentThread(reviewer);
    // Having a link is enough to make a thread count as live, so no engine has to run.
    first.remoteLink = std::make_shared<NullRemoteLink>(project);
    second.remoteLink = std::make_shared<NullRemoteLink>(project);

    model.openChat(reviewer, false);
    // Of the two live threads the earlier one is taken, not the newest.
    EXPECT_EQ(model.opened(), &first) << "the idle thread before it is skipped";
    EXPECT_EQ(model.content(), Content::thread);
    EXPECT_EQ(model.agentSessions().size(), 3u);
    EXPECT_FALSE(model.draft());

    // Nothing live: a draft outside the registry, which joins it with its first message.
    first.remoteLink.reset();
    // With both links gone all three threads are idle, and none of them is reused.
    second.remoteLink.reset();
    // The idle thread is only there to be skipped and counted.
    Q_UNUSED(idle);
    model.openChat(reviewer, false);
    HarnessSession* draft = model.draft();
    ASSERT_TRUE(draft);
    EXPECT_EQ(model.opened(), draft);
    // The lookup goes through the registry, which does not know the draft yet.
    EXPECT_FALSE(HarnessSession::thread(draft->id, projectID));
    EXPECT_EQ(model.agentSessions().size(), 3u) << "the draft is not among its threads yet";
    // The draft hangs below the thread whose id the model was given when it was made.
    EXPECT_EQ(draft->parentID, current().id);
    EXPECT_EQ(draft->kind, reviewer.kind);

    // A save before its first message renames it.
    model.editRunning();
    // This edits the agent being run, so the save changes the definition and, as long as nothing
    // was sent, the draft as well.
    AgentDefinition renamed = *model.editing();
    renamed.name = QStringLiteral("Strict Reviewer");
    renamed.kind = ThreadKind::research;
    renamed.role = {HarnessProvider::claude, "haiku", ""};
    model.setEditing(renamed);
    saved(model);
    EXPECT_EQ(draft->title(), "Strict Reviewer");
    EXPECT_EQ(draft->kind, ThreadKind::research);
    // The model named in the role is carried over too, not just the title and the kind.
    EXPECT_EQ(draft->model(), HarnessModel::haiku);
    EXPECT_EQ(model.running()->name, "Strict Reviewer");

    // The scripted answer has to be in place before the message is sent, since sending starts the
    // turn.
    answeringClaude();
    draft->send(QStringLiteral("Look at the diff"), false, false);
    // The thread is registered by the time send() returns, without waiting for an answer.
    EXPECT_TRUE(HarnessSession::thread(draft->id, projectID)) << "the first message registers it";
    EXPECT_EQ(model.agentSessions().size(), 4u);
    // The turn is allowed to end first, so the save below meets a thread that has started and is
    // at rest.
    ASSERT_TRUE(waitUntil([&] { return idleThread(*draft); }));

    // Once sent, a save leaves the thread as it started.
    model.editRunning();
    AgentDefinition again = *model.editing();
    again.name = QStringLiteral("Reviewer Three");
    model.setEditing(again);
    saved(model);
    EXPECT_EQ(draft->title(), "Strict Reviewer");
    // The running agent takes the new name while its started thread keeps the old title, so from
    // here on the two differ.
    EXPECT_EQ(model.running()->name, "Reviewer Three");
}

TEST_F(AgentLibraryRules, BackDropsAnUnsentDraft)
{
    writeAgent(projectAgents() + "/reviewer.md", "Reviewer");
    AgentLibraryPanelModel model(project, current().id);
    appeared(model);
    model.openChat(model.library().agents().front(), false);
    // A QPointer turns null when its object is deleted, so the test can look at the draft's end
    // without touching freed memory.
    QPointer<HarnessSession> draft = model.draft();
    ASSERT_TRUE(draft);
    model.back();
    EXPECT_EQ(model.content(), Content::list);
    EXPECT_TRUE(model.isListHeader());
    // An object passed to deleteLater() goes only when its deferred delete event is delivered.
    // Sending those events here makes that happen now rather than at some later return to the
    // event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(draft.isNull()) << "the draft went with the panel's hold on it";
}

TEST_F(AgentLibraryRules, TheBuilderChatHasAKeyPerAgentAndReloadsTheLibraryAfterEachTurn)
{
    writeAgent(projectAgents() + "/code-reviewer.md", "Code Reviewer");
    AgentLibraryPanelModel model(project, current().id);
    appeared(model);
    const AgentDefinition agent = model.library().agents().front();

    model.describeNew();
    EXPECT_EQ(model.content(), Content::builder);
    // The chat for new agents is keyed by the project alone. The chat for an existing agent adds
    // its scope and slug, as checked further down, so the conversations do not mix.
    EXPECT_EQ(model.builderChat().context().key(), "agentBuilder:" + uuidText(projectID));
    EXPECT_EQ(model.title(), "New agent");
    // Keys are compared as text, so the letter case of the id is part of them.
    EXPECT_EQ(uuidText(projectID), uuidText(projectID).toUpper());
    mirovanti::test::ScriptedTurns turns;
    turns.attach(model.builderChat());
    model.builderChat().ask(QStringLiteral("An agent that writes release notes"));
    ASSERT_EQ(turns.started.size(), 1u);
    // The file appears while the turn is still open, as it would if the builder wrote it. The
    // library learns of it only because the end of the turn sets off a reload.
    writeAgent(projectAgents() + "/writer.md", "Writer");
    turns.feed(mirovanti::test::ClaudeLines::says(QStringLiteral("m1"), QStringLiteral("Wrote writer.md.")));
    turns.feed(mirovanti::test::ClaudeLines::done());
    EXPECT_TRUE(waitUntil([&] { return model.library().agents().size() == 2u; })) << "what the builder wrote is listed";
    model.back();

    // "Edit in chat" on an unchanged agent writes nothing.
    const QDateTime written = QFileInfo(projectAgents() + "/code-reviewer.md").lastModified();
    // Both the bytes and the time are kept, because writing the same content again would leave the
    // bytes equal and only move the time.
    const QByteArray bytes = readBytes(projectAgents() + "/code-reviewer.md");
    model.openChat(agent, true);
    EXPECT_EQ(model.chatButtonTitle(), "Edit in chat");
    model.chat();
    EXPECT_EQ(model.content(), Content::builder);
    EXPECT_EQ(readBytes(projectAgents() + "/code-reviewer.md"), bytes);
    EXPECT_EQ(QFileInfo(projectAgents() + "/code-reviewer.md").lastModified(), written);
    EXPECT_EQ(model.builderChat().context().key(), "agentBuilder:" + uuidText(projectID) + ":project:code-reviewer");
    EXPECT_EQ(model.title(), "Edit Code Reviewer");
    // The builder takes the place of the agent's chat, so the running agent and its unsent draft
    // are let go.
    EXPECT_FALSE(model.running());
    EXPECT_FALSE(model.draft());
    EXPECT_FALSE(model.isListHeader());
}

// ---- Team briefing --------------------------------------------------------------------------------

TEST_F(AgentLibraryRules, TheTeamBriefingIsCreatedOnceAndOpenedInTheEditor)
{
    AgentLibraryPanelModel model(project, current().id);
    appeared(model);
    EXPECT_FALSE(model.hasTeamBriefing());
    // Opening a briefing that is missing first creates it; the call that follows finds it there
    // and only opens it.
    answered(model, [&] { model.openTeamBriefing(store); });
    const QString file = project.path + "/.mirovanti/team.md";
    EXPECT_TRUE(model.hasTeamBriefing());
    // The template takes the folder's name and today's date.
    EXPECT_EQ(readText(file), TeamBriefing::templateText(QFileInfo(project.path).fileName(), QDate::currentDate()));
    answered(model, [&] { model.openTeamBriefing(store); });
    const Project stored = *store.project(projectID);
    // The second opening selects the file again without adding its path twice.
    EXPECT_EQ(stored.editorFiles, QStringList {file}) << "once in the editor's files";
    EXPECT_EQ(stored.selectedEditorFile, file);
    EXPECT_TRUE(HarnessPanels::shared().isOpen(HarnessPanels::Panel::editor, current().id));

    // An existing briefing keeps its bytes.
    writeText(file, "Our rules.");
    // A second model starts without the first one's knowledge and has to find the file by itself
    // when it appears.
    AgentLibraryPanelModel again(project, current().id);
    appeared(again);
    EXPECT_TRUE(again.hasTeamBriefing());
    answered(again, [&] { again.openTeamBriefing(store); });
    EXPECT_EQ(readText(file), "Our rules.");
}

TEST_F(AgentLibraryRules, AServersBriefingAndAgentsAreWrittenOnTheServerOnly)
{
    // This folder stands for the server's disk, and host->local() turns a path on the server into
    // one inside it.
    QTemporaryDir server;
    auto host = std::make_shared<FakeRemoteHost>(QStringLiteral("srv"), server.path());
    QDir().mkpath(host->local(project.path));
    // The path stays that of the local project, so a write that went to the wrong machine would
    // land in the local folder and be caught by the checks below.
    Project remote = project;
    remote.hostID = QStringLiteral("srv");
    AgentLibraryPanelModel model(remote, current().id, host);
    model.appear();
    // Called without waiting for appear() to answer, so the two pieces of work may overlap.
    model.openTeamBriefing(store);
    ASSERT_TRUE(waitUntil([&] { return model.hasTeamBriefing(); }));
    EXPECT_TRUE(QFile::exists(host->local(project.path + "/.mirovanti/team.md")));
    EXPECT_FALSE(QFile::exists(project.path + "/.mirovanti/team.md")) << "nothing on this disk";

    model.writeNew();
    AgentDefinition typed = *model.editing();
    typed.name = QStringLiteral("Code Reviewer");
    model.setEditing(typed);
    model.save();
    // A failed save keeps the form open, so the wait ends only when the save has succeeded.
    ASSERT_TRUE(waitUntil([&] { return !model.editing(); }));
    EXPECT_TRUE(QFile::exists(host->local(project.path + "/.mirovanti/agents/code-reviewer.md")));
    EXPECT_FALSE(QFile::exists(projectAgents() + "/code-reviewer.md"));
    const AgentDefinition saved = model.library().projectAgents().front();
    // The path shown is the one on the server, not the place where the fake host keeps it.
    EXPECT_EQ(model.deletePath(saved), project.path + "/.mirovanti/agents/code-reviewer.md");
}

// Work on a server ends in any order: a reload that read the folder before a save, and ends after it,
// leaves the saved agent listed.
TEST_F(AgentLibraryRules, AListReadBeforeASaveNeverReplacesTheSavedOne)
{
    QTemporaryDir server;
    auto host = std::make_shared<FakeRemoteHost>(QStringLiteral("srv-late"), server.path());
    QDir().mkpath(host->local(project.path));
    AgentLibrary& library = AgentLibrary::library(project.path, host);
    AgentDefinition first = agentNamed(QStringLiteral("First"), QString());
    first.scope = Scope::project;
    QFuture<AgentLibrary::SaveResult> firstSaved = library.save(first, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return firstSaved.isFinished(); }));
    ASSERT_EQ(library.projectAgents().size(), 1u);

    // It starts without permits, so acquire() blocks until the test calls release().
    QSemaphore gate;
    // Atomic because the hook runs on the thread that reads, while the test's own thread watches
    // the flags.
    std::atomic<bool> holdNext = true;
    std::atomic<bool> holding = false;
    host->beforeRead = [&](const QString& path) {
        // exchange() lets just one read of first.md through to the gate. Later reads of it, such
        // as those that belong to the save, pass freely, or the test would lock up.
        if (path.endsWith(QStringLiteral("/first.md")) && holdNext.exchange(false)) {
            holding = true;
            gate.acquire();
        }
    };
    QFuture<void> stale = library.reload();
    // The reload reads first.md only after it has looked into the folder, so once it is held here
    // it can no longer find a file that is written later.
    ASSERT_TRUE(waitUntil([&] { return holding.load(); }));
    AgentDefinition second = agentNamed(QStringLiteral("Second"), QString());
    second.scope = Scope::project;
    QFuture<AgentLibrary::SaveResult> saved = library.save(second, std::nullopt);
    // The save completes while the reload is still held, which is the order this test is about.
    ASSERT_TRUE(waitUntil([&] { return saved.isFinished(); }));
    ASSERT_EQ(library.projectAgents().size(), 2u);
    gate.release();
    ASSERT_TRUE(waitUntil([&] { return stale.isFinished(); }));
    // The held reload found one file. Had it installed its result when it ended, the count would
    // have fallen from 2 back to 1.
    EXPECT_EQ(library.projectAgents().size(), 2u) << "the reload read the folder before the save";
}
