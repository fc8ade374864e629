// The browser agent's journal (steps of numbered turns, kept within bounds
// and rebuilt from older states) and its approval gate (one pending, eight
// queued, every waiting caller answered exactly once).

#include "app/Web/BrowserAgentActivity.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

using Activity = BrowserAgentActivity;

// The id is left as the type makes it and the host is the same throughout, so a test sets only
// what it checks: the turn, the verb, the time and the tab. Numbered verbs such as "501" let a
// test tell which steps were kept.
Activity::Step journalStep(qint64 turn, const QString& verb, const QDateTime& at = QDateTime::currentDateTimeUtc(),
                           std::optional<QUuid> tab = std::nullopt)
{
    Activity::Step step;
    step.turn = turn;
    step.verb = verb;
    step.at = at;
    step.tabID = tab;
    step.host = QStringLiteral("example.com");
    return step;
}

// The id is not set here. The gate tests settle a request by this id and expect each approval to
// carry one of its own, since a repeated id is declined.
Activity::Approval approvalFor(const QString& action)
{
    Activity::Approval approval;
    approval.action = action;
    approval.summary = QStringLiteral("Do ") + action;
    return approval;
}

// The caller's answer, once it has one.
std::optional<bool> answer(const QFuture<bool>& future)
{
    // result() would block on a future that has not finished, so both checks come before it. A
    // future that ended without a result also gives no value. No value equals neither true nor
    // false, so comparing with false proves that a real refusal arrived.
    return future.isFinished() && future.resultCount() == 1 ? std::optional(future.result()) : std::nullopt;
}

// Writes each decision as its action plus a sign, so approving "4" and then declining "0" reads
// {"4+", "0-"}. One comparison then covers the order, the outcome and the number of decisions.
QStringList actionsOf(const std::vector<Activity::Decision>& decisions)
{
    QStringList out;
    for (const Activity::Decision& decision : decisions)
        out << decision.approval.action + (decision.approved ? "+" : "-");
    return out;
}

} // namespace

// The journal is filled exactly to its bound of 500 before the callback is set, so the count
// covers the one call to record. Adding a step and dropping the oldest must be told as a single
// change, not as two.
TEST(BrowserAgentJournal, TheFiveHundredAndFirstStepDropsTheFirstWithOneCallback)
{
    std::vector<Activity::Step> steps;
    for (int i = 1; i <= 500; ++i)
        steps.push_back(journalStep(1, QString::number(i)));
    Activity journal(Activity::Mode::askFirst, steps, {});
    int calls = 0;
    journal.onJournalChanged = [&] { ++calls; };
    journal.record(journalStep(1, "501"));
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(journal.steps().size(), 500u);
    // Step "1" is gone from the front and "501" stands at the back, so the size stays at 500.
    EXPECT_EQ(journal.steps().front().verb, "2");
    EXPECT_EQ(journal.steps().back().verb, "501");
}

TEST(BrowserAgentJournal, RestoringStepsWithoutTurnsRebuildsTheTurnsFromAllSteps)
{
    // A fixed start with one second per step lets the expected time of any step be worked out from
    // its number alone.
    const QDateTime base = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    std::vector<Activity::Step> steps;
    // 600 steps over turns 1 to 7; all of turn 1's are among the 100 cut off.
    for (int i = 0; i < 600; ++i)
        steps.push_back(journalStep(1 + i * 7 / 600, QString::number(i), base.addSecs(i)));
    Activity journal(Activity::Mode::askFirst, steps, {});
    EXPECT_EQ(journal.steps().size(), 500u);
    EXPECT_EQ(journal.steps().front().verb, "100") << "the newest 500 are kept";
    // The last step is number 599, and 599 * 7 / 600 is 6 in whole numbers, which makes its turn
    // 7.
    EXPECT_EQ(journal.currentTurn(), 7);
    ASSERT_EQ(journal.turns().size(), 7u);
    for (qint64 index = 1; index <= 7; ++index) {
        const Activity::Turn& turn = journal.turns()[index - 1];
        EXPECT_EQ(turn.index, index);
        // Rounding up gives the first step of a turn, and one less than the next turn's first
        // gives its last. For turn 2 the first is (600 + 6) / 7 = 86, so turn 1 covers steps 0 to
        // 85. Turn 7 ends at 4206 / 7 - 1 = 599.
        const int first = int(((index - 1) * 600 + 6) / 7);
        const int last = int((index * 600 + 6) / 7) - 1;
        // Turn 1 must still start at step 0 and end at step 85, though the journal no longer holds
        // either. This fails if the steps are cut before the turns are built from them.
        EXPECT_EQ(turn.started, base.addSecs(first)) << index;
        EXPECT_EQ(turn.ended, base.addSecs(last)) << index;
    }
    EXPECT_FALSE(journal.currentTurnStarted()) << "no turn runs after a restore";
}

