// The registry's lookups: first use restores a local project once, the
// selection falls back to the newest top-level conversation, and a removed
// project takes its conversations and stored list with it.

#include "tests/app/Registry/RegistryFixture.h"

#include "app/Harness/Workspaces/DesignWorkspace.h"
#include "app/Harness/Session/HarnessPanels.h"
#include "app/Harness/Parts/HarnessThreads.h"
#include "app/Store/ProjectStore.h"
#include "app/Trajectory/TrajectoryStore.h"

using namespace mirovanti;
using namespace mirovanti::test;

using RegistryLookup = RegistryFixture;

// The record is stored before anything asks for the project. conversations() is checked first
// because it reports what is already held without restoring, while sessions() is the call that
// triggers the restore.
TEST_F(RegistryLookup, AProjectIsRestoredOnceOnItsFirstUse)
{
    const Project project = localProject();
    const QUuid stored = QUuid::createUuid();
    storeList(project.id, list({record(stored, R"("name":"Stored")")}));
    EXPECT_TRUE(HarnessSession::conversations(project.id).empty()) << "nothing before the first use";
    EXPECT_EQ(idsOf(HarnessSession::sessions(project)), QList<QUuid> {stored});

    // Restored once: a stored list written later is not read again.
    storeList(project.id, list({record(QUuid::createUuid())}));
    // The list written just above carries a different random id, so a second restore would show
    // here as an id other than stored.
    EXPECT_EQ(idsOf(HarnessSession::sessions(project)), QList<QUuid> {stored});

    // A project whose first restore brought nothing gets one fresh conversation, not a second restore.
    const Project empty = localProject("empty");
    // Nothing is stored under this project's id, so the one conversation that comes back was made
    // by the lookup itself.
    const auto first = HarnessSession::sessions(empty);
    ASSERT_EQ(first.size(), 1u);
    storeList(empty.id, list({record(QUuid::createUuid())}));
    // Equal ids prove two things at once: the list stored in the meantime was not read, and the
    // fresh conversation was not replaced by another fresh one.
    EXPECT_EQ(idsOf(HarnessSession::sessions(empty)), idsOf(first));
}

// Setting hostID is what turns the local project into a server's. The stored list is there to be
// ignored: both lookups stay empty, so neither the restore nor the fresh conversation of a local
// project takes place.
TEST_F(RegistryLookup, AServersProjectIsNeverRestoredNorGivenAConversationByTheList)
{
    Project remote = localProject("remote");
    remote.hostID = "host-1";
    storeList(remote.id, list({record(QUuid::createUuid())}));
    EXPECT_TRUE(HarnessSession::sessions(remote).empty());
    EXPECT_TRUE(HarnessSession::conversations(remote.id).empty());
}

// session() makes the first conversation, and open() adds a meeting without selecting it and a
// thread that takes the selection. Closing what is selected then forces the fallback.
TEST_F(RegistryLookup, TheSelectionFallsBackToTheNewestTopLevelConversation)
{
    const Project project = localProject();
    HarnessSession& top = HarnessSession::session(project);
    HarnessSession& meeting = HarnessSession::open(project, std::nullopt, false);
    meeting.isMeeting = true;
    // The second argument names the parent and the third asks for the selection, so a thread can
    // be the selected conversation. The meeting above was opened with false and did not take it.
    HarnessSession& child = HarnessSession::open(project, top.id, true);
    EXPECT_EQ(HarnessSession::selectedThreadID(project.id), child.id);
    EXPECT_EQ(HarnessSession::existing(project.id), &child);

    // A selection naming a conversation that is gone: the newest top-level one that is no meeting.
    HarnessSession::close(child.id, project.id);
    // Selecting comes before closing so that the meeting is what the selection names when it goes.
    // With the thread closed already, top is the one conversation left to fall back on.
    HarnessSession::select(meeting.id, project.id);
    HarnessSession::close(meeting.id, project.id);
    EXPECT_EQ(HarnessSession::currentSessionID(project.id), top.id);
    // The address is compared because session() can also create a conversation; here it has to
    // return the one it already has.
    EXPECT_EQ(&HarnessSession::session(project), &top);
    // An unknown project gets an empty answer from both lookups, and nothing is created for it.
    EXPECT_FALSE(HarnessSession::currentSessionID(QUuid::createUuid()));
    EXPECT_EQ(HarnessSession::existing(QUuid::createUuid()), nullptr);
}

