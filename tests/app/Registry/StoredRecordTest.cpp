// The stored record of a conversation: its JSON form, what a live
// conversation writes, and reading a list with bad records in it.

#include "tests/app/Registry/RegistryFixture.h"

using namespace mirovanti;
using namespace mirovanti::test;
using Stored = HarnessSession::Stored;

using StoredRecord = RegistryFixture;

namespace {

// The keys come back in the order the object iterates them, so a comparison with a literal list
// checks that order as well as the names. The expected list further down is therefore written
// alphabetically.
QStringList storedKeys(const Json& object)
{
    QStringList keys;
    for (auto entry = object.begin(); entry != object.end(); ++entry)
        keys << QString::fromStdString(entry.key());
    return keys;
}

// A record with a value in each of its 26 fields, so that a field dropped by the writer or the
// reader shows up as a difference. The ids are made anew on each call; a test must keep the
// returned record and compare against it instead of calling this twice.
Stored everyField()
{
    SessionProfileSwitch::State state;
    state.profiles.insert("claude", QUuid::createUuid());
    state.transcriptPaths = QMap<QString, QString> {{"claude", "/home/me/.claude/projects/x/s.jsonl"}};
    state.pendingSummary = "What happened so far";
    state.nativeRetry = SessionProfileSwitch::NativeRetry {HarnessProvider::codex, "summary", "Work"};
    // Designated initialisers have to follow the order in which the struct declares its members. A
    // field added to the record belongs here too, at its declared place, and the key count in the
    // round-trip test has to rise with it.
    return {.id = QUuid::createUuid(),
            .parent = QUuid::createUuid(),
            .session = "", // engine ids are kept as they are, empty ones too
            .codex = "thread-7",
            .gemini = "conversation-3",
            .roleOverride = "codex/gpt-5/",
            .profileConnectors = false,
            .opener = QUuid::createUuid(),
            .name = "Fix the login",
            .kind = "build",
            .agent = "code-reviewer",
            .title = "Fix the login",
            .model = "sonnet",
            .permission = "bypassPermissions",
            .mainRole = "gemini/gemini-3-pro/high",
            .replyLanguage = "German",
            .resolvedRole = "codex//high",
            .resolvedProfileID = QUuid::createUuid(),
            .profileState = state,
            .titleAttempted = true,
            .automaticTitle = "Login fix",
            .compaction = TranscriptCompaction {.archivedCount = 40, .archivedUserTurns = 6, .archivedToolCalls = 20,
                                                .archivedBytes = 90000, .summary = "Earlier work",
                                                .compactedAt = fromReferenceSeconds(780000000), .generation = 2},
            .meeting = true,
            .workspaceMode = HarnessSession::WorkerWorkspaceMode::shared,
            .workspaceTurnFinished = true,
            .workspaceChangedFiles = std::vector<QString> {"src/login.cpp", "README.md"}};
}

} // namespace

TEST_F(StoredRecord, EveryFieldRoundTrips)
{
    const Stored record = everyField();
    // Going through text and back, not just through a Json value, makes the test cover what really
    // lands in the settings: string escapes, number formatting and nested objects.
    const Json json = parseJson(dumpJson(record.toJson()));
    // One key per initialiser in everyField(). The empty session string counts as well, because a
    // field that is present but empty is written; leaving it out would give 25.
    EXPECT_EQ(storedKeys(json).size(), 26);
    EXPECT_EQ(json["id"], uuidText(record.id).toStdString()) << "upper-case UUIDs";
    EXPECT_EQ(json["meeting"], true);
    EXPECT_EQ(json["workspaceMode"], "shared");
    // A date is stored as a plain number of reference seconds, the same 780000000 that
    // everyField() passed to fromReferenceSeconds, and not as date text.
    EXPECT_EQ(json["compaction"]["compactedAt"], 780000000.0);
    EXPECT_EQ(JsonDecoder(json).decode<Stored>(), record);

    // Only the id is required; nothing absent is written, not even as null.
    const Stored bare {.id = record.id};
    EXPECT_EQ(storedKeys(bare.toJson()), QStringList {"id"});
    EXPECT_EQ(JsonDecoder(bare.toJson()).decode<Stored>(), bare);
    // Readers accept lower-case ids and ignore keys they do not know.
    const Json lower = Json::parse(R"({"id":")" + uuidText(record.id).toLower().toStdString() + R"(","later":1})");
    // Ids are compared as QUuid values, so the case of the stored text plays no part. The number
    // under "later" stands for a key that the reader has no field for and must step over.
    EXPECT_EQ(JsonDecoder(lower).decode<Stored>().id, record.id);
}

