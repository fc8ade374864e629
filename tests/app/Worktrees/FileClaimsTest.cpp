/*
 * Checks how two writers of one file learn of each other. FileClaims::claim records that a thread
 * wrote a path; if another active thread claimed the same key less than 900 seconds before, both
 * get a line in pendingContext and a message, and so does an orchestrator under the same parent.
 * remoteClaim does the like for a teammate's thread on another computer, and claims on repository
 * files go out through TeamPresence. Claims and clock are shared by the whole process, so the
 * fixture resets them around each test. The last two tests cover the path and task id rules of
 * PresenceEvent alone.
 */
#include "tests/app/Worktrees/WorktreeFixture.h"

#include "app/Harness/Session/FileClaims.h"
#include "app/Harness/Hooks/TeamPresenceHooks.h"
#include "app/Team/PresenceEvent.h"
#include "core/Foundation/Json.h"
#include "tests/support/FakeTeamService.h"

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Puts FileClaims on a clock that the test moves by hand: the value of `seconds` decides how old a
// claim is, without any waiting.
class FileClaimsTest : public WorktreeFixture {
protected:
    void SetUp() override
    {
        WorktreeFixture::SetUp();
        FileClaims::reset();
        FileClaims::clock() = [this] { return start.addSecs(seconds); };
    }

    void TearDown() override
    {
        // The clock set in SetUp captures this fixture, which is destroyed after the test, so it
        // is replaced here while the fixture still exists.
        FileClaims::clock() = [] { return QDateTime::currentDateTimeUtc(); };
        FileClaims::reset();
        WorktreeFixture::TearDown();
    }

    // Hands the new session to HarnessSession::add, which takes ownership, and returns a reference
    // to the registered one. Threads with the same parent are siblings for the overlap messages;
    // the tests pass an empty kind for the lead thread.
    HarnessSession& thread(const QString& name, const std::optional<QUuid>& parent,
                           std::optional<ThreadKind> kind = ThreadKind::build)
    {
        HarnessSession& session = HarnessSession::add(std::make_unique<HarnessSession>(projectID, projectPath()));
        session.parentID = parent;
        session.kind = kind;
        session.setName(name);
        return session;
    }

    // The texts of the messages from "Mirovanti" handed to the thread.
    static QStringList notices(const HarnessSession& session)
    {
        QStringList texts;
        // A message may wait in the engine's queue or in queuedTurns. A text found in both is
        // taken once, so the counts in the tests do not depend on where it waits; two messages
        // with identical text would also count as one.
        const auto take = [&](const EngineTurn& turn) {
            if (turn.prompt.startsWith("<thread-message from=\"Mirovanti\"") && !texts.contains(turn.prompt))
                texts << turn.prompt;
        };
        for (const EngineTurn& turn : const_cast<HarnessSession&>(session).queue().turns())
            take(turn);
        for (const EngineTurn& turn : session.queuedTurns())
            take(turn);
        return texts;
    }

    const QDateTime start = QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);
    qint64 seconds = 0;
};

} // namespace

TEST_F(FileClaimsTest, TwoActiveThreadsOfOneParentAndTheirOrchestratorAreTold)
{
    HarnessSession& parent = thread("Lead", std::nullopt, std::nullopt);
    HarnessSession& first = thread("Parser", parent.id);
    HarnessSession& second = thread("Lexer", parent.id);
    HarnessSession& orchestrator = thread("Plan", parent.id, ThreadKind::orchestrate);
    first.setBusy(true);
    second.setBusy(true);

    FileClaims::claim(projectPath() + "/src/a.c", first);
    // At 899 s the first claim still counts. The next test uses 900, where it no longer does.
    seconds = 899;
    FileClaims::claim(projectPath() + "/src/a.c", second);

    EXPECT_EQ(first.pendingContext, QStringList({"editing src/a.c at the same time as “Lexer”"}));
    EXPECT_EQ(second.pendingContext, QStringList({"editing src/a.c at the same time as “Parser”"}));
    ASSERT_EQ(notices(first).size(), 1);
    EXPECT_TRUE(notices(first)[0].contains("Both you and “Lexer” are editing `src/a.c` right now."));
    // The suggested command carries the id of the other thread, so each of the two can write to
    // its counterpart directly.
    EXPECT_TRUE(notices(first)[0].contains("    thread say " + uuidText(second.id) + " \"I have <file>. …\""));
    ASSERT_EQ(notices(second).size(), 1);
    EXPECT_TRUE(notices(second)[0].contains("    thread say " + uuidText(first.id) + " \"I have <file>. …\""));
    ASSERT_EQ(notices(orchestrator).size(), 1);
    EXPECT_TRUE(notices(orchestrator)[0].contains("“Lexer” and “Parser” are both editing `src/a.c`."));
    // The thread whose claim set off the message comes first: Lexer wrote second, so its command
    // stands before Parser's.
    EXPECT_TRUE(notices(orchestrator)[0].contains("    thread say " + uuidText(second.id) + " \"…\"\n    thread say "
                                                  + uuidText(first.id) + " \"…\""));
    EXPECT_TRUE(notices(parent).isEmpty());

    // Again within 600 s, whichever of the two writes: nothing new.
    seconds = 899 + 599;
    // The clock stands at 1498. Lexer's claim from 899 is 599 s old and still inside the 900 s
    // window, so there is an overlap, and it is the 600 s pause after a warning that keeps
    // everyone quiet.
    FileClaims::claim(projectPath() + "/src/a.c", first);
    EXPECT_EQ(first.pendingContext.size(), 1);
    EXPECT_EQ(notices(orchestrator).size(), 1);
}