// Both conversations are built by hand and registered through add(), which leaves the selection
// unset. That state is needed here, since open() with true would have selected one.
TEST_F(RegistryLookup, ExistingWithoutASelectionIsTheLastConversationEvenAThread)
{
    const Project project = localProject();
    auto& top = HarnessSession::add(std::make_unique<HarnessSession>(project.id, project.path));
    auto& child = HarnessSession::add(std::make_unique<HarnessSession>(project.id, project.path));
    child.parentID = top.id;
    EXPECT_FALSE(HarnessSession::selectedThreadID(project.id));
    // The two lookups part here: existing() takes the last conversation added whatever its parent,
    // while currentSessionID() passes over the thread and answers with top.
    EXPECT_EQ(HarnessSession::existing(project.id), &child);
    EXPECT_EQ(HarnessSession::children(top.id, project.id), std::vector<HarnessSession*> {&child});
    EXPECT_EQ(HarnessSession::currentSessionID(project.id), top.id) << "threads are never the current one";
}

// A design chat is held by its workspace and not by a project's list. thread() with an id alone
// therefore has to search both places, while thread() with a project id looks in that project's
// list and finds no design chat.
TEST_F(RegistryLookup, ThreadsAreFoundInDesignWorkspacesAndEveryProject)
{
    const Project project = localProject();
    HarnessSession& conversation = HarnessSession::session(project);
    // held keeps the chat alive to the end of the test, so the design reference stays valid after
    // removeRemote(). Its own project id is random: only the design context and the workspace tie
    // it to the project.
    auto held = std::make_shared<HarnessSession>(QUuid::createUuid(), dir.path());
    HarnessSession& design = *held;
    design.designContext = WorkDesignContext(project.id, "local", dir.path(), std::nullopt, dir.path() + "/design");
    DesignWorkspace::workspace(project.path, ProjectStore::host(project), project.id).adoptRemote(held, QUuid::createUuid());
    EXPECT_EQ(HarnessSession::thread(design.id), &design) << "a design chat belongs to no project's list";
    EXPECT_EQ(HarnessSession::thread(conversation.id), &conversation);
    EXPECT_EQ(HarnessSession::thread(QUuid::createUuid()), nullptr);
    EXPECT_EQ(HarnessSession::thread(design.id, project.id), nullptr);

    // The working count takes in the project's busy design chat, never a busy meeting or a closed conversation.
    design.setBusy(true);
    HarnessSession& meeting = HarnessSession::open(project, std::nullopt, false);
    meeting.isMeeting = true;
    meeting.setBusy(true);
    // One is the design chat alone, as the busy meeting adds nothing. The busy conversation makes
    // it two, and marking it closed brings the count back to one although it is still busy.
    EXPECT_EQ(HarnessSession::workingCount(project.id), 1);
    conversation.setBusy(true);
    EXPECT_EQ(HarnessSession::workingCount(project.id), 2);
    conversation.isClosed = true;
    EXPECT_EQ(HarnessSession::workingCount(project.id), 1);
    conversation.isClosed = false;
    conversation.setBusy(false);
    meeting.setBusy(false);
    design.setBusy(false);
    // The chat was adopted into a workspace reached through a static lookup, not one this test
    // owns, so it has to be taken out by hand.
    DesignWorkspace::removeRemote(design);
}

TEST_F(RegistryLookup, TheHolderOfAClaudeSessionIsATopLevelConversation)
{
    const Project project = localProject();
    HarnessSession& top = HarnessSession::session(project);
    HarnessSession& child = HarnessSession::open(project, top.id, false);
    // The thread gets the id first and alone. A null answer then shows that threads are skipped,
    // not merely outranked by a top-level conversation with the same id.
    child.setClaudeSessionID("shared-session");
    EXPECT_EQ(HarnessSession::holder("shared-session", project.id), nullptr) << "a thread is no holder";
    top.setClaudeSessionID("shared-session");
    EXPECT_EQ(HarnessSession::holder("shared-session", project.id), &top);
}