TEST_F(StoredRecord, ALiveConversationWritesWhatItHas)
{
    HarnessSession& fresh = make();
    Json json = fresh.stored().toJson();
    // Plain flags and lists such as titleAttempted, workspaceTurnFinished and
    // workspaceChangedFiles are written even at their defaults, whereas optional values without
    // content leave no key. A change to either habit alters this list.
    EXPECT_EQ(storedKeys(json), QStringList({"id", "model", "permission", "profileState", "titleAttempted",
                                             "workspaceChangedFiles", "workspaceTurnFinished"}))
        << "no title without rows or a stored title; meeting never as false";
    EXPECT_EQ(json["model"], "opus");
    EXPECT_EQ(json["permission"], "bypassPermissions");
    EXPECT_EQ(json["profileState"], Json::parse(R"({"profiles":{}})"));

    HarnessSession& replied = make();
    replied.setItems({assistant("a1", "Done.")});
    EXPECT_EQ(replied.stored().title, "New session") << "rows without a user row or a name";
    // setItems replaces the earlier rows, so there is now a user row that could supply a title.
    // The name set next wins over it, which the following check shows by expecting "Login" and not
    // the words of the message.
    replied.setItems({HarnessItem("u1", HarnessItem::Kind::user, "Fix the login page please")});
    replied.setName("Login");
    EXPECT_EQ(replied.stored().title, "Login");

    HarnessSession& titled = make();
    // This conversation has no rows, so nothing newer can stand in for the stored title and it
    // must be written back unchanged. Otherwise a save before the transcript is loaded would lose
    // it.
    titled.storedTitle = "From the archive";
    titled.isMeeting = true;
    titled.roleOverride = ThreadRole {HarnessProvider::codex, "gpt-5", ""};
    // The Claude selection has no effort, and its text ends after the model: "claude/sonnet". The
    // Codex override above also has no effort but keeps the closing slash, "codex/gpt-5/". Both
    // forms have to be readable again.
    titled.launchSelection = EngineAvailability::Selection {{HarnessProvider::claude, "sonnet", ""}, QUuid()};
    const Stored record = titled.stored();
    EXPECT_EQ(record.title, "From the archive");
    EXPECT_EQ(record.meeting, true);
    EXPECT_EQ(record.roleOverride, "codex/gpt-5/") << "Codex always writes its effort segment";
    EXPECT_EQ(record.resolvedRole, "claude/sonnet");
}

TEST_F(StoredRecord, ARoleIsReadByPosition)
{
    // The first segment counts as an engine only if it names one; model and effort follow by
    // position, and an empty segment means the engine's default. Text that starts with no known
    // engine is taken whole as a Claude model, so "someone/else" is not split at its slash. Empty
    // text gives Claude with opus.
    const std::vector<std::pair<QString, ThreadRole>> cases = {
        {"codex//high", {HarnessProvider::codex, "", "high"}},
        {"codex/gpt-5/", {HarnessProvider::codex, "gpt-5", ""}},
        {"claude/sonnet", {HarnessProvider::claude, "sonnet", ""}},
        {"gemini/gemini-3-pro/high", {HarnessProvider::gemini, "gemini-3-pro", "high"}},
        {"sonnet", {HarnessProvider::claude, "sonnet", ""}},
        {"", {HarnessProvider::claude, "opus", ""}},
        {"someone/else", {HarnessProvider::claude, "someone/else", ""}},
    };
    for (const auto& [text, role] : cases)
        EXPECT_EQ(ThreadRole::fromStored(text), role) << text.toStdString();
    // An engine's default model survives a save and a restore.
    EXPECT_EQ(ThreadRole::fromStored(ThreadRole {HarnessProvider::codex, "", "high"}.stored()),
              (ThreadRole {HarnessProvider::codex, "", "high"}));
}