TEST(BrowserAgentJournal, GivenTurnsAreKeptUnsortedAndCountTowardsTheCurrentTurn)
{
    const QDateTime at = QDateTime::currentDateTimeUtc();
    // The numbers are out of order and turn 2 has no end, so sorting the list or closing the open
    // turn would show in the comparison below.
    const std::vector<Activity::Turn> turns {{5, at, at}, {2, at, std::nullopt}, {9, at, at}};
    Activity journal(Activity::Mode::askFirst, {journalStep(11, "late")}, turns);
    // The step of turn 11 has no entry in this list and none is made for it: once turns are given,
    // they are not rebuilt from the steps.
    EXPECT_EQ(journal.turns(), turns);
    // The highest turn given is 9 and the highest step belongs to 11. Taking the larger keeps a
    // later turn from reusing a number that stored steps already carry.
    EXPECT_EQ(journal.currentTurn(), 11) << "the steps' numbers count too";
}

TEST(BrowserAgentJournal, TurnsBeginAndEndOnlyInTheirOwnState)
{
    Activity journal(Activity::Mode::askFirst, {}, {});
    // Zero stands for a journal that has had no turn; the first one to begin is number 1.
    EXPECT_EQ(journal.currentTurn(), 0);
    int calls = 0;
    // The counter shows which calls changed something. Each call made in the wrong state must
    // leave it as it was, so that nothing is announced without a change.
    journal.onJournalChanged = [&] { ++calls; };
    journal.endTurn();
    EXPECT_EQ(calls, 0) << "ending while idle";
    journal.beginTurn();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(journal.currentTurn(), 1);
    ASSERT_TRUE(journal.currentTurnStarted());
    // A second begin neither opens turn 2 nor restarts turn 1: the list keeps its single entry,
    // still without an end.
    journal.beginTurn();
    EXPECT_EQ(calls, 1) << "beginning while a turn runs";
    ASSERT_EQ(journal.turns().size(), 1u);
    EXPECT_FALSE(journal.turns()[0].ended);
    journal.endTurn();
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(journal.turns()[0].ended);
    EXPECT_FALSE(journal.currentTurnStarted());
    EXPECT_EQ(journal.currentTurn(), 1) << "steps between turns carry the last number";

    // A restored journal counts on from its turns.
    const QDateTime at = QDateTime::currentDateTimeUtc();
    Activity restored(Activity::Mode::askFirst, {}, {{3, at, at}});
    // The highest restored number is 3, so the new turn is 4 and goes after the restored one.
    restored.beginTurn();
    EXPECT_EQ(restored.turns().size(), 2u);
    EXPECT_EQ(restored.turns().back().index, 4);
}

TEST(BrowserAgentJournal, TabsTouchedAreEachTabOnceInOrderOfFirstUse)
{
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    const QDateTime at = QDateTime::currentDateTimeUtc();
    // All steps share one time, so only their place in the list can give the order. For turn 2 the
    // step without a tab adds nothing, b's use in turn 3 does not count, and the second use of a
    // adds no repeat. That leaves a, then b.
    Activity journal(Activity::Mode::askFirst,
                     {journalStep(2, "x", at, a), journalStep(2, "y", at), journalStep(3, "z", at, b),
                      journalStep(2, "w", at, b), journalStep(2, "v", at, a)},
                     {});
    EXPECT_EQ(journal.tabsTouched(2), (std::vector {a, b}));
    // A turn without steps gives an empty list.
    EXPECT_TRUE(journal.tabsTouched(1).empty());
}

