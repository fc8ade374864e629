#include "app/Remote/PhoneCaller.h"
#include "app/Remote/PushCenter.h"
#include "core/Foundation/Defaults.h"
#include "core/Security/KeychainStore.h"
#include "core/System/SleepWatch.h"

#include "tests/app/Remote/FakeDailySummaries.h"
#include "tests/app/Remote/PhoneWorkerFakes.h"
#include "tests/support/FakeCallWorker.h"
#include "tests/support/MemoryKeychain.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/SteppedClock.h"
#include "tests/support/TestEnvironment.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QUuid>
#include <map>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

using namespace mirovanti;
using namespace std::chrono_literals;

namespace {

// logind's manager as far as the sleep watch uses it: each Inhibit gets the
// write end of a pipe whose read end is kept here, so a closed inhibitor shows.
class FakeLogind : public QDBusVirtualObject {
public:
    // Closes the read ends kept here; the write ends belong to whoever received them.
    ~FakeLogind() override
    {
        for (int fd : inhibitors)
            ::close(fd);
    }
    QString introspect(const QString&) const override { return {}; }
    // Answers Inhibit on the manager's interface only. Returning false leaves the message
    // unhandled, and Qt then replies with an error itself.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != SleepWatch::interface || message.member() != QLatin1String("Inhibit"))
            return false;
        asked.push_back(message.arguments());
        int ends[2];
        // Close-on-exec keeps a child process from inheriting a write end, which would hold the
        // pipe open and hide a release.
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return false;
        inhibitors.push_back(ends[0]);
        // QDBusUnixFileDescriptor holds its own duplicate, so this side's write end is closed
        // right after sending. If it stayed open, the hang-up that marks a release would not come.
        connection.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(ends[1]))));
        ::close(ends[1]);
        return true;
    }
    // Whether the holder of the newest inhibitor has let it go.
    bool released() const
    {
        // A pipe reports POLLHUP once no write end is open. The zero timeout makes this a plain
        // look at the present state. At least one Inhibit must have been answered, since back()
        // needs an element.
        pollfd check { inhibitors.back(), POLLIN, 0 };
        return ::poll(&check, 1, 0) == 1 && (check.revents & POLLHUP);
    }

    std::vector<QVariantList> asked;
    std::vector<int> inhibitors;
};

