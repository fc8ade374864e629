// The design workspaces: one per Work project and host object, what choosing
// a design prepares and keeps, the busy guard on renames and removals, the
// live conversations, the pickers by folder and opening a design chat.
#include "tests/app/Harness/HarnessFixture.h"

#include "app/Agent/DesignTeamRunner.h"
#include "app/Design/DesignProjectStore.h"
#include "app/Design/DesignWorkspaceServices.h"
#include "app/Design/WorkDesignStudioController.h"
#include "app/Harness/Workspaces/DesignAgentSessions.h"
#include "app/Harness/Workspaces/DesignWorkspace.h"
#include "app/Harness/Parts/HarnessThreads.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "tests/app/Design/DesignTestSupport.h"
#include "tests/support/FakeRemoteHost.h"

#include <QDir>
#include <QSignalSpy>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// A server's services that present every design from one mirror folder and
// mirror one conversation the host has per call.
struct MirrorServices : DesignWorkspaceServices {
    // The counter is shared because the factory hands the service object away; the test keeps its
    // own pointer to read the count. Without an argument the object counts for itself.
    explicit MirrorServices(std::shared_ptr<int> listings = std::make_shared<int>(0))
        : listings(std::move(listings))
    {
    }
    QFuture<QString> preparePresentation(const WorkDesignContext& context) override
    {
        // Keeps the last part of the design's folder: a root ending in "/.mirovanti/design/shop"
        // is presented as "/mirror/shop".
        return QtFuture::makeReadyFuture(QStringLiteral("/mirror/") + context.designRoot.section(QLatin1Char('/'), -1));
    }
    QFuture<std::shared_ptr<HarnessSession>> createSession(const WorkDesignContext&, const QUuid&) override
    {
        // Answers with a null session. The conversations this server is said to have come from
        // sessions() instead.
        return QtFuture::makeReadyFuture(std::shared_ptr<HarnessSession>());
    }
    QFuture<std::vector<std::shared_ptr<HarnessSession>>> sessions(const WorkDesignContext& context) override
    {
        // Counted on each call, so a test can tell a set that was reused from one for which the
        // host was asked again.
        ++*listings;
        Project work;
        work.id = context.workProjectID;
        work.path = context.workRoot;
        work.hostID = context.hostID;
        auto link = std::make_shared<RemoteSessionLink>(work, nullptr, true);
        // The id is random on each call, so a second listing would bring a different conversation
        // and not the one a test already holds.
        auto mirrored
            = std::make_shared<HarnessSession>(QUuid::createUuid(), work, std::nullopt, std::move(link), context);
        return QtFuture::makeReadyFuture(std::vector<std::shared_ptr<HarnessSession>> {mirrored});
    }
    QFuture<DesignExport::Report> exportPlan(const WorkDesignContext&, const DesignExportPlan&) override
    {
        return QtFuture::makeReadyFuture(DesignExport::Report());
    }
    QFuture<QString> writeSample(const WorkDesignContext&) override { return QtFuture::makeReadyFuture(QString()); }
    QFuture<void> applyTemplate(const WorkDesignContext&, const QString&) override { return QtFuture::makeReadyFuture(); }

    std::shared_ptr<int> listings;
};