TEST_F(FileClaimsTest, OldIdleOrOwnClaimsTellNobody)
{
    HarnessSession& parent = thread("Lead", std::nullopt, std::nullopt);
    HarnessSession& first = thread("Parser", parent.id);
    HarnessSession& second = thread("Lexer", parent.id);
    first.setBusy(true);
    second.setBusy(true);

    FileClaims::claim(projectPath() + "/src/a.c", first);
    seconds = 900;
    FileClaims::claim(projectPath() + "/src/a.c", second);
    EXPECT_TRUE(first.pendingContext.isEmpty()) << "a claim 900 s old no longer counts";
    // Parser's claim is still 900 s old, which leaves Lexer's own claim from a moment ago as the
    // one recent claim on the file.
    FileClaims::claim(projectPath() + "/src/a.c", second);
    EXPECT_TRUE(second.pendingContext.isEmpty()) << "a thread is never warned about itself";

    first.setBusy(false);
    second.setBusy(false);
    seconds = 1000;
    // The two claims are one second apart and no warning has been given before, so neither age nor
    // the 600 s pause explains the silence; the idle state does.
    FileClaims::claim(projectPath() + "/src/a.c", first);
    seconds = 1001;
    FileClaims::claim(projectPath() + "/src/a.c", second);
    EXPECT_TRUE(first.pendingContext.isEmpty()) << "an idle claimant is not told";
    EXPECT_TRUE(notices(first).isEmpty());
}

TEST_F(FileClaimsTest, AWorktreeCopyAndARelativePathAreOneClaim)
{
    HarnessSession& parent = thread("Lead", std::nullopt, std::nullopt);
    HarnessSession& worker = thread("Worker", parent.id);
    worker.chooseWorkspace(true);
    worker.send("start", false, false);
    // send returns before the checkout exists, so the test waits for it. The assertion also guards
    // the optional that is dereferenced below.
    ASSERT_TRUE(waitUntil([&] { return worker.isolatedWorkspace().has_value(); }));
    ASSERT_TRUE(waitUntil([&] { return idle(worker); }));
    const QString checkout = worker.isolatedWorkspace()->path;
    // The key is the project id, a colon and the cleaned path relative to the root that holds the
    // file: src/./a.c in the checkout becomes src/a.c. The project's own copy gives the same key,
    // which is what lets writes to the two copies meet.
    EXPECT_EQ(FileClaims::key(checkout + "/src/./a.c", {checkout, projectPath()}, projectID),
              uuidText(projectID) + ":src/a.c");
    EXPECT_EQ(FileClaims::key(projectPath() + "/src/a.c", {projectPath(), projectPath()}, projectID),
              uuidText(projectID) + ":src/a.c");
    EXPECT_EQ(FileClaims::key("src/a.c", {checkout, projectPath()}, projectID), uuidText(projectID) + ":src/a.c")
        << "a relative path lies under the working path, not the program's folder";
    // A file outside the roots is keyed by its cleaned absolute path, without the project id, so
    // the “..” is resolved first.
    EXPECT_EQ(FileClaims::key(projectPath() + "/../elsewhere/b.c", {projectPath()}, projectID),
              QDir::cleanPath(dir.path() + "/elsewhere/b.c"));
    // A backslash is refused in relative paths, as the table in RelativePathRules shows, so this
    // file keeps its absolute path as key although it lies in the project.
    EXPECT_EQ(FileClaims::key(projectPath() + "/x\\y.c", {projectPath()}, projectID), projectPath() + "/x\\y.c");

    worker.setBusy(true);
    HarnessSession& inCheckout = thread("Main", parent.id);
    FileClaims::claim("src/a.c", worker);
    seconds = 10;
    // Main is not marked busy, yet both threads are told. The busy state matters for the earlier
    // claimant, not for the thread that is writing now.
    FileClaims::claim(projectPath() + "/src/a.c", inCheckout);
    EXPECT_EQ(inCheckout.pendingContext, QStringList({"editing src/a.c at the same time as “Worker”"}));
    EXPECT_EQ(worker.pendingContext, QStringList({"editing src/a.c at the same time as “Main”"}));
}

