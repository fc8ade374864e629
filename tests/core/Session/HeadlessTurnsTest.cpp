/*
 * Checks the life of a turn in a HeadlessSession, from the queue through the engine to its final
 * state, notes and worker report. Some tests send a message, let a fake engine run it and wait
 * until the session is no longer busy. Others use takeTurn() to take a turn from the journal by
 * hand, put in the rows an engine would have left and call finishTurn(), so that the result
 * depends on no process. A session that should start fresh gets a storage folder of its own or an
 * emptied one, while a restore test uses the same folder twice.
 */
#include "core/Session/HeadlessSession.h"
#include "core/Session/SessionCore.h"
#include "core/Session/TurnEndSteps.h"
#include "tests/support/FakeEngines.h"

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

class HeadlessTurnsTest : public FakeEngines {
protected:
    QTemporaryDir root;
    const QUuid sessionID = QUuid::createUuid();
    const QUuid projectID = QUuid::createUuid();

    void SetUp() override { useFakeEngines(BrisentaAgent::shared()); }
    void TearDown() override { stopEngines(BrisentaAgent::shared()); }

    HeadlessSession::Config config(HarnessProvider provider = HarnessProvider::claude) const
    {
        // Named, so that no naming run starts beside the engine runs a test counts.
        return {.id = sessionID, .projectID = projectID, .name = QStringLiteral("Turns"), .provider = provider,
                .projectPath = root.path(),
                .workingPath = root.path(), .storage = root.filePath(QStringLiteral("session"))};
    }

    static QStringList notes(const HeadlessSession& session)
    {
        QStringList out;
        for (const HarnessItem& row : session.items())
            if (row.kind() == HarnessItem::Kind::note)
                out << row.text();
        return out;
    }

    // Not being busy also holds for a session that was never sent anything, so at least one turn
    // has to exist as well.
    static bool settled(const HeadlessSession& session) { return !session.isBusy() && session.turns().size() >= 1; }

    // A turn taken from the queue by hand, with the rows the engine would have left.
    static EngineTurn takeTurn(HeadlessSession& session, const std::vector<HarnessItem>& rows)
    {
        // Goes to the journal directly and not through send(), so that the session does not start
        // an engine for the turn. The session should be a new one, since the next turn taken has
        // to be the one queued here.
        session.journal()->enqueue(QStringLiteral("Go"), {}, false, std::nullopt, std::nullopt, false);
        const EngineTurn turn = *session.journal()->takeNext();
        // No engine runs that would set this. finishTurn() later clears it, which the report test
        // checks.
        session.setBusy(true);
        for (const HarnessItem& row : rows)
            session.appendItem(row);
        return turn;
    }

    // The row id is fixed, so a session can take only one such reply.
    static HarnessItem reply(const QString& text) { return HarnessItem(QStringLiteral("h1"), HarnessItem::Kind::assistant, text); }
    // Each note gets its own id, so two notes with the same text are still two rows.
    static HarnessItem errorNote(const QString& text)
    {
        return HarnessItem({.id = QUuid::createUuid().toString(), .kind = HarnessItem::Kind::note, .text = text,
                            .isError = true});
    }
};

TEST_F(HeadlessTurnsTest, AMessageRunsOnTheEngineAndSettlesWithAReport)
{
    HeadlessSession session(config());
    std::vector<EngineWorkerReport> reports;
    session.onWorkerReport = [&](const EngineWorkerReport& report) { reports.push_back(report); };
    const QUuid client = QUuid::createUuid();
    session.send(QStringLiteral("  Hello there \n"), {}, false, client, std::nullopt, false);
    // Repeats the client id of the first message, so it has to be dropped as a duplicate. One
    // turn, one engine start and one line to the engine are the proof below.
    session.send(QStringLiteral("Hello there"), {}, false, client, std::nullopt, false);
    // Waits for both, because the report and the end of the busy state need not come at the same
    // moment.
    ASSERT_TRUE(waitUntil([&] { return !reports.empty() && !session.isBusy(); }));

    ASSERT_EQ(session.turns().size(), 1u);
    const EngineTurn turn = session.turns().front();
    EXPECT_EQ(turn.prompt, "Hello there");
    EXPECT_EQ(turn.state, EngineTurn::State::completed);
    // The row id is built from the turn id. This link is what lets a restored turn find a row it
    // already has.
    EXPECT_EQ(session.items().front().id(), "turn-" + uuidText(turn.id));
    EXPECT_EQ(session.items().front().kind(), HarnessItem::Kind::user);
    EXPECT_EQ(reports.front().status, EngineWorkerReport::Status::completed);
    EXPECT_EQ(reports.front().summary, "ok");
    EXPECT_EQ(reports.front().threadID, sessionID);
    EXPECT_EQ(session.enginePhase(), SessionEnginePhase::idle);
    EXPECT_EQ(session.seenClientTurns(), QSet<QUuid> {client});
    ASSERT_EQ(starts().size(), 1u);
    // The engine process learns the session's id through its environment.
    EXPECT_EQ(starts().front()["env"]["THREAD"], uuidText(sessionID).toStdString());
    ASSERT_EQ(userLines().size(), 1u);
}