// Workspaces are found through a static lookup that can outlast a test, so the tests take a new
// project id to get one of their own.
class DesignWorkspaceTest : public HarnessFixture {
protected:
    void TearDown() override
    {
        // The factory is static as well. Left in place, it would serve the test that expects a
        // server without services to be refused, and the result would depend on the order of the
        // tests.
        DesignWorkspaceServiceFactory::remoteFactory().reset();
        HarnessFixture::TearDown();
    }
    // Links in the directory's path are resolved so that expected paths match as text. "work" is
    // added afterwards because canonicalPath() gives an empty string for a folder that does not
    // exist yet.
    QString work() const { return QDir(dir.path()).canonicalPath() + "/work"; }
    // The local workspaces of a test share one folder and one host object, so the project id alone
    // tells them apart.
    DesignWorkspace& local(const QUuid& workID)
    {
        QDir().mkpath(work());
        return DesignWorkspace::workspace(work(), designThisMachine(), workID);
    }
    // Waits until the design exists. The store turns the given name into a folder name, "Landing
    // One" into "landing-one", and the tests build their expected paths from that.
    static DesignProject create(DesignWorkspace& workspace, const QString& name)
    {
        return awaited(workspace.store().createWorkProject(name, std::nullopt, QUuid::createUuid()));
    }
    static bool lists(const std::vector<HarnessSession*>& sessions, const HarnessSession* session)
    {
        return std::find(sessions.begin(), sessions.end(), session) != sessions.end();
    }
};

} // namespace

TEST_F(DesignWorkspaceTest, OnePerHostObjectAndProject)
{
    const QUuid workID = QUuid::createUuid();
    DesignWorkspace& first = local(workID);
    EXPECT_EQ(&local(workID), &first);
    // Same folder and same host object, but another project id: that is enough for a separate
    // workspace.
    EXPECT_NE(&local(QUuid::createUuid()), &first);

    const auto lab = std::make_shared<FakeRemoteHost>(QStringLiteral("lab"), dir.path());
    DesignWorkspace& served = DesignWorkspace::workspace("/srv/app", lab, workID);
    EXPECT_EQ(&DesignWorkspace::workspace("/srv/app", lab, workID), &served);
    // A new connection object for the same server makes a new workspace.
    const auto again = std::make_shared<FakeRemoteHost>(QStringLiteral("lab"), dir.path());
    // Both hosts carry the same name and directory, so the object's identity is the one thing that
    // differs. Matching by name would hand back a workspace still tied to the old connection.
    DesignWorkspace& replaced = DesignWorkspace::workspace("/srv/app", again, workID);
    EXPECT_NE(&replaced, &served);
    // From here on the lookup finds the new workspace, and its store works through the new host
    // object.
    EXPECT_EQ(&DesignWorkspace::workspace("/srv/app", again, workID), &replaced);
    EXPECT_EQ(replaced.store().host(), again);
}

TEST_F(DesignWorkspaceTest, ChoosingADesignPresentsItsFolderAndKeepsItsSessions)
{
    DesignWorkspace& workspace = local(QUuid::createUuid());
    const DesignProject shop = create(workspace, "Shop");
    const DesignProject blog = create(workspace, "Blog");
    // Creating designs chooses none of them, so there is no set of sessions until a design is
    // selected.
    EXPECT_EQ(workspace.selectedSessions(), nullptr);

    const QUuid unlisted = QUuid::createUuid();
    // A failed choice is told twice, through the future and through serviceError(), and leaves
    // nothing presented.
    EXPECT_EQ(failureOf(workspace.selectWorkProject(unlisted)), "Design unavailable: " + uuidText(unlisted));
    EXPECT_EQ(workspace.serviceError(), "Design unavailable: " + uuidText(unlisted));
    EXPECT_EQ(workspace.presentationRoot(), std::nullopt);

    awaited(workspace.selectWorkProject(shop.id));
    // The next choice that succeeds clears the error left by the failed one.
    EXPECT_EQ(workspace.serviceError(), std::nullopt);
    EXPECT_EQ(workspace.presentationRoot(), work() + "/.mirovanti/design/shop");
    EXPECT_EQ(workspace.store().selectedID(), shop.id);
    DesignAgentSessions* shopSessions = workspace.selectedSessions();
    ASSERT_NE(shopSessions, nullptr);
    EXPECT_EQ(shopSessions->root(), work() + "/.mirovanti/design/shop");
    EXPECT_EQ(shopSessions->designContext(), workspace.store().context(shop.id));
    HarnessSession* shopChat = workspace.selectedSession();
    EXPECT_FALSE(shopChat->isHiddenBrowserSession);

    // Leaving a design hides its chat but keeps the set, so a turn could go on in it and coming
    // back finds the same objects.
    awaited(workspace.selectWorkProject(blog.id));
    EXPECT_TRUE(shopChat->isHiddenBrowserSession) << "the set left is hidden";
    EXPECT_NE(workspace.selectedSessions(), shopSessions);
    EXPECT_TRUE(lists(DesignWorkspace::liveSessions(), shopChat)) << "and its chat still live";
    awaited(workspace.selectWorkProject(shop.id));
    EXPECT_EQ(workspace.selectedSessions(), shopSessions) << "reused, not made again";
    EXPECT_FALSE(shopChat->isHiddenBrowserSession);

    // A picker answers only for the very folder presented.
    const QString root = *workspace.presentationRoot();
    EXPECT_EQ(DesignWorkspace::picker(root), &workspace.picker());
    // The folder is compared as text, so a trailing slash is already another folder.
    EXPECT_EQ(DesignWorkspace::picker(root + "/"), nullptr);
    // Blog has been chosen before and still has a set, but it is not the design presented now.
    EXPECT_EQ(DesignWorkspace::picker(work() + "/.mirovanti/design/blog"), nullptr);
}

