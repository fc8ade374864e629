// Restoring a project's stored conversations: records become conversations
// with their transcripts, twins fold, orphans go, the selection comes back.

#include "tests/app/Registry/RegistryFixture.h"

#include "core/Sessions/SessionArchive.h"

using namespace mirovanti;
using namespace mirovanti::test;

using Restore = RegistryFixture;

namespace {

std::string uuidJson(const QUuid& id)
{
    return "\"" + uuidText(id).toStdString() + "\"";
}

} // namespace

TEST_F(Restore, NothingStoredRestoresNothingAndTouchesNoSelection)
{
    const Project project = localProject();
    storeList(project.id, "[]");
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
    storeList(project.id, list({record(first, R"("session":"claude-1")"), record(second, R"("session":"claude-1")"),
                                record(child, R"("parent":)" + uuidJson(first)),
                                record(codexA, R"("codex":"thread-1")"), record(codexB, R"("codex":"thread-1")")}));
    Defaults::standard().setValue(selectedKey(project.id), uuidText(second));
    EXPECT_EQ(idsOf(HarnessSession::conversations(project.id)), QList<QUuid> {});
    HarnessSession::sessions(project);
    EXPECT_EQ(idsOf(HarnessSession::conversations(project.id)), (QList<QUuid> {second, child, codexA, codexB}))
        << "Codex ids never merge";
    EXPECT_EQ(HarnessSession::thread(child, project.id)->parentID, second);
    EXPECT_EQ(HarnessSession::selectedThreadID(project.id), second);

    // Without a saved selection among them, the later twin stays; a saved
    // selection that named a folded twin is not applied.
    const Project other = localProject("other");
    const QUuid early = QUuid::createUuid(), late = QUuid::createUuid();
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
    storeList(project.id, list({record(top), record(further, R"("parent":)" + uuidJson(below)),
                                record(orphan, R"("parent":)" + uuidJson(QUuid::createUuid())),
                                record(below, R"("parent":)" + uuidJson(orphan)),
                                record(kept, R"("parent":)" + uuidJson(top))}));
    Defaults::standard().setValue(selectedKey(project.id), uuidText(below));
    HarnessSession::sessions(project);
    EXPECT_EQ(idsOf(HarnessSession::conversations(project.id)), (QList<QUuid> {top, kept}));
    EXPECT_EQ(HarnessSession::currentSessionID(project.id), top) << "the saved selection named a closed thread";
    const SessionArchive& archive = SessionArchive::store(project.id, project.path);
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
    project.agentModel = HarnessModel::sonnet;
    const QUuid meeting = QUuid::createUuid(), bare = QUuid::createUuid(), agent = QUuid::createUuid();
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
    EXPECT_EQ(meet->permission(), HarnessPermission::bypassPermissions);
    EXPECT_FALSE(meet->storedTitle) << "a title that is markup";
    EXPECT_EQ(meet->model(), HarnessModel::sonnet);

    HarnessSession* notes = HarnessSession::thread(bare, project.id);
    EXPECT_FALSE(notes->isMeeting);
    EXPECT_EQ(notes->model(), HarnessModel::haiku);
    EXPECT_EQ(notes->savedReplyLanguage, "German");
    EXPECT_EQ(notes->userLanguage(), "German") << "nothing to detect: the saved language";
    EXPECT_TRUE(notes->titleAttempted);
    EXPECT_EQ(notes->automaticTitle(), "Notes");
    EXPECT_EQ(notes->workspaceMode(), HarnessSession::WorkerWorkspaceMode::shared);
    EXPECT_EQ(notes->mainRole(), (ThreadRole {HarnessProvider::codex, "", "high"}));
    ASSERT_TRUE(notes->launchSelection);
    EXPECT_EQ(notes->launchSelection->role, (ThreadRole {HarnessProvider::codex, "gpt-5", "high"}));

    HarnessSession* empty = HarnessSession::thread(agent, project.id);
    EXPECT_EQ(empty->claudeSessionID(), "") << "empty engine ids come back as they are";
    EXPECT_EQ(empty->codexThreadID(), "");
    EXPECT_EQ(HarnessSession::selectedThreadID(project.id), bare);

    EXPECT_EQ(Defaults::standard().value(listKey(project.id)).toByteArray(), stored);
    EXPECT_EQ(Defaults::standard().value(selectedKey(project.id)).toString(), uuidText(bare));
}

TEST_F(Restore, TheTranscriptCompactionAndActivityComeFromTheArchive)
{
    const Project project = localProject();
    const QUuid id = QUuid::createUuid();
    SessionArchive& archive = SessionArchive::store(project.id, project.path);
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
    storeList(project.id, list({record(id, "\"compaction\":" + compaction.toJson().dump())}));

    HarnessSession& restored = HarnessSession::session(project);
    EXPECT_EQ(restored.id, id);
    EXPECT_EQ(rows(restored), (QStringList {"user:Which file?", "assistant:Shall I change **the config** as well?"}));
    EXPECT_EQ(restored.question(), "Shall I change the config as well?");
    EXPECT_EQ(restored.archive().compaction, compaction) << "the archive holds none for it";
    EXPECT_FALSE(restored.archive().hasMoreEarlier);
    EXPECT_EQ(restored.activityClock.lastActivity, archived.lastActivity);
    EXPECT_EQ(restored.turnCount(), 1);
}