TEST_F(HeadlessTurnsTest, BlankTextWithoutAttachmentsQueuesAndSavesNothing)
{
    HeadlessSession session(config());
    // Construction has already written the record, so it is removed here to make any later save
    // visible.
    ASSERT_TRUE(QFile::remove(root.filePath(QStringLiteral("session/record.json"))));
    session.send(QStringLiteral(" \n\t"), {}, false, std::nullopt, std::nullopt, false);
    EXPECT_TRUE(session.turns().empty());
    EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral("session/record.json"))));
    EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral("session/turns.json"))));
}

TEST_F(HeadlessTurnsTest, AProcessEndDuringATurnFailsItOrLeavesItUncertain)
{
    // The engine ends as soon as it gets the message. A nonzero code fails the turn, and a note
    // gives the code.
    scenario(Json::parse(R"({"claude": {"onUser": [{"exit": 1}]}})"));
    {
        HeadlessSession session(config());
        session.send(QStringLiteral("Go"), {}, false, std::nullopt, std::nullopt, false);
        ASSERT_TRUE(waitUntil([&] { return session.latestWorkerReport().has_value() && !session.isBusy(); }));
        EXPECT_TRUE(notes(session).contains("Engine process exited with code 1.")) << notes(session).join('|').toStdString();
        EXPECT_EQ(session.turns().front().state, EngineTurn::State::failed);
        EXPECT_EQ(session.enginePhase(), SessionEnginePhase::failed);
        EXPECT_EQ(session.latestWorkerReport()->status, EngineWorkerReport::Status::failed);
    }
    // Otherwise the second session would restore the failed turn, and the checks on the first turn
    // would read the wrong one.
    QDir(root.filePath(QStringLiteral("session"))).removeRecursively();
    // A clean exit without an answer does not tell whether the work was done, so the turn becomes
    // uncertain instead of failed and no note gives the code.
    scenario(Json::parse(R"({"claude": {"onUser": [{"exit": 0}]}})"));
    HeadlessSession session(config());
    session.send(QStringLiteral("Go"), {}, false, std::nullopt, std::nullopt, false);
    ASSERT_TRUE(waitUntil([&] { return !session.uncertainTurns().empty() && !session.isBusy(); }));
    EXPECT_FALSE(notes(session).contains("Engine process exited with code 0."));
    // An open uncertain turn holds back the queue. The short wait gives the new message time to
    // start if nothing held it, and it has to be still queued afterwards.
    session.send(QStringLiteral("Next"), {}, false, std::nullopt, std::nullopt, false);
    settle(200);
    EXPECT_EQ(session.queuedTurns().size(), 1u);

    // Only an uncertain turn can be resolved, so the id of the queued one is refused and changes
    // nothing.
    EXPECT_FALSE(session.resolveUncertainTurn(session.queuedTurns().front().id, false));
    const QUuid uncertain = session.uncertainTurns().front().id;
    // Resolving with false settles the turn as cancelled.
    ASSERT_TRUE(session.resolveUncertainTurn(uncertain, false));
    EXPECT_TRUE(session.uncertainTurns().empty());
    EXPECT_EQ(session.turns().front().state, EngineTurn::State::cancelled);
}

