// Opening, drafting, selecting, closing and folding conversations.

#include "tests/app/Registry/RegistryFixture.h"

#include "app/Harness/Session/HarnessPanels.h"
#include "app/Harness/Parts/HarnessThreads.h"

using namespace mirovanti;
using namespace mirovanti::test;

using OpenClose = RegistryFixture;

TEST_F(OpenClose, OpeningRestoresFirstAndSavesTheList)
{
    const Project project = localProject();
    const QUuid stored = QUuid::createUuid();
    // The list is stored before any call loads this project, so open() itself has to read it. Had
    // it appended first, the stored conversation would be missing from the list or come after the
    // new one.
    storeList(project.id, list({record(stored)}));
    // Read before open(), so the single step checked below covers restoring and opening together.
    const int revision = HarnessThreads::shared().revision();
    HarnessSession& opened = HarnessSession::open(project, std::nullopt, true);
    EXPECT_EQ(idsOf(HarnessSession::conversations(project.id)), (QList<QUuid> {stored, opened.id}));
    EXPECT_EQ(HarnessSession::selectedThreadID(project.id), opened.id);
    EXPECT_EQ(HarnessThreads::shared().revision(), revision + 1);
    const Json saved = storedList(project.id);
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[1]["id"], uuidText(opened.id).toStdString());
    EXPECT_EQ(Defaults::standard().value(selectedKey(project.id)).toString(), uuidText(opened.id));

    // The last argument decides only about the selection; the conversation still joins the end of
    // the list.
    HarnessSession& quiet = HarnessSession::open(project, std::nullopt, false);
    EXPECT_EQ(HarnessSession::selectedThreadID(project.id), opened.id) << "opened without selecting";
    EXPECT_EQ(HarnessSession::conversations(project.id).back(), &quiet);
}

TEST_F(OpenClose, ANewTopLevelConversationTakesTheProjectsMainRole)
{
    Project project = localProject();
    // Haiku is the project's own model, which shows below where the main role did not set one.
    project.agentModel = HarnessModel::haiku;
    Defaults& defaults = Defaults::standard();
    const QString key = "harnessMainRole." + uuidText(project.id);
    // The stored text is split at slashes: "codex/gpt-5/high" gives provider codex, model "gpt-5"
    // and "high" as the third part, which stays empty when absent. A Claude name without a model
    // of its own, such as "claude-next", runs as opus while the role keeps the text. A Codex role
    // leaves the project's haiku in place.
    const std::vector<std::tuple<QString, HarnessModel, std::optional<ThreadRole>>> cases = {
        {"claude/sonnet", HarnessModel::sonnet, ThreadRole {HarnessProvider::claude, "sonnet", ""}},
        {"claude/claude-next", HarnessModel::opus, ThreadRole {HarnessProvider::claude, "claude-next", ""}},
        {"codex/gpt-5/high", HarnessModel::haiku, ThreadRole {HarnessProvider::codex, "gpt-5", "high"}},
    };
    for (const auto& [stored, model, role] : cases) {
        // The role is read when a conversation opens, so the value has to be written before each
        // open().
        defaults.setValue(key, stored);
        HarnessSession& opened = HarnessSession::open(project, std::nullopt, false);
        EXPECT_EQ(opened.model(), model) << stored.toStdString();
        EXPECT_EQ(opened.mainRole(), role) << stored.toStdString();
        EXPECT_EQ(opened.permission(), HarnessPermission::bypassPermissions);
    }
    // The Codex role of the last case is still stored here. That case gives haiku too, so the
    // empty main role is what tells a thread from a top-level conversation.
    HarnessSession& child = HarnessSession::open(project, HarnessSession::session(project).id, false);
    EXPECT_FALSE(child.mainRole()) << "a thread ignores the main role";
    EXPECT_EQ(child.model(), HarnessModel::haiku);
}