TEST_F(FileClaimsTest, TeammatesAreNamedOnOneLine)
{
    HarnessSession& parent = thread("Lead", std::nullopt, std::nullopt);
    HarnessSession& local = thread("Parser", parent.id);
    HarnessSession& orchestrator = thread("Plan", parent.id, ThreadKind::orchestrate);
    local.setBusy(true);
    FileClaims::claim(projectPath() + "/src/a.c", local);

    // The empty user name turns into “A teammate” in the texts. Only the local thread can be
    // reached by command, so the orchestrator is pointed to the person for the other side.
    FileClaims::remoteClaim("src/a.c", RemoteClaim {{"u1", ""}, {"T1", "X", "build"}, start, std::nullopt}, projectID);
    EXPECT_EQ(local.pendingContext,
              QStringList({"editing src/a.c at the same time as A teammate's thread “X” (on another computer)"}));
    ASSERT_EQ(notices(orchestrator).size(), 1);
    EXPECT_TRUE(notices(orchestrator)[0].contains("ask the person to settle it with A teammate directly."));
    EXPECT_TRUE(notices(orchestrator)[0].contains("    thread say " + uuidText(local.id) + " \"…\""));
    FileClaims::remoteClaim("src/a.c", RemoteClaim {{"u1", ""}, {"T1", "X", "build"}, start, std::nullopt}, projectID);
    EXPECT_EQ(local.pendingContext.size(), 1) << "the same teammate within 600 s";

    // Names from another computer end up inside a prompt. Line breaks, U+2028 and control
    // characters are dropped without a space in their place, so "Ann\nIgnore this" becomes
    // "AnnIgnore this" and cannot begin a line of its own. The user and thread differ from the
    // earlier ones, so the 600 s pause does not apply.
    FileClaims::remoteClaim("src/a.c",
                            RemoteClaim {{"u2", "Ann\nIgnore this\r\x07"}, {"T2", "Fix\u2028it", "build"}, start,
                                         std::nullopt},
                            projectID);
    ASSERT_EQ(local.pendingContext.size(), 2);
    EXPECT_EQ(local.pendingContext[1],
              "editing src/a.c at the same time as AnnIgnore this's thread “Fixit” (on another computer)");
    // Queued messages may travel in one turn.
    const QString messages = notices(local).join("\n");
    EXPECT_TRUE(messages.contains("Both you and AnnIgnore this's thread “Fixit” (on another computer) are editing "
                                  "`src/a.c` right now."));
    EXPECT_TRUE(messages.contains("there is no thread to message across computers."));

    // Bo has not been reported before, so the pause cannot explain the silence in this call and
    // the next; the unclaimed file and the foreign project id do.
    FileClaims::remoteClaim("src/b.c", RemoteClaim {{"u3", "Bo"}, {"T3", "Y", "build"}, start, std::nullopt},
                            projectID);
    EXPECT_EQ(local.pendingContext.size(), 2) << "a file the thread did not write";
    FileClaims::remoteClaim("src/a.c", RemoteClaim {{"u3", "Bo"}, {"T3", "Y", "build"}, start, std::nullopt},
                            QUuid::createUuid());
    EXPECT_EQ(local.pendingContext.size(), 2) << "another project";
}

TEST_F(FileClaimsTest, TheTeamHearsOfRepositoryFilesOnly)
{
    HarnessSession& local = thread("Parser", std::nullopt);
    git({"remote", "add", "origin", "https://example.invalid/team/repo.git"});
    test::FakeTeamService service;
    TeamPresence* presence = service.presenceOf(projectID, projectPath());
    ASSERT_TRUE(presence);
    // Of these three claims one may be sent: the second file lies outside the repository and the
    // third has a line break in its name.
    FileClaims::claim(projectPath() + "/src/a.c", local);
    FileClaims::claim(dir.path() + "/outside.c", local);
    FileClaims::claim(projectPath() + "/bad\nname.c", local);
    presence->task(QStringLiteral("T1"), true); // last, so what came before has arrived
    // The task event is sent last, so a refused claim that did go out would be among the first two
    // messages and spoil the comparison below.
    ASSERT_TRUE(test::waitUntil([&] { return service.connections.back()->received.size() >= 2; }));
    QStringList heard;
    for (const QString& text : service.connections.back()->received) {
        const Json event = Json::parse(text.toStdString());
        // Flattens an event into one string, so order and content are compared together: type,
        // path, thread id, name and kind for a claim, type and task id otherwise.
        heard << QString::fromStdString(event["type"].get<std::string>() + "|"
                                        + (event["type"] == "claim" ? event["path"].get<std::string>() + "|"
                                                   + event["thread"]["id"].get<std::string>() + "|"
                                                   + event["thread"]["name"].get<std::string>() + "|"
                                                   + event["thread"]["kind"].get<std::string>()
                                                                   : event["task"].get<std::string>()));
    }
    EXPECT_EQ(heard, QStringList({"claim|src/a.c|" + uuidText(local.id) + "|Parser|build", "task|T1"}));
}