// Wires a PhoneCaller to the fake worker, the stepped clock and a list of two phones. Tests change
// the members directly, and the caller sees it because its callbacks read them when called.
class PhoneCallSchedule : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The installed summaries are global, so TearDown has to take them away again before the
        // next test.
        DailySummaryAccess::install(summaries);
        summaries->payload = { { "day", "2026-12-29" }, { "at", "20:00" }, { "spoken", "s" },
            { "projects", Json::array({ { { "id", "x" }, { "name", "x" } } }) } };
        caller.setWorkerURL(worker.address());
        caller.setMacSecret(QStringLiteral("s"));
        caller.voiceKey = [] { return std::optional<QString>(); };
    }
    void TearDown() override { DailySummaryAccess::install(nullptr); }

    // Moves the clock to that time of the test's day.
    void at(const QTime& time) { stepped.advanceTo(day.msecsTo(QDateTime(day.date(), time, Qt::LocalTime))); }
    QDateTime today(const QTime& time) const { return QDateTime(day.date(), time, Qt::LocalTime); }
    // Counts requests for the first phone only, so one upload to both phones counts as one.
    int uploads() const { return worker.count(QStringLiteral("PUT /digests/") + uuidText(phones[0].id)); }
    int drains() const { return worker.count(QStringLiteral("GET /queue/") + uuidText(phones[0].id)); }
    void wait(QFuture<bool>& future) { ASSERT_TRUE(test::waitUntil([&] { return future.isFinished(); })); }

    // Cleared in a member initialiser because SetUp runs only after the whole fixture is built,
    // when the caller has already been constructed.
    Defaults defaults { QStringLiteral("test.phoneSchedule") };
    // Before the caller reads them.
    const bool cleared = (test::clearDefaults(defaults), true);
    std::shared_ptr<test::FakeDailySummaries> summaries = std::make_shared<test::FakeDailySummaries>();
    test::FakeCallWorker worker;
    test::SteppedClock stepped;
    // Tuesday, 20:00.
    const QDateTime day = QDateTime(QDate(2026, 12, 29), QTime(20, 0), Qt::LocalTime);
    std::vector<PairedPhone> phones { test::phone(QStringLiteral("Pixel")), test::phone(QStringLiteral("Pad")) };
    int linkStarts = 0;
    // The timers armed, by their delay in ms.
    std::map<qint64, int> armed;
    // Read when the caller asks for its sleep connection, so the sleep test fills it before
    // start().
    QString bus;
    // Declared last: its callbacks use the members above, so those have to exist first and be
    // destroyed after it.
    PhoneCaller caller { { .defaults = &defaults,
        .transport = NetworkCallerTransport::shared(),
        .devices = [this] { return phones; },
        .now = [this] { return day.addMSecs(stepped.elapsed()); },
        .after =
            [this](std::chrono::milliseconds delay, std::function<void()> work) {
                // Notes the delay, then hands the work to the stepped clock. A repeating timer
                // shows up as a count that grows each time it is armed again.
                ++armed[delay.count()];
                return stepped.clock().after(delay, std::move(work));
            },
        .afterAwakeOrAsleep = stepped.clock().after,
        // A name of its own: a name already used answers the connection made under it.
        .sleepBus = [this] { return QDBusConnection::connectToBus(bus, QUuid::createUuid().toString()); },
        .startLinks = [this] { ++linkStarts; } } };
};

TEST_F(PhoneCallSchedule, ThePreCallUploadComesAQuarterOfAnHourBeforeTheCall)
{
    caller.setEveningEnabled(true);
    EXPECT_EQ(caller.preCallAt(), std::nullopt); // not started
    caller.start();
    // The evening call is at 21:00 here, and a quarter of an hour before that is 20:45.
    ASSERT_EQ(caller.preCallAt(), today(QTime(20, 45)));
    ASSERT_TRUE(test::waitUntil([&] { return drains() == 1; })); // the drain at start
    // The half-hourly check finds the day's facts new.
    at(QTime(20, 30));
    ASSERT_TRUE(test::waitUntil([&] { return caller.lastUploadedRaw().has_value(); }));
    EXPECT_EQ(uploads(), 1);
    // One second short of the pre-call moment, the count must still be that of the half-hourly
    // check.
    at(QTime(20, 44, 59));
    EXPECT_EQ(uploads(), 1);
    // The summary's own time appears in the result text, so the new value tells this upload from
    // the one at 20:30.
    summaries->payload["at"] = "20:45";
    at(QTime(20, 45));
    ASSERT_TRUE(test::waitUntil([&] { return caller.lastResult() == QStringLiteral("Uploaded the 20:45 summary."); }));
    EXPECT_EQ(uploads(), 2);
    // The timer has fired and is not armed for tomorrow yet; that happens 960 seconds after 20:45,
    // at 21:01.
    EXPECT_EQ(caller.preCallAt(), std::nullopt);
    // 960 s later the schedule moves on to the next day.
    at(QTime(21, 0, 59));
    EXPECT_EQ(caller.preCallAt(), std::nullopt);
    at(QTime(21, 1));
    EXPECT_EQ(caller.preCallAt(), QDateTime(day.date().addDays(1), QTime(20, 45), Qt::LocalTime));
}

TEST_F(PhoneCallSchedule, ACallLessThanAQuarterAwayUploadsFiveSecondsOn)
{
    // At 20:50 the usual upload time has passed but the 21:00 call is still ahead, so the upload
    // is set for five seconds later, at 20:50:05.
    at(QTime(20, 50));
    caller.setEveningEnabled(true);
    caller.start();
    EXPECT_EQ(caller.preCallAt(), today(QTime(20, 50, 5)));
    at(QTime(20, 50, 5));
    ASSERT_TRUE(test::waitUntil([&] { return uploads() == 1; }));
}

