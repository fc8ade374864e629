/*
 * Checks PhoneCaller's addresses, request paths and headers, its reading of worker answers, what
 * it keeps in the settings and keychain, and when the next evening call falls. PhoneCallerClient
 * owns the stores, the recording transport and the clock, and open() lends them to a caller, so a
 * test can change the clock or the scripted answer after the caller exists. Requests end in
 * futures that settled() or failureOf() wait for, after which the recorded calls are read by
 * index, in sending order. PhoneCallerEvening adds a chosen time zone, set through the TZ variable
 * of the whole process. One test swaps in the network transport and talks to a loopback server
 * instead.
 */
#include "app/Host/HostPhoneRegistration.h"
#include "app/Remote/PhoneCaller.h"
#include "core/Foundation/Defaults.h"
#include "core/Security/KeychainStore.h"

#include "tests/app/Remote/PhoneWorkerFakes.h"
#include "tests/support/MemoryKeychain.h"
#include "tests/support/TestEnvironment.h"

#include <QTimeZone>
#include <gtest/gtest.h>
#include <time.h>

using namespace mirovanti;

namespace {

// With exceptions turned off, malformed text gives a discarded value instead of throwing, and a
// missing body gives null. Either way the comparison in the test fails with a readable message.
Json parsed(const std::optional<QByteArray>& body)
{
    return body ? Json::parse(body->begin(), body->end(), nullptr, false) : Json();
}

class PhoneCallerClient : public ::testing::Test {
protected:
    // The settings store has a fixed name, so values written by one test could otherwise be read
    // by the next.
    void SetUp() override { test::clearDefaults(defaults); }

    // The setters run after construction and replace whatever the constructor read from the
    // stores. Tests about what is read at start therefore build PhoneCaller directly. The caller
    // borrows pointers to fixture members, so it must not outlive the fixture.
    std::unique_ptr<PhoneCaller> open(const QString& address = QStringLiteral("https://w.test"),
                                      const QString& secret = QStringLiteral("mac-secret"))
    {
        auto caller = std::make_unique<PhoneCaller>(PhoneCaller::Services { .defaults = &defaults,
            .keychain = &keychain,
            .transport = transport,
            .devices = [this] { return phones; },
            .now = [this] { return now; } });
        caller->setWorkerURL(address);
        caller->setMacSecret(secret);
        return caller;
    }

    // Uses EXPECT because gtest's ASSERT macros only compile in functions returning void. For a
    // future with a value, result() rethrows a stored exception and so fails the test; a void
    // future is only waited for.
    template <typename T> static T settled(QFuture<T> future)
    {
        EXPECT_TRUE(test::waitUntil([&] { return future.isFinished(); }));
        if constexpr (!std::is_void_v<T>)
            return future.result();
    }