TEST_F(RegistryLookup, TheRosterReminderReachesStartedConversationsOnly)
{
    const Project project = localProject();
    QVariantMap roles;
    // A value is a provider, a slash and a model: claude/opus is announced as Opus (Claude).
    // codex// and gemini/ name no model and have to read Codex default and Gemini default.
    for (const auto& [kind, role] : std::vector<std::pair<QString, QString>> {
             {"orchestrate", "claude/opus"}, {"research", "claude/sonnet"}, {"build", "codex//"},
             {"long", "claude/haiku"}, {"execute", "gemini/"}, {"design", "claude/fable"}})
        roles.insert(kind, role);
    Defaults::standard().setValue("projectThreadRoles." + uuidText(project.id), roles);
    HarnessSession& fresh = HarnessSession::session(project);
    HarnessSession& talked = HarnessSession::open(project, std::nullopt, false);
    // One user row is what makes this conversation a started one; fresh has no rows and is passed
    // over.
    talked.setItems({HarnessItem("u1", HarnessItem::Kind::user, "hello")});

    HarnessSession::announceRoster(project.id);
    EXPECT_TRUE(fresh.pendingContext.isEmpty()) << "its first briefing carries the roster";
    ASSERT_EQ(talked.pendingContext.size(), 1);
    // QVariantMap keeps its keys sorted, which would put build first. The order expected here,
    // beginning with orchestrate, therefore has to come from the announcement and not from the
    // stored map.
    EXPECT_EQ(talked.pendingContext.front(),
              "<system-reminder summary=\"the agent roster changed\">Who runs which kind of thread has just been "
              "changed. It is now — orchestrate: Opus (Claude), research: Sonnet (Claude), build: Codex default "
              "(Codex), long: Haiku (Claude), execute: Gemini default (Gemini), design: Fable (Claude). A thread "
              "already running keeps what it started on; anything you open from now on uses this. Nothing else "
              "about how you delegate has changed.</system-reminder>");
}

TEST_F(RegistryLookup, AForgottenProjectLeavesNothingBehind)
{
    const Project project = localProject();
    HarnessSession& conversation = HarnessSession::session(project);
    HarnessSession::open(project, std::nullopt, true);
    HarnessPanels::shared().open(HarnessPanels::Panel::terminal, conversation.id);
    // Both keys have to exist before forget(), otherwise the checks for their absence below would
    // pass without it having removed anything.
    ASSERT_TRUE(Defaults::standard().contains(listKey(project.id)));
    ASSERT_TRUE(Defaults::standard().contains(selectedKey(project.id)));
    Defaults::standard().setValue("harnessMainRole." + uuidText(project.id), "claude/sonnet");
    // Read right before forget() so that the difference is its doing alone. Two conversations go,
    // yet the revision is expected to rise by exactly one.
    const int revision = HarnessThreads::shared().revision();

    HarnessSession::forget(project.id);
    EXPECT_FALSE(Defaults::standard().contains(listKey(project.id)));
    EXPECT_FALSE(Defaults::standard().contains(selectedKey(project.id)));
    EXPECT_TRUE(Defaults::standard().contains("harnessMainRole." + uuidText(project.id))) << "the role stays";
    EXPECT_TRUE(HarnessSession::conversations(project.id).empty());
    EXPECT_FALSE(HarnessSession::selectedThreadID(project.id));
    EXPECT_FALSE(HarnessPanels::shared().layouts().contains(conversation.id));
    EXPECT_EQ(HarnessThreads::shared().revision(), revision + 1);
    // Its pending archive pass went with it: nothing is saved for it again.
    settle(600);
    // The wait gives a delayed save the time to run; one that had survived forget() would have
    // written the list key again by now.
    EXPECT_FALSE(Defaults::standard().contains(listKey(project.id)));
}

TEST_F(RegistryLookup, RemovingAProjectFromTheStoreForgetsItsConversations)
{
    ProjectStore store(dir.path() + "/projects.json");
    // The registry learns of a removal by following the store, so this has to come before
    // removeProject(). The test never calls forget() itself.
    HarnessSession::follow(store);
    const Project project = store.addProject(localProject().path);
    HarnessSession::open(project, std::nullopt, true);
    ASSERT_TRUE(Defaults::standard().contains(listKey(project.id)));
    // A QPointer turns null when its object is destroyed, which makes the end of the trajectory
    // store visible without owning it.
    QPointer<TrajectoryStore> trajectory(&TrajectoryStore::store(project.id, project.path));
    store.removeProject(project.id);
    EXPECT_TRUE(HarnessSession::conversations(project.id).empty());
    EXPECT_FALSE(Defaults::standard().contains(listKey(project.id)));
    // deleteLater() only posts an event, and no event loop runs here to deliver it. Sending the
    // deferred deletes by hand makes the check below independent of when a loop next turns.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(trajectory.isNull()) << "its trajectory store went with it";
}
