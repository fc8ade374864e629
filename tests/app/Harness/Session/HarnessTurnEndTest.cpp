/*
 * Checks what a session leaves behind when a turn ends, fails, is stopped or loses its process or
 * thread. Most tests put a turn in flight with beginTurn, add the rows an engine would have
 * produced, and then call the ending directly, such as finishTurn or engineProcessClosed. They
 * then read the turn states, the rows, the question cards, the worker report and the resume
 * outcome. The last two tests send real messages and look at what reaches the engine and the
 * conversation.
 */
#include "tests/app/Harness/HarnessFixture.h"

#include "core/Foundation/Defaults.h"
#include "core/Session/SessionCore.h"

#include <QPromise>

using namespace mirovanti;
using namespace mirovanti::test;
using State = EngineTurn::State;

namespace {

// Turn ends driven directly through the host interface, as the session core
// calls it, on a turn that was handed to an engine.
class HarnessTurnEnd : public HarnessFixture {
protected:
    // Takes the tool's input as Json, because the worker report finds file paths and commands
    // there.
    static HarnessItem tool(const QString& id, const QString& name, const Json& input, HarnessItem::Status status)
    {
        HarnessItem item(id, HarnessItem::Kind::tool);
        item.setName(name);
        item.setInput(input);
        item.setStatus(status);
        return item;
    }
};

} // namespace

TEST_F(HarnessTurnEnd, TheWorkerReportCollectsWhatTheTurnDid)
{
    HarnessSession& session = make();
    const QUuid turn = beginTurn(session);
    // The same file is edited twice to show that the report lists it once.
    session.appendItem(tool("t1", "Edit", {{"file_path", "/p/b.cpp"}}, HarnessItem::Status::ok));
    session.appendItem(tool("t2", "Edit", {{"file_path", "/p/b.cpp"}}, HarnessItem::Status::ok));
    session.appendItem(tool("t3", "Bash", {{"command", "make test"}}, HarnessItem::Status::error));
    // Still pending when the turn ends, so it has no result, and the report does not list it among
    // the checks.
    session.appendItem(tool("t4", "Bash", {{"command", "sleep 9"}}, HarnessItem::Status::pending));
    session.appendItem(assistant("a", "Changed the build.\nShould I also update the release notes?"));
    session.wrote("/p/a.cpp");
    // An empty path must not become an entry in the changed files.
    session.wrote("");
    session.finishTurn(State::completed);

    ASSERT_TRUE(session.latestWorkerReport());
    const EngineWorkerReport& report = *session.latestWorkerReport();
    EXPECT_EQ(report.turnID, turn);
    EXPECT_EQ(report.threadID, session.id);
    // The engine completed the turn, and the turn's own state says so below, but the report is
    // blocked and carries the open question from the reply.
    EXPECT_EQ(report.status, EngineWorkerReport::Status::blocked);
    EXPECT_EQ(report.unresolvedQuestion, "Should I also update the release notes?");
    // One file comes from the tool rows and one from wrote(). a.cpp is listed first although it
    // was reported last.
    EXPECT_EQ(report.changedFiles, (QStringList {"/p/a.cpp", "/p/b.cpp"}));
    // Of the two Bash rows only the finished one counts as a check, and its error status makes it
    // a failed one.
    ASSERT_EQ(report.checks.size(), 1u);
    EXPECT_EQ(report.checks[0].command, "make test");
    EXPECT_FALSE(report.checks[0].succeeded);
    EXPECT_EQ(states(session), (std::vector {State::completed}));
    EXPECT_FALSE(session.isBusy());
    EXPECT_EQ(session.question(), "Should I also update the release notes?");
    EXPECT_TRUE(session.userQuestions().empty()) << "Claude replies never become question cards here";
}

TEST_F(HarnessTurnEnd, AnOpenQuestionOfACodexReplyBecomesOneCard)
{
    const struct {
        QString reply;
        bool card;
    } cases[] = {
        {"Done.\nShould I also update the release notes?", true},
        {"Done.\nIs there anything else I can help with?", false}, // small talk
        {"Done.", false},
    };
    for (const auto& c : cases) {
        HarnessSession& session = make();
        // The thread id makes this a Codex conversation. The same question in a Claude reply gave
        // no card in the test above.
        session.setCodexThreadID("thread-1");
        const QUuid turn = beginTurn(session);
        session.appendItem(assistant("a", c.reply));
        session.finishTurn(State::completed);
        ASSERT_EQ(session.userQuestions().size(), c.card ? 1u : 0u) << c.reply.toStdString();
        if (c.card) {
            // The card's id is built from the turn's id, so it can be traced back to the turn that
            // asked.
            EXPECT_EQ(session.userQuestions()[0].id, "text-" + uuidText(turn));
        }
    }
}

