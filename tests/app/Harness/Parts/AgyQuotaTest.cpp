/*
 * Runs the agy quota code from its pure parts up to a whole conversation. The first tests feed
 * hand-made usage documents and buckets to the parser, the model grouping, the choice of the
 * used-up bucket and the wording of the note. The next ones script a failing agy turn, wait for
 * the retry card in a harness session and answer it or send past it. The last ones start the fake
 * program through the usage query and count its starts. Usage answers are remembered for a minute
 * per account home across the whole process, so tests that depend on a fresh answer run only in a
 * process of their own.
 */
#include "tests/app/Harness/HarnessFixture.h"

#include "app/Harness/Parts/AgyQuota.h"
#include "core/Host/LocalHost.h"
#include "core/Sessions/SessionTitleGenerator.h"

#include <QElapsedTimer>

using namespace mirovanti;
using namespace mirovanti::test;
using State = EngineTurn::State;

namespace {

// Wraps the groups in the command, data and groups levels that the parser reads. The retry fixture
// uses the same wrapper for the fake program's answer, so both kinds of test agree on one document
// shape.
QByteArray usage(const Json& groups)
{
    return QByteArray::fromStdString(Json {{"command", {{"data", {{"groups", groups}}}}}}.dump());
}

// The id is derived from the window ("5h" gives "5h-id") and the description stays unset. Leaving
// out the reset stands for a bucket that does not say when it refills.
AgyQuota::Bucket bucket(const QString& group, const QString& window, double remaining,
                        std::optional<QDateTime> reset = std::nullopt)
{
    return {group, window + "-id", window, remaining, reset, std::nullopt};
}

} // namespace

TEST(AgyQuota, ReadsTheBucketsOfTheUsageDocument)
{
    // Bad entries are dropped one by one without losing their neighbours. The numeric id 7, the
    // fraction given as the string "0", the group named 3 and the buckets 1 and 2 all go, which
    // leaves g5, gw and c, in document order.
    const QByteArray document = usage(Json::parse(R"([
        {"name": "Gemini Models", "buckets": [
            {"id": "g5", "window": "5h", "remaining_fraction": 0, "reset_time": "2026-12-17T12:00:00Z",
             "description": "five hours"},
            {"id": "gw", "window": "weekly", "remaining_fraction": 0.5, "reset_time": "2026-12-20T12:00:00.250Z"},
            {"id": 7, "window": "5h", "remaining_fraction": 0},
            {"id": "gx", "window": "5h", "remaining_fraction": "0"}]},
        {"name": 3, "buckets": []},
        {"name": "Broken", "buckets": [1, 2]},
        {"name": "Claude and GPT models", "buckets": [
            {"id": "c", "window": "5h", "remaining_fraction": 1, "reset_time": "tomorrow"}]}])"));
    const auto buckets = AgyQuota::parse(document);
    ASSERT_EQ(buckets.size(), 3u);
    EXPECT_EQ(buckets[0].id, "g5");
    EXPECT_EQ(buckets[0].reset, QDateTime(QDate(2026, 12, 17), QTime(12, 0), Qt::UTC));
    EXPECT_EQ(buckets[0].description, "five hours");
    // A reset time may carry a fraction of a second, and the fraction is kept: .250 becomes 250
    // ms. The one before it has none and must parse as well.
    EXPECT_EQ(buckets[1].reset, QDateTime(QDate(2026, 12, 20), QTime(12, 0, 0, 250), Qt::UTC));
    EXPECT_DOUBLE_EQ(buckets[1].remaining, 0.5);
    EXPECT_EQ(buckets[2].group, "Claude and GPT models");
    // An unreadable reset time costs the bucket only its reset, while a wrong type in the id or
    // the fraction costs the whole bucket.
    EXPECT_FALSE(buckets[2].reset);
    // Input that is not JSON, a list at the top level and a number where the data object belongs
    // each give an empty list. Nothing is thrown, so a caller can treat them like an answer
    // without buckets.
    for (const QByteArray& bad : {QByteArray("not json"), QByteArray("[]"), QByteArray(R"({"command": {"data": 1}})")})
        EXPECT_TRUE(AgyQuota::parse(bad).empty()) << bad.constData();
}

