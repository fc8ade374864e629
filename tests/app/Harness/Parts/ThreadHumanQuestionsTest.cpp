/*
 * Pins down how a worker's question for the person reaches the session that owns the worker, and
 * how it gets answered. The plain tests drive a bare ThreadHumanQuestions through capture, answer
 * and remove; the fixture tests fill the same list by ending a worker's turn or by capturing
 * directly on the owner. The entries live on the owner, yet the worker's threadActivity depends on
 * them, so a worker has to be registered under its owner's id. Answers are matched by the worker's
 * id, which means the capture has to come first.
 */
#include "tests/app/Harness/HarnessFixture.h"

using namespace mirovanti;
using namespace mirovanti::test;
using Activity = ThreadActivity::State;
using Status = EngineWorkerReport::Status;

namespace {

using WorkerQuestions = HarnessFixture;

// Draws a fresh turnID on each call, and that id becomes part of an entry's id. To publish the
// same turn twice, a test must keep one report and pass it again; calling this twice makes two
// turns.
EngineWorkerReport report(Status status, const QString& summary, std::optional<QString> unresolved = std::nullopt,
                          const QString& fullResponse = {})
{
    EngineWorkerReport out;
    out.turnID = QUuid::createUuid();
    out.threadID = QUuid::createUuid();
    out.status = status;
    out.summary = summary;
    out.fullResponse = fullResponse;
    out.unresolvedQuestion = std::move(unresolved);
    return out;
}

} // namespace