// Also before any reply text came.
TEST_F(HarnessTurnEnd, ACancelledTurnGetsOneMutedStoppedNote)
{
    const QString note = "note:Stopped";
    // The empty text stands for a stop before any reply arrived.
    for (const QString& partial : {QString("half a rep"), QString()}) {
        HarnessSession& session = make();
        beginTurn(session);
        session.appendItem(assistant("a", partial));
        // The stop request decides the outcome: the engine reports completed below, yet the turn
        // is recorded as cancelled.
        session.setStopRequested(true);
        session.finishTurn(State::completed);
        session.finishTurn(State::completed); // a second end changes nothing
        EXPECT_EQ(rows(session).count(note), 1);
        // The note is the last row and is not marked as an error, which is what makes it muted.
        EXPECT_FALSE(session.items().back().isError());
        EXPECT_EQ(states(session), (std::vector {State::cancelled}));
        EXPECT_EQ(session.latestWorkerReport()->status, EngineWorkerReport::Status::cancelled);
    }
}

TEST_F(HarnessTurnEnd, AFailedResumeTheEngineCouldNotServeNamesTheEngineOnce)
{
    // The engine's message arrives in one of two ways: as reply text, or as an error row already
    // in the conversation. Only in the first case is the note naming Codex added, so the person
    // reads one explanation and not two.
    for (const bool alreadyNoted : {false, true}) {
        HarnessSession& session = make();
        session.setCodexThreadID("thread-1");
        beginTurn(session);
        // Marks the run as one that tried to resume. The test relies on this for the failure to be
        // recorded as a resume outcome.
        session.resumeAttempted = true;
        if (alreadyNoted) {
            HarnessItem error("e", HarnessItem::Kind::note, "Not logged in · Please run /login");
            error.setIsError(true);
            session.appendItem(error);
        } else {
            session.appendItem(assistant("a", "Not logged in · Please run /login"));
        }
        session.finishTurn(State::failed);
        // Asserted first, because the next line dereferences the outcome.
        ASSERT_TRUE(session.lastResumeOutcome);
        EXPECT_TRUE(std::holds_alternative<SessionResumeOutcome::Unavailable>(session.lastResumeOutcome->value));
        EXPECT_EQ(rows(session).count("note:Codex could not be reached — sign in or install it, then send again. "
                                      "This conversation is kept."),
                  alreadyNoted ? 0 : 1);
        EXPECT_EQ(session.enginePhase(), SessionEnginePhase::failed);
    }
}

// failureNote does two things: it returns the text to show and records the kind of failure on the
// session. The text follows each call, while the kind moves from generic to a specific one and
// then stays.
TEST_F(HarnessTurnEnd, FailureNotesKeepTheFirstSpecificKind)
{
    HarnessSession& session = make();
    EXPECT_EQ(session.failureNote("boom", std::nullopt), "boom");
    EXPECT_EQ(session.failureKind, SessionFailureKind::Kind::generic);
    // Status 429 gives the specific kind, which replaces the generic one, and puts an explanation
    // before the engine's own words.
    EXPECT_EQ(session.failureNote("slow down", 429), "Rate limited — wait before sending again: slow down");
    EXPECT_EQ(session.failureKind, SessionFailureKind::Kind::rateLimited);
    EXPECT_EQ(session.failureNote("boom again", std::nullopt), "boom again");
    // The last failure had no status, so its text is plain, but the rate limit recorded before it
    // is kept.
    EXPECT_EQ(session.failureKind, SessionFailureKind::Kind::rateLimited);
}

TEST_F(HarnessTurnEnd, AClosedProcessLeavesTheTurnUncertainAndOnlyQuotaQuestionsOpen)
{
    HarnessSession& session = make();
    beginTurn(session);
    UserQuestionRequest quota;
    quota.id = "agy-quota-1";
    UserQuestionRequest other;
    other.id = "q-2";
    session.setUserQuestions({quota, other});
    // Questions the process was waiting on can no longer be answered, so they go. The quota
    // question stays open without it.
    session.engineProcessClosed();
    ASSERT_EQ(session.userQuestions().size(), 1u);
    EXPECT_EQ(session.userQuestions()[0].id, "agy-quota-1");
    // The turn is neither completed nor failed, and it is listed among the uncertain turns. The
    // session is free for the next message all the same.
    EXPECT_EQ(states(session), (std::vector {State::uncertain}));
    EXPECT_FALSE(session.isBusy());
    EXPECT_EQ(session.uncertainTurns().size(), 1u);
}