TEST_F(DesignWorkspaceTest, ABusyDesignIsNeitherRenamedNorRemoved)
{
    DesignWorkspace& workspace = local(QUuid::createUuid());
    const DesignProject shop = create(workspace, "Shop");
    const DesignProject blog = create(workspace, "Blog");
    // Both designs are chosen so that both have a live set; shop comes last and stays the selected
    // one.
    awaited(workspace.selectWorkProject(blog.id));
    awaited(workspace.selectWorkProject(shop.id));
    HarnessSession* chat = workspace.selectedSession();
    chat->setBusy(true);
    const QString busy = "Finish the active design turn before changing its folder.";
    // The refusal comes before anything is touched: the checks below find the folder in place and
    // the same conversation selected.
    EXPECT_EQ(failureOf(workspace.renameWorkProject(shop.id, "Store")), busy);
    EXPECT_EQ(failureOf(workspace.removeWorkProject(shop.id, false)), busy);
    EXPECT_TRUE(QFileInfo(work() + "/.mirovanti/design/shop").isDir());
    EXPECT_EQ(workspace.selectedSession(), chat);
    // This call gives back no future to wait on, so its refusal can be seen only in
    // serviceError(), and some time later.
    workspace.renameProject(shop.id, "Store");
    ASSERT_TRUE(waitUntil([&] { return workspace.serviceError() == busy; }));

    // Another design's turn does not hold this one back.
    awaited(workspace.renameWorkProject(blog.id, "Notes"));
    EXPECT_TRUE(QFileInfo(work() + "/.mirovanti/design/notes").isDir());

    chat->setBusy(false);
    // The rename that was refused now goes through. The old folder's set is closed and another is
    // opened on the new folder, so pointers into the old set must not be kept across a rename.
    awaited(workspace.renameWorkProject(shop.id, "Store"));
    EXPECT_EQ(workspace.presentationRoot(), work() + "/.mirovanti/design/store");
    ASSERT_NE(workspace.selectedSessions(), nullptr);
    EXPECT_EQ(workspace.selectedSessions()->root(), work() + "/.mirovanti/design/store");
    EXPECT_FALSE(lists(DesignWorkspace::liveSessions(), chat)) << "the old folder's sessions are shut down";

    // Removing the selected design presents the store's next choice.
    awaited(workspace.removeWorkProject(workspace.store().selectedID().value(), false));
    EXPECT_EQ(workspace.presentationRoot(), work() + "/.mirovanti/design/notes");
    awaited(workspace.removeWorkProject(workspace.store().selectedID().value(), true));
    EXPECT_EQ(workspace.presentationRoot(), std::nullopt);
    EXPECT_EQ(workspace.selectedSessions(), nullptr);
}

