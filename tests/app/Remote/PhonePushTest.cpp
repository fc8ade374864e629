/*
 * Raises alerts on PhonePush and checks which of them become POST requests to the call worker,
 * when, and with what JSON. An alert is held for a short time, then passed through PhoneCaller to
 * a recording transport; the tests move a stepped clock by hand and read the recorded calls, the
 * gate's memory and the text added to the phone log. The conversation must be in the installed
 * table before an alert is raised, since the title, the standing question and the end of a turn
 * depend on it. Titles and shortened bodies are also checked directly, without a fixture.
 */
#include "app/Remote/PhonePush.h"
#include "app/Store/ProjectStore.h"
#include "core/Foundation/Defaults.h"
#include "core/Remote/PhoneLog.h"

#include "tests/app/Remote/PhoneWorkerFakes.h"
#include "tests/support/SteppedClock.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Members are built in the order they stand, so the settings are cleared and the caller and clock
// exist before push, which is handed all three.
class PhoneAlerts : public ::testing::Test {
protected:
    void SetUp() override
    {
        PhoneConversationAccess::install(conversations);
        caller.setWorkerURL(QStringLiteral("https://w.test"));
        caller.setMacSecret(QStringLiteral("s"));
        PhoneConversation& chat = conversations->table[id];
        chat.id = id;
        chat.projectID = projectID;
        chat.projectPath = QStringLiteral("/work/web");
        chat.title = QStringLiteral("Fix login");
        // Left standing because a waiting alert for a question is dropped at the end of its hold
        // when the conversation no longer has that question.
        chat.question = QStringLiteral("Shall I?");
        // Taken last, so lines of earlier tests in the same log file cannot satisfy a check here.
        logStart = phoneLog().size();
    }

    void TearDown() override { PhoneConversationAccess::install(nullptr); }

    PhoneConversation& chat() { return conversations->table[id]; }
    QString head(const char* kind) const
    {
        return QStringLiteral("push %1 chat=%2 ").arg(QLatin1String(kind), uuidText(id).left(8));
    }