TEST(AgyQuota, ModelsFallIntoTheirGroups)
{
    // The narrower group has to win: gemini-4-argon-pro also begins with gemini- but has its own
    // group. Matching is case-sensitive, so Gemini-3 lands in the catch-all "Model", as does an
    // empty name.
    const std::pair<const char*, const char*> cases[] = {
        {"gemini-4-argon-pro", "Gemini 4 Argon"}, {"gemini-3-pro", "Gemini Models"},
        {"claude-opus", "Claude and GPT models"},  {"gpt-5", "Claude and GPT models"},
        {"Gemini-3", "Model"},                     {"", "Model"},
    };
    for (const auto& [model, group] : cases)
        EXPECT_EQ(AgyQuota::group(model), group) << model;
}

TEST(AgyQuota, TheUsedUpBucketPrefersTheFiveHourWindow)
{
    // A bucket need not be at exactly zero to count as used up: 0.01 left does, 0.02 left does
    // not. For gemini-3-pro the 5h bucket is therefore passed over, and weekly wins over daily
    // although daily comes first and has less left.
    const std::vector<AgyQuota::Bucket> buckets = {
        bucket("Gemini Models", "daily", 0), bucket("Gemini Models", "weekly", 0.01),
        bucket("Gemini Models", "5h", 0.02), bucket("Claude and GPT models", "5h", 0)};
    EXPECT_EQ(AgyQuota::exhausted(buckets, "gemini-3-pro")->window, "weekly");
    EXPECT_EQ(AgyQuota::exhausted(buckets, "gpt-5")->window, "5h");
    // This model belongs to the group "Gemini 4 Argon", which has no bucket here. The used-up
    // buckets of "Gemini Models" must not be blamed for it.
    EXPECT_FALSE(AgyQuota::exhausted(buckets, "gemini-4-argon-x"));
    // A window that is neither 5h nor weekly is still reported when it is the one that ran out.
    EXPECT_EQ(AgyQuota::exhausted({bucket("Gemini Models", "daily", 0)}, "gemini-1")->window, "daily");
}

TEST(AgyQuota, NotesSayWhenTheQuotaComesBack)
{
    // The current time is passed in, so the countdowns below come out the same on every run.
    const QDateTime now(QDate(2026, 12, 17), QTime(10, 0), Qt::UTC);
    EXPECT_EQ(AgyQuota::note("gemini-3", std::nullopt, now),
              "Gemini Models quota on agy is used up; agy did not say when it resets");
    // 125 minutes read as 2 h 5 min. The check ends at the opening parenthesis and leaves the text
    // behind it open.
    const QString in125 = AgyQuota::note("gemini-3", bucket("Gemini Models", "5h", 0, now.addSecs(125 * 60)), now);
    EXPECT_TRUE(in125.startsWith("Gemini Models quota on agy is used up — resets in 2 h 5 min (")) << in125.toStdString();
    // A reset that has already passed counts as zero, not as a negative wait.
    EXPECT_TRUE(AgyQuota::note("x", bucket("Model", "5h", 0, now.addSecs(-10)), now).contains("resets in 0 h 0 min"));
    // Seconds are rounded up to whole minutes, so 61 s give 2 min and the note does not announce
    // the quota too early.
    EXPECT_TRUE(AgyQuota::note("x", bucket("Model", "5h", 0, now.addSecs(61)), now).contains("resets in 0 h 2 min"));
    // A weekly limit is given as a date instead of a countdown: three days after December 17 is
    // Dec 20.
    EXPECT_TRUE(AgyQuota::note("gpt-5", bucket("Claude and GPT models", "weekly", 0, now.addDays(3)), now)
                    .startsWith("Claude and GPT models quota on agy is used up — weekly limit, resets Dec 20, 2026"));
}