TEST_F(DesignWorkspaceTest, ARenamedDesignsTeamJobsAndConversationsMoveWithItsFolder)
{
    DesignWorkspace& workspace = local(QUuid::createUuid());
    const DesignProject landing = create(workspace, "Landing One");
    const QString before = work() + "/.mirovanti/design/landing-one";
    // load() enters the folder in the runner's jobs, which are keyed by the folder's path. The
    // rename has to move that key along with the folder.
    DesignTeamRunner::shared().load(before);
    ASSERT_EQ(DesignTeamRunner::shared().jobs().count(before), 1u);
    awaited(workspace.selectWorkProject(landing.id));
    // A turn that ended a minute ago keeps the conversation in the sidebar's Active list.
    HarnessSession& talked = *workspace.selectedSessions()->current();
    const QDateTime ended = QDateTime::currentDateTimeUtc().addSecs(-60);
    // Set by hand, without running a turn, so that the exact time can be looked for after the
    // rename.
    talked.finishedAt = ended;
    // Id and time are kept as copies because the rename replaces the folder's conversations; the
    // reference is not used after it.
    const QUuid talkedID = talked.id;
    // The revision only has to be higher afterwards, so the test does not fix how many changes one
    // rename announces.
    const int told = HarnessThreads::shared().revision();
    awaited(workspace.renameWorkProject(landing.id, "Landing Two"));
    const QString after = work() + "/.mirovanti/design/landing-two";
    // The live conversations are the new folder's, still as recent, and their lists are told.
    EXPECT_GT(HarnessThreads::shared().revision(), told);
    // Two checks in one pass: a live conversation of this design may not point at the old folder,
    // and at least one must have both the old id and the old finishing time.
    bool stillRecent = false;
    for (const HarnessSession* live : DesignWorkspace::liveSessions())
        if (live->designContext && live->designContext->designID == landing.id) {
            EXPECT_EQ(live->designContext->designRoot, after);
            stillRecent = stillRecent || (live->id == talkedID && live->finishedAt == ended);
        }
    EXPECT_TRUE(stillRecent);
    // Moved, not copied: the old path must have no jobs left and the new path exactly one entry.
    EXPECT_EQ(DesignTeamRunner::shared().jobs().count(before), 0u) << "a quit would write the old folder again";
    EXPECT_EQ(DesignTeamRunner::shared().jobs().count(after), 1u);
    EXPECT_FALSE(QFileInfo::exists(before));
    // A new design of the old name gets the old name, not a "-2".
    EXPECT_EQ(create(workspace, "Landing One").name, QStringLiteral("landing-one"));
}

TEST_F(DesignWorkspaceTest, AServerDesignNeedsTheRemoteServicesAndMirrorsItsChats)
{
    const auto lab = std::make_shared<FakeRemoteHost>(QStringLiteral("lab"), dir.path());
    // local() turns the server's path into the folder on this machine where the fake host keeps
    // it.
    QDir().mkpath(lab->local("/srv/app"));
    DesignWorkspace& workspace = DesignWorkspace::workspace("/srv/app", lab, QUuid::createUuid());
    const DesignProject made = create(workspace, "Shop");
    // Creating a design on the server works without the services; choosing it does not.
    EXPECT_EQ(failureOf(workspace.selectWorkProject(made.id)), "Design services unavailable on lab.");
    EXPECT_EQ(workspace.presentationRoot(), std::nullopt);

    // Installed after the refusal and used by the same workspace, which shows that the earlier
    // failure is not remembered.
    DesignWorkspaceServiceFactory::remoteFactory() = [](const std::shared_ptr<ProjectHost>&) {
        return std::make_unique<MirrorServices>();
    };
    awaited(workspace.selectWorkProject(made.id));
    EXPECT_EQ(workspace.presentationRoot(), "/mirror/shop");
    const std::vector<HarnessSession*> live = DesignWorkspace::liveSessions();
    // The mirror's id is random, so it is found by its design. Live sessions may have no design
    // context, which is why that is tested first.
    const auto mirrored = std::find_if(live.begin(), live.end(), [&](const HarnessSession* s) {
        return s->designContext && s->designContext->designID == made.id;
    });
    ASSERT_NE(mirrored, live.end());

    // A busy mirrored turn holds the design back too; a mirror that goes is let go.
    (*mirrored)->setBusy(true);
    EXPECT_EQ(failureOf(workspace.removeWorkProject(made.id, false)),
              "Finish the active design turn before changing its folder.");
    (*mirrored)->setBusy(false);
    // Copied out before the removal and afterwards compared by address alone, without reading the
    // session it pointed to.
    HarnessSession* gone = *mirrored;
    DesignWorkspace::removeRemote(*gone);
    EXPECT_FALSE(lists(DesignWorkspace::liveSessions(), gone));
}

