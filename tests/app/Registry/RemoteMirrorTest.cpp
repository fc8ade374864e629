// The mirrors of a server project's conversations: made, registered,
// preferred and removed, and listed with the host's archived sessions.

#include "tests/app/Registry/ConnectedHost.h"
#include "tests/support/NullRemoteLink.h"
#include "tests/app/Registry/RegistryFixture.h"

#include "app/Harness/Session/HarnessPanels.h"
#include "app/Harness/Parts/HarnessThreads.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "app/Harness/Session/RemoteSessionLoading.h"

using namespace mirovanti;
using namespace mirovanti::test;

using RemoteMirrors = RegistryFixture;

namespace {

// A mirror registered in the project under a link the test controls.
HarnessSession& mirrorOf(const Project& project, const std::optional<QUuid>& parent = std::nullopt)
{
    auto link = std::make_shared<NullRemoteLink>(project);
    // insertRemote takes over ownership and returns the registered mirror. The false leaves the
    // project's selection as it was.
    return HarnessSession::insertRemote(
        std::make_unique<HarnessSession>(QUuid::createUuid(), project, parent, link, std::nullopt), false);
}

} // namespace

TEST_F(RemoteMirrors, AServerProjectShowsAPlaceholderMirrorUntilItsHostIsThere)
{
    const Project project = serverProject();
    // Asking for the session of a server project without a live host makes a mirror on the spot
    // and selects it, so the caller has something to show.
    HarnessSession& shown = HarnessSession::session(project);
    ASSERT_TRUE(shown.remoteLink);
    EXPECT_TRUE(shown.remoteLink->isPlaceholder);
    EXPECT_FALSE(shown.remoteLink->created);
    EXPECT_EQ(HarnessSession::selectedThreadID(project.id), shown.id);
    // The single row stands in for a transcript and tells the user why there is none.
    ASSERT_EQ(shown.items().size(), 1u);
    EXPECT_EQ(shown.items()[0].id(), "remote-offline");
    EXPECT_EQ(shown.items()[0].text(), "Host offline — connect it in Settings → Hosts");
    EXPECT_EQ(&HarnessSession::session(project), &shown) << "the same mirror serves again";
    EXPECT_FALSE(shown.isStrandedRemote());
    // A placeholder is not remembered; nothing of a server project is stored.
    EXPECT_FALSE(Defaults::standard().value(selectedKey(project.id)).isValid());
    // Saving is requested outright, so the missing list below shows that server projects are
    // skipped and not merely that nobody saved.
    HarnessSession::persist(project.id, std::nullopt);
    EXPECT_TRUE(storedList(project.id).is_null());
}

TEST_F(RemoteMirrors, ANewChatReusesTheLatestUnusedDraftOnceTheListIsKnown)
{
    const Project project = serverProject();
    HarnessSession& current = HarnessSession::session(project);
    // Until the host's list is known, a new chat hands back the current mirror instead of adding
    // another one.
    EXPECT_EQ(&HarnessSession::newRemoteSession(project, true), &current) << "the list is not known yet";
    EXPECT_EQ(HarnessSession::conversations(project.id).size(), 1u);

    // The flag is set directly, as if the host had sent its list, which lets drafts be chosen from
    // here on.
    RemoteSessionLoading::state(project.id).knowsList = true;
    // This second draft is made without being selected, so the call below has to move the
    // selection from the first draft to it.
    HarnessSession& second = HarnessSession::makeRemote(project, std::nullopt, false, std::nullopt, false, true);
    // Taken after the second draft was registered, so the difference measured below comes from the
    // reuse alone.
    const int revision = HarnessThreads::shared().revision();
    HarnessSession& reused = HarnessSession::newRemoteSession(project, true);
    EXPECT_EQ(&reused, &second) << "the later of two unused drafts";
    // Choosing the draft turns it from a placeholder into a real chat, which is why its selection
    // is now stored while the first placeholder's was not.
    EXPECT_FALSE(reused.remoteLink->isPlaceholder);
    EXPECT_EQ(HarnessSession::selectedThreadID(project.id), second.id);
    EXPECT_EQ(Defaults::standard().value(selectedKey(project.id)).toString(), uuidText(second.id));
    EXPECT_EQ(HarnessThreads::shared().revision(), revision + 1);

    // Writing in a draft uses it up.
    const std::vector<std::pair<const char*, std::function<void(HarnessSession&)>>> uses = {
        {"draft text", [](HarnessSession& s) { s.setDraft("hi"); }},
        {"an attachment", [](HarnessSession& s) { s.setAttachments({HarnessAttachment {QUuid::createUuid(), QUrl("file:///a.txt"), false, std::nullopt}}); }},
        {"a user row", [](HarnessSession& s) { s.appendItem(HarnessItem("u", HarnessItem::Kind::user, "hi")); }},
    };
    for (const auto& [what, use] : uses) {
        // A fresh draft for each use keeps the three causes apart: the one change made here must
        // be enough to end the unused state.
        HarnessSession& draft = HarnessSession::makeRemote(project, std::nullopt, false, std::nullopt, false, false);
        EXPECT_TRUE(draft.isUnusedRemoteDraft()) << what;
        use(draft);
        EXPECT_FALSE(draft.isUnusedRemoteDraft()) << what;
    }
    HarnessSession& noted = HarnessSession::makeRemote(project, std::nullopt, false, std::nullopt, false, false);
    noted.appendItem(HarnessItem("n", HarnessItem::Kind::note, "a note"));
    EXPECT_TRUE(noted.isUnusedRemoteDraft()) << "notes do not count";
    // The noted draft is still unused and was made after the second one, so the latest-draft rule
    // passes the second one over.
    EXPECT_NE(&HarnessSession::newRemoteSession(project, true), &second);
}