TEST_F(OpenClose, ADraftJoinsTheListWithItsFirstTurn)
{
    const Project project = localProject();
    // Making the parent does not save the list either, which is why it is still null after the
    // draft is made.
    const QUuid parent = HarnessSession::session(project).id;
    AgentDefinition reviewer;
    reviewer.slug = "reviewer";
    reviewer.name = "Reviewer";
    reviewer.kind = ThreadKind::research;
    // The draft takes its model from this role, so sonnet is expected without any setModel() call.
    reviewer.role = ThreadRole {HarnessProvider::claude, "sonnet", ""};
    HarnessSession& draft = HarnessSession::draft(reviewer, project, parent);
    EXPECT_EQ(draft.name(), "Reviewer");
    EXPECT_EQ(draft.kind, ThreadKind::research);
    EXPECT_EQ(draft.model(), HarnessModel::sonnet);
    EXPECT_EQ(draft.parentID, parent);
    EXPECT_FALSE(HarnessSession::thread(draft.id, project.id)) << "a draft is not listed";
    EXPECT_TRUE(storedList(project.id).is_null()) << "nor saved";

    // The first send lists and saves the draft before it returns: the checks below follow without
    // any waiting. The saved list then holds two records, the parent at 0 and the draft at 1.
    draft.send("Review the login change", false, false);
    EXPECT_EQ(HarnessSession::thread(draft.id, project.id), &draft);
    EXPECT_EQ(HarnessSession::selectedThreadID(project.id), parent) << "the selection stays";
    const Json saved = storedList(project.id);
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[1]["agent"], "reviewer");
    EXPECT_EQ(saved[1]["name"], "Reviewer");
    // The turn itself runs on after send() returns, so the test waits for its end before it goes
    // on to the next draft.
    ASSERT_TRUE(waitUntil([&] { return idle(draft) && draft.hasEndedTurn(); }));

    // A draft that never sends is let go without a trace.
    const QUuid dropped = HarnessSession::draft(reviewer, project, parent).id;
    HarnessSession::discardDraft(dropped);
    EXPECT_FALSE(HarnessSession::thread(dropped));
    EXPECT_EQ(storedList(project.id).size(), 2u);
}

TEST_F(OpenClose, SelectingSavesAndUnloadsTheEarlierRowsOfTheOneLeft)
{
    const Project project = localProject();
    HarnessSession& first = HarnessSession::session(project);
    HarnessSession& second = HarnessSession::open(project, std::nullopt, false);
    // One archived row is enough: loading a page of up to 60 brings it in and leaves no more to
    // fetch.
    archiveRows(first, {HarnessItem("old", HarnessItem::Kind::user, "earlier")});
    QFuture<void> page = first.loadEarlier(60);
    ASSERT_TRUE(waitUntil([&] { return page.isFinished(); }));
    // These two are the state that select() has to undo, so the test stops here if the row did not
    // load.
    ASSERT_EQ(first.archive().earlierItems.size(), 1u);
    ASSERT_FALSE(first.archive().hasMoreEarlier);
    const int revision = HarnessThreads::shared().revision();
    // The project's first conversation was the selected one, so it is the one being left.
    HarnessSession::select(second.id, project.id);
    EXPECT_TRUE(first.archive().earlierItems.empty());
    EXPECT_TRUE(first.archive().hasMoreEarlier) << "the rows are still in the archive";
    EXPECT_EQ(Defaults::standard().value(selectedKey(project.id)).toString(), uuidText(second.id));
    EXPECT_EQ(HarnessThreads::shared().revision(), revision + 1);
    // Selecting the current conversation again and selecting an unknown id both return without
    // raising the revision, so observers are not woken for nothing.
    HarnessSession::select(second.id, project.id);
    HarnessSession::select(QUuid::createUuid(), project.id);
    EXPECT_EQ(HarnessThreads::shared().revision(), revision + 1) << "nothing changed twice";
}

TEST_F(OpenClose, ClosingChoosesTheNextSelectionAsThePartSays)
{
    const Project project = localProject();
    HarnessSession& a = HarnessSession::session(project);
    HarnessSession& b = HarnessSession::open(project, std::nullopt, false);
    HarnessSession& c = HarnessSession::open(project, std::nullopt, false);
    HarnessSession& d = HarnessSession::open(project, std::nullopt, false);
    // The ids are copied while all four are open, so the later steps do not depend on references
    // to closed conversations.
    const QUuid bID = b.id, cID = c.id, dID = d.id;

    // The selected one at index 2 of 4: the one that moves into index 2.
    HarnessSession::select(cID, project.id);
    // The list a, b, c, d becomes a, b, d, and index 2 now holds d.
    EXPECT_EQ(HarnessSession::close(cID, project.id), dID);
    // This reads through the reference after close(), so closing must not destroy the object at
    // once.
    EXPECT_TRUE(c.isClosed);
    // The last one: the new last.
    EXPECT_EQ(HarnessSession::close(dID, project.id), bID);
    // One that is not selected leaves the selection alone.
    HarnessSession& child = HarnessSession::open(project, a.id, false);
    const QUuid childID = child.id;
    // The returned id is the selection after closing, not a neighbour of the closed conversation:
    // b was selected and stays so.
    EXPECT_EQ(HarnessSession::close(a.id, project.id), bID) << "a and its thread go";
    EXPECT_FALSE(HarnessSession::thread(childID, project.id));
    EXPECT_EQ(idsOf(HarnessSession::conversations(project.id)), QList<QUuid> {bID});
    // An unknown id gives no value at all, which sets it apart from a close that kept the
    // selection.
    EXPECT_EQ(HarnessSession::close(QUuid::createUuid(), project.id), std::nullopt);
}