TEST_F(DesignWorkspaceTest, AServerDesignsChatIsARemoteSetOverItsMirrors)
{
    const auto lab = std::make_shared<FakeRemoteHost>(QStringLiteral("lab"), dir.path());
    QDir().mkpath(lab->local("/srv/app"));
    DesignWorkspace& workspace = DesignWorkspace::workspace("/srv/app", lab, QUuid::createUuid());
    const DesignProject shop = create(workspace, "Shop");
    const DesignProject blog = create(workspace, "Blog");
    // One counter for every service object the factory makes in this test, so listings add up
    // across the designs.
    const auto listings = std::make_shared<int>(0);
    DesignWorkspaceServiceFactory::remoteFactory() = [listings](const std::shared_ptr<ProjectHost>&) {
        return std::make_unique<MirrorServices>(listings);
    };
    awaited(workspace.selectWorkProject(shop.id));
    DesignAgentSessions* sessions = workspace.selectedSessions();
    ASSERT_NE(sessions, nullptr);
    EXPECT_TRUE(sessions->isRemote());
    EXPECT_EQ(sessions->designContext(), workspace.store().context(shop.id));
    HarnessSession* chat = workspace.selectedSession();
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(chat->remoteLink);
    EXPECT_FALSE(chat->isHiddenBrowserSession) << "on screen";
    // A remote set keeps an index too, on this machine and at a path worked out from the design's
    // context.
    EXPECT_TRUE(QFileInfo::exists(DesignAgentSessions::remoteIndexPath(*sessions->designContext())));
    std::vector<HarnessSession*> live = DesignWorkspace::liveSessions();
    EXPECT_EQ(std::count(live.begin(), live.end(), chat), 1) << "in the set and the design's list, listed once";

    // Back to the design: the same set, without asking the host again.
    awaited(workspace.selectWorkProject(blog.id));
    EXPECT_TRUE(chat->isHiddenBrowserSession);
    awaited(workspace.selectWorkProject(shop.id));
    EXPECT_EQ(workspace.selectedSessions(), sessions);
    // One listing for shop and one for blog. Going back to shop adds none, since its set was kept.
    EXPECT_EQ(*listings, 2);

    // A conversation the host reports joins the set; one it drops leaves it.
    Project work;
    // The conversation is built for the workspace's own project and with shop's context, as a
    // mirror from the host would be, but under an id the set has not seen.
    work.id = workspace.store().workContext()->workProjectID;
    work.hostID = QStringLiteral("lab");
    auto reported = std::make_shared<HarnessSession>(QUuid::createUuid(), work, std::nullopt,
                                                     std::make_shared<RemoteSessionLink>(work, nullptr, true),
                                                     workspace.store().context(shop.id));
    workspace.adoptRemote(reported, shop.id);
    EXPECT_TRUE(sessions->loaded().contains(reported->id));
    // Joining the set does not change what is shown; that happens when the shown conversation is
    // dropped, and the one that joined takes over.
    EXPECT_EQ(workspace.selectedSession(), chat);
    DesignWorkspace::removeRemote(*chat);
    EXPECT_EQ(workspace.selectedSession(), reported.get());
    EXPECT_FALSE(sessions->loaded().contains(chat->id));
    // Dropping the last one makes the set start a new conversation. The test still holds the
    // dropped session, so the new one cannot turn up at the same address and pass for it.
    DesignWorkspace::removeRemote(*reported);
    HarnessSession* fresh = workspace.selectedSession();
    ASSERT_NE(fresh, reported.get());
    // The link is there from the start, but not yet marked as created.
    EXPECT_FALSE(fresh->remoteLink->created) << "a new conversation for the host to create";
    live = DesignWorkspace::liveSessions();
    EXPECT_EQ(std::count(live.begin(), live.end(), fresh), 1) << "registered with the workspace once";

    // A mirrored turn holds the design back; removing the design lets its conversations go.
    fresh->setBusy(true);
    EXPECT_EQ(failureOf(workspace.renameWorkProject(shop.id, "Store")),
              "Finish the active design turn before changing its folder.");
    // A refused rename leaves the very same set selected; it is not closed and opened again.
    EXPECT_EQ(workspace.selectedSessions(), sessions);
    fresh->setBusy(false);
    // The removal lets the session go, so its id is copied first and the search below compares ids
    // instead of pointers.
    const QUuid freshID = fresh->id;
    awaited(workspace.removeWorkProject(shop.id, false));
    live = DesignWorkspace::liveSessions();
    EXPECT_TRUE(std::none_of(live.begin(), live.end(), [&](const HarnessSession* s) { return s->id == freshID; }));
}