TEST_F(HarnessTurnEnd, ALostCodexThreadIsForgottenAndTheTurnSentAgain)
{
    HarnessSession& session = make();
    session.setCodexThreadID("thread-1");
    const QUuid turn = beginTurn(session);
    // Only an error that says the thread is gone counts. For other failures the call returns
    // false.
    EXPECT_FALSE(session.codexResumeLost("some other failure"));
    // Queued again without its resume handle; the drain hands it to a new run.
    EXPECT_TRUE(session.codexResumeLost("Error: thread not found"));
    EXPECT_FALSE(session.codexThreadID());
    EXPECT_EQ(rows(session).count("note:" + HarnessSession::historyLostNote(HarnessProvider::codex)), 1);
    // The same turn, by its id, is still at the front: it is sent again and not replaced by a new
    // one.
    EXPECT_EQ(session.queue().turns().front().id, turn);
    EXPECT_NE(session.queue().turns().front().state, State::sent);
}

TEST_F(HarnessTurnEnd, AnAcknowledgementRestoresAResumeOnce)
{
    HarnessSession& session = make();
    beginTurn(session);
    session.resumeAttempted = true;
    // Without an id the acknowledgement applies to the turn now in flight. It also settles the
    // attempted resume as restored.
    session.acknowledgeTurn(std::nullopt);
    EXPECT_EQ(session.lastResumeOutcome, SessionResumeOutcome::restored());
    EXPECT_EQ(states(session), (std::vector {State::acknowledged}));
    session.acknowledgeTurn(QUuid::createUuid()); // another turn's echo: nothing
    EXPECT_EQ(states(session), (std::vector {State::acknowledged}));
}

TEST_F(HarnessTurnEnd, RetrievedContextGoesWithTheMessageAndASlowRetrievalIsSkipped)
{
    // The setting is shared by the whole process, so it is removed again at the end of the test.
    Defaults::standard().setValue("automaticCodeRetrieval", true);
    HarnessSession& session = make();
    // The future is already finished, so the excerpt is there in time to go with the message.
    session.retrieveContext = [](const QString& request, const QString&) {
        return QtFuture::makeReadyFuture(QString("<excerpt for %1>").arg(request));
    };
    session.send("where is main", false, false);
    ASSERT_TRUE(waitUntil([&] { return !userLines().empty(); }));
    // The whole line is searched as text, so the check does not depend on where in the message the
    // excerpt is put.
    EXPECT_TRUE(QString::fromStdString(userLines()[0].dump()).contains("excerpt for where is main"));

    // This promise is never finished, so the retrieval never answers. It has to stay alive,
    // because a QPromise that is destroyed cancels its future, and that would end the wait.
    auto never = std::make_shared<QPromise<QString>>();
    session.retrieveContext = [never](const QString&, const QString&) { return never->future(); };
    session.send("second", false, false);
    // The second message must arrive although its retrieval is still open.
    ASSERT_TRUE(waitUntil([&] { return userLines().size() == 2; }));
    EXPECT_FALSE(QString::fromStdString(userLines()[1].dump()).contains("excerpt"));
    Defaults::standard().remove("automaticCodeRetrieval");
}

TEST_F(HarnessTurnEnd, AnAgyTurnWithImagesShowsTheFilePathNoteOncePerTurn)
{
    const QString picture = dir.path() + "/shot.png";
    QFile(picture).open(QIODevice::WriteOnly);
    HarnessSession& session = make();
    session.roleOverride = ThreadRole {HarnessProvider::gemini, "m", ""};
    const QString note = "note:The image reaches agy as a file path, not as image input; it can open the file itself.";
    // Each turn carries two images but may add only one note, so the count equals the turn number:
    // 1 after the first, 2 after the second.
    for (int turn = 1; turn <= 2; ++turn) {
        const auto image = HarnessAttachment::make(QUrl::fromLocalFile(picture));
        session.setAttachments({image, HarnessAttachment::make(QUrl::fromLocalFile(picture))});
        session.send("look", false, false);
        // The size check makes sure the newest turn is the one just sent, and the terminal state
        // that it is over, before the notes are counted.
        ASSERT_TRUE(waitUntil([&] { return idle(session) && session.queue().turns().size() == std::size_t(turn)
                                           && EngineTurn::isTerminal(session.queue().turns().back().state); }));
        EXPECT_EQ(rows(session).count(note), turn);
    }
}
