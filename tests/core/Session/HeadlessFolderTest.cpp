/*
 * Checks what a headless session leaves in its folder and what a second session over the same
 * folder makes of it. The tests build a session, change it, and compare the stored JSON or file
 * modes with exact expectations. Several then construct another session from the same `config()`
 * to prove that the state survives the round trip through disk. The last test takes the folder
 * away to see how a failed save shows up in memory and in the transcript.
 */
#include "HeadlessFixture.h"

#include <QFileInfo>
#include <sys/stat.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

class HeadlessFolderTest : public HeadlessFixture {};

int modeOf(const QString& path)
{
    // The mask drops the file type bits and keeps the permission, setuid, setgid and sticky bits.
    // A failed `stat` gives -1, which equals no real mode, so a missing file fails the comparison.
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Builds a question whose `source` follows from `answersAsTurn`: true gives `inferred`, false
// gives `protocol`. Equal arguments give equal requests, which lets a restored question be
// compared with a freshly built one.
UserQuestionRequest question(const QString& id, bool answersAsTurn)
{
    UserQuestionRequest request;
    request.id = id;
    request.questions = {{.question = "Which file?", .header = "File",
                          .options = {{"a.cpp", "the first"}, {"b.cpp", "the second"}}, .multiSelect = true}};
    request.input = Json::parse(R"({"questions":[{"question":"Which file?"}]})");
    request.answersAsTurn = answersAsTurn;
    request.source = answersAsTurn ? UserQuestionRequest::Source::inferred : UserQuestionRequest::Source::protocol;
    return request;
}

TEST_F(HeadlessFolderTest, ANewSessionWritesItsRecordAndAnEmptyTranscript)
{
    HeadlessSession::Config given = config();
    // Asks for another mode on purpose: the session must still report `bypassPermissions`.
    given.permission = QStringLiteral("plan");
    HeadlessSession session(given);
    EXPECT_EQ(std::optional<QString>(session.config().permission), QStringLiteral("bypassPermissions"));
    HeadlessSession::Config changed = session.config();
    // This assigns to a plain copy of the config, away from any session, and the value still does
    // not change. The fixed mode therefore comes from the field's own type, not from the session's
    // constructor.
    changed.permission = QStringLiteral("default");
    EXPECT_EQ(std::optional<QString>(changed.permission), QStringLiteral("bypassPermissions"));

    // No save is called in this test, so both files come from constructing the session.
    EXPECT_EQ(bytes("items.json"), "[]");
    const QByteArray recordText = bytes("record.json");
    // The record is stored compactly, on one line and without a space after the colons.
    EXPECT_FALSE(recordText.contains('\n'));
    EXPECT_FALSE(recordText.contains(": "));
    const Json record = parseJson(recordText);
    EXPECT_EQ(record["title"], "New session");
    EXPECT_EQ(record["permission"], "bypassPermissions");
    EXPECT_EQ(record["titleAttempted"], false);
    EXPECT_EQ(record["provider"], "claude");
    EXPECT_EQ(record["id"], uuidText(sessionID).toStdString());
    EXPECT_EQ(record["closed"], false);
    EXPECT_EQ(record["questions"], Json::array());
    EXPECT_EQ(record["clientTurnIDs"], Json::array());
    // Unset values leave their key out altogether. A key holding `null` would fail here, because
    // `contains` is true for it.
    for (const char* absent : {"archivedRows", "designID", "parent", "kind", "profile", "profileHome", "model", "effort",
                                "name", "automaticTitle", "claudeSessionID", "codexThreadID", "geminiThreadID", "report",
                                "pendingHandoffSummary", "handoffRetry", "archivedLastID", "compaction"})
        EXPECT_FALSE(record.contains(absent)) << absent;
    EXPECT_EQ(session.title(), "New session");
}

TEST_F(HeadlessFolderTest, RowsAreStoredWithCaseObjectKindsAndTheirInputAlwaysWritten)
{
    HeadlessSession session(config());
    HarnessItem tool({.id = "h2", .kind = HarnessItem::Kind::tool, .name = "Edit",
                      .input = Json::parse(R"({"file_path":"/p/a.cpp"})"), .status = HarnessItem::Status::ok,
                      .parentID = QStringLiteral("h1")});
    // The first row has no input, status or parent of its own, so it shows the defaults; the tool
    // row sets all three.
    session.importSession(std::nullopt, {HarnessItem(QStringLiteral("h1"), HarnessItem::Kind::assistant, "Done."), tool});

    const Json items = stored(QStringLiteral("items.json"));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]["kind"], Json::parse(R"({"assistant":{}})"));
    EXPECT_EQ(items[0]["status"], Json::parse(R"({"pending":{}})"));
    // The input is stored as base64 text, and the key is written even for a row that was given no
    // input. An absent parent, in contrast, has no key.
    EXPECT_EQ(items[0]["input"], "e30=");
    EXPECT_FALSE(items[0].contains("parentID"));
    EXPECT_EQ(items[1]["kind"], Json::parse(R"({"tool":{}})"));
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(items[1]["input"].get<std::string>())),
              R"({"file_path":"/p/a.cpp"})");
    EXPECT_EQ(items[1]["parentID"], "h1");

    // The first session is still alive, but the second shares only the folder with it, so these
    // rows were read from `items.json`.
    HeadlessSession again(config());
    ASSERT_EQ(again.items().size(), 2u);
    EXPECT_EQ(again.items()[1].input(), tool.input());
    EXPECT_EQ(again.items()[1].parentID(), "h1");
    EXPECT_EQ(again.items()[1].status(), HarnessItem::Status::ok);
}