TEST_F(DesignWorkspaceTest, RemoteConversationsAreAdoptedOncePerId)
{
    const QUuid workID = QUuid::createUuid();
    DesignWorkspace& workspace = local(workID);
    const QUuid designID = QUuid::createUuid();
    // The design is never created in the store. The context's project id is what leads
    // registerRemote() to this workspace.
    const WorkDesignContext context(workID, "local", work(), designID, work() + "/.mirovanti/design/x");
    const QUuid chatID = QUuid::createUuid();
    // Two objects with one chat id, as when the same conversation is reported a second time.
    auto first = std::make_shared<HarnessSession>(workID, work(), chatID);
    auto second = std::make_shared<HarnessSession>(workID, work(), chatID);
    QSignalSpy changes(&workspace, &DesignWorkspace::changed);
    DesignWorkspace::registerRemote(first, designID, context);
    workspace.adoptRemote(first, designID);
    const std::vector<HarnessSession*> live = DesignWorkspace::liveSessions();
    EXPECT_EQ(std::count(live.begin(), live.end(), first.get()), 1);
    // Matched by id, not by address: the second object takes the first one's place instead of
    // standing beside it.
    workspace.adoptRemote(second, designID);
    EXPECT_FALSE(lists(DesignWorkspace::liveSessions(), first.get()));
    EXPECT_TRUE(lists(DesignWorkspace::liveSessions(), second.get()));
    // One change for registering, one for adopting the same object again and one for the
    // replacement. Adopting publishes even when the list stays the same.
    EXPECT_EQ(changes.count(), 3);

    // Another project's context finds no workspace; removing an unknown chat publishes nothing.
    auto elsewhere = std::make_shared<HarnessSession>(QUuid::createUuid(), work());
    DesignWorkspace::registerRemote(elsewhere, designID, WorkDesignContext(QUuid::createUuid(), "local", work(), designID, {}));
    EXPECT_FALSE(lists(DesignWorkspace::liveSessions(), elsewhere.get()));
    DesignWorkspace::removeRemote(*elsewhere);
    EXPECT_EQ(changes.count(), 3);
    // A chat that is really in the list does publish its removal, which brings the count from 3 to
    // 4.
    DesignWorkspace::removeRemote(*second);
    EXPECT_EQ(changes.count(), 4);
}