TEST_F(HeadlessTurnsTest, AStoredEngineIdOfTheWrongFormNeverReachesTheCommandLine)
{
    QDir().mkpath(root.filePath(QStringLiteral("session")));
    {
        HeadlessSession first(config());
        // This id would read as an option on a command line. It is saved by one session and
        // restored by the next unchanged, so the check on its form happens only when the engine is
        // started.
        first.setClaudeSessionID(QStringLiteral("--x"));
        first.saveSnapshot();
    }
    HeadlessSession session(config());
    ASSERT_EQ(session.claudeSessionID(), "--x");
    session.send(QStringLiteral("Go"), {}, false, std::nullopt, std::nullopt, false);
    ASSERT_TRUE(waitUntil([&] { return session.latestWorkerReport().has_value() && !session.isBusy(); }));
    ASSERT_EQ(starts().size(), 1u);
    EXPECT_FALSE(argv(starts().front()).contains("--x"));
    // The engine starts without resuming at all, and the note tells the person that the history is
    // lost. Afterwards the session no longer holds the malformed id.
    EXPECT_FALSE(argv(starts().front()).contains("--resume"));
    EXPECT_TRUE(notes(session).contains(TurnEndSteps::historyLostNote(HarnessProvider::claude)));
    EXPECT_NE(session.claudeSessionID(), "--x");
}

TEST_F(HeadlessTurnsTest, OwnerControlsOnAQuietSession)
{
    HeadlessSession session(config());
    std::vector<HeadlessSession::Change> changes;
    session.onChange = [&](HeadlessSession::Change change) { changes.push_back(change); };
    // With no turn running there is nothing to stop, so not even a state notice goes out.
    session.interrupt();
    EXPECT_TRUE(changes.empty());
    EXPECT_FALSE(session.answerQuestion(QStringLiteral("nope"), {}));
    EXPECT_FALSE(session.cancelQueuedTurn(QUuid::createUuid()));

    // Queued on the journal directly, so the turn is still waiting when the session closes.
    session.journal()->enqueue(QStringLiteral("Later"), {}, false, std::nullopt, std::nullopt, false);
    session.close();
    // The second close must not announce itself again. The first one has already cancelled the
    // waiting turn.
    session.close();
    EXPECT_EQ(std::count(changes.begin(), changes.end(), HeadlessSession::Change::closed), 1);
    EXPECT_EQ(session.turns().front().state, EngineTurn::State::cancelled);
    EXPECT_TRUE(session.isClosed());
    // A closed session ignores messages: the only turn left is the cancelled one.
    session.send(QStringLiteral("Ignored"), {}, false, std::nullopt, std::nullopt, false);
    EXPECT_EQ(session.turns().size(), 1u);
}

TEST_F(HeadlessTurnsTest, TheReportOfATurnReadsItsRows)
{
    // A question gives the text expected in the report, while textQuestion tells whether the
    // session also opens a question of its own for the person to answer.
    struct Case {
        const char* name;
        HarnessProvider provider;
        EngineTurn::State outcome;
        std::vector<HarnessItem> rows;
        EngineWorkerReport::Status status;
        std::optional<QString> question;
        bool textQuestion = false;
        QString summary;
    };
    // The question is the last line. The report gives it without its Markdown marks, while the
    // summary keeps the reply as it was written.
    const QString asks = QStringLiteral("Done.\nShall I also update the **release** `notes`?");
    // The same reply blocks both engines, but only codex gets a question made from the text, since
    // claude can ask through its protocol. A question mark alone is not enough: the twelve
    // characters of "All good ok?" leave the turn completed. Of the errors, the repeated e4 counts
    // once and the last three remain, so the summary is e3, e4 and e5. Without dropping the repeat
    // it would be e4, e4 and e5.
    const Case cases[] = {
        {"codex asks", HarnessProvider::codex, EngineTurn::State::completed, {reply(asks)},
         EngineWorkerReport::Status::blocked, QStringLiteral("Shall I also update the release notes?"), true, asks},
        {"claude asks through its protocol", HarnessProvider::claude, EngineTurn::State::completed, {reply(asks)},
         EngineWorkerReport::Status::blocked, QStringLiteral("Shall I also update the release notes?"), false, asks},
        {"a short line is no question", HarnessProvider::codex, EngineTurn::State::completed,
         {reply(QStringLiteral("Done.\nAll good ok?"))}, EngineWorkerReport::Status::completed, std::nullopt, false,
         QStringLiteral("Done.\nAll good ok?")},
        {"five errors, one twice", HarnessProvider::codex, EngineTurn::State::failed,
         {errorNote("e1"), errorNote("e2"), errorNote("e3"), errorNote("e4"), errorNote("e4"), errorNote("e5")},
         EngineWorkerReport::Status::failed, std::nullopt, false, QStringLiteral("Reason: e3\ne4\ne5")},
    };
    for (const Case& c : cases) {
        HeadlessSession::Config given = config(c.provider);
        // Each case gets its own folder, so that no session restores the rows and turns of the
        // case before.
        given.storage = root.filePath(QString::fromLatin1(c.name));
        HeadlessSession session(given);
        const EngineTurn turn = takeTurn(session, c.rows);
        session.finishTurn(c.outcome);
        ASSERT_TRUE(session.latestWorkerReport()) << c.name;
        const EngineWorkerReport& report = *session.latestWorkerReport();
        EXPECT_EQ(report.status, c.status) << c.name;
        EXPECT_EQ(report.unresolvedQuestion, c.question) << c.name;
        EXPECT_EQ(report.summary, c.summary) << c.name;
        // A question made from text carries the turn's id in its own, so it can be traced back to
        // the turn that asked it.
        const bool asked = std::any_of(session.userQuestions().begin(), session.userQuestions().end(),
                                       [&](const UserQuestionRequest& q) { return q.id == "text-" + uuidText(turn.id); });
        EXPECT_EQ(asked, c.textQuestion) << c.name;
        EXPECT_FALSE(session.isBusy()) << c.name;
    }
}