TEST_F(StoredRecord, MissingFieldsRestoreAsTheirDefaults)
{
    Project project = localProject();
    // The project's model is set to sonnet so that a fallback to it can be told apart from opus,
    // the model a fresh conversation has in the test above.
    project.agentModel = HarnessModel::sonnet;
    const QUuid top = QUuid::createUuid();
    const QUuid worker = QUuid::createUuid();
    // Unknown words for kind, model and agent sit in a record that is otherwise good. They must
    // fall back one by one without costing the record, unlike the broken values in the next test.
    storeList(project.id, list({record(top, R"("kind":"someday","model":"giant","agent":"nobody","title":"")"),
                                record(worker, R"("parent":")" + uuidText(top).toStdString() + R"(")")}));
    // Called for its effect, with the result dropped: this reads the project's stored list. The
    // lookups that follow pass only ids, while this call carries the project whose model serves as
    // the fallback.
    HarnessSession::sessions(project);
    HarnessSession* restored = HarnessSession::thread(top, project.id);
    ASSERT_TRUE(restored);
    EXPECT_FALSE(restored->parentID);
    EXPECT_FALSE(restored->kind) << "an unknown kind is no kind";
    EXPECT_FALSE(restored->agent) << "a slug that resolves to nothing";
    EXPECT_EQ(restored->model(), HarnessModel::sonnet) << "an unknown model is the project's";
    EXPECT_EQ(restored->permission(), HarnessPermission::bypassPermissions);
    EXPECT_EQ(restored->storedTitle, "") << "an empty title stays";
    EXPECT_FALSE(restored->workspaceMode());
    EXPECT_FALSE(restored->titleAttempted);
    EXPECT_FALSE(restored->isMeeting);
    EXPECT_FALSE(restored->launchSelection);
    EXPECT_EQ(restored->profileState, SessionProfileSwitch::State {});
    EXPECT_FALSE(restored->savedReplyLanguage);
    HarnessSession* thread = HarnessSession::thread(worker, project.id);
    ASSERT_TRUE(thread);
    // The same absent key reads differently depending on the parent: the top conversation above
    // has no workspace mode at all, while a record with a parent gets worktree.
    EXPECT_EQ(thread->workspaceMode(), HarnessSession::WorkerWorkspaceMode::worktree) << "a worker's default";
}

TEST_F(StoredRecord, ABadRecordCostsOnlyItselfAndTheListIsKeptAside)
{
    const Project project = localProject();
    const QUuid first = QUuid::createUuid();
    const QUuid last = QUuid::createUuid();
    // Four of the six records cannot be read: an id that is no UUID, an unknown workspace mode, a
    // compaction with only its summary, and a bare number. The first and last are good, so reading
    // has to go on past each bad one and keep the order.
    const QByteArray stored = list({record(first), R"({"id":"not-a-uuid"})",
                                    record(QUuid::createUuid(), R"("workspaceMode":"elsewhere")"),
                                    record(QUuid::createUuid(), R"("compaction":{"summary":"half"})"), "42",
                                    record(last, R"("name":"Kept","later":[1,2])")});
    storeList(project.id, stored);
    EXPECT_EQ(idsOf(HarnessSession::sessions(project)), (QList<QUuid> {first, last}));
    EXPECT_EQ(HarnessSession::thread(last, project.id)->name(), "Kept");

    QStringList aside;
    // The text after ".unreadable-" is not fixed, so the copy is found by its prefix. Exactly one
    // is expected: the list is kept as a whole, not once per bad record.
    for (const QString& key : Defaults::standard().keys())
        if (key.startsWith(listKey(project.id) + ".unreadable-"))
            aside << key;
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(Defaults::standard().value(aside.front()).toByteArray(), stored) << "the raw value, byte for byte";
    // Restoring writes nothing; the next save holds the conversations that came back.
    EXPECT_EQ(Defaults::standard().value(listKey(project.id)).toByteArray(), stored);
    // Selecting another conversation triggers a save, which writes the two restored records over
    // the six stored ones. From here on the bad ones exist only in the copy kept aside.
    HarnessSession::select(first, project.id);
    EXPECT_EQ(storedList(project.id).size(), 2u);
}

TEST_F(StoredRecord, AnUnreadableListRestoresNothingAndIsReplacedOnlyAfterItIsKept)
{
    const Project project = localProject();
    // The object is never closed, so the text fails to parse as a whole and there are no single
    // records to rescue. The project then gets one fresh, selected conversation.
    storeList(project.id, "{\"id\": 3");
    const std::vector<HarnessSession*> sessions = HarnessSession::sessions(project);
    ASSERT_EQ(sessions.size(), 1u) << "a fresh conversation";
    EXPECT_EQ(HarnessSession::selectedThreadID(project.id), sessions.front()->id);
    HarnessSession::select(sessions.front()->id, project.id); // already selected: no save
    EXPECT_EQ(Defaults::standard().value(listKey(project.id)).toByteArray(), "{\"id\": 3");
    // An explicit save replaces the broken value. The copy has to exist by then, which the scan
    // below checks by prefix and by content, since a matching key with other bytes would not
    // preserve anything.
    HarnessSession::persist(project.id, std::nullopt);
    EXPECT_EQ(storedList(project.id).size(), 1u);
    bool keptAside = false;
    for (const QString& key : Defaults::standard().keys())
        keptAside |= key.startsWith(listKey(project.id) + ".unreadable-")
            && Defaults::standard().value(key).toByteArray() == "{\"id\": 3";
    EXPECT_TRUE(keptAside);

    // A value of another type is kept aside too.
    const Project other = localProject("other");
    // A string stands where the list is stored as bytes. A second project is used because the
    // first has already been restored, and reading its key again would not exercise this path.
    Defaults::standard().setValue(listKey(other.id), QStringLiteral("text"));
    EXPECT_EQ(HarnessSession::sessions(other).size(), 1u);
}