TEST_F(HeadlessFolderTest, OnlyQuestionsAnsweredAsATurnAreStoredAndTheyComeBack)
{
    HeadlessSession session(config());
    // A question with `answersAsTurn` false stays in memory only: the snapshot below stores an
    // empty list.
    session.setUserQuestions({question("engine", false)});
    session.saveSnapshot();
    EXPECT_EQ(stored(QStringLiteral("record.json"))["questions"], Json::array());

    session.setUserQuestions({question("engine", false), question("text-1", true)});
    session.saveSnapshot();
    const Json questions = stored(QStringLiteral("record.json"))["questions"];
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0]["id"], "text-1");
    EXPECT_EQ(questions[0]["source"], "inferred");
    EXPECT_EQ(questions[0]["answersAsTurn"], true);

    // Only the question answered as a turn returns, equal in every compared field to a newly built
    // one.
    HeadlessSession again(config());
    ASSERT_EQ(again.userQuestions().size(), 1u);
    EXPECT_EQ(again.userQuestions()[0], question("text-1", true));
}

TEST_F(HeadlessFolderTest, EveryRecordFieldComesBackAndIsWrittenAgainAsItWas)
{
    Json record = recordJson("codex");
    const Json full = Json::parse(QStringLiteral(R"({
        "designID":"AAAAAAAA-0000-0000-0000-000000000001","parent":"BBBBBBBB-0000-0000-0000-000000000002",
        "kind":"long","profile":"work","profileHome":"/home/x/.codex-work","model":"gpt-5","effort":"high",
        "permission":"bypassPermissions","name":"Port the parser","titleAttempted":true,"automaticTitle":"Parser port",
        "codexThreadID":"0199a1b2-0000-7000-8000-000000000003",
        "clientTurnIDs":["CCCCCCCC-0000-0000-0000-000000000004"],
        "report":{"turnID":"DDDDDDDD-0000-0000-0000-000000000005","threadID":"%1","status":"completed",
                  "summary":"ok","fullResponse":"ok","changedFiles":["a.cpp"],"checks":[{"command":"make","succeeded":true}]},
        "closed":true,"counter":41,"codexTurn":3,"geminiTurn":0,"pendingHandoffSummary":"Earlier: parser.",
        "handoffRetry":{"summary":"S","note":"N"},"archivedRows":0,
        "compaction":{"archivedCount":0,"archivedUserTurns":1,"archivedToolCalls":2,"archivedBytes":300,
                      "summary":"sum","compactedAt":700000001.25,"generation":1}})")
                                      .arg(uuidText(sessionID))
                                      .toStdString());
    // Keys in `full` replace those of the minimal record, such as `counter` going from 0 to 41.
    // Keys it lacks stay, so `title` is still "Stored" and `createdAt` keeps its half second.
    record.update(full);
    writeRecord(record);
    HeadlessSession::Config given = config(HarnessProvider::codex);
    // The identity fields repeat what the record holds. Model, effort and name are left unset
    // here, so the values checked below can only come from the stored record.
    given.designID = QUuid::fromString(QStringLiteral("{AAAAAAAA-0000-0000-0000-000000000001}"));
    given.parentID = QUuid::fromString(QStringLiteral("{BBBBBBBB-0000-0000-0000-000000000002}"));
    given.kind = ThreadKind::long_;
    given.profile = QStringLiteral("work");
    given.profileHome = QStringLiteral("/home/x/.codex-work");
    HeadlessSession session(given);

    EXPECT_EQ(session.config().model, "gpt-5");
    EXPECT_EQ(session.config().effort, "high");
    EXPECT_EQ(session.title(), "Port the parser");
    EXPECT_EQ(session.cliID(), "0199a1b2-0000-7000-8000-000000000003");
    EXPECT_TRUE(session.isClosed());
    EXPECT_EQ(session.handoffRetry(), (HeadlessSession::HandoffRetry {"S", "N"}));
    EXPECT_EQ(session.createdAt(), fromReferenceSeconds(700000000.5));
    ASSERT_TRUE(session.latestWorkerReport());
    EXPECT_EQ(session.latestWorkerReport()->changedFiles, QStringList {"a.cpp"});

    // Two differences are expected after the rewrite. The title follows `name`, replacing
    // "Stored", and an `archivedRows` of 0 is dropped because zero is not written. Everything else
    // must match key for key, and the rewrite happens without a save call in this test.
    Json expected = record;
    expected["title"] = "Port the parser";
    expected.erase("archivedRows");
    EXPECT_EQ(stored(QStringLiteral("record.json")), expected);
}