TEST_F(HeadlessTurnsTest, ChecksAndChangedFilesComeFromTheRecordOrTheRows)
{
    HeadlessSession session(config());
    const auto tool = [](const char* id, const char* name, const char* input, HarnessItem::Status status) {
        return HarnessItem({.id = id, .kind = HarnessItem::Kind::tool, .name = name, .input = Json::parse(input),
                            .status = status});
    };
    // Only finished commands count as checks: make succeeded and make test failed, while the
    // pending sleep and the two edits are left out.
    takeTurn(session, {tool("t1", "Edit", R"({"file_path":"/p/b.cpp"})", HarnessItem::Status::ok),
                       tool("t2", "Edit", R"({"file_path":"/p/b.cpp"})", HarnessItem::Status::ok),
                       tool("t3", "Bash", R"({"command":"make"})", HarnessItem::Status::ok),
                       tool("t4", "Bash", R"({"command":"make test"})", HarnessItem::Status::error),
                       tool("t5", "Bash", R"({"command":"sleep 9"})", HarnessItem::Status::pending)});
    // The list of changed files comes from these calls, since /p/a.cpp appears in no row. It is
    // sorted, it names /p/b.cpp once and it leaves out the empty path.
    session.wrote(QStringLiteral("/p/b.cpp"));
    session.wrote(QStringLiteral("/p/a.cpp"));
    session.wrote(QString());
    session.finishTurn(EngineTurn::State::completed);
    const EngineWorkerReport& report = *session.latestWorkerReport();
    EXPECT_EQ(report.changedFiles, (QStringList {"/p/a.cpp", "/p/b.cpp"}));
    ASSERT_EQ(report.checks.size(), 2u);
    EXPECT_TRUE(report.checks[0].succeeded);
    EXPECT_FALSE(report.checks[1].succeeded);
}

TEST_F(HeadlessTurnsTest, ACancelledTurnWithPartialTextGetsOneInterruptedNote)
{
    for (const bool partial : {true, false}) {
        HeadlessSession::Config given = config();
        given.storage = root.filePath(partial ? QStringLiteral("partial") : QStringLiteral("empty"));
        HeadlessSession session(given);
        std::vector<EngineWorkerReport> reports;
        session.onWorkerReport = [&](const EngineWorkerReport& report) { reports.push_back(report); };
        takeTurn(session, {reply(partial ? QStringLiteral("Half a") : QString())});
        // The requested stop overrides the outcome passed below: a turn finished as completed
        // still ends in a cancelled report.
        session.setStopRequested(true);
        session.finishTurn(EngineTurn::State::completed);
        // The note marks text that was cut off, so a reply without any text gets none.
        EXPECT_EQ(notes(session).count(TurnEndSteps::interruptedNote()), partial ? 1 : 0);
        EXPECT_EQ(session.latestWorkerReport()->status, EngineWorkerReport::Status::cancelled);
        // The report is kept as the latest one, but the owner's callback is not called for a turn
        // that was stopped.
        EXPECT_TRUE(reports.empty());
    }
}