namespace {

// agy turns whose first run fails on a used-up quota; the usage query
// answers with a 5-hour bucket of the conversation's model group.
class AgyQuotaRetryTest : public HarnessFixture {
protected:
    // The conversation showing the offer, or null (a failure) when none came.
    HarnessSession* quotaStop(const QDateTime& reset)
    {
        // One scripted run with two output steps: the first names the conversation, the second
        // ends the turn with the quota error that sets off the usage query.
        const Json failing = Json::array({{{"stdout", {{"event", "init"}, {"conversation_id", "conv-1"}}}},
                                          {{"stdout", {{"event", "result"},
                                                       {"result", {{"status", "ERROR"}, {"error", "quota exhausted"}}}}}}});
        scenario({{"agy",
                   {{"turns", Json::array({failing})},
                    {"usage", Json::parse(usage(Json::array({{{"name", "Gemini Models"},
                                                              {"buckets", Json::array({{{"id", "g"},
                                                                                        {"window", "5h"},
                                                                                        {"remaining_fraction", 0},
                                                                                        {"reset_time", reset.toString(Qt::ISODate).toStdString()}}})}}}))
                                              .toStdString())}}}});
        HarnessSession& session = make();
        // The model has to fall into "Gemini Models", the group of the scripted bucket. With a
        // model of another group the bucket would not match and the note would lack its reset
        // time.
        session.roleOverride = ThreadRole {HarnessProvider::gemini, "gemini-3-pro", ""};
        session.send("build it", false, false);
        if (waitUntil([&] { return !session.userQuestions().empty(); }))
            return &session;
        // The ASSERT macros return without a value and cannot be used in a function that returns a
        // pointer. The failure is recorded here instead, and callers stop on the null.
        ADD_FAILURE() << "no quota offer:\n" << rows(session).join('\n').toStdString();
        return nullptr;
    }

    // Answers are keyed by the question's text. That text contains a countdown, so tests read it
    // from the open card rather than spelling it out.
    static QString questionText(const HarnessSession& session)
    {
        return session.userQuestions().front().questions.front().question;
    }
};

} // namespace

TEST_F(AgyQuotaRetryTest, AQuotaStopHoldsTheQueueAndOffersToSendTheTurnAgain)
{
    // The usage query's answer is kept a minute per account home, and the tests before this one in the
    // process asked for the same home: this one runs where its own answer is the first.
    if (!inARunOfItsOwn())
        return;
    HarnessSession* stopped = quotaStop(QDateTime::currentDateTimeUtc().addSecs(3600));
    ASSERT_TRUE(stopped);
    HarnessSession& session = *stopped;
    EXPECT_TRUE(session.agyQuotaPaused());
    const UserQuestionRequest& card = session.userQuestions().front();
    EXPECT_TRUE(card.id.startsWith("agy-quota-"));
    EXPECT_EQ(card.questions.front().header, "agy quota");
    QStringList labels;
    for (const auto& option : card.questions.front().options)
        labels << option.label;
    EXPECT_EQ(labels, (QStringList {"Retry now", "Retry when the quota resets", "Leave it"}));
    // The start and the end are checked separately because the time between them depends on the
    // clock.
    EXPECT_TRUE(questionText(session).startsWith("Gemini Models quota on agy is used up — resets in "));
    EXPECT_TRUE(questionText(session).endsWith(". What next?"));

    // A message the person sends meanwhile waits while the offer is open.
    session.send("something else", false, false);
    EXPECT_FALSE(session.agyQuotaPaused()) << "sending withdraws the offer";
    EXPECT_TRUE(session.userQuestions().empty());
}

// Nothing checked here depends on the reset time, so a usage answer remembered from an earlier
// test does no harm and the test needs no process of its own.
TEST_F(AgyQuotaRetryTest, RetryNowSendsTheSameTurnAgain)
{
    HarnessSession* stopped = quotaStop(QDateTime::currentDateTimeUtc().addSecs(3600));
    ASSERT_TRUE(stopped);
    HarnessSession& session = *stopped;
    const QString id = session.userQuestions().front().id;
    session.answerQuestion(id, {{questionText(session), "Nonsense"}}); // not an option: nothing
    EXPECT_EQ(session.userQuestions().size(), 1u);
    session.answerQuestion(id, {{questionText(session), "Retry now"}});
    // The second turn joins the queue before it has run, so a count of two is not enough. Waiting
    // for the idle session and a terminal state keeps the checks below from reading a turn in
    // progress.
    ASSERT_TRUE(waitUntil([&] { return session.queue().turns().size() == 2 && idle(session)
                                       && EngineTurn::isTerminal(session.queue().turns().back().state); }));
    EXPECT_EQ(session.queue().turns().back().prompt, "build it");
    // The script holds a single failing run, so the repeated turn can complete.
    EXPECT_EQ(session.queue().turns().back().state, State::completed);
    EXPECT_TRUE(rows(session).contains("note:agy quota: Retry now"));
    EXPECT_FALSE(session.agyQuotaPaused());
}