TEST_F(PhoneCallSchedule, SettingsRearmOrCancelThePreCallTimer)
{
    caller.start();
    EXPECT_EQ(caller.preCallAt(), std::nullopt); // the evening call is off
    // Each setter below takes effect on a running caller without another start: 22:30 moves the
    // upload to 22:15, and seven quiet days leave nothing armed.
    caller.setEveningEnabled(true);
    EXPECT_EQ(caller.preCallAt(), today(QTime(20, 45)));
    caller.setEveningTime(22, 30);
    EXPECT_EQ(caller.preCallAt(), today(QTime(22, 15)));
    caller.setQuietWeekdays({ 1, 2, 3, 4, 5, 6, 7 });
    EXPECT_EQ(caller.preCallAt(), std::nullopt);
    // Past the hour the call would have been: nothing armed it again (the
    // hourly upload of a changed digest still runs, and may reach the worker
    // by now, so the worker's count says nothing of the pre-call).
    at(QTime(23, 0));
    EXPECT_EQ(caller.preCallAt(), std::nullopt);
    caller.setQuietWeekdays({ 3 }); // Tuesday: tomorrow's call
    // At 23:00 on Tuesday the 22:30 call is over, so the next one falls on Wednesday, which is not
    // quiet.
    EXPECT_EQ(caller.preCallAt(), QDateTime(day.date().addDays(1), QTime(22, 15), Qt::LocalTime));
    caller.setEveningEnabled(false);
    EXPECT_EQ(caller.preCallAt(), std::nullopt);
}

TEST_F(PhoneCallSchedule, ASecondStartOnlyStartsTheLinksAgain)
{
    caller.start();
    caller.start();
    EXPECT_EQ(linkStarts, 2);
    // The drain every 10 minutes, the upload check every 30, each armed once.
    EXPECT_EQ(armed, (std::map<qint64, int> { { 600000, 1 }, { 1800000, 1 } }));
    // The first drain has to end before the clock moves, so that the next one is counted
    // separately.
    ASSERT_TRUE(test::waitUntil([&] { return drains() == 1; }));
    // Ten minutes fire the drain timer once and arm it again, while the half-hour timer has yet to
    // fire.
    stepped.advance(600000);
    ASSERT_TRUE(test::waitUntil([&] { return drains() == 2; }));
    EXPECT_EQ(armed, (std::map<qint64, int> { { 600000, 2 }, { 1800000, 1 } }));
    // Now thirty minutes in, the drain timer has fired three times and been armed four, and the
    // upload check has fired once and been armed twice.
    stepped.advance(1200000);
    EXPECT_EQ(armed, (std::map<qint64, int> { { 600000, 4 }, { 1800000, 2 } }));
}