TEST_F(RemoteMirrors, AMirrorRunsOnTheEngineOfItsParentElseTheSelectionElseTheSavedRole)
{
    const Project project = serverProject();
    ConnectedHost host;
    HarnessSession& parent = mirrorOf(project);
    // Engine and model are set on the parent's link by hand, so the child can have them only by
    // inheritance.
    parent.remoteLink->engine = HarnessProvider::codex;
    parent.remoteLink->model = "gpt-5";
    HarnessSession& child = HarnessSession::makeRemote(project, parent.id, false, ThreadKind::research, false, false);
    EXPECT_EQ(child.remoteLink->engine, HarnessProvider::codex);
    EXPECT_EQ(child.remoteLink->model, "gpt-5");
    EXPECT_EQ(child.kind, ThreadKind::research);
    EXPECT_EQ(child.parentID, parent.id);
    EXPECT_TRUE(child.items().empty()) << "its host is live";
    // With a live host the new mirror is tied to that host's binding straight away, and it gets no
    // offline row.
    EXPECT_EQ(child.remoteLink->binding, &host.binding);

    const Project other = serverProject();
    // The saved role joins engine and model with a slash: "gemini/gemini-3-pro" becomes the engine
    // gemini and the model "gemini-3-pro".
    Defaults::standard().setValue("harnessMainRole." + uuidText(other.id), "gemini/gemini-3-pro");
    // The random parent id matches no mirror, so the lookup falls through to the selection, finds
    // none in this new project and ends at the saved role. The true selects the new mirror, which
    // the next step relies on.
    HarnessSession& fromRole = HarnessSession::makeRemote(other, QUuid::createUuid(), true, std::nullopt, false, false);
    EXPECT_EQ(fromRole.remoteLink->engine, HarnessProvider::gemini) << "no parent and nothing selected yet";
    EXPECT_EQ(fromRole.remoteLink->model, "gemini-3-pro");
    // The parent is unknown again, but by now the project has a selected mirror to take the engine
    // from.
    HarnessSession& fromSelection = HarnessSession::makeRemote(other, QUuid::createUuid(), false, std::nullopt, false, false);
    EXPECT_EQ(fromSelection.remoteLink->engine, HarnessProvider::gemini) << "the selected mirror's";

    // Dropping the event stream makes the host count as not live, although its daemon could still
    // receive requests.
    ASSERT_TRUE(host.events.drop());
    // The same call as for a live host, but with creation on the host requested. Offline, the
    // mirror gets the explanatory row instead.
    HarnessSession& offline = HarnessSession::makeRemote(project, std::nullopt, false, std::nullopt, true, false);
    ASSERT_EQ(offline.items().size(), 1u);
    EXPECT_EQ(offline.items()[0].id(), "remote-offline");
    // A request that must not happen can be ruled out only after giving it time to arrive.
    settle(100);
    EXPECT_TRUE(host.daemon.received().empty()) << "nothing is created on a host that is not live";
}