TEST(BrowserAgentJournal, StoredStepsAndTurnsReadElementByElement)
{
    // Of the four elements, number 1 has a mode that is not known and number 3 has no host. Both
    // are passed over while their neighbours are still read, so one bad element does not cost the
    // whole journal.
    const Json stored = Json::parse(R"([
        {"id": "0F6C2B5E-1111-4222-8333-444455556666", "turn": 1, "verb": "Opened", "detail": "the page",
         "host": "example.com", "at": 700000000.5, "ok": true},
        {"id": "0F6C2B5E-1111-4222-8333-444455556667", "turn": 1, "verb": "Clicked", "detail": "Buy",
         "host": "example.com", "at": 700000001, "ok": false, "mode": "x"},
        {"id": "0F6C2B5E-1111-4222-8333-444455556668", "turn": 2, "verb": "Typed", "detail": "hello",
         "tabID": "0F6C2B5E-1111-4222-8333-444455550000", "host": "example.com", "url": "https://example.com/a",
         "at": 700000002, "ok": false, "mode": "readOnly", "refusal": "blocked: read-only"},
        {"id": "0F6C2B5E-1111-4222-8333-444455556669", "turn": 2, "verb": "Typed", "detail": "no host",
         "at": 700000003, "ok": true}
    ])");
    QStringList skipped;
    const std::vector<Activity::Step> steps = Activity::decodeSteps(stored, skipped);
    ASSERT_EQ(steps.size(), 2u);
    // A step stored without a mode reads as askFirst, whereas a mode that is present but unknown
    // rejects the step.
    EXPECT_EQ(steps[0].mode, Activity::Mode::askFirst) << "a step without a mode";
    EXPECT_FALSE(steps[0].tabID);
    EXPECT_FALSE(steps[0].url);
    EXPECT_FALSE(steps[0].refusal);
    EXPECT_EQ(steps[0].at, fromReferenceSeconds(700000000.5));
    EXPECT_EQ(steps[1].mode, Activity::Mode::readOnly);
    EXPECT_EQ(steps[1].refusal, "blocked: read-only");
    EXPECT_EQ(steps[1].url, "https://example.com/a");
    ASSERT_EQ(skipped.size(), 2) << "an unknown mode and a missing host";
    // The message gives the element's place in the stored list, counted from 0, and not its place
    // among the steps that were kept.
    EXPECT_TRUE(skipped[0].startsWith("steps 1:")) << skipped[0].toStdString();
    EXPECT_TRUE(skipped[1].startsWith("steps 3:")) << skipped[1].toStdString();

    // Written and read back, a step is the same.
    QStringList none;
    Activity journal(Activity::Mode::askFirst, steps, {{2, steps[1].at, std::nullopt}});
    // Whole steps are compared, so a field lost in writing or reading breaks the equality,
    // including the optional ones that only the second step has.
    EXPECT_EQ(Activity::decodeSteps(journal.stepsJson(), none), steps);
    const std::vector<Activity::Turn> turns = Activity::decodeTurns(journal.turnsJson(), none);
    ASSERT_EQ(turns.size(), 1u);
    EXPECT_FALSE(turns[0].ended) << "a turn without an end";
    // An open turn is written without the key at all, rather than with a null.
    EXPECT_FALSE(journal.turnsJson()[0].contains("ended"));
    EXPECT_TRUE(none.isEmpty());

    // The second element has no start and the third is not an object, so one turn is kept. The
    // same list of skipped elements is passed on, and its size grows from 2 to 4.
    const std::vector<Activity::Turn> some = Activity::decodeTurns(
        Json::parse(R"([{"index": 1, "started": 1.5, "ended": 2}, {"index": 2}, "x"])"), skipped);
    ASSERT_EQ(some.size(), 1u);
    EXPECT_EQ(some[0].ended, fromReferenceSeconds(2));
    EXPECT_EQ(skipped.size(), 4);
    // An object where a list belongs yields no steps and adds a single message, which makes five.
    EXPECT_TRUE(Activity::decodeSteps(Json::parse(R"({"steps": []})"), skipped).empty());
    EXPECT_EQ(skipped.size(), 5) << "no list at all";
}

TEST(BrowserAgentGate, NineWaitAtMostAndATenthIsDeclinedAtOnce)
{
    Activity journal(Activity::Mode::askFirst, {}, {});
    std::vector<QFuture<bool>> waiting;
    std::vector<Activity::Approval> asked;
    // The first request becomes the pending one and the next eight fill the queue. The futures are
    // kept in the same order as the approvals, so waiting[i] is the answer to asked[i].
    for (int i = 0; i < 9; ++i) {
        asked.push_back(approvalFor(QString::number(i)));
        waiting.push_back(journal.requestApproval(asked.back()));
    }
    ASSERT_EQ(journal.pending(), asked[0]);
    ASSERT_EQ(journal.queued().size(), 8u);
    // The spy starts once the nine are in place, so it counts only what the tenth causes. A
    // request declined for lack of room changes nothing that is shown, and so sends no signal.
    QSignalSpy changes(&journal, &Activity::changed);
    const QFuture<bool> tenth = journal.requestApproval(approvalFor("10"));
    // The refusal is there as soon as the call returns, without a turn of the event loop.
    EXPECT_EQ(answer(tenth), false);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(journal.queued().size(), 8u);
    // The last in the queue is still the ninth request: the newcomer is turned away and displaces
    // no one.
    EXPECT_EQ(journal.queued().back(), asked[8]);

    // A queued request settled leaves the pending one; the pending one settled promotes the oldest.
    journal.resolve(asked[4].id, true);
    EXPECT_EQ(answer(waiting[4]), true);
    EXPECT_EQ(journal.pending(), asked[0]);
    EXPECT_EQ(journal.queued().size(), 7u);
    journal.resolve(asked[0].id, false);
    EXPECT_EQ(answer(waiting[0]), false);
    EXPECT_EQ(journal.pending(), asked[1]);
    // Decisions stand in the order they were made, not the order of asking. The tenth request is
    // not listed, because it was refused by the full queue and never put to anyone.
    EXPECT_EQ(actionsOf(journal.decided()), (QStringList {"4+", "0-"}));
    journal.resolve(QUuid::createUuid(), true);
    EXPECT_EQ(actionsOf(journal.decided()), (QStringList {"4+", "0-"})) << "an id that does not wait";
    // Eight were queued, one was settled from the queue and one moved up to pending, which leaves
    // six.
    EXPECT_EQ(journal.queued().size(), 6u);
}