TEST_F(PhoneCallSchedule, SleepWaitsForTheUploadUnderADelayInhibitorAndWakeDrainsAndReschedules)
{
    // Must be set before the caller starts, because its sleep connection goes to this address.
    bus = test::startPrivateBus();
    ASSERT_FALSE(bus.isEmpty());
    const QString logindName = QUuid::createUuid().toString();
    QDBusConnection logindBus = QDBusConnection::connectToBus(bus, logindName);
    ASSERT_TRUE(logindBus.isConnected());
    ASSERT_TRUE(logindBus.registerService(SleepWatch::service));
    FakeLogind logind;
    ASSERT_TRUE(logindBus.registerVirtualObject(SleepWatch::path, &logind));
    // A scope guard: the deleter runs even for a null pointer, and also when an ASSERT returns
    // early. It is declared after logind, so the object is unregistered before it is destroyed.
    const std::shared_ptr<void> leave(nullptr, [&](void*) {
        logindBus.unregisterObject(SleepWatch::path);
        QDBusConnection::disconnectFromBus(logindName);
    });
    const auto announce = [&](bool sleeping) {
        // Logind sends this signal with true just before sleep and with false after waking.
        QDBusMessage signal = QDBusMessage::createSignal(SleepWatch::path, SleepWatch::interface,
                                                         QStringLiteral("PrepareForSleep"));
        signal << sleeping;
        logindBus.send(signal);
    };

    caller.setEveningEnabled(true);
    caller.start();
    // The inhibitor is taken at start, ahead of any sleep. In delay mode it only postpones sleep,
    // so it has to be held already when the announcement comes.
    ASSERT_TRUE(test::waitUntil([&] { return logind.asked.size() == 1; }));
    EXPECT_EQ(logind.asked[0],
              (QVariantList { QStringLiteral("sleep"), QStringLiteral("Mirovanti"),
                  QStringLiteral("Uploading today's summary for the evening call"), QStringLiteral("delay") }));
    ASSERT_TRUE(test::waitUntil([&] { return drains() == 1; }));

    const QString digests = QStringLiteral("PUT /digests/") + uuidText(phones[0].id);
    // Holds back the worker's answer to the upload. It is set before the announcement, or the
    // upload could finish before the inhibitor is checked.
    worker.held.insert(digests);
    announce(true);
    ASSERT_TRUE(test::waitUntil([&] { return uploads() == 1; }));
    EXPECT_FALSE(logind.released()) << "the inhibitor went before the upload ended";
    worker.release(digests);
    // Only once the upload has been answered may the inhibitor be closed, which lets the machine
    // go to sleep.
    ASSERT_TRUE(test::waitUntil([&] { return logind.released(); }));
    EXPECT_EQ(caller.lastResult(), QStringLiteral("Uploaded the 20:00 summary."));

    // Past the pre-call upload, the call not yet due: nothing armed until the wait after the call ends.
    summaries->payload["at"] = "20:45";
    at(QTime(20, 50));
    ASSERT_TRUE(test::waitUntil([&] { return caller.lastResult() == QStringLiteral("Uploaded the 20:45 summary."); }));
    EXPECT_EQ(caller.preCallAt(), std::nullopt);
    // The drains the clock's timers set off end first, or a late wake joins one of them or queues behind it.
    QFuture<void> settled = caller.drainQueue();
    ASSERT_TRUE(test::waitUntil([&] { return settled.isFinished(); }));
    // Woken: a drain, the call armed again, a fresh inhibitor.
    const int drained = drains();
    // The first inhibitor was used up by the sleep, so waking has to ask for a second one besides
    // draining the queue.
    announce(false);
    ASSERT_TRUE(test::waitUntil([&] { return drains() == drained + 1 && logind.asked.size() == 2; }));
    // Armed once the drain has ended.
    EXPECT_TRUE(test::waitUntil([&] { return caller.preCallAt() == today(QTime(20, 50, 5)); }));
    // This looks at the newest inhibitor, which stays held in readiness for the next sleep.
    EXPECT_FALSE(logind.released());
}

TEST_F(PhoneCallSchedule, CallNowRingsEveryPhoneWithACallKey)
{
    phones.push_back(test::phone(QStringLiteral("Old"), false));
    // The phone without a call key gets a good answer too, so its count of zero below comes from
    // not being asked, not from a failed call.
    for (const PairedPhone& phone : phones)
        worker.set(QStringLiteral("POST /call/") + uuidText(phone.id), 200, R"({"sent":true})");
    QFuture<bool> rung = caller.callNow();
    wait(rung);
    EXPECT_TRUE(rung.result());
    EXPECT_EQ(caller.lastResult(), QStringLiteral("Ringing."));
    EXPECT_EQ(uploads(), 1) << "the summary goes up before the phones ring";
    EXPECT_EQ(worker.count(QStringLiteral("POST /call/") + uuidText(phones[0].id)), 1);
    EXPECT_EQ(worker.count(QStringLiteral("POST /call/") + uuidText(phones[1].id)), 1);
    EXPECT_EQ(worker.count(QStringLiteral("POST /call/") + uuidText(phones[2].id)), 0);
}