TEST_F(DesignWorkspaceTest, OpeningALiveChatShowsItsDesign)
{
    const QUuid workID = QUuid::createUuid();
    DesignWorkspace& workspace = local(workID);
    const DesignProject shop = create(workspace, "Shop");
    const DesignProject blog = create(workspace, "Blog");
    awaited(workspace.selectWorkProject(shop.id));
    HarnessSession* first = workspace.selectedSession();
    // Without a row the next line would get this same session back, and there would be no second
    // chat to switch away from.
    first->appendItem(HarnessItem("r1", HarnessItem::Kind::assistant, "row"));
    // The new chat becomes shop's current, so opening the first one later has to change the
    // conversation as well as the design.
    HarnessSession& second = workspace.selectedSessions()->newSession();
    awaited(workspace.selectWorkProject(blog.id));

    // Unknown chats and projects change nothing.
    awaited(DesignWorkspace::openLiveSession(QUuid::createUuid(), workID));
    awaited(DesignWorkspace::openLiveSession(first->id, QUuid::createUuid()));
    EXPECT_EQ(workspace.store().selectedID(), blog.id);
    EXPECT_EQ(WorkDesignStudioController::shared().state(workID).isOpen, false);

    // One call does three things: it selects the chat's design, shows that chat in the design's
    // set and records the studio as open on it.
    awaited(DesignWorkspace::openLiveSession(first->id, workID));
    EXPECT_EQ(workspace.store().selectedID(), shop.id);
    EXPECT_EQ(workspace.selectedSession(), first);
    EXPECT_NE(workspace.selectedSession(), &second);
    const WorkDesignStudioController::Saved saved = WorkDesignStudioController::shared().state(workID);
    EXPECT_TRUE(saved.isOpen);
    EXPECT_EQ(saved.selectedID, shop.id);
}

TEST_F(DesignWorkspaceTest, TheAppLevelWorkspaceShowsItsCurrentProjectAndComesLast)
{
    // A Work project with a live chat comes first, so that the place of the app-level chat in the
    // list can be seen.
    DesignWorkspace& workspace = local(QUuid::createUuid());
    const DesignProject shop = create(workspace, "Shop");
    awaited(workspace.selectWorkProject(shop.id));
    DesignWorkspace& shared = DesignWorkspace::shared();
    EXPECT_EQ(&DesignWorkspace::shared(), &shared);
    ASSERT_NE(shared.selectedSessions(), nullptr);
    EXPECT_EQ(shared.selectedSessions()->root(), shared.store().root(shared.store().currentID()));
    const std::vector<HarnessSession*> live = DesignWorkspace::liveSessions();
    ASSERT_FALSE(live.empty());
    EXPECT_EQ(live.back(), shared.selectedSession());
    EXPECT_TRUE(lists(live, workspace.selectedSession()));
    // The lookup by folder does not answer for the app-level workspace, not even for the folder it
    // is showing.
    EXPECT_EQ(DesignWorkspace::picker(shared.store().root(shared.store().currentID())), nullptr);

    // A project whose folder is missing is not chosen; a new one is shown.
    HarnessSession* before = shared.selectedSession();
    // No project has this id, so the call leaves the shown conversation as it was.
    shared.selectProject(QUuid::createUuid());
    EXPECT_EQ(shared.selectedSession(), before);
    const DesignProject made = shared.createProject("Poster", {}, std::nullopt, std::nullopt, QUuid::createUuid());
    EXPECT_EQ(shared.store().currentID(), made.id);
    EXPECT_EQ(shared.selectedSessions()->root(), shared.store().root(made.id));
    // Creating a project also switches to it, and the conversation shown before is hidden just as
    // when a Work design is left.
    EXPECT_TRUE(before->isHiddenBrowserSession);

    // Linked folders reach the shown set.
    shared.linkFolder("/code/site", made.id);
    EXPECT_EQ(shared.selectedSessions()->linkedFolders(), QStringList {"/code/site"});

    // Trashing a project in its default folder keeps it and shows it again.
    awaited(shared.trashProject(made.id));
    EXPECT_EQ(shared.store().currentID(), made.id);
    ASSERT_NE(shared.selectedSessions(), nullptr);
    EXPECT_TRUE(QFileInfo(shared.store().root(made.id)).isDir());
    // Deleting differs from trashing: the folder is gone afterwards and another project becomes
    // the current one.
    shared.deleteProject(made.id);
    EXPECT_NE(shared.store().currentID(), made.id);
    EXPECT_FALSE(QFileInfo(shared.store().root(made.id)).exists());
}