TEST_F(HeadlessTurnsTest, TheTextOfATurnListsItsAttachments)
{
    EngineTurn turn {.prompt = "Look", .attachments = {QUrl::fromLocalFile("/x/shot.PNG"), QUrl::fromLocalFile("/x/b.txt")}};
    // The ending is compared without regard to case, so .PNG counts as an image. Other files are
    // listed by their path alone.
    EXPECT_EQ(HeadlessSession::transcript(turn), "Look\n\nAttached:\n- /x/shot.PNG (image)\n- /x/b.txt");
    // Without a prompt, the text must not begin with the blank line that otherwise separates the
    // list.
    turn.prompt.clear();
    EXPECT_TRUE(HeadlessSession::transcript(turn).startsWith("Attached:"));
    // The heic file gets no image mark, although it is a picture.
    turn.attachments = {QUrl::fromLocalFile("/x/photo.heic")};
    EXPECT_EQ(HeadlessSession::transcript(turn), "Attached:\n- /x/photo.heic");

    const QString exact = root.filePath(QStringLiteral("exact.png"));
    QFile file(exact);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Exactly at the limit still fits. The file holds no picture, just its size, so the content
    // plays no part in the answer.
    ASSERT_TRUE(file.resize(HeadlessSession::inlineImageLimit));
    file.close();
    EXPECT_TRUE(HeadlessSession::fitsImageBlock(QUrl::fromLocalFile(exact)));
    ASSERT_TRUE(QFile(exact).resize(4 * 1024 * 1024));
    EXPECT_FALSE(HeadlessSession::fitsImageBlock(QUrl::fromLocalFile(exact)));
}

TEST_F(HeadlessTurnsTest, ARestoredTurnWhoseRowExistsGetsNoSecondRow)
{
    const QUuid turn = QUuid::createUuid();
    QDir().mkpath(root.filePath(QStringLiteral("session")));
    {
        HeadlessSession first(config());
        // Leaves a stored transcript whose only row already carries the id that the turn below
        // will look for.
        first.importSession(std::nullopt, {HarnessItem("turn-" + uuidText(turn), HarnessItem::Kind::user, "Go")});
    }
    QFile turns(root.filePath(QStringLiteral("session/turns.json")));
    ASSERT_TRUE(turns.open(QIODevice::WriteOnly));
    // Queues the same turn by hand after the first session is gone. The next session then finds
    // both the row and the turn that belongs to it.
    turns.write(QStringLiteral(R"([{"id":"%1","prompt":"Go","attachments":[],"fromPeer":false,"state":"queued"}])")
                    .arg(uuidText(turn))
                    .toUtf8());
    turns.close();
    HeadlessSession session(config());
    // Nothing is sent here: the restored queue starts on its own once the test waits.
    ASSERT_TRUE(waitUntil([&] { return session.latestWorkerReport().has_value() && !session.isBusy(); }));
    EXPECT_EQ(std::count_if(session.items().begin(), session.items().end(),
                            [&](const HarnessItem& row) { return row.id() == "turn-" + uuidText(turn); }),
              1);
    EXPECT_EQ(session.turns().front().state, EngineTurn::State::completed);
}

TEST_F(HeadlessTurnsTest, LostHistoryOfAgyIsOnlyTold)
{
    HeadlessSession session(config(HarnessProvider::gemini));
    session.setGeminiThreadID(QStringLiteral("agy-1"));
    // For this provider a lost history only adds the note. The thread id stays, so the session
    // still points at the same conversation.
    session.settleResume(SessionResumeOutcome::historyLost(), HarnessProvider::gemini, false);
    EXPECT_EQ(notes(session), QStringList {TurnEndSteps::historyLostNote(HarnessProvider::gemini)});
    EXPECT_EQ(session.geminiThreadID(), "agy-1");
    EXPECT_EQ(session.lastResumeOutcome(), SessionResumeOutcome::historyLost());

    HeadlessSession::Config claude = config();
    claude.storage = root.filePath(QStringLiteral("claude"));
    HeadlessSession other(claude);
    // A Claude session does not take the codex error text for a lost thread, so it returns false
    // and adds no note.
    EXPECT_FALSE(other.codexResumeLost(QStringLiteral("thread not found")));
    EXPECT_TRUE(notes(other).isEmpty());
}