// A non-blank unresolvedQuestion wins over the summary and over the reply's question. The summary
// counts for a blocked report but not for a completed one. Candidates are trimmed, and one holding
// just whitespace is passed over: the completed case offers " " and " \n" and so captures nothing.
TEST(ThreadHumanQuestions, TheQuestionIsTheFirstNonBlankCandidate)
{
    const struct {
        const char* name;
        std::optional<EngineWorkerReport> report;
        std::optional<QString> question;
        std::optional<QString> captured;
    } cases[] = {
        {"blocked report: its summary", report(Status::blocked, "  Need the staging key?\n", ""), std::nullopt,
         "Need the staging key?"},
        {"completed report: never its summary", report(Status::completed, "Done.", " "), " \n", std::nullopt},
        {"the report's question first", report(Status::blocked, "summary", " Which database?\n"), "Ship it?",
         "Which database?"},
        {"then the reply's question", report(Status::completed, "summary"), "Ship it?", "Ship it?"},
        {"no report", std::nullopt, "\tShip it?", "Ship it?"},
        {"nothing at all", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        ThreadHumanQuestions list;
        const QUuid worker = QUuid::createUuid();
        list.capture(worker, "Worker", c.report, c.question, "a7");
        // Fatal on purpose, because entries()[0] below would read past the end of an empty list.
        ASSERT_EQ(list.entries().size(), c.captured ? 1u : 0u) << c.name;
        if (!c.captured)
            continue;
        const ThreadHumanQuestions::Entry& entry = list.entries()[0];
        EXPECT_EQ(entry.question, *c.captured) << c.name;
        // The part after the colon is the report's turnID when there is a report; the key passed
        // to capture, here "a7", is the fallback.
        EXPECT_EQ(entry.id, uuidText(worker) + ":" + (c.report ? uuidText(c.report->turnID) : QString("a7")))
            << c.name;
        EXPECT_EQ(entry.threadID, worker);
        EXPECT_EQ(entry.title, "Worker");
        EXPECT_FALSE(entry.answer);
    }
}

TEST(ThreadHumanQuestions, OptionsComeFromTheWorkersWholeReply)
{
    ThreadHumanQuestions list;
    // The question itself names no choices. They come from the numbered lines of fullResponse,
    // with "1. " and "2. " stripped.
    list.capture(QUuid::createUuid(), "W",
                 report(Status::blocked, "", "Which one should I take?",
                        "Two ways:\n1. Rewrite\n2. Patch\nWhich one should I take?"),
                 std::nullopt, "x");
    ASSERT_EQ(list.entries().size(), 1u);
    EXPECT_EQ(list.entries()[0].options, (QStringList {"Rewrite", "Patch"}));
}

TEST(ThreadHumanQuestions, OneEntryPerWorkerAndAnswersAreKept)
{
    ThreadHumanQuestions list;
    int changes = 0;
    QObject::connect(&list, &ThreadHumanQuestions::changed, [&] { ++changes; });
    const QUuid worker = QUuid::createUuid();
    const QUuid other = QUuid::createUuid();
    const EngineWorkerReport first = report(Status::blocked, "", "Which database?");
    list.capture(worker, "W", first, std::nullopt, "x");
    list.capture(other, "O", std::nullopt, "Ship it?", "question");

    list.answer(worker, " \n\t");
    EXPECT_FALSE(list.entries()[0].answer) << "a blank message answers nothing";
    list.answer(worker, "  SQLite\n");
    list.answer(worker, "Postgres");
    EXPECT_EQ(list.entries()[0].answer, "SQLite") << "the first answer is kept";
    EXPECT_FALSE(list.entries()[1].answer);
    EXPECT_FALSE(list.hasOpenQuestion(worker));
    EXPECT_TRUE(list.hasOpenQuestion(other));

    // Publishing the same turn again neither duplicates nor reopens it.
    list.capture(worker, "W", first, std::nullopt, "x");
    ASSERT_EQ(list.entries().size(), 2u);
    EXPECT_EQ(list.entries()[0].answer, "SQLite");

    // A newer turn of the worker replaces its answered entry.
    const EngineWorkerReport second = report(Status::blocked, "", "Which port?");
    list.capture(worker, "W", second, std::nullopt, "x");
    ASSERT_EQ(list.entries().size(), 2u);
    // The newer turn's entry goes to the end instead of taking the old place, so the other
    // worker's entry has moved from index 1 to index 0.
    EXPECT_EQ(list.entries()[1].id, uuidText(worker) + ":" + uuidText(second.turnID));
    EXPECT_FALSE(list.entries()[1].answer);
    EXPECT_EQ(list.entries()[0].threadID, other);

    list.remove(worker);
    ASSERT_EQ(list.entries().size(), 1u);
    // Two first captures, the accepted "SQLite", the newer turn's capture and the removal make
    // five. The blank answer, "Postgres" and the repeated capture change nothing and must not
    // emit.
    EXPECT_EQ(changes, 5);
}

TEST_F(WorkerQuestions, AWorkersTurnEndPublishesItsQuestionToItsOwner)
{
    HarnessSession& owner = registered();
    HarnessSession& worker = registered(owner.id);
    worker.setName("Release notes");
    const QUuid turn = beginTurn(worker);
    worker.appendItem(assistant("a", "Built it.\nShould I also update the release notes?"));
    worker.finishTurn(EngineTurn::State::completed);

    ASSERT_EQ(owner.threadHumanQuestions.entries().size(), 1u);
    const ThreadHumanQuestions::Entry entry = owner.threadHumanQuestions.entries()[0];
    EXPECT_EQ(entry.id, uuidText(worker.id) + ":" + uuidText(turn));
    EXPECT_EQ(entry.title, "Release notes");
    EXPECT_EQ(entry.question, "Should I also update the release notes?");
    // The reply lists no choices, so this yes-or-no question gets Yes and No as its options.
    EXPECT_EQ(entry.options, (QStringList {"Yes", "No"}));
    EXPECT_EQ(owner.openThreadQuestions(), std::vector {entry});

    // A closed worker's entry stays but is not shown, and the worker is finished.
    worker.isClosed = true;
    EXPECT_TRUE(owner.openThreadQuestions().empty());
    EXPECT_EQ(owner.threadHumanQuestions.entries().size(), 1u);
    EXPECT_EQ(worker.threadActivity({}).state, Activity::finished);
}

TEST_F(WorkerQuestions, WithoutAReportTheLastAssistantRowKeysTheEntry)
{
    HarnessSession& owner = registered();
    HarnessSession& worker = registered(owner.id);
    // Toggling busy ends the work without an engine turn, so there is no report to supply a
    // turnID. The key falls back to the last assistant row, a7, and the later note n1 is passed
    // over.
    worker.setBusy(true);
    worker.appendItem(assistant("a7", "Should I go on?"));
    worker.appendItem(HarnessItem("n1", HarnessItem::Kind::note, "a note"));
    worker.setBusy(false);
    ASSERT_EQ(owner.threadHumanQuestions.entries().size(), 1u);
    EXPECT_EQ(owner.threadHumanQuestions.entries()[0].id, uuidText(worker.id) + ":a7");
}

TEST_F(WorkerQuestions, OnlyALiveOpenWorkerWithAnOwnerPublishes)
{
    HarnessSession& owner = registered();
    HarnessSession& closed = registered(owner.id);
    closed.isClosed = true;
    HarnessSession& orphan = registered(QUuid::createUuid());
    // Both go through the same busy toggle that publishes in the test above, so the empty list
    // comes down to their state: one is closed, the other names an owner id that no session has.
    for (HarnessSession* worker : {&closed, &orphan}) {
        worker->setBusy(true);
        worker->appendItem(assistant("a", "Should I go on?"));
        worker->setBusy(false);
    }
    EXPECT_TRUE(owner.threadHumanQuestions.entries().empty());
}

TEST_F(WorkerQuestions, AnUnansweredEntryKeepsTheWorkerWaitingOnThePerson)
{
    HarnessSession& owner = registered();
    HarnessSession& worker = registered(owner.id);
    beginTurn(worker);
    worker.appendItem(assistant("a", "Done."));
    worker.finishTurn(EngineTurn::State::completed);
    ASSERT_EQ(worker.threadActivity({}).state, Activity::finished);
    // The worker's report reached the owner's queue; set aside, the owner only waits on its worker.
    ASSERT_EQ(owner.queue().turns().size(), 1u);
    EXPECT_TRUE(owner.queue().turns()[0].prompt.startsWith("<thread-message from=\"worker-completion\""));
    owner.stop(true);

    // The reply "Done." asks nothing, so the question is captured by hand. This puts an open entry
    // beside a turn that has already ended and reported, and the entry alone must turn the worker
    // from finished to waitingOnYou.
    owner.threadHumanQuestions.capture(worker.id, worker.title(), worker.latestWorkerReport(), "Ship it?", "x");
    EXPECT_EQ(worker.threadActivity({}).state, Activity::waitingOnYou) << "even after its report was written";
    EXPECT_EQ(owner.threadActivity({}).state, Activity::waitingOnWorkers);
    owner.threadHumanQuestions.answer(worker.id, "yes");
    EXPECT_EQ(worker.threadActivity({}).state, Activity::finished);
}

TEST_F(WorkerQuestions, ThePersonsMessageToTheWorkerAnswersItAPeersDoesNot)
{
    HarnessSession& owner = registered();
    HarnessSession& worker = registered(owner.id);
    owner.threadHumanQuestions.capture(worker.id, "W", std::nullopt, "Ship it?", "question");

    ASSERT_TRUE(worker.receive("peer", owner.id, "Ship it now"));
    EXPECT_TRUE(owner.threadHumanQuestions.hasOpenQuestion(worker.id));

    // The person's text is trimmed before it is stored as the answer. The same kind of text
    // arriving through receive() above left the question open.
    worker.send("  yes, ship it\n", false, false);
    EXPECT_EQ(owner.threadHumanQuestions.entries()[0].answer, "yes, ship it");
}

TEST_F(WorkerQuestions, AnAnswerFromTheCardGoesToTheWorkerAsThePersonsMessage)
{
    HarnessSession& owner = registered();
    HarnessSession& worker = registered(owner.id);
    owner.threadHumanQuestions.capture(worker.id, "W", std::nullopt, "Ship it?", "question");
    // This is a copy, so its answer stays unset after "Yes" is accepted. The final call passes
    // this stale copy, which means the refusal has to come from current state and not from the
    // argument.
    const ThreadHumanQuestions::Entry entry = owner.threadHumanQuestions.entries()[0];

    // A blank answer never reaches the worker, so the question stays open.
    owner.answerThreadHumanQuestion(entry, "  ");
    EXPECT_TRUE(owner.threadHumanQuestions.hasOpenQuestion(worker.id));
    EXPECT_TRUE(worker.queue().turns().empty());

    owner.answerThreadHumanQuestion(entry, "Yes");
    EXPECT_EQ(owner.threadHumanQuestions.entries()[0].answer, "Yes");
    ASSERT_EQ(worker.queue().turns().size(), 1u);
    EXPECT_EQ(worker.queue().turns()[0].prompt, "Yes");
    EXPECT_FALSE(worker.queue().turns()[0].fromPeer);

    // Answered already: nothing more is sent.
    owner.answerThreadHumanQuestion(entry, "No");
    EXPECT_EQ(worker.queue().turns().size(), 1u);
}

TEST_F(WorkerQuestions, AnAnswerForAWorkerOfAnotherOwnerOrAGoneWorker)
{
    HarnessSession& owner = registered();
    HarnessSession& other = registered();
    HarnessSession& moved = registered(other.id);
    const QUuid gone = QUuid::createUuid();
    owner.threadHumanQuestions.capture(moved.id, "M", std::nullopt, "Ship it?", "question");
    owner.threadHumanQuestions.capture(gone, "G", std::nullopt, "Which port?", "question");
    const std::vector<ThreadHumanQuestions::Entry> entries = owner.threadHumanQuestions.entries();
    EXPECT_EQ(owner.openThreadQuestions(), (std::vector {entries[0]})) << "a gone worker's entry is not shown";

    // The worker is live but belongs to another owner, so nothing is sent and the entry stays
    // unanswered.
    owner.answerThreadHumanQuestion(entries[0], "Yes");
    EXPECT_TRUE(moved.queue().turns().empty());
    EXPECT_EQ(owner.threadHumanQuestions.entries(), entries);

    // No session has this id, so there is nobody to send "8080" to. The entry is dropped instead
    // of being marked answered.
    owner.answerThreadHumanQuestion(entries[1], "8080");
    EXPECT_EQ(owner.threadHumanQuestions.entries(), (std::vector {entries[0]}));
}

TEST_F(WorkerQuestions, ClosingAWorkerDropsItsEntries)
{
    HarnessSession& owner = registered();
    HarnessSession& worker = registered(owner.id);
    owner.threadHumanQuestions.capture(worker.id, "W", std::nullopt, "Ship it?", "question");
    // Closing through closeWorkspace removes the entry, whereas setting isClosed directly, as an
    // earlier test does, merely hides it.
    worker.closeWorkspace();
    EXPECT_TRUE(owner.threadHumanQuestions.entries().empty());
}