namespace {

TEST_F(DesignWorkspaceTest, DesignMovesSeeEveryDesignConversationAndWaitForItsTurn)
{
    // The session maker is a static hook that outlives the test, so the present one is kept here
    // and put back at the end, where the migration's list of sessions is emptied too.
    const auto savedMaker = DesignWorkspaceServiceFactory::sessionMaker();
    DesignWorkspace::installSessionMaker();
    const QUuid workID = QUuid::createUuid();
    DesignWorkspace& workspace = local(workID);
    const QUuid designID = QUuid::createUuid();
    const WorkDesignContext context(workID, "local", work(), designID, work() + "/.mirovanti/design/x");
    auto chat = std::make_shared<HarnessSession>(workID, work());
    // The migration finds a conversation by its design, so the context has to be on the session
    // itself and not just in the call that registers it.
    chat->designContext = context;
    DesignWorkspace::registerRemote(chat, designID, context);
    workspace.adoptRemote(chat, designID);

    // Takes a new snapshot on each call. The busy flag in a snapshot does not follow the session,
    // so the checks below ask again after each change.
    const auto seen = [&] {
        const std::vector<DesignMigration::Session> sessions = DesignMigration::liveSessions()();
        const auto found = std::find_if(sessions.begin(), sessions.end(),
                                        [&](const DesignMigration::Session& s) { return s.designID == designID; });
        return found != sessions.end() ? std::optional(*found) : std::nullopt;
    };
    // Has to stop the test when nothing is found, because the next lines read through the
    // optional.
    ASSERT_TRUE(seen());
    EXPECT_EQ(seen()->folder, context.designRoot);
    EXPECT_EQ(seen()->designHostID, QStringLiteral("local"));
    EXPECT_FALSE(seen()->busy);
    // For a conversation that is not busy the wait is over before it starts.
    EXPECT_TRUE(seen()->idle().isFinished());

    chat->setBusy(true);
    ASSERT_TRUE(seen()->busy);
    QFuture<void> idle = seen()->idle();
    // Setting busy a second time is not the end of a turn, so a wait already under way has to go
    // on.
    chat->setBusy(true);
    EXPECT_FALSE(idle.isFinished());
    chat->setBusy(false);
    // Already finished when setBusy(false) returns, with no event loop run in between.
    EXPECT_TRUE(idle.isFinished());

    // A conversation that goes away ends the wait too.
    chat->setBusy(true);
    QFuture<void> gone = seen()->idle();
    DesignWorkspace::removeRemote(*chat);
    // The test's own pointer would keep the session alive after the workspace has dropped it, so
    // it is released as well. The end of this wait may come later, hence waitUntil() here.
    chat.reset();
    EXPECT_TRUE(waitUntil([&] { return gone.isFinished(); }));

    DesignWorkspaceServiceFactory::sessionMaker() = savedMaker;
    DesignMigration::liveSessions() = {};
}

} // namespace