TEST_F(HeadlessFolderTest, TheFolderIsPrivateAndSoAreItsFiles)
{
    HeadlessSession session(config());
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(path("record.json")), 0600);
    EXPECT_EQ(modeOf(path("items.json")), 0600);
    // Queueing a turn makes the journal write `turns.json`, so its mode can be checked too.
    session.journal()->enqueue(QStringLiteral("Go"), {}, false, std::nullopt, std::nullopt, false);
    EXPECT_EQ(modeOf(path("turns.json")), 0600);
}

TEST_F(HeadlessFolderTest, AFolderThatCannotBeCreatedChangesNeitherFile)
{
    HeadlessSession session(config());
    session.rename(QStringLiteral("First name"));
    const QString moved = root.filePath(QStringLiteral("moved"));
    // Moving the folder keeps the last good files readable under a new name while the session
    // still points at the old path.
    ASSERT_TRUE(QDir().rename(folder, moved));
    // A plain file where the folder was: the folder cannot be made again.
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const auto read = [&](const QString& name) {
        QFile file(moved + QLatin1Char('/') + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray record = read(QStringLiteral("record.json"));
    const QByteArray items = read(QStringLiteral("items.json"));

    // The new name is set in memory before the save fails and is not rolled back, so the caller
    // gets an exception and a changed config.
    EXPECT_THROW(session.rename(QStringLiteral("Second name")), Error);
    EXPECT_EQ(session.config().name, "Second name");
    // The blocking file is still empty, so nothing was written into it either.
    EXPECT_EQ(QFileInfo(folder).size(), 0);

    // Unlike `rename`, this call does not throw. The failure shows as the `failed` phase, a
    // `startupError` naming the folder, and an error note with the same text at the end of the
    // transcript.
    session.persistSession();
    EXPECT_EQ(session.enginePhase(), SessionEnginePhase::failed);
    ASSERT_TRUE(session.startupError());
    EXPECT_TRUE(session.startupError()->contains(folder)) << session.startupError()->toStdString();
    ASSERT_FALSE(session.items().empty());
    const HarnessItem& note = session.items().back();
    EXPECT_EQ(note.kind(), HarnessItem::Kind::note);
    EXPECT_TRUE(note.isError());
    EXPECT_EQ(note.text(), *session.startupError());
    EXPECT_EQ(read(QStringLiteral("record.json")), record);
    EXPECT_EQ(read(QStringLiteral("items.json")), items);
}

} // namespace