    // What the alerts logged since the test began.
    QString logged() const { return phoneLog().mid(logStart); }
    // Flushes first, because lines may still be waiting to be written. A file that cannot be
    // opened reads as empty text. Offsets count decoded characters, not bytes, so logStart has to
    // come from this method too.
    static QString phoneLog()
    {
        PhoneLog::flush();
        QFile file(PhoneLog::path());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The alerts that reached the worker, waiting for the count to settle.
    std::size_t sentAfter(qint64 ms, std::size_t expected)
    {
        clock.advance(ms);
        // This wait sets a lower bound: with 0 expected it is over at once. Surplus calls are
        // caught because the method returns the real count for the caller to compare.
        EXPECT_TRUE(test::waitUntil([&] { return transport->calls.size() >= expected; }));
        QCoreApplication::processEvents();
        return transport->calls.size();
    }

    // Parses without exceptions, so a missing or broken body gives a discarded value that matches
    // no expected JSON. The index must exist, so the tests assert the number of calls first.
    Json body(std::size_t call) const
    {
        const QByteArray bytes = transport->calls.at(call).body.value_or(QByteArray());
        return Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    }

    QUuid id = QUuid::createUuid();
    QUuid projectID = QUuid::createUuid();
    Defaults defaults { QStringLiteral("test.phonePush") };
    // Before the alerts read their switches.
    bool cleared = (test::clearDefaults(defaults), true);
    std::shared_ptr<test::TableConversations> conversations = std::make_shared<test::TableConversations>();
    std::shared_ptr<test::RecordingTransport> transport = std::make_shared<test::RecordingTransport>();
    std::vector<PairedPhone> phones { test::phone("A"), test::phone("B", false), test::phone("C") };
    // The list is read through this when the caller asks for devices, so a test may replace phones
    // after the caller is built.
    PhoneCaller caller { { .defaults = &defaults, .transport = transport, .devices = [this] { return phones; } } };
    test::SteppedClock clock;
    PhonePush push { defaults, caller, clock.clock() };
    qsizetype logStart = 0;
};

TEST_F(PhoneAlerts, TheFirstAlertGoesOutAfterTheHoldToEveryPhoneWithACallKey)
{
    push.emitAlert(id, PhonePush::Kind::waiting, QStringLiteral("question:Shall I?"), QStringLiteral("**Shall** I?"));
    // The hold lasts 300 ms: nothing at 299, two calls one millisecond later.
    EXPECT_EQ(sentAfter(299, 0), 0u);
    EXPECT_TRUE(push.isHolding(id));
    ASSERT_EQ(sentAfter(1, 2), 2u);
    EXPECT_EQ(transport->calls[0].method, "POST");
    EXPECT_EQ(transport->calls[0].url, "https://w.test/notify/" + uuidText(phones[0].id));
    EXPECT_EQ(transport->calls[1].url, "https://w.test/notify/" + uuidText(phones[2].id));
    // No store knows this projectID, so "web" can come only from the path /work/web. The
    // conversation's own title is missing because it has no parent.
    const Json expected = { { "title", "\u2753 Needs your answer \u00B7 web" }, { "body", "Shall I?" },
        { "project", uuidText(projectID).toStdString() }, { "conversation", uuidText(id).toStdString() } };
    EXPECT_EQ(body(0), expected);
    EXPECT_EQ(body(1), expected);
    EXPECT_EQ(push.lastError(), std::nullopt);
    EXPECT_TRUE(logged().contains(head("waiting") + "phone=" + uuidText(phones[2].id).left(8) + " sent\n"));
    EXPECT_FALSE(push.isHolding(id));
}

TEST_F(PhoneAlerts, AThreadsAlertNamesTheStoresProjectAndTheThread)
{
    QTemporaryDir folder;
    ProjectStore store(folder.filePath("projects.json"));
    QDir().mkpath(folder.filePath("checkout"));
    // The store is not handed to push, yet the title must find "shop" in it by the conversation's
    // projectID rather than take a name from the path.
    const Project shop = store.addProject(folder.filePath("checkout"), QStringLiteral("shop"));
    chat().projectID = shop.id;
    chat().parentID = QUuid::createUuid();
    push.emitAlert(id, PhonePush::Kind::waiting, QStringLiteral("permission"), QStringLiteral("x"));
    ASSERT_EQ(sentAfter(300, 2), 2u);
    EXPECT_EQ(body(0)["title"], "\u2753 Needs your answer \u00B7 shop \u00B7 Fix login");
}

TEST_F(PhoneAlerts, AlertsOfOneConversationAreSpacedThirtySeconds)
{
    phones = { test::phone("A") };
    push.emitAlert(id, PhonePush::Kind::waiting, QStringLiteral("permission"), QStringLiteral("one"));
    ASSERT_EQ(sentAfter(300, 1), 1u);

    clock.advance(10000);
    // Opens a new turn; without it the second "permission" would be skipped as a duplicate.
    push.began(id);
    push.emitAlert(id, PhonePush::Kind::waiting, QStringLiteral("permission"), QStringLiteral("two"));
    // The spacing outweighs the hold here: 10000 + 19999 ms is 29999 since the first alert, one
    // short of 30000.
    EXPECT_EQ(sentAfter(19999, 1), 1u);
    ASSERT_EQ(sentAfter(1, 2), 2u) << "20 s after, 30 s since the first went out";

    clock.advance(40000);
    // After another 40 s no spacing is left to wait for, so the 300 ms hold alone applies. This
    // event is new to the turn.
    push.emitAlert(id, PhonePush::Kind::waiting, QStringLiteral("question:Shall I?"), QStringLiteral("three"));
    EXPECT_EQ(sentAfter(299, 2), 2u);
    ASSERT_EQ(sentAfter(1, 3), 3u);
    EXPECT_EQ(body(2)["body"], "three");
}

TEST_F(PhoneAlerts, ALaterAlertReplacesTheHeldOneAndAnEventAlertsOncePerTurn)
{
    phones = { test::phone("A") };
    // Raised at 0 and due at 300 ms; the replacement raised at 100 is due at 400, so the hold
    // starts afresh with it.
    push.emitAlert(id, PhonePush::Kind::waiting, QStringLiteral("permission"), QStringLiteral("first"));
    clock.advance(100);
    push.emitAlert(id, PhonePush::Kind::waiting, QStringLiteral("question:Shall I?"), QStringLiteral("second"));
    EXPECT_EQ(sentAfter(200, 0), 0u) << "the first one's time passes without it";
    ASSERT_EQ(sentAfter(100, 1), 1u) << "the second goes 0.3 s after it was raised";
    EXPECT_EQ(sentAfter(5000, 1), 1u);
    EXPECT_EQ(body(0)["body"], "second");

    clock.advance(60000);
    // "permission" was replaced and never sent, yet it still counts as seen: an event is
    // remembered when it is raised, not when it goes out.
    push.emitAlert(id, PhonePush::Kind::waiting, QStringLiteral("permission"), QStringLiteral("again"));
    EXPECT_EQ(sentAfter(5000, 1), 1u);
    EXPECT_TRUE(logged().contains(head("waiting") + "skipped: duplicate in this turn\n"));

    push.began(id);
    push.emitAlert(id, PhonePush::Kind::waiting, QStringLiteral("permission"), QStringLiteral("new turn"));
    ASSERT_EQ(sentAfter(300, 2), 2u);
    EXPECT_EQ(body(1)["body"], "new turn");
}

TEST_F(PhoneAlerts, BeganDropsTheHeldAlert)
{
    push.emitAlert(id, PhonePush::Kind::waiting, QStringLiteral("permission"), QStringLiteral("held"));
    push.began(id);
    EXPECT_EQ(sentAfter(5000, 0), 0u);
    EXPECT_FALSE(push.isHolding(id));
}

TEST_F(PhoneAlerts, SwitchesGateEachKindAndAnAlertTurnedOffIsNotRemembered)
{
    // The arguments are the main switch, waiting, finished and errors, in that order. Blocked has
    // no switch of its own: waiting or errors lets it through, finished does not.
    push.setSwitches(false, true, true, true);
    push.emitAlert(id, PhonePush::Kind::waiting, QStringLiteral("permission"), QStringLiteral("x"));
    EXPECT_TRUE(logged().contains(head("waiting") + "skipped: off in settings\n"));
    // Had the event been remembered here, raising it again below with the switches on would be
    // skipped as a duplicate.
    EXPECT_FALSE(push.gate().seen.contains(uuidText(id)));
    EXPECT_EQ(defaults.storedBool(PhonePush::enabledKey), false);

    push.setSwitches(true, false, false, true);
    EXPECT_TRUE(push.allows(PhonePush::Kind::blocked)) << "errors alone let a blocked alert through";
    EXPECT_TRUE(push.allows(PhonePush::Kind::error));
    EXPECT_FALSE(push.allows(PhonePush::Kind::waiting));
    EXPECT_FALSE(push.allows(PhonePush::Kind::finished));
    push.setSwitches(true, true, false, false);
    EXPECT_TRUE(push.allows(PhonePush::Kind::blocked));
    push.setSwitches(true, false, true, false);
    EXPECT_FALSE(push.allows(PhonePush::Kind::blocked));

    push.setSwitches(true, true, true, true);
    push.emitAlert(id, PhonePush::Kind::waiting, QStringLiteral("permission"), QStringLiteral("x"));
    EXPECT_EQ(sentAfter(300, 2), 2u) << "the same event, now on, alerts";

    PhonePush reread(defaults, caller, clock.clock());
    EXPECT_TRUE(reread.enabled());
    defaults.setValue(PhonePush::waitingKey, false);
    EXPECT_FALSE(PhonePush(defaults, caller, clock.clock()).waiting());
}

TEST_F(PhoneAlerts, AQuestionAnsweredDuringTheHoldIsNotSent)
{
    push.emitAlert(id, PhonePush::Kind::waiting, QStringLiteral("question:Shall I?"), QStringLiteral("Shall I?"));
    // The question is looked up again when the hold ends, so clearing it now is enough to stop the
    // alert.
    chat().question.reset();
    EXPECT_EQ(sentAfter(300, 0), 0u);
    EXPECT_TRUE(logged().contains(head("waiting") + "skipped: answered before it went out\n")) << logged().toStdString();
    EXPECT_FALSE(push.gate().sent.contains(uuidText(id)));

    // Each of these keeps the question standing.
    chat().refusedByPermissions = 1;
    // The question stays cleared; the permission refusal set above is what lets this question
    // alert pass the check.
    push.began(id);
    push.emitAlert(id, PhonePush::Kind::blocked, QStringLiteral("question:x"), QStringLiteral("x"));
    EXPECT_EQ(sentAfter(300, 2), 2u);
}

TEST_F(PhoneAlerts, NothingGoesOutForTheHiddenBrowserSessionOrWithoutAWorker)
{
    chat().isHiddenBrowserSession = true;
    push.emitAlert(id, PhonePush::Kind::finished, QStringLiteral("completed"), QStringLiteral("x"));
    EXPECT_TRUE(logged().contains(head("finished") + "skipped: hidden browser session\n"));
    chat().isHiddenBrowserSession = false;

    caller.setWorkerURL(QStringLiteral("http://example.org"));
    push.emitAlert(id, PhonePush::Kind::finished, QStringLiteral("completed"), QStringLiteral("x"));
    EXPECT_TRUE(logged().contains(head("finished") + "skipped: call worker not set up\n"));

    caller.setWorkerURL(QStringLiteral("https://w.test"));
    // The same event is raised once more and now held, so the two refusals above did not mark it
    // as seen.
    push.emitAlert(id, PhonePush::Kind::finished, QStringLiteral("completed"), QStringLiteral("x"));
    // The worker is checked again after the hold; losing the secret in between stops the alert.
    caller.setMacSecret(QString());
    EXPECT_EQ(sentAfter(300, 0), 0u);
    EXPECT_TRUE(logged().contains(head("finished") + "skipped after delay: off or no worker\n"));
}

TEST_F(PhoneAlerts, WithoutAPhoneThatHasACallKeyTheAlertStillCountsForSpacing)
{
    phones = { test::phone("B", false) };
    push.emitAlert(id, PhonePush::Kind::error, QStringLiteral("failed"), QStringLiteral("x"));
    EXPECT_EQ(sentAfter(300, 0), 0u);
    // The clock stands exactly at the end of the hold, so the stamp equals the present time even
    // though no call was made.
    EXPECT_EQ(push.gate().sent.value(uuidText(id)), clock.clock().now().toMSecsSinceEpoch());
    EXPECT_EQ(push.lastError(), std::nullopt);
}

TEST_F(PhoneAlerts, EachPhonesOutcomeIsLoggedAndTheLastOneStays)
{
    // Valid JSON without a true "sent", such as [true], counts as a refusal; a 502 or text that is
    // not JSON counts as a failure to reach the worker. The row that succeeds comes last and shows
    // that it clears the earlier error.
    const struct {
        std::optional<PhoneHttpAnswer> answer;
        std::optional<QString> lastError;
        QString logged;
    } cases[] = {
        { PhoneHttpAnswer { 200, R"({"sent":false})" }, "The phone has no alert token or APNs refused the notification.",
            " refused: no alert token or APNs\n" },
        { PhoneHttpAnswer { 200, R"([true])" }, "The phone has no alert token or APNs refused the notification.",
            " refused: no alert token or APNs\n" },
        { std::nullopt, "The notification could not reach the call worker.", " failed: Connection refused\n" },
        { PhoneHttpAnswer { 502, "" }, "The notification could not reach the call worker.",
            " failed: the worker answered 502\n" },
        { PhoneHttpAnswer { 200, "<html>" }, "The notification could not reach the call worker.", " failed: " },
        { PhoneHttpAnswer { 200, R"({"sent":true})" }, std::nullopt, " sent\n" },
    };
    phones = { test::phone("A") };
    std::size_t calls = 0;
    for (const auto& c : cases) {
        transport->answer = [&](const test::WorkerCall&) { return c.answer; };
        // A new turn and 60 s lift both the duplicate rule and the spacing, so each row's alert
        // goes out after the hold alone.
        push.began(id);
        clock.advance(60000);
        push.emitAlert(id, PhonePush::Kind::error, QStringLiteral("failed"), QStringLiteral("x"));
        ASSERT_EQ(sentAfter(300, ++calls), calls);
        EXPECT_TRUE(test::waitUntil([&] { return push.lastError() == c.lastError; })) << c.logged.toStdString();
        EXPECT_TRUE(logged().contains(head("error") + "phone=" + uuidText(phones[0].id).left(8) + c.logged))
            << c.logged.toStdString();
    }
}

TEST_F(PhoneAlerts, TheEndOfATurnRaisesTheAlertItsStateCallsFor)
{
    std::vector<std::tuple<PhonePush::Kind, QString, QString>> raised;
    // The signal is watched instead of the calls. It comes again for the same event within a turn,
    // as the two "failed" cases below show, so the states can follow one another without began.
    QObject::connect(&push, &PhonePush::alert, &push,
                     [&](const QUuid&, PhonePush::Kind kind, const QString& event, const QString& body) {
                         raised.emplace_back(kind, event, body);
                     });
    const auto ending = [&](bool cancelled, bool failed) {
        raised.clear();
        push.ended(id, cancelled, failed);
        return raised;
    };
    using Raised = std::vector<std::tuple<PhonePush::Kind, QString, QString>>;
    EXPECT_EQ(ending(true, true), Raised {});
    EXPECT_EQ(ending(false, true),
              (Raised { { PhonePush::Kind::error, "failed", "Agent stopped before completing its turn." } }));
    chat().startupError = QStringLiteral("claude: not found");
    EXPECT_EQ(ending(false, true), (Raised { { PhonePush::Kind::error, "failed", "claude: not found" } }));
    // startupError is still set, but it matters for a failed turn; here the standing question
    // decides.
    EXPECT_EQ(ending(false, false), (Raised { { PhonePush::Kind::waiting, "question:Shall I?", "Shall I?" } }));

    EngineWorkerReport report;
    report.status = EngineWorkerReport::Status::blocked;
    chat().latestWorkerReport = report;
    EXPECT_EQ(ending(false, false), (Raised { { PhonePush::Kind::blocked, "question:Shall I?", "Shall I?" } }));
    chat().question.reset();
    EXPECT_EQ(ending(false, false), (Raised { { PhonePush::Kind::blocked, "question:This thread needs an answer.",
                                        "This thread needs an answer." } }));
    report.unresolvedQuestion = QStringLiteral("Which branch?");
    chat().latestWorkerReport = report;
    EXPECT_EQ(ending(false, false),
              (Raised { { PhonePush::Kind::blocked, "question:Which branch?", "Which branch?" } }));

    chat().latestWorkerReport.reset();
    EXPECT_EQ(ending(false, false), (Raised { { PhonePush::Kind::finished, "completed", "Session finished." } }));
    chat().lastReply = QStringLiteral("All green.");
    EXPECT_EQ(ending(false, false), (Raised { { PhonePush::Kind::finished, "completed", "All green." } }));
    chat().parentID = QUuid::createUuid();
    EXPECT_EQ(ending(false, false), Raised {}) << "a thread that finished normally";
}

TEST(PhoneAlertTexts, TitlesAndBriefs)
{
    EXPECT_EQ(PhonePush::title(PhonePush::Kind::waiting, "web", QStringLiteral("Fix login")),
              "\u2753 Needs your answer \u00B7 web \u00B7 Fix login");
    // No title adds nothing, but an empty one, as on the next line, still adds its separator.
    EXPECT_EQ(PhonePush::title(PhonePush::Kind::finished, "", std::nullopt), "\u2713 Done \u00B7 ");
    EXPECT_EQ(PhonePush::title(PhonePush::Kind::error, "shop", QString()), "\u26A0\uFE0F Failed \u00B7 shop \u00B7 ");
    EXPECT_EQ(PhonePush::title(PhonePush::Kind::blocked, "shop", std::nullopt), "\u26D4 Blocked \u00B7 shop");

    EXPECT_EQ(PhonePush::brief("## Head\n- [label](u) **bold**", 100), "Head label bold");
    EXPECT_EQ(PhonePush::brief("> quoted\n2) `code` ~~gone~~ | cell |", 100), "quoted code gone cell");
    EXPECT_EQ(PhonePush::brief("  short  ", 100), "short");
    QString sentence;
    while (sentence.size() < 300)
        sentence += QStringLiteral("word, ");
    // A hundred characters hold sixteen times "word, " (96) and one more "word", so the cut must
    // end on a whole word with no comma or space before the ellipsis.
    const QString cut = PhonePush::brief(sentence, 100);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("word\u2026"))) << cut.toStdString();
    EXPECT_LE(cut.size(), 101);
    EXPECT_TRUE(sentence.startsWith(cut.chopped(1)));
    // Counted in what a person sees as one character.
    const QString flags = QString(QStringLiteral("\U0001F1EC\U0001F1EA")).repeated(5);
    // A flag is two scalars and four UTF-16 units but one visible character: five of them, 20
    // units, fit a limit of 5 without an ellipsis.
    EXPECT_EQ(PhonePush::brief(flags, 5), flags);
    EXPECT_EQ(PhonePush::brief(flags, 4), QString(QStringLiteral("\U0001F1EC\U0001F1EA")).repeated(4) + "\u2026");
}

TEST_F(PhoneAlerts, TheTitleIsCutAt160ScalarsAndTheBodyAt180)
{
    chat().parentID = QUuid::createUuid();
    // Each emoji is one scalar but two UTF-16 units, so a count by size() would cut elsewhere. The
    // words before them take 28 scalars, 228 with the 200 emoji, well over 160.
    chat().title = QString(QStringLiteral("\U0001F600")).repeated(200);
    phones = { test::phone("A") };
    push.emitAlert(id, PhonePush::Kind::waiting, QStringLiteral("permission"), QString(QStringLiteral("\u00E9")).repeated(300));
    ASSERT_EQ(sentAfter(300, 1), 1u);
    const QString title = QString::fromStdString(body(0)["title"].get<std::string>());
    EXPECT_EQ(title.toUcs4().size(), 160);
    EXPECT_TRUE(title.startsWith("\u2753 Needs your answer \u00B7 web \u00B7 \U0001F600"));
    const QString text = QString::fromStdString(body(0)["body"].get<std::string>());
    EXPECT_EQ(text, QString(QStringLiteral("\u00E9")).repeated(100) + "\u2026") << "no space: cut at 100";
}

} // namespace