TEST_F(OpenClose, ClosingASelectedThreadSelectsItsParentAndTakesItsDescendants)
{
    const Project project = localProject();
    HarnessSession& top = HarnessSession::session(project);
    // This one tells the two rules apart. By position alone, closing the child at index 2 of top,
    // other, child, grandchild would choose the new last, which is other; a thread has to go to
    // its parent.
    HarnessSession& other = HarnessSession::open(project, std::nullopt, false);
    HarnessSession& child = HarnessSession::open(project, top.id, false);
    HarnessSession& grandchild = HarnessSession::open(project, child.id, true);
    const QUuid childID = child.id, grandchildID = grandchild.id;
    // Gives the grandchild a stored layout, so the check below can see that closing an ancestor
    // forgets the layouts of its descendants too.
    HarnessPanels::shared().open(HarnessPanels::Panel::editor, grandchildID);
    HarnessSession::select(childID, project.id);

    EXPECT_EQ(HarnessSession::close(childID, project.id), top.id);
    EXPECT_EQ(idsOf(HarnessSession::conversations(project.id)), (QList<QUuid> {top.id, other.id}));
    EXPECT_FALSE(HarnessPanels::shared().layouts().contains(grandchildID));
    const Json saved = storedList(project.id);
    EXPECT_EQ(saved.size(), 2u);
}

TEST_F(OpenClose, ClosingTheOnlyConversationLeavesAFreshOneLikeIt)
{
    const Project project = localProject();
    HarnessSession& only = HarnessSession::session(project);
    // The model and main role are set on the conversation itself, not on the project, so the fresh
    // one can only have them by copying.
    only.setModel(HarnessModel::sonnet);
    only.setMainRole(ThreadRole {HarnessProvider::gemini, "gemini-3-pro", ""});
    const QUuid onlyID = only.id;
    // The id has to be that of the replacement, since the project is never left without a
    // conversation.
    const std::optional<QUuid> selected = HarnessSession::close(onlyID, project.id);
    const std::vector<HarnessSession*> left = HarnessSession::conversations(project.id);
    // Guards the front() calls below, which are undefined on an empty vector.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_NE(left.front()->id, onlyID);
    EXPECT_EQ(selected, left.front()->id);
    EXPECT_EQ(left.front()->projectPath, project.path);
    EXPECT_EQ(left.front()->model(), HarnessModel::sonnet);
    EXPECT_EQ(left.front()->mainRole(), (ThreadRole {HarnessProvider::gemini, "gemini-3-pro", ""}));
}

TEST_F(OpenClose, TwinsOfOneClaudeSessionFoldIntoTheConversationThatTookIt)
{
    const Project project = localProject();
    HarnessSession& twin = HarnessSession::session(project);
    twin.setClaudeSessionID("claude-1");
    HarnessSession& worker = HarnessSession::open(project, twin.id, false);
    worker.openedBy = twin.id;
    // It shares the id but has a parent, so folding keeps it and only moves it to the new parent.
    worker.setClaudeSessionID("claude-1"); // a thread holding it is no twin
    HarnessSession& other = HarnessSession::open(project, std::nullopt, false);
    // Holds no Claude session, so it must come through the fold unchanged.
    other.setCodexThreadID("thread-1");
    HarnessSession& taker = HarnessSession::open(project, std::nullopt, false);
    const QUuid twinID = twin.id;
    // Selecting the one that will go makes the fold move the selection as well.
    HarnessSession::select(twinID, project.id);

    taker.setClaudeSessionID("claude-1");
    // The conversation the call is made on is the one that stays, even though its twin is older
    // and comes first in the list.
    taker.absorbTwins();
    // Only the twin drops out of twin, worker, other, taker; the rest keep their order.
    EXPECT_EQ(idsOf(HarnessSession::conversations(project.id)), (QList<QUuid> {worker.id, other.id, taker.id}));
    EXPECT_EQ(worker.parentID, taker.id);
    EXPECT_EQ(worker.openedBy, taker.id) << "its report goes to the conversation that stays";
    // Follows from the moved links: with the old ones, the worker would still point to a
    // conversation that is gone.
    EXPECT_EQ(worker.integrationOwner(), &taker);
    EXPECT_EQ(HarnessSession::selectedThreadID(project.id), taker.id);
    EXPECT_EQ(storedList(project.id).size(), 3u);

    // Nothing to fold: nothing changes.
    const int revision = HarnessThreads::shared().revision();
    other.absorbTwins();
    EXPECT_EQ(HarnessThreads::shared().revision(), revision);
}