TEST_F(RemoteMirrors, InsertingAMirrorTwiceKeepsOneButStillSelects)
{
    const Project project = serverProject();
    HarnessSession& mirror = mirrorOf(project);
    const QUuid id = mirror.id;
    const int revision = HarnessThreads::shared().revision();
    // The twin has the same id but is a separate object with its own link, so the checks can tell
    // which of the two survived.
    auto twin = std::make_unique<HarnessSession>(id, project, std::nullopt, std::make_shared<NullRemoteLink>(project),
                                                 std::nullopt);
    // The registered mirror wins and is returned. Callers must go on with this reference, because
    // they gave up the twin with the move.
    HarnessSession& kept = HarnessSession::insertRemote(std::move(twin), true);
    EXPECT_EQ(&kept, &mirror);
    EXPECT_EQ(HarnessSession::conversations(project.id).size(), 1u);
    EXPECT_EQ(HarnessSession::selectedThreadID(project.id), id);
    // Nothing was added to the list, so the one step in the revision comes from the selection.
    EXPECT_EQ(HarnessThreads::shared().revision(), revision + 1);
    EXPECT_EQ(Defaults::standard().value(selectedKey(project.id)).toString(), uuidText(id));
}

TEST_F(RemoteMirrors, ThePreferredMirrorIsTheRememberedOneElseTheLatestUsedRoot)
{
    const Project project = serverProject();
    HarnessSession& meeting = mirrorOf(project);
    meeting.isMeeting = true;
    HarnessSession& a = mirrorOf(project);
    HarnessSession& b = mirrorOf(project);
    // A child of the first root, registered last. It must be skipped, or "the last one" would mean
    // this thread and not b.
    mirrorOf(project, a.id);
    // The remembered id points at the meeting, which shows that remembering does not make a
    // meeting eligible.
    Defaults::standard().setValue(selectedKey(project.id), uuidText(meeting.id));
    EXPECT_EQ(HarnessSession::preferredRemote(project.id), &b) << "no used root: the last root, a meeting never";

    const QDateTime noon = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    // A root counts as used through the host's item count even when no rows are loaded here. The
    // other root becomes used through a user row of its own.
    a.remoteLink->itemCount = 3;
    // One root has just a creation time and the other an activity time. They tie at noon, so the
    // creation time stands in where no activity is known.
    a.remoteLink->createdAt = noon;
    b.appendItem(HarnessItem("u", HarnessItem::Kind::user, "hi"));
    b.remoteLink->activeAt = noon;
    EXPECT_EQ(HarnessSession::preferredRemote(project.id), &b) << "equal times: the later one";
    // One second is enough: the activity time now takes the place of the creation time and puts a
    // ahead of b.
    a.remoteLink->activeAt = noon.addSecs(1);
    EXPECT_EQ(HarnessSession::preferredRemote(project.id), &a);
    // b is now the older of the two, so it can win only because it is remembered.
    Defaults::standard().setValue(selectedKey(project.id), uuidText(b.id));
    EXPECT_EQ(HarnessSession::preferredRemote(project.id), &b) << "the remembered one";
}

TEST_F(RemoteMirrors, RemovingTheSelectedMirrorSelectsThePreferredOne)
{
    const Project project = serverProject();
    HarnessSession& a = mirrorOf(project);
    HarnessSession& b = mirrorOf(project);
    HarnessSession& c = mirrorOf(project);
    a.appendItem(HarnessItem("u", HarnessItem::Kind::user, "hi"));
    HarnessSession::select(c.id, project.id);
    // An open panel gives the removal something to clean up: the layout stored under the mirror's
    // id has to go with it.
    HarnessPanels::shared().open(HarnessPanels::Panel::tasks, b.id);

    int revision = HarnessThreads::shared().revision();
    // The copied shared pointer keeps the link alive after its mirror is gone, so its closed flag
    // can still be read.
    const auto bLink = b.remoteLink;
    HarnessSession::removeRemote(b);
    EXPECT_TRUE(bLink->closed);
    EXPECT_EQ(HarnessSession::selectedThreadID(project.id), c.id);
    // Removing an unselected mirror leaves the selection alone and so must not announce a change.
    EXPECT_EQ(HarnessThreads::shared().revision(), revision) << "the selection did not change";
    EXPECT_FALSE(HarnessPanels::shared().layouts().contains(b.id));

    // This one is selected, so the removal has to choose a successor. The revision rises by one
    // for the whole step.
    HarnessSession::removeRemote(c);
    EXPECT_EQ(HarnessSession::selectedThreadID(project.id), a.id);
    EXPECT_EQ(HarnessThreads::shared().revision(), revision + 1);
    HarnessSession::removeRemote(a);
    // Removing the last mirror leaves the project empty with nothing selected; no placeholder is
    // made in its place.
    EXPECT_TRUE(HarnessSession::conversations(project.id).empty());
    EXPECT_FALSE(HarnessSession::selectedThreadID(project.id));

    // A local conversation is no mirror to remove.
    HarnessSession& local = HarnessSession::session(localProject());
    HarnessSession::removeRemote(local);
    EXPECT_FALSE(local.isClosed);
}

