// Restoring a project's stored conversations: records become conversations
// with their transcripts, twins fold, orphans go, the selection comes back.

#include "tests/app/Registry/RegistryFixture.h"

#include "app/Store/ProjectStore.h"
#include "core/Host/HostFiles.h"
#include "core/Sessions/SessionArchive.h"
#include "tests/support/QueuedWork.h"
#include "tests/support/TextFiles.h"

#include <QFile>
#include <QFileInfo>

using namespace mirovanti;
using namespace mirovanti::test;

using Restore = RegistryFixture;

namespace {

// An id with its JSON quotes, ready to be put after a key in a record's raw text.
std::string uuidJson(const QUuid& id)
{
    return "\"" + uuidText(id).toStdString() + "\"";
}

// What the engine was briefed with: the prompt's file, else its text.
QString systemPrompt(const QStringList& words)
{
    // The file form of the flag is looked for first. A prompt file that cannot be opened gives
    // empty text, which fails the caller's check for the agent's heading.
    if (const qsizetype at = words.indexOf("--append-system-prompt-file"); at >= 0) {
        QFile file(words.value(at + 1));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    return words.value(words.indexOf("--append-system-prompt") + 1);
}

} // namespace

TEST_F(Restore, NothingStoredRestoresNothingAndTouchesNoSelection)
{
    const Project project = localProject();
    storeList(project.id, "[]");
    // The saved selection names a conversation that does not exist. It must not keep the fresh
    // one, made because the list is empty, from becoming the selected one.
    Defaults::standard().setValue(selectedKey(project.id), uuidText(QUuid::createUuid()));
    const std::vector<HarnessSession*> made = HarnessSession::sessions(project);
    ASSERT_EQ(made.size(), 1u) << "a fresh conversation";
    EXPECT_EQ(HarnessSession::selectedThreadID(project.id), made.front()->id);
}

TEST_F(Restore, TwinsFoldIntoTheSavedSelectionOrTheLastOne)
{
    const Project project = localProject();
    const QUuid first = QUuid::createUuid(), second = QUuid::createUuid(), child = QUuid::createUuid();
    const QUuid codexA = QUuid::createUuid(), codexB = QUuid::createUuid();
    // Two pairs of twins: first and second share a Claude session, codexA and codexB a Codex
    // thread. The child hangs under first, the twin that is about to be folded away.
    storeList(project.id, list({record(first, R"("session":"claude-1")"), record(second, R"("session":"claude-1")"),
                                record(child, R"("parent":)" + uuidJson(first)),
                                record(codexA, R"("codex":"thread-1")"), record(codexB, R"("codex":"thread-1")")}));
    Defaults::standard().setValue(selectedKey(project.id), uuidText(second));
    // Asking for the conversations does not restore them; asking for the sessions on the next line
    // does.
    EXPECT_EQ(idsOf(HarnessSession::conversations(project.id)), QList<QUuid> {});
    HarnessSession::sessions(project);
    // The saved selection is second, so first folds into it although it comes earlier in the list.
    // The others keep their order.
    EXPECT_EQ(idsOf(HarnessSession::conversations(project.id)), (QList<QUuid> {second, child, codexA, codexB}))
        << "Codex ids never merge";
    // The child's parent was first; it moves to the twin that stayed, or it would be closed as an
    // orphan.
    EXPECT_EQ(HarnessSession::thread(child, project.id)->parentID, second);
    EXPECT_EQ(HarnessSession::selectedThreadID(project.id), second);

    // Without a saved selection among them, the later twin stays; a saved
    // selection that named a folded twin is not applied.
    const Project other = localProject("other");
    const QUuid early = QUuid::createUuid(), late = QUuid::createUuid();
    // The saved selection set next names neither twin, so position decides: late stands after
    // early in the list and stays.
    storeList(other.id, list({record(early, R"("session":"claude-2")"), record(late, R"("session":"claude-2")")}));
    Defaults::standard().setValue(selectedKey(other.id), uuidText(QUuid::createUuid()));
    HarnessSession::sessions(other);
    EXPECT_EQ(idsOf(HarnessSession::conversations(other.id)), QList<QUuid> {late});
}

TEST_F(Restore, ThreadsWhoseParentIsGoneAreClosedAllTheWayDown)
{
    const Project project = localProject();
    const QUuid top = QUuid::createUuid(), kept = QUuid::createUuid();
    const QUuid orphan = QUuid::createUuid(), below = QUuid::createUuid(), further = QUuid::createUuid();
    // The chain is unknown parent, orphan, below, further, but further is listed before its own
    // parent. One pass in list order would reach further while below still looked present, so the
    // closing has to carry on until no thread is left without its parent.
    storeList(project.id, list({record(top), record(further, R"("parent":)" + uuidJson(below)),
                                record(orphan, R"("parent":)" + uuidJson(QUuid::createUuid())),
                                record(below, R"("parent":)" + uuidJson(orphan)),
                                record(kept, R"("parent":)" + uuidJson(top))}));
    // below has a parent in the list and is closed only because that parent goes, so the selection
    // has to be checked after the closing.
    Defaults::standard().setValue(selectedKey(project.id), uuidText(below));
    HarnessSession::sessions(project);
    EXPECT_EQ(idsOf(HarnessSession::conversations(project.id)), (QList<QUuid> {top, kept}));
    EXPECT_EQ(HarnessSession::currentSessionID(project.id), top) << "the saved selection named a closed thread";
    const SessionArchive& archive = SessionArchive::store(project.id, project.path);
    // Closed threads are gone from the open conversations, but their records stay in the archive,
    // marked as closed.
    for (const QUuid& closed : {orphan, below, further}) {
        const auto entry = std::find_if(archive.records().begin(), archive.records().end(),
                                        [&](const SessionRecord& r) { return r.id == uuidText(closed); });
        ASSERT_NE(entry, archive.records().end());
        EXPECT_TRUE(entry->isClosed);
    }
}

TEST_F(Restore, RecordsComeBackAsTheyWereWrittenAndRestoringWritesNothing)
{
    Project project = localProject();
    // The project's model serves the records that name none: the meeting comes back with sonnet,
    // while the second record keeps its own haiku.
    project.agentModel = HarnessModel::sonnet;
    const QUuid meeting = QUuid::createUuid(), bare = QUuid::createUuid(), agent = QUuid::createUuid();
    // The exact bytes are kept for the comparison at the end. Between them the records cover a
    // meeting with a title that is markup, one with many fields set, and one whose engine ids are
    // empty.
    const QByteArray stored = list({
        record(meeting, R"("name":"Meet · Standup","permission":"acceptEdits","title":"<system-reminder>x")"),
        record(bare, R"("name":"Meeting notes","model":"haiku","replyLanguage":"German","titleAttempted":true,)"
                     R"("automaticTitle":"Notes","workspaceMode":"shared","workspaceChangedFiles":["a.cpp"],)"
                     R"("mainRole":"codex//high","resolvedRole":"codex/gpt-5/high","resolvedProfileID":)"
                     + uuidJson(QUuid::createUuid())),
        record(agent, R"("session":"","codex":"","profileState":{"profiles":{}})"),
    });
    storeList(project.id, stored);
    Defaults::standard().setValue(selectedKey(project.id), uuidText(bare));
    HarnessSession::sessions(project);

    HarnessSession* meet = HarnessSession::thread(meeting, project.id);
    ASSERT_TRUE(meet);
    EXPECT_TRUE(meet->isMeeting) << "a name beginning \"Meet · \" is a meeting";
    // The meeting's record says acceptEdits; the permission that comes back is bypassPermissions.
    EXPECT_EQ(meet->permission(), HarnessPermission::bypassPermissions);
    EXPECT_FALSE(meet->storedTitle) << "a title that is markup";
    EXPECT_EQ(meet->model(), HarnessModel::sonnet);

    HarnessSession* notes = HarnessSession::thread(bare, project.id);
    // "Meeting notes" begins with the same letters but lacks the separator, so it is no meeting.
    EXPECT_FALSE(notes->isMeeting);
    EXPECT_EQ(notes->model(), HarnessModel::haiku);
    EXPECT_EQ(notes->savedReplyLanguage, "German");
    EXPECT_EQ(notes->userLanguage(), "German") << "nothing to detect: the saved language";
    EXPECT_TRUE(notes->titleAttempted);
    EXPECT_EQ(notes->automaticTitle(), "Notes");
    EXPECT_EQ(notes->workspaceMode(), HarnessSession::WorkerWorkspaceMode::shared);
    // A role is written as provider/model/effort. "codex//high" has nothing between the slashes,
    // so its model is empty, while "codex/gpt-5/high" in the resolved role fills all three.
    EXPECT_EQ(notes->mainRole(), (ThreadRole {HarnessProvider::codex, "", "high"}));
    ASSERT_TRUE(notes->launchSelection);
    EXPECT_EQ(notes->launchSelection->role, (ThreadRole {HarnessProvider::codex, "gpt-5", "high"}));

    HarnessSession* empty = HarnessSession::thread(agent, project.id);
    // An empty id is kept apart from a missing one: the optional is set and holds empty text.
    EXPECT_EQ(empty->claudeSessionID(), "") << "empty engine ids come back as they are";
    EXPECT_EQ(empty->codexThreadID(), "");
    EXPECT_EQ(HarnessSession::selectedThreadID(project.id), bare);

    // The defaults are compared as raw bytes, so even writing the same records back in another
    // form would fail here.
    EXPECT_EQ(Defaults::standard().value(listKey(project.id)).toByteArray(), stored);
    EXPECT_EQ(Defaults::standard().value(selectedKey(project.id)).toString(), uuidText(bare));
}

TEST_F(Restore, TheTranscriptCompactionAndActivityComeFromTheArchive)
{
    const Project project = localProject();
    const QUuid id = QUuid::createUuid();
    SessionArchive& archive = SessionArchive::store(project.id, project.path);
    // Creation and last activity lie a day apart, so taking one for the other would show in the
    // check of the activity clock.
    SessionRecord archived;
    archived.id = uuidText(id);
    archived.created = QDateTime::currentDateTimeUtc().addDays(-3);
    archived.lastActivity = QDateTime::currentDateTimeUtc().addDays(-2);
    archive.upsert(archived);
    archive.saveCopy(uuidText(id), {HarnessItem("u1", HarnessItem::Kind::user, "Which file?"),
                                    assistant("a1", "Shall I change **the config** as well?")});
    archive.flush();
    const TranscriptCompaction compaction {.archivedCount = 3, .summary = "From the record",
                                           .compactedAt = fromReferenceSeconds(700000000)};
    // The compaction is put into the project's list alone and not into the archive, so it can only
    // come from the record.
    storeList(project.id, list({record(id, "\"compaction\":" + compaction.toJson().dump())}));

    HarnessSession& restored = HarnessSession::session(project);
    EXPECT_EQ(restored.id, id);
    EXPECT_EQ(rows(restored), (QStringList {"user:Which file?", "assistant:Shall I change **the config** as well?"}));
    // The question is taken from the last answer in the archived transcript, with the bold marks
    // removed.
    EXPECT_EQ(restored.question(), "Shall I change the config as well?");
    EXPECT_EQ(restored.archive().compaction, compaction) << "the archive holds none for it";
    EXPECT_FALSE(restored.archive().hasMoreEarlier);
    EXPECT_EQ(restored.activityClock.lastActivity, archived.lastActivity);
    // The archived copy has one row from the user and one from the assistant, which makes one
    // turn.
    EXPECT_EQ(restored.turnCount(), 1);
}

// The defined agent a record names is the project's file: it is read on the host layer's pool. The
// conversation comes back at once, a turn asked for meanwhile waits for the agent, and the engine
// starts as the agent, on its engine, once its definition is in.
TEST_F(Restore, TheRecordsAgentIsReadOffTheWindowsThreadAndATurnWaitsForIt)
{
    const Project project = localProject();
    test::writeText(project.path + "/.mirovanti/agents/reviewer.md",
                    "---\nname: Reviewer\nrole: codex/gpt-5\n---\nRead every hunk twice.\n");
    const QUuid id = QUuid::createUuid();
    storeList(project.id, list({record(id, R"("agent":"reviewer","titleAttempted":true)")}));
    HarnessSession* restored = nullptr;
    {
        // While this object lives, the pool on which the definition is read is kept busy, so
        // everything in these braces happens with the agent still unread. The end of the scope
        // lets the read go ahead.
        ThreadPoolHold held(HostFiles::waitingPool());
        HarnessSession::sessions(project);
        restored = HarnessSession::thread(id, project.id);
        ASSERT_TRUE(restored);
        EXPECT_FALSE(restored->agent) << "the definition was read on the window's thread";
        // The agent itself is not there yet, so the record's key must be carried separately; a
        // save at this moment would otherwise drop it.
        EXPECT_EQ(restored->stored().agent, "reviewer") << "a save meanwhile keeps the record's agent";
        EXPECT_TRUE(restored->send("first", false, false));
        // A turn that wrongly went ahead would do so through queued calls, so these run before the
        // checks that it did not.
        ASSERT_TRUE(waitForQueuedCalls());
        EXPECT_FALSE(restored->isBusy()) << "the turn went before the agent was in";
        EXPECT_EQ(rows(*restored), QStringList {});
    }
    ASSERT_TRUE(waitUntil([&] { return restored->agent.has_value(); }));
    EXPECT_EQ(restored->agent->name, "Reviewer");
    // The conversation also counts as idle while its turn has not started, so the wait asks for a
    // turn in the queue as well.
    ASSERT_TRUE(waitUntil([&] { return idle(*restored) && !restored->queue().turns().empty(); }, turnGuard));
    EXPECT_EQ(rows(*restored).value(0), "user:first");
    const std::vector<Json> engines = starts();
    // Exactly one start: no engine was begun on the default provider before the agent's codex was
    // known.
    ASSERT_EQ(engines.size(), 1u);
    EXPECT_EQ(engines.front().value("program", ""), "codex") << "the agent's engine";
    EXPECT_EQ(restored->provider(), HarnessProvider::codex);
    EXPECT_TRUE(restored->codexThreadID());
}

// A send held for the agent answers once the agent is in: when the agent's engine cannot run, it is refused as a
// send is at once, the conversation saying why, and not counted as taken.
TEST_F(Restore, AHeldSendWhoseAgentsEngineCannotRunIsRefusedOnceTheAgentIsIn)
{
    // The project's roster follows the app-wide switch: the store knows the project.
    ProjectStore store(dir.path() + "/projects.json");
    // The stored list and the restore below use the project as the store returns it, because the
    // roster is looked up by way of the store.
    const Project project = store.addProject(localProject().path);
    // Stays in force to the end of the test, so that the held send and the later one meet the same
    // switch.
    const CodexSwitchedOff codexOff;
    test::writeText(project.path + "/.mirovanti/agents/reviewer.md",
                    "---\nname: Reviewer\nrole: codex/gpt-5\n---\nRead every hunk twice.\n");
    const QUuid id = QUuid::createUuid();
    storeList(project.id, list({record(id, R"("agent":"reviewer","titleAttempted":true)")}));
    HarnessSession* restored = nullptr;
    // Declared outside the scope of the hold, as its answer comes only after the pool is released.
    QFuture<bool> taken;
    {
        ThreadPoolHold held(HostFiles::waitingPool());
        HarnessSession::sessions(project);
        restored = HarnessSession::thread(id, project.id);
        ASSERT_TRUE(restored);
        taken = restored->sendTaken("first", false, false);
        ASSERT_TRUE(waitForQueuedCalls());
        EXPECT_FALSE(taken.isFinished()) << "answered before the agent was in";
        EXPECT_FALSE(restored->startupError());
    }
    ASSERT_TRUE(waitUntil([&] { return taken.isFinished(); }));
    // A cancelled future would also count as finished but would have no result to read, so this is
    // ruled out before result() is called.
    ASSERT_FALSE(taken.isCanceled());
    EXPECT_FALSE(taken.result()) << "a refused send counted as taken";
    ASSERT_TRUE(restored->startupError());
    // Copied before the second send, which sets the error anew, so that the two texts can be
    // compared.
    const QString refusal = *restored->startupError();
    EXPECT_TRUE(refusal.contains("Codex")) << refusal.toStdString();
    EXPECT_TRUE(restored->queue().turns().empty());
    // The same as a send refused at once says.
    EXPECT_FALSE(restored->send("second", false, false));
    EXPECT_EQ(restored->startupError(), refusal);
    EXPECT_TRUE(restored->queue().turns().empty());
    // Neither send got as far as an engine: the refusal comes before the start.
    EXPECT_TRUE(starts().empty());
}

// A held send carries the attachments it was asked with, as the phone sets its uploads for the send alone: the
// composer's, put back meanwhile, stay in the composer.
TEST_F(Restore, AHeldSendCarriesTheAttachmentsItWasAskedWith)
{
    const Project project = localProject();
    test::writeText(project.path + "/.mirovanti/agents/reviewer.md",
                    "---\nname: Reviewer\nrole: codex/gpt-5\n---\nRead every hunk twice.\n");
    test::writeText(dir.path() + "/photo.jpg", "photo");
    test::writeText(dir.path() + "/notes.txt", "notes");
    // Two files with different names stand for the two sources: the photo goes with the send, the
    // notes belong to the composer.
    const HarnessAttachment uploaded = HarnessAttachment::make(QUrl::fromLocalFile(dir.path() + "/photo.jpg"));
    const HarnessAttachment drafted = HarnessAttachment::make(QUrl::fromLocalFile(dir.path() + "/notes.txt"));
    const QUuid id = QUuid::createUuid();
    storeList(project.id, list({record(id, R"("agent":"reviewer","titleAttempted":true)")}));
    HarnessSession* restored = nullptr;
    QFuture<bool> taken;
    {
        ThreadPoolHold held(HostFiles::waitingPool());
        HarnessSession::sessions(project);
        restored = HarnessSession::thread(id, project.id);
        ASSERT_TRUE(restored);
        restored->setAttachments({drafted});
        // The order a phone request follows: the composer's attachments are replaced by the
        // uploads, the send is asked for, and the composer's are put back. Since the send is still
        // held when that happens, it has to take its attachments at the call and not when it
        // finally goes.
        restored->setAttachments({uploaded});
        taken = restored->sendTaken("see this", false, false);
        restored->setAttachments({drafted});
        ASSERT_TRUE(waitForQueuedCalls());
        EXPECT_FALSE(taken.isFinished());
    }
    ASSERT_TRUE(waitUntil([&] { return taken.isFinished(); }));
    ASSERT_FALSE(taken.isCanceled());
    EXPECT_TRUE(taken.result());
    const std::vector<EngineTurn> turns = restored->queue().turns();
    ASSERT_EQ(turns.size(), 1u);
    ASSERT_EQ(turns.front().attachments.size(), 1u) << "the send lost what it was asked with";
    // Just the beginning of the file name is compared, so the turn may refer to a copy under
    // another path or a longer name.
    EXPECT_TRUE(QFileInfo(turns.front().attachments.front().toLocalFile()).fileName().startsWith("photo"))
        << turns.front().attachments.front().toString().toStdString();
    EXPECT_EQ(restored->attachments(), std::vector<HarnessAttachment> {drafted}) << "the composer's changed";
}

// A turn put straight into the queue, as a conversation with an engine session resumes it, waits for the
// agent as well: the engine is briefed as the agent.
TEST_F(Restore, AQueuedTurnOfARestoredAgentWaitsForItsDefinition)
{
    const Project project = localProject();
    test::writeText(project.path + "/.mirovanti/agents/reviewer.md",
                    "---\nname: Reviewer\nrole: claude/sonnet\n---\nRead every hunk twice.\n");
    const QUuid id = QUuid::createUuid();
    // The record has an engine session besides the agent, so the turn can resume claude-1 directly
    // and does not depend on send to hold it back.
    storeList(project.id, list({record(id, R"("agent":"reviewer","session":"claude-1","titleAttempted":true)")}));
    HarnessSession* restored = nullptr;
    {
        ThreadPoolHold held(HostFiles::waitingPool());
        HarnessSession::sessions(project);
        restored = HarnessSession::thread(id, project.id);
        ASSERT_TRUE(restored);
        // Accepted at once, although it cannot run yet: the queue itself does the waiting.
        EXPECT_TRUE(restored->enqueueTurn("first", false, QString("claude-1"), std::nullopt, false));
        ASSERT_TRUE(waitForQueuedCalls());
        EXPECT_FALSE(restored->isBusy()) << "the turn went before the agent was in";
        // The turn is still listed as queued, so it was neither lost nor started.
        EXPECT_EQ(restored->queuedTurns().size(), 1u);
    }
    // The row count keeps the wait from ending in the idle moment before the turn runs; two rows
    // are the prompt and its answer.
    ASSERT_TRUE(waitUntil([&] { return idle(*restored) && rows(*restored).size() == 2; }, turnGuard));
    EXPECT_EQ(rows(*restored), (QStringList {"user:first", "assistant:ok"}));
    const std::vector<Json> engines = starts();
    ASSERT_EQ(engines.size(), 1u);
    // The heading with the agent's name shows that the definition was in before the engine was
    // started, since the prompt is passed with the start's arguments.
    EXPECT_TRUE(systemPrompt(argv(engines.front())).contains("## You are Reviewer")) << "briefed as the agent";
}