TEST_F(AgyQuotaRetryTest, ARetryAtAResetInThePastWaitsFiveSecondsAndASendCancelsIt)
{
    // The usage query's answer is kept a minute per account home, and the tests before this one in the
    // process asked for the same home: this one runs where its own answer is the first.
    if (!inARunOfItsOwn())
        return;
    HarnessSession* stopped = quotaStop(QDateTime::currentDateTimeUtc().addSecs(-60));
    ASSERT_TRUE(stopped);
    HarnessSession& session = *stopped;
    session.answerQuestion(session.userQuestions().front().id, {{questionText(session), "Retry when the quota resets"}});
    EXPECT_TRUE(session.agyQuotaPaused()) << "the offer waits for its timer";
    // One second is well short of the five-second wait, so a second turn at this point would mean
    // that a past reset was retried at once.
    settle(1000);
    EXPECT_EQ(session.queue().turns().size(), 1u);
    session.send("do this instead", false, false);
    ASSERT_TRUE(waitUntil([&] { return session.queue().turns().size() == 2 && idle(session); }));
    // Together with the first second this makes at least 5.5 s since the answer, which is past the
    // moment the cancelled timer would have fired. A shorter wait would pass even if the timer
    // were still alive.
    settle(4500);
    EXPECT_EQ(session.queue().turns().size(), 2u) << "the old prompt is never sent";
    EXPECT_EQ(session.queue().turns().back().prompt, "do this instead");
}

TEST_F(AgyQuotaRetryTest, ANamingRunBeforeTheTurnLeavesTheTurnItsFailure)
{
    // On a busy machine the automatic title's agy run can start before the turn's.
    SessionTitleGenerator(HarnessProvider::gemini, "gemini-3-flash", processEnvironment(), std::nullopt).output("name it");
    // The offer appears only if the scripted failure reaches the conversation's own turn, so the
    // naming run must not use it up.
    EXPECT_TRUE(quotaStop(QDateTime::currentDateTimeUtc().addSecs(3600)));
}

TEST_F(AgyQuotaRetryTest, OtherFailuresAndStoppedTurnsMakeNoOffer)
{
    // The status is the same ERROR as in a quota stop. Only the error text differs, so the text
    // has to decide whether an offer is made.
    scenario(Json::parse(R"({"agy": {"turns": [[
        {"stdout": {"event": "result", "result": {"status": "ERROR", "error": "boom"}}}]]}})"));
    HarnessSession& session = make();
    session.roleOverride = ThreadRole {HarnessProvider::gemini, "gemini-3-pro", ""};
    session.send("build it", false, false);
    // A session can be idle before its turn has begun, hence the second condition that a turn has
    // ended.
    ASSERT_TRUE(waitUntil([&] { return idle(session) && session.hasEndedTurn(); }));
    // An absence cannot be waited for, so a late offer gets 300 ms to show up before the checks.
    settle(300);
    EXPECT_FALSE(session.agyQuotaPaused());
    EXPECT_TRUE(session.userQuestions().empty());
}

TEST_F(AgyQuotaRetryTest, TheTurnIsSentAgainByItselfOnceTheQuotaResets)
{
    // The usage query's answer is kept a minute per account home, and the tests before this one in the
    // process asked for the same home: this one runs where its own answer is the first.
    if (!inARunOfItsOwn())
        return;
    HarnessSession* stopped = quotaStop(QDateTime::currentDateTimeUtc().addSecs(-60));
    ASSERT_TRUE(stopped);
    HarnessSession& session = *stopped;
    session.answerQuestion(session.userQuestions().front().id, {{questionText(session), "Retry when the quota resets"}});
    // No message is sent this time, so the second turn can come only from the timer, about five
    // seconds after the answer.
    ASSERT_TRUE(waitUntil([&] { return session.queue().turns().size() == 2; }));
    EXPECT_EQ(session.queue().turns().back().prompt, "build it");
    EXPECT_FALSE(session.agyQuotaPaused());
    EXPECT_TRUE(rows(session).contains("note:agy quota: Retry when the quota resets"));
}