TEST(BrowserAgentGate, ARepeatedIdIsDeclinedWhileTheFirstStillWaits)
{
    Activity journal(Activity::Mode::askFirst, {}, {});
    const Activity::Approval first = approvalFor("click");
    const QFuture<bool> waiting = journal.requestApproval(first);
    Activity::Approval again = approvalFor("navigate");
    // Answers are given by id, so two waiting requests with the same id could not be told apart.
    // The second is declined even though its action differs.
    again.id = first.id;
    EXPECT_EQ(answer(journal.requestApproval(again)), false);
    // This checks that there is no answer yet, not that the answer is false: an empty optional
    // counts as false here.
    EXPECT_FALSE(answer(waiting));
    EXPECT_TRUE(journal.queued().empty());
    // The id still leads to the first request, so the refusal of the repeat has not used it up.
    journal.resolve(first.id, true);
    EXPECT_EQ(answer(waiting), true);
    EXPECT_FALSE(journal.pending());
}

TEST(BrowserAgentGate, DeclineAllAnswersThePendingThenTheQueuedOldestFirst)
{
    Activity journal(Activity::Mode::askFirst, {}, {});
    QStringList order;
    std::vector<QFuture<bool>> waiting;
    for (const QString action : {"a", "b", "c", "d"}) {
        // A continuation without a context runs in the thread that delivers the answer, at that
        // moment, so the list records the order in which callers are answered. The action is
        // captured by value because the loop variable is gone by then.
        waiting.push_back(journal.requestApproval(approvalFor(action)).then([&order, action](bool approved) {
            order << action + (approved ? "+" : "-");
            return approved;
        }));
    }
    journal.declineAll();
    for (const QFuture<bool>& future : waiting)
        EXPECT_EQ(answer(future), false);
    // The callers' order and the recorded decisions are compared separately, since either could be
    // right while the other is not.
    EXPECT_EQ(order, (QStringList {"a-", "b-", "c-", "d-"}));
    EXPECT_EQ(actionsOf(journal.decided()), (QStringList {"a-", "b-", "c-", "d-"}));
    EXPECT_FALSE(journal.pending());
    EXPECT_TRUE(journal.queued().empty());
}

TEST(BrowserAgentGate, OnlyTheTwentyLatestDecisionsAreKept)
{
    Activity journal(Activity::Mode::askFirst, {}, {});
    for (int i = 1; i <= 21; ++i) {
        const Activity::Approval approval = approvalFor(QString::number(i));
        // The previous request is settled before the next is made, so each one is pending at once
        // and the queue plays no part.
        const QFuture<bool> waiting = journal.requestApproval(approval);
        journal.resolve(approval.id, true);
    }
    ASSERT_EQ(journal.decided().size(), 20u);
    // The 21st decision pushes out the first, so the list runs from "2" to "21".
    EXPECT_EQ(journal.decided().front().approval.action, "2");
    EXPECT_EQ(journal.decided().back().approval.action, "21");
}

TEST(BrowserAgentGate, ADestroyedJournalAnswersEveryWaitingCallerFalse)
{
    // The futures live outside the inner block so that they outlast the journal. One answer comes
    // from the pending request and two from the queue, and a caller left without one would wait
    // forever.
    std::vector<QFuture<bool>> waiting;
    {
        Activity journal(Activity::Mode::askFirst, {}, {});
        for (int i = 0; i < 3; ++i)
            waiting.push_back(journal.requestApproval(approvalFor(QString::number(i))));
    }
    for (const QFuture<bool>& future : waiting)
        EXPECT_EQ(answer(future), false);
}

TEST(BrowserAgentGate, TheModeIsTheOneGivenAndOnlyARealChangeIsTold)
{
    Activity journal(Activity::Mode::readOnly, {}, {});
    EXPECT_EQ(journal.mode(), Activity::Mode::readOnly) << "a restored journal keeps its mode";
    int told = 0;
    journal.onModeChanged = [&] { ++told; };
    // Setting the mode it already has must not call back; the count moves only with the switch to
    // askFirst.
    journal.setMode(Activity::Mode::readOnly);
    EXPECT_EQ(told, 0);
    journal.setMode(Activity::Mode::askFirst);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(journal.mode(), Activity::Mode::askFirst);
}