    // result() rethrows the stored exception here, where it is caught and handed back for
    // describe(). Null means the request succeeded, so EXPECT_TRUE on the return value reads as
    // "it failed".
    static std::exception_ptr failureOf(QFuture<QByteArray> future)
    {
        EXPECT_TRUE(test::waitUntil([&] { return future.isFinished(); }));
        try {
            future.result();
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }

    Defaults defaults { QStringLiteral("test.phoneCaller") };
    std::shared_ptr<test::MemoryKeychain> backend = std::make_shared<test::MemoryKeychain>();
    // Members are built in declaration order, so backend must stay above this line. Tests keep
    // their own handle on backend to seed or inspect stored values without going through
    // KeychainStore.
    KeychainStore keychain { backend, false };
    std::shared_ptr<test::RecordingTransport> transport = std::make_shared<test::RecordingTransport>();
    std::vector<PairedPhone> phones;
    QDateTime now = QDateTime::currentDateTime();
};

// The two expectations are separate: isConfigured() needs just a non-blank address and a secret,
// while api() also needs an address that may be used. "w.test" is therefore configured, yet has no
// api().
TEST_F(PhoneCallerClient, AnAddressIsUsedTrimmedAndOnlyOverHttpsOrToThisMachine)
{
    const QUuid id = QUuid::createUuid();
    const struct {
        QString address;
        bool configured;
        std::optional<QString> base;
    } cases[] = {
        { " https://w.test ", true, "https://w.test" },
        { "\thttps://w.test/api/\n", true, "https://w.test/api" },
        { "   ", false, std::nullopt },
        { "w.test", true, std::nullopt }, // no scheme
        { "http://example.org", true, std::nullopt }, // the secret would travel in clear
        { "ftp://w.test", true, std::nullopt },
        { "http://127.0.0.1:8443", true, "http://127.0.0.1:8443" },
        { "http://localhost:8443", true, "http://localhost:8443" },
        { "http://[::1]:8443", true, "http://[::1]:8443" },
    };
    for (const auto& c : cases) {
        auto caller = open(c.address);
        EXPECT_EQ(caller->isConfigured(), c.configured) << c.address.toStdString();
        const std::optional<PhoneCaller::WorkerAPI> api = caller->api();
        // Has to stop the test on a mismatch, because *c.base is dereferenced below whenever there
        // is an api.
        ASSERT_EQ(api.has_value(), c.base.has_value()) << c.address.toStdString();
        if (!api)
            continue;
        // The callers of all rows share one transport, so the record is emptied to make index 0
        // this row's request.
        transport->calls.clear();
        settled(api->send("DELETE", QStringLiteral("devices/") + uuidText(id)));
        ASSERT_EQ(transport->calls.size(), 1u);
        EXPECT_EQ(transport->calls[0].url, *c.base + "/devices/" + uuidText(id)) << c.address.toStdString();
        EXPECT_EQ(transport->calls[0].method, "DELETE");
        EXPECT_EQ(transport->timeouts[0], 20000);
    }
    EXPECT_FALSE(open(QStringLiteral("https://w.test"), QString())->isConfigured()) << "no secret";
}

// Paths are put together from ids by plain concatenation. A segment of "..", "." or nothing could
// make the request address another resource, so such a path fails before it reaches the transport.
TEST_F(PhoneCallerClient, AnIdFromTheWorkerStaysOneSegmentOfThePath)
{
    auto caller = open();
    EXPECT_TRUE(failureOf(caller->api()->send("DELETE", QStringLiteral("queue/P/.."))));
    EXPECT_TRUE(failureOf(caller->api()->send("DELETE", QStringLiteral("queue/./P"))));
    EXPECT_TRUE(failureOf(caller->api()->send("DELETE", QStringLiteral("queue/P/"))));
    // The percent sign is itself escaped: "a%2Fb?c#d" goes out as "a%252Fb%3Fc%23d". Decoded once,
    // that is the same id again, and the ? and # do not start a query or a fragment.
    settled(caller->api()->send("DELETE", QStringLiteral("queue/P/a%2Fb?c#d")));
    ASSERT_EQ(transport->calls.size(), 1u) << "an empty or dot segment is never sent";
    EXPECT_EQ(transport->calls[0].url, "https://w.test/queue/P/a%252Fb%3Fc%23d");

    // A secret of one space is a secret, sent as it is.
    settled(open(QStringLiteral("https://w.test"), QStringLiteral(" "))->api()->send("GET", QStringLiteral("queue/P")));
    // One space belongs to the "Bearer " prefix and the other is the secret, which is not trimmed
    // the way the address is. The index is 1 because both callers record into the same transport.
    EXPECT_EQ(transport->calls[1].headers.value("authorization"), "Bearer  ");
}

TEST_F(PhoneCallerClient, RequestsCarryTheSecretAndJsonOnlyWithABody)
{
    test::LoopbackWorker worker;
    auto caller = open(worker.address());
    // Must come before api() is asked for, so that the requests below go over a real connection
    // and the server sees the headers as they are actually sent.
    caller->transport = std::make_shared<NetworkCallerTransport>();
    ASSERT_TRUE(caller->api());
    EXPECT_EQ(settled(caller->api()->send("PUT", QStringLiteral("devices/X"), Json { { "a", 1 } })), "{}");
    settled(caller->api()->send("GET", QStringLiteral("queue/X")));
    ASSERT_EQ(worker.calls.size(), 2u);
    EXPECT_EQ(worker.calls[0].method, "PUT");
    EXPECT_EQ(worker.calls[0].target, "/devices/X");
    EXPECT_EQ(worker.calls[0].header("authorization"), "Bearer mac-secret");
    EXPECT_EQ(worker.calls[0].header("content-type"), "application/json");
    EXPECT_EQ(worker.calls[0].body, "{\"a\":1}");
    EXPECT_EQ(worker.calls[1].method, "GET");
    // The header has to be absent, not merely empty, when there is no body.
    EXPECT_EQ(worker.calls[1].header("content-type"), std::nullopt);
    EXPECT_EQ(worker.calls[1].body, "");

    // An error status ends the future with an exception that carries the number, whereas a 204
    // with an empty body is a success that yields an empty result.
    worker.answer = [](const HttpRequest&) { return std::pair<int, QByteArray>(404, "gone"); };
    EXPECT_EQ(PhoneCaller::describe(failureOf(caller->api()->send("GET", QStringLiteral("queue/X")))),
              "the worker answered 404");
    worker.answer = [](const HttpRequest&) { return std::pair<int, QByteArray>(204, ""); };
    EXPECT_EQ(settled(caller->api()->send("DELETE", QStringLiteral("queue/X/1"))), "");

    // With the server closed there is no status at all, so the description must not claim that the
    // worker answered.
    worker.server.close();
    const std::exception_ptr refused = failureOf(caller->api()->send("GET", QStringLiteral("queue/X")));
    ASSERT_TRUE(refused);
    EXPECT_FALSE(PhoneCaller::describe(refused).contains("worker answered"));
}

TEST_F(PhoneCallerClient, QueueAndCallAnswersAreReadLeniently)
{
    using API = PhoneCaller::WorkerAPI;
    // A bare array and an object holding the array under "items" are both accepted and give equal
    // entries.
    const std::vector<Json> one = API::queueEntries(R"([{"item":"1","blob":"b"}])");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(API::queueEntries(R"({"items":[{"item":"1","blob":"b"}]})"), one);
    // One element that is not an object spoils the whole list: [{"item":"1"},2] gives no entries,
    // not the single good one.
    for (const QByteArray& empty : { QByteArray(R"({"items":3})"), QByteArray("{}"), QByteArray(R"("x")"),
             QByteArray("not json"), QByteArray(R"([{"item":"1"},2])") })
        EXPECT_TRUE(API::queueEntries(empty).empty()) << empty.toStdString();

    // A literal false is what counts as not sent. A missing field, the string "no", an array and
    // an empty body are all taken as sent.
    EXPECT_FALSE(API::callSent(R"({"sent":false})"));
    for (const QByteArray& sent :
         { QByteArray(R"({"sent":true})"), QByteArray("{}"), QByteArray("[]"), QByteArray(), QByteArray(R"({"sent":"no"})") })
        EXPECT_TRUE(API::callSent(sent)) << sent.toStdString();

    auto caller = open();
    const QUuid id = QUuid::createUuid();
    transport->answer = [](const test::WorkerCall&) { return PhoneHttpAnswer { 200, R"({"sent":false})" }; };
    EXPECT_FALSE(settled(caller->api()->call(id)));
    // An entry without a "blob" is still counted, so the list is not filtered by that field.
    transport->answer = [](const test::WorkerCall&) { return PhoneHttpAnswer { 200, R"({"items":[{"item":"9"}]})" }; };
    EXPECT_EQ(settled(caller->api()->queue(id)).size(), 1u);
    EXPECT_EQ(transport->calls[0].method, "POST");
    EXPECT_EQ(transport->calls[0].url, "https://w.test/call/" + uuidText(id));
    EXPECT_EQ(transport->calls[1].method, "GET");
    EXPECT_EQ(transport->calls[1].url, "https://w.test/queue/" + uuidText(id));
}

TEST_F(PhoneCallerClient, TheSecretLivesInTheKeychainAndAFormerOneMovesThere)
{
    const KeychainItem item { PhoneCaller::keychainService, PhoneCaller::secretAccount };
    defaults.setValue(PhoneCaller::formerSecretKey, QStringLiteral("old-secret"));
    // A different value already in the keychain shows which side wins: the former setting
    // overwrites it, and is then removed from the settings.
    backend->values.insert(item, "stale");
    PhoneCaller caller({ .defaults = &defaults, .keychain = &keychain, .transport = transport });
    EXPECT_EQ(caller.macSecret(), "old-secret");
    EXPECT_FALSE(defaults.contains(PhoneCaller::formerSecretKey));
    EXPECT_EQ(backend->stored(item), "old-secret");

    caller.setMacSecret(QStringLiteral("typed"));
    EXPECT_EQ(backend->stored(item), "typed");
    // A second caller on the same stores shows that the typed secret persists and that the former
    // one is not brought back.
    PhoneCaller again({ .defaults = &defaults, .keychain = &keychain, .transport = transport });
    EXPECT_EQ(again.macSecret(), "typed");
    // Looks through all keys, so a copy of the secret under an unexpected name would be noticed
    // too.
    for (const QString& key : defaults.keys())
        EXPECT_NE(defaults.value(key).toString(), "typed") << key.toStdString();
}

TEST_F(PhoneCallerClient, ARetiredWorkerAddressIsReplacedOnce)
{
    // Both the name and the workers.dev domain must match. The scheme may be missing, as in the
    // second case, but ftp, another domain, another name or an empty address gives nullopt,
    // meaning the address is kept.
    EXPECT_EQ(PhoneCaller::migratedWorkerURL("https://mirovanti-calls.someone.workers.dev/"), defaultCallWorkerURL);
    EXPECT_EQ(PhoneCaller::migratedWorkerURL("mirovanti-phone.x.workers.dev"), defaultCallWorkerURL);
    for (const QString& kept : { QString("https://other.someone.workers.dev"), QString("https://mirovanti-calls.example.org"),
             QString("ftp://mirovanti-calls.x.workers.dev"), QString() })
        EXPECT_EQ(PhoneCaller::migratedWorkerURL(kept), std::nullopt) << kept.toStdString();

    defaults.setValue(PhoneCaller::workerURLKey, QStringLiteral("https://mirovanti-calls.x.workers.dev"));
    // Construction alone does the replacement and writes it back to the settings. open() would
    // hide this by setting an address of its own.
    PhoneCaller caller({ .defaults = &defaults, .keychain = &keychain, .transport = transport });
    EXPECT_EQ(caller.workerURL(), defaultCallWorkerURL);
    EXPECT_EQ(defaults.storedString(PhoneCaller::workerURLKey), defaultCallWorkerURL);
}

TEST_F(PhoneCallerClient, TheHostsRegistrationSendsTheTypedAddress)
{
    auto caller = open(QStringLiteral(" https://typed.test "));
    HostPhoneRegistration registration({});
    caller->shareWorkerAddress(registration);
    // The registration gets the address exactly as typed, spaces included, since trimming is left
    // to its use. The source reads the caller anew when asked, so the later address shows up
    // without sharing again.
    EXPECT_EQ(registration.sources.workerURL(), " https://typed.test ");
    caller->setWorkerURL(QStringLiteral("https://later.test"));
    EXPECT_EQ(registration.sources.workerURL(), "https://later.test");
}

// ---- The evening call and registration --------------------------------------------------

class PhoneCallerEvening : public PhoneCallerClient {
protected:
    void TearDown() override
    {
        if (zone)
            qputenv("TZ", *zone);
        else
            qunsetenv("TZ");
        tzset();
    }