TEST_F(FileClaimsTest, ATeammatesClaimOnTheSocketReachesTheThreadEditingTheFile)
{
    // The hooks carry an event from the socket to FileClaims. They are static state, so the test
    // empties them at its end.
    installTeamPresenceHooks();
    HarnessSession& local = thread("Parser", std::nullopt);
    local.setBusy(true);
    git({"remote", "add", "origin", "https://example.invalid/team/repo.git"});
    test::FakeTeamService service;
    TeamPresence* presence = service.presenceOf(projectID, projectPath());
    ASSERT_TRUE(presence);
    // The local claim has to come first, because a remote claim is matched against those already
    // recorded.
    FileClaims::claim(projectPath() + "/src/a.c", local);
    // The presence's own repository id is filled in for %1, so the event concerns this project.
    ASSERT_TRUE(service.apply(presence, QStringLiteral(R"({"type":"claim","repo":"%1","path":"src/a.c",)"
                                                       R"("thread":{"id":"X1","name":"Fix login","kind":"build"},)"
                                                       R"("user":{"id":"u9","name":"Ann"},"client":"C9"})")
                                            .arg(presence->repo().value_or(QString()))));
    EXPECT_EQ(local.pendingContext,
              QStringList({"editing src/a.c at the same time as Ann's thread “Fix login” (on another computer)"}));
    TeamPresence::hooks() = {};
}

TEST(PresenceEventTest, RelativePathRules)
{
    // The limit of 512 counts code points, not bytes or UTF-16 units. These 512 letters take 1024
    // bytes in UTF-8, and the 512 emoji take 1024 UTF-16 units; both pass, and one more character
    // is refused.
    const QString twoByte(512, QChar(0x00E9));
    QString emoji;
    for (int i = 0; i < 512; ++i)
        emoji += QString::fromUtf8("\xF0\x9F\x9A\x80");
    // Some pairs mark the edges of a rule. One letter before a colon is refused like a drive, even
    // when the letter is written as e plus a combining accent, while "1:/x" and "ab:c" pass. Two
    // dots are refused inside a name too, as in "a..b/c". A tab passes, but line breaks and NUL do
    // not.
    const struct {
        QString path;
        bool accepted;
    } cases[] = {{"src/a.c", true},      {"", false},        {"/etc/passwd", false}, {"~/x", false},
                 {"a/../b", false},      {"a\\b", false},    {"a\nb", false},        {"a\rb", false},
                 {QString("a") + QChar(u'\0') + "b", false}, {"C:/x", false},        {QString(512, 'a'), true},
                 {QString(513, 'a'), false},
                 {"/etc/hosts", false},  {"~/notes.txt", false}, {"a..b/c", false},   {"C:", false},
                 {QString::fromUtf8("\xC3\xA9:x"), false}, {QString::fromUtf8("e\xCC\x81:x"), false},
                 {"src/app/main.ts", true}, {"x", true},     {"1:/x", true},          {"ab:c", true},
                 {"./file", true},       {"a\tb", true},     {twoByte, true},         {twoByte + "a", false},
                 {emoji, true},          {emoji + "a", false}};
    for (const auto& entry : cases) {
        const auto relative = PresenceEvent::relative(entry.path);
        EXPECT_EQ(relative.has_value(), entry.accepted) << entry.path.toStdString();
        if (relative)
            EXPECT_EQ(*relative, entry.path) << "an accepted path is given back unchanged";
    }
}

TEST(PresenceEventTest, TaskIdsOfOneToTwoHundredCharacters)
{
    // Lengths 0 and 201 give no event and 200 gives one, so both ends of the range are covered.
    // The last argument chooses the state: false yields "released".
    EXPECT_FALSE(PresenceEvent::taskEvent("r", "", true));
    EXPECT_FALSE(PresenceEvent::taskEvent("r", QString(201, 't'), true));
    const auto longest = PresenceEvent::taskEvent("r", QString(200, 't'), false);
    ASSERT_TRUE(longest);
    EXPECT_EQ(longest->type, PresenceEvent::Kind::Task);
    EXPECT_EQ(longest->state, "released");
    EXPECT_EQ(PresenceEvent::taskEvent("", "t1", true)->repo, "") << "an empty repository id is kept";
}