TEST_F(HeadlessTurnsTest, AnAcknowledgementOfAnotherTurnChangesNothing)
{
    HeadlessSession session(config());
    const EngineTurn turn = takeTurn(session, {});
    // Moves the turn on by hand, as no engine is there to do it, because the test starts from a
    // turn that was sent and not yet acknowledged.
    session.journal()->transition(turn.id, EngineTurn::State::sent);
    // A random id belongs to no turn, so the active one has to stay as sent.
    session.acknowledgeTurn(QUuid::createUuid());
    EXPECT_EQ(session.journal()->active()->state, EngineTurn::State::sent);
    session.acknowledgeTurn(turn.id);
    EXPECT_EQ(session.journal()->active()->state, EngineTurn::State::acknowledged);
}

TEST_F(HeadlessTurnsTest, AnAnswerThatLeavesAQuestionOpenIsRefusedAndSavesNothing)
{
    HeadlessSession session(config());
    // Two questions in one request, so an answer to Which? alone leaves Why? open.
    UserQuestionRequest request {.id = "q1",
                                 .questions = {{.question = "Which?", .header = "H"}, {.question = "Why?", .header = "W"}},
                                 .answersAsTurn = true};
    session.setUserQuestions({request});
    // Removed after the request is set, so that only a refused answer could bring the file back.
    ASSERT_TRUE(QFile::remove(root.filePath(QStringLiteral("session/record.json"))));
    EXPECT_FALSE(session.answerQuestion(QStringLiteral("q1"), {{"Which?", "This"}}));
    // This answer is complete but names another request, so it is refused as well, and the open
    // one stays.
    EXPECT_FALSE(session.answerQuestion(QStringLiteral("q2"), {{"Which?", "This"}, {"Why?", "Because"}}));
    EXPECT_EQ(session.userQuestions().size(), 1u);
    EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral("session/record.json"))));
}

} // namespace

namespace {

TEST_F(HeadlessTurnsTest, OnlyThePersonsFirstRequestStartsTheAutomaticTitle)
{
    scenario(slowClaudeScenario(0));
    HeadlessSession::Config given = config();
    // The fixture's configuration has a name, which would rule out an automatic title.
    given.name.reset();
    HeadlessSession session(given);
    // Drops the job, so no naming run ever starts. The attempt is still marked, because that
    // happens when the job is asked for.
    session.titleTimer = [](std::chrono::milliseconds, const std::function<void()>&) {};
    // The peer's message comes first and must not use up the single attempt, which belongs to the
    // person's request after it.
    session.send(QStringLiteral("A note from a peer"), {}, true, std::nullopt, std::nullopt, false);
    EXPECT_FALSE(session.titleAttempted());
    session.send(QStringLiteral("Fix the login page"), {}, false, std::nullopt, std::nullopt, false);
    EXPECT_TRUE(session.titleAttempted());
    QFile record(root.filePath(QStringLiteral("session/record.json")));
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    EXPECT_EQ(parseJson(record.readAll())["titleAttempted"], true);

    // A conversation that already holds a person's request is not named again.
    HeadlessSession::Config other = given;
    other.storage = root.filePath(QStringLiteral("other"));
    HeadlessSession imported(other);
    // The imported user row counts as the first request, so the message sent next is no longer the
    // first one.
    imported.importSession(std::nullopt, {HarnessItem(QStringLiteral("h1"), HarnessItem::Kind::user,
                                                      QStringLiteral("Earlier request"))});
    imported.send(QStringLiteral("Another request"), {}, false, std::nullopt, std::nullopt, false);
    EXPECT_FALSE(imported.titleAttempted());
    // Lets both sessions finish their turns before they are destroyed at the end of the test.
    ASSERT_TRUE(waitUntil([&] { return settled(session) && settled(imported); }));
}

} // namespace