TEST_F(PhoneCallSchedule, ACallThatReachesNoPhoneFallsBackToNtfyWithTodaysSpokenSummary)
{
    auto keychain = std::make_shared<test::MemoryKeychain>();
    KeychainStore store(keychain, false);
    Defaults pushDefaults(QStringLiteral("test.phoneSchedulePush"));
    test::clearDefaults(pushDefaults);
    // Push has a transport of its own that records the calls and answers 200, which keeps ntfy
    // requests apart from those to the worker.
    auto ntfy = std::make_shared<test::RecordingTransport>();
    ntfy->answer = [](const test::WorkerCall&) { return PhoneHttpAnswer { 200, "{}" }; };
    PushCenter push({ .defaults = &pushDefaults, .keychain = &store, .transport = ntfy });
    push.setEnabled(true);
    // Captures the local push by reference, so this fallback is valid only while the test body
    // runs.
    caller.fallback = [&push](const QString& spoken) { return PhoneCaller::notifyByNtfy(push, spoken); };

    // Two ways of not ringing: a 200 that says nothing was sent, and a server error. Both must
    // count as failures for the fallback to be tried.
    worker.set(QStringLiteral("POST /call/") + uuidText(phones[0].id), 200, R"({"sent":false})");
    worker.set(QStringLiteral("POST /call/") + uuidText(phones[1].id), 500);
    QFuture<bool> first = caller.callNow();
    wait(first);
    EXPECT_FALSE(first.result());
    EXPECT_EQ(caller.lastError(), QStringLiteral("The call didn't go through."));
    // The upload before the call succeeded, and the failed ring must not overwrite its result; it
    // shows in lastError instead.
    EXPECT_EQ(caller.lastResult(), QStringLiteral("Uploaded the 20:00 summary.")) << "left as it was";
    EXPECT_TRUE(ntfy->calls.empty()) << "no cached summary to fall back on";

    // Now a spoken text is at hand, so the second failure can fall back on it. The result stays
    // false all the same, because no phone rang.
    summaries->cached = DailySummaryAccess::CachedDay { summaries->raw, QStringLiteral("დღეს ორი commit.") };
    QFuture<bool> second = caller.callNow();
    wait(second);
    EXPECT_FALSE(second.result());
    // The notification is awaited separately from the call's own future.
    ASSERT_TRUE(test::waitUntil([&] { return ntfy->calls.size() == 1; }));
    const test::WorkerCall& sent = ntfy->calls[0];
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.url, QStringLiteral("https://ntfy.sh/") + push.topic());
    // The title holds letters outside ASCII and so goes through headerSafe to fit in a header,
    // while the body carries its text as plain UTF-8.
    EXPECT_EQ(sent.headers.value("title"), NtfyNotifier::headerSafe(QStringLiteral("Mirovanti — დღის შეჯამება")));
    EXPECT_EQ(sent.headers.value("click"), QString());
    EXPECT_EQ(sent.body, QStringLiteral("დღეს ორი commit.").toUtf8());
}

TEST_F(PhoneCallSchedule, CallNowWithoutAWorkerSendsNothing)
{
    // Takes back the address given in SetUp; the secret is still set, so one missing setting is
    // enough to refuse.
    caller.setWorkerURL(QString());
    QFuture<bool> rung = caller.callNow();
    wait(rung);
    EXPECT_FALSE(rung.result());
    EXPECT_EQ(caller.lastError(), QStringLiteral("Set the call worker's address and this computer's secret first."));
    // Nothing was uploaded either: the refusal comes before the summary step, so no result is
    // recorded and the worker sees no request.
    EXPECT_EQ(caller.lastResult(), std::nullopt);
    EXPECT_TRUE(worker.requests.empty());
}

} // namespace