TEST_F(RemoteMirrors, PastSessionsListLiveMirrorsAndTheHostsArchiveOnceEach)
{
    const Project project = serverProject();
    ConnectedHost host;
    HarnessSession& named = mirrorOf(project);
    named.setName("Refactor");
    // This id lets an archived session be recognized as the same conversation even when it carries
    // no id of the mirror.
    named.setClaudeSessionID("cli-1");
    HarnessSession& quiet = mirrorOf(project);
    HarnessSession& thread = mirrorOf(project, named.id);
    thread.remoteLink->turns = 7;
    // A time far later than the archive's puts the thread at the top of the list, although it was
    // registered after its parent.
    thread.remoteLink->activeAt = QDateTime::fromSecsSinceEpoch(2'000'000'000, Qt::UTC);
    HarnessSession& placeholder = mirrorOf(project);
    // Placeholders and meetings are registered like the others but must stay out of the list of
    // past sessions.
    placeholder.remoteLink->isPlaceholder = true;
    mirrorOf(project).isMeeting = true;

    const auto archived = [](const QString& id, const std::optional<QString>& cli, qint64 seconds,
                             const std::optional<QUuid>& hostd = std::nullopt) {
        SessionRecord record;
        record.id = id;
        record.cliID = cli;
        record.hostdSessionID = hostd;
        record.lastActivity = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
        return record;
    };
    // The first entry repeats a live mirror by its id and the second by its "cli-1", so both are
    // dropped. The third and fourth share "cli-2": the one that comes first in the archive stays,
    // although its twin is newer (1200 against 1300 seconds).
    host.binding.archives[project.id] = {
        archived("archive:same-mirror", "x", 1'000, named.id),
        archived("archive:same-cli", "cli-1", 1'100),
        archived("archive:first", "cli-2", 1'200),
        archived("archive:twin", "cli-2", 1'300),
        archived("archive:empty-a", "", 1'400),
        archived("archive:empty-b", "", 1'500),
    };
    QStringList ids;
    for (const SessionRecord& record : HarnessSession::remoteRecords(project.id))
        ids << record.id;
    // Latest first: the thread at 2,000,000,000 seconds, the archive entries at 1500, 1400 and
    // 1200, then the two mirrors without host times at 1 and 0.
    EXPECT_EQ(ids, (QStringList {uuidText(thread.id), "archive:empty-b", "archive:empty-a", "archive:first",
                                 uuidText(quiet.id), uuidText(named.id)}));
    const std::vector<SessionRecord> records = HarnessSession::remoteRecords(project.id);
    const SessionRecord& threadRecord = records[0];
    EXPECT_EQ(threadRecord.turns, 7);
    // Having a parent makes the record a thread, and the parent's id is carried along as text.
    EXPECT_EQ(threadRecord.origin, SessionRecord::Origin::thread);
    EXPECT_EQ(threadRecord.parentID, uuidText(named.id));
    EXPECT_EQ(threadRecord.provenance->hostID, "h1");
    const SessionRecord& namedRecord = records.back();
    EXPECT_EQ(namedRecord.title, "Refactor");
    EXPECT_EQ(namedRecord.lastActivity, QDateTime::fromSecsSinceEpoch(0, Qt::UTC))
        << "no host times: 1970 plus its place";
    EXPECT_EQ(records[4].lastActivity, QDateTime::fromSecsSinceEpoch(1, Qt::UTC));
    EXPECT_FALSE(records[4].title) << "no name and no rows";

    // Without a binding only the live mirrors are listed.
    HostRegistry::shared().sessionBindings.remove("h1");
    host.binding.active = false;
    // Three of the five mirrors remain: the named one, the quiet one and the thread. The
    // placeholder and the meeting are still left out.
    EXPECT_EQ(HarnessSession::remoteRecords(project.id).size(), 3u);
}