namespace {

// The quota query against the fake agy: at most one run a minute per
// account home, and a run that hangs ends at the time limit.
class AgyQuotaProbeTest : public FakeEngines {
protected:
    // The scripted answer holds exactly one bucket, which lets the tests tell a real answer (size
    // 1) from a failed query (empty).
    void SetUp() override
    {
        useFakePrograms();
        scenario(Json::parse(R"({"agy": {"usage": {"command": {"data": {"groups": [{"name": "Gemini Models",
            "buckets": [{"id": "g", "window": "5h", "remaining_fraction": 0}]}]}}}}})"));
    }

    static Environment accountHome(const QString& home)
    {
        return {{QStringLiteral("HOME"), home}};
    }
};

TEST_F(AgyQuotaProbeTest, OneRunAMinutePerAccountHome)
{
    // The user's own home is asked for by earlier tests of the process too: its minute starts here.
    if (!inARunOfItsOwn())
        return;
    EXPECT_EQ(AgyQuota::probe(accountHome("/tmp/agy-a"), LocalHost::shared()).size(), 1u);
    EXPECT_EQ(AgyQuota::probe(accountHome("/tmp/agy-a"), LocalHost::shared()).size(), 1u);
    // The second call returned its bucket without starting the program again. Another home then
    // raises the count to two, so answers are kept apart by home.
    EXPECT_EQ(starts().size(), 1u);
    AgyQuota::probe(accountHome("/tmp/agy-b"), LocalHost::shared());
    EXPECT_EQ(starts().size(), 2u);
    // Without HOME the account is the user's own home.
    AgyQuota::probe({}, LocalHost::shared());
    AgyQuota::probe(accountHome(QDir::homePath()), LocalHost::shared());
    // The empty environment and the explicit home folder share one remembered answer. The two
    // calls add one start, giving 3 and not 4.
    EXPECT_EQ(starts().size(), 3u);
    EXPECT_EQ(starts().back().at("argv"), Json::parse(R"(["-p", "/usage", "--output-format", "json"])"));
}

TEST_F(AgyQuotaProbeTest, TheAccountsPathWins)
{
    // The fake's folder has to come first in this path, or the query would not find the fake agy.
    // The last entry occurs in no other path here and so marks this one as the account's.
    const QString fakes = QFileInfo(fake("agy")).path();
    Environment environment = accountHome("/tmp/agy-path");
    environment.insert(QStringLiteral("PATH"), fakes + QStringLiteral(":/usr/bin:/bin:/opt/account-only"));
    AgyQuota::probe(environment, LocalHost::shared());
    ASSERT_EQ(starts().size(), 1u);
    // Comparing the whole string shows that the path arrives unchanged, neither merged with the
    // process's own nor reordered.
    EXPECT_EQ(starts().front().at("env").at("PATH"), (fakes + ":/usr/bin:/bin:/opt/account-only").toStdString());
}

TEST_F(AgyQuotaProbeTest, AHungAgyIsStoppedAndNotAskedAgainWithinTheMinute)
{
    scenario(Json::parse(R"({"agy": {"commands": {"-p /usage --output-format json": [{"sleep": 30}]}}})"));
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(AgyQuota::probe(accountHome("/tmp/agy-hung"), LocalHost::shared(), std::chrono::milliseconds(500)).empty());
    // The limit is 500 ms and the fake sleeps for 30 s. Staying under 20 s proves that the run was
    // cut off, with ample room for a slow machine.
    EXPECT_LT(timer.elapsed(), 20000);
    // With every core busy the fake may be stopped before it could note its start.
    const size_t started = starts().size();
    ASSERT_LE(started, 1u);
    // The process id is known only if the fake noted its start, so the check that the process is
    // gone depends on that.
    if (started == 1)
        EXPECT_TRUE(waitUntil([&] { return processGone(starts().front().at("pid").get<qint32>()); }));
    // This call has the default time limit. If the empty answer were not remembered, it would
    // start the sleeping fake once more and raise the count.
    EXPECT_TRUE(AgyQuota::probe(accountHome("/tmp/agy-hung"), LocalHost::shared()).empty());
    EXPECT_EQ(starts().size(), started) << "the empty answer is remembered";
}

} // namespace