    void useZone(const char* tz)
    {
        const QByteArray before = qgetenv("TZ");
        // Whether TZ is set is asked separately because a set variable may also be empty.
        if (!zone && qEnvironmentVariableIsSet("TZ"))
            zone = before;
        qputenv("TZ", tz);
        // The C library keeps its own zone data, so a changed TZ takes effect for it after
        // tzset().
        tzset();
    }

    std::optional<QByteArray> zone;
};

TEST_F(PhoneCallerEvening, TheNextCallIsTheFirstEveningStillAheadOnADayThatIsNotQuiet)
{
    // A zone without clock changes, so 21:00, the hour used when none is set, exists on each day.
    useZone("UTC0");
    auto caller = open();
    const QDate monday(2026, 3, 2);
    ASSERT_EQ(monday.dayOfWeek(), 1);
    now = QDateTime(monday, QTime(20, 0), Qt::LocalTime);
    EXPECT_EQ(caller->nextCall(), QDateTime(monday, QTime(21, 0), Qt::LocalTime));
    // At exactly 21:00 the evening no longer counts as ahead, and the call moves to Tuesday.
    now = QDateTime(monday, QTime(21, 0), Qt::LocalTime);
    EXPECT_EQ(caller->nextCall(), QDateTime(monday.addDays(1), QTime(21, 0), Qt::LocalTime));

    // Here 1 is Sunday and 7 Saturday, unlike QDate::dayOfWeek(), where Monday is 1. From Monday 2
    // March the first day that is not quiet is Sunday 8 March.
    caller->setQuietWeekdays({ 2, 3, 4, 5, 6, 7 }); // all but Sunday
    now = QDateTime(monday, QTime(8, 0), Qt::LocalTime);
    EXPECT_EQ(caller->nextCall(), QDateTime(QDate(2026, 3, 8), QTime(21, 0), Qt::LocalTime));
    // With all seven days quiet the search has to end without a result.
    caller->setQuietWeekdays({ 1, 2, 3, 4, 5, 6, 7 });
    EXPECT_EQ(caller->nextCall(), std::nullopt);
}

TEST_F(PhoneCallerEvening, AnEveningInTheSpringGapMovesToTheFirstTimeThatExists)
{
    useZone("XST3XDT,M3.2.0/2,M11.1.0/2"); // clocks go from 02:00 to 03:00 on the second Sunday of March
    auto caller = open();
    caller->setEveningTime(2, 30);
    const QDate change(2026, 3, 8);
    // At 01:00 the 02:30 evening is still ahead but does not exist that day. The result is 03:00,
    // the end of the gap, not 03:30 as adding the skipped hour would give.
    now = QDateTime(change, QTime(1, 0), Qt::LocalTime);
    const std::optional<QDateTime> next = caller->nextCall();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->date(), change);
    EXPECT_EQ(next->time(), QTime(3, 0));
    now = QDateTime(change.addDays(-1), QTime(1, 0), Qt::LocalTime);
    EXPECT_EQ(caller->nextCall()->time(), QTime(2, 30)) << "the day before has its 02:30";
}

TEST_F(PhoneCallerEvening, EveningSettingsAreStoredAndReadBackStrictly)
{
    auto caller = open();
    caller->setQuietWeekdays({ 7, 1, 3 });
    caller->setEveningEnabled(true);
    caller->setEveningTime(19, 45);
    // The set has no order of its own, so the list is sorted before storing and equal sets are
    // stored alike.
    EXPECT_EQ(defaults.value(PhoneCaller::quietWeekdaysKey).toList(), (QVariantList { 1, 3, 7 }));
    defaults.sync();
    PhoneCaller again({ .defaults = &defaults, .keychain = &keychain, .transport = transport });
    EXPECT_EQ(again.quietWeekdays(), (QSet<int> { 1, 3, 7 }));
    EXPECT_TRUE(again.eveningEnabled());
    EXPECT_EQ(again.eveningHour(), 19);
    EXPECT_EQ(again.eveningMinute(), 45);

    // Values of the wrong kind fall back to the defaults. A plain toInt() would turn "nine" into 0
    // and move the call to midnight.
    defaults.setValue(PhoneCaller::quietWeekdaysKey, QVariantList { QStringLiteral("x") });
    defaults.setValue(PhoneCaller::eveningHourKey, QStringLiteral("nine"));
    PhoneCaller strict({ .defaults = &defaults, .keychain = &keychain, .transport = transport });
    EXPECT_TRUE(strict.quietWeekdays().isEmpty());
    EXPECT_EQ(strict.eveningHour(), 21);
}

TEST_F(PhoneCallerEvening, RegisteringAPhoneSendsItsSecretAndReportsAFailure)
{
    auto caller = open();
    PairedPhone phone = test::phone(QStringLiteral("Phone"));
    transport->answer = [](const test::WorkerCall&) { return PhoneHttpAnswer { 500, "" }; };
    // The future ends normally even when the worker answers 500; the failure is reported through
    // lastError(), which the next successful registration clears.
    settled(caller->registerDevice(phone));
    EXPECT_EQ(caller->lastError(), "Couldn't register Phone with the call worker: the worker answered 500");
    transport->answer = [](const test::WorkerCall&) { return PhoneHttpAnswer { 204, "" }; };
    settled(caller->registerDevice(phone));
    EXPECT_EQ(caller->lastError(), std::nullopt);
    ASSERT_EQ(transport->calls.size(), 2u);
    EXPECT_EQ(transport->calls[1].method, "PUT");
    EXPECT_EQ(transport->calls[1].url, "https://w.test/devices/" + uuidText(phone.id));
    // Compared as parsed JSON, so the order of the keys does not matter.
    EXPECT_EQ(parsed(transport->calls[1].body),
              Json::parse(R"({"bundleId":"app.mirovanti.phone","deviceSecret":"d-secret","env":"sandbox"})"));

    // The 500 answer is set on purpose: had the request gone out, both the call count and
    // lastError() would show it.
    phone.deviceSecret.reset();
    transport->answer = [](const test::WorkerCall&) { return PhoneHttpAnswer { 500, "" }; };
    settled(caller->registerDevice(phone));
    settled(open(QStringLiteral("http://example.org"))->registerDevice(test::phone("Other")));
    EXPECT_EQ(transport->calls.size(), 2u) << "nothing sent without a device secret or a worker";
    EXPECT_EQ(caller->lastError(), std::nullopt);
}

} // namespace
