// Usage limits of engine accounts: the state a probe's report makes, the
// throttle and tickets of refreshes, and Claude's rate-limit notices.

#include "core/Foundation/Defaults.h"
#include "app/Models/EngineProfiles.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThreadPool>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

using namespace mirovanti;
using namespace mirovanti::test;
using Kind = EngineUsageState::Kind;

namespace {

// The second field follows from the name: "session" gives session, and anything else, such as
// "weekly_scoped", gives weekly. No reset time is set; tests that need one fill in resetsAt.
EngineUsageWindow usageWindow(const char* kind, qint64 percent, std::optional<QString> scope = {})
{
    const QString name = QString::fromLatin1(kind);
    return {name, name.startsWith(QLatin1String("session")) ? QStringLiteral("session") : QStringLiteral("weekly"),
            percent, {}, std::move(scope)};
}

// A fixed moment keeps the expected times exact: the rate-limit test's 1'800'003'600 is this plus
// 3600 seconds.
const QDateTime usageStart = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

// A store whose probes are counted, answer what the test says and can be
// held until the test lets them go, on a clock the test moves.
template <class Store>
class ProbedStore {
public:
    ProbedStore()
    {
        qputenv("SHELL", fake(QStringLiteral("login-shell")).toUtf8());
        // The clock reads now through this, so moving now takes effect at the store's next look,
        // and the object must stay at its address while the store lives.
        store.clock = [this] { return now; };
        // The fake probe ignores this path; an executable merely has to be found for a probe to
        // start.
        store.usageExecutable = [] { return std::optional(QStringLiteral("/usr/bin/true")); };
        // The probe runs on a pool thread and may outlast this object, so it holds its own shared
        // pointers instead of this.
        store.usageProbe = [probes = probes, reply = reply, gate = gate](const QString&, const Environment&) {
            // Counted before the hold, so a probe that is still waiting is already in
            // probeCount().
            ++*probes;
            // The wait ends after 20 seconds even if a test never releases it, so a failing test
            // can't block the pool for good.
            if (gate->held)
                gate->semaphore.tryAcquire(1, 20000);
            // The report is read after the hold, so an answer given while the probe waits is the
            // one it returns.
            std::lock_guard lock(reply->mutex);
            return reply->report;
        };
    }

    // The answer stays in force for all later probes until the next call.
    void answer(EngineUsageReport report)
    {
        std::lock_guard lock(reply->mutex);
        reply->report = std::move(report);
    }
    // Call this before the refresh: a probe looks at the flag once, as it starts.
    void hold() { gate->held = true; }
    void release()
    {
        // The flag falls first, so a probe that starts from now on runs straight through; the
        // permit then wakes the one that is waiting.
        gate->held = false;
        gate->semaphore.release();
    }
    // Refreshes and waits for the probe it may have started.
    void refresh(const QUuid& id, bool force = false)
    {
        store.refreshUsage(id, force);
        // If the throttle refused the refresh, nothing is in flight and the wait ends at once.
        EXPECT_TRUE(waitUntil([&] { return store.usageSchedule().inFlight.isEmpty(); }));
    }
    int probeCount() const { return *probes; }
    // Lets every probe under way end and hand its report back.
    static void drain()
    {
        // The order matters: once the pool is done, the reports wait as posted events, and sending
        // those delivers them to the store. Tests that repoint or remove an account need this,
        // because a dropped report leaves no trace in the schedule to wait for.
        QThreadPool::globalInstance()->waitForDone(20000);
        QCoreApplication::sendPostedEvents();
    }

    // Declared before the store, which is built from it and must be destroyed first.
    Defaults defaults {QStringLiteral("test.usage")};
    Store store {defaults};
    QDateTime now = usageStart;

private:
    // The test thread writes the report while a pool thread may read it, hence the mutex. Without
    // an answer() call a probe reports unavailable with no detail.
    struct Answer {
        std::mutex mutex;
        EngineUsageReport report = EngineUsageReport::unavailable({});
    };
    struct Gate {
        std::atomic<bool> held = false;
        QSemaphore semaphore;
    };
    std::shared_ptr<std::atomic<int>> probes = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<Answer> reply = std::make_shared<Answer>();
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
};

// The reading carries usageStart whatever the store's clock says, so its time doesn't tell when
// the probe ran.
EngineUsageReport okReport(qint64 percent)
{
    return EngineUsageReport::ok({{usageWindow("session", percent)}, usageStart, QStringLiteral("Max"), {}});
}

TEST(EngineUsageState, ReportsAndWhatIsShown)
{
    const EngineUsageReading reading {{usageWindow("session", 40), usageWindow("weekly_all", 80),
                                       usageWindow("weekly_scoped", 80, QStringLiteral("Opus"))},
                                      usageStart, {}, {}};
    // An "ok" without a reading and a status nobody knows, such as "busy", both become
    // unavailable. The detail, here "empty", is kept in the state, but the message stays the
    // general one.
    const struct {
        EngineUsageReport report;
        EngineUsageState state;
        std::optional<QString> message;
    } cases[] = {
        {EngineUsageReport::ok(reading), EngineUsageState::loaded(reading), std::nullopt},
        {{QStringLiteral("ok"), {}, QStringLiteral("empty")}, EngineUsageState::unavailable(QStringLiteral("empty")),
         QStringLiteral("Usage limits unavailable")},
        {EngineUsageReport::signedOut(), {Kind::signedOut}, QStringLiteral("Not signed in")},
        {EngineUsageReport::noCLI(), {Kind::noCLI}, QStringLiteral("CLI not found")},
        {{QStringLiteral("busy"), {}, {}}, EngineUsageState::unavailable({}), QStringLiteral("Usage limits unavailable")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EngineUsageState::from(c.report), c.state) << c.report.status.toStdString();
        EXPECT_EQ(c.state.message(), c.message);
    }
    const EngineUsageState loaded = EngineUsageState::loaded(reading);
    // The fullest window is the headline. Of 40, 80 and 80 the two weekly ones tie, and the
    // earlier one wins.
    EXPECT_EQ(loaded.headline(), reading.windows[1]);
    EXPECT_EQ(loaded.fetchedAt(), usageStart);
    EXPECT_EQ(EngineUsageState::loaded({}).headline(), std::nullopt);
    EXPECT_EQ((EngineUsageState {Kind::needsHostUpdate}).message(),
              QStringLiteral("Update mirovanti-hostd on this server to see usage limits"));
}

TEST(EngineUsageState, ALoadedReadingOutlastsProbesThatReadNothing)
{
    const EngineUsageState loaded = EngineUsageState::loaded({{usageWindow("session", 5)}, usageStart, {}, {}});
    // None of these says anything new about the limits, so the last reading is worth more than the
    // failure.
    const EngineUsageState kept[] = {EngineUsageState::unavailable(QStringLiteral("x")), {Kind::noCLI},
                                     {Kind::needsHostUpdate}};
    for (const EngineUsageState& incoming : kept)
        EXPECT_EQ(EngineUsageState::settled(loaded, incoming), loaded);
    // A new reading replaces the old one even when it has no windows, as does a state that makes
    // the old reading meaningless, such as signed out.
    const EngineUsageState replaced[] = {{Kind::signedOut}, {Kind::unknown}, {Kind::loading},
                                         EngineUsageState::loaded({})};
    for (const EngineUsageState& incoming : replaced)
        EXPECT_EQ(EngineUsageState::settled(loaded, incoming), incoming);
    // Only a loaded state is protected; with nothing before it, or signed out, the incoming state
    // is taken as it is.
    EXPECT_EQ(EngineUsageState::settled(std::nullopt, {Kind::noCLI}), EngineUsageState {Kind::noCLI});
    EXPECT_EQ(EngineUsageState::settled(EngineUsageState {Kind::signedOut}, {Kind::noCLI}), EngineUsageState {Kind::noCLI});
}

TEST(EngineUsageState, ResetTextCountsInTheLargestUnit)
{
    const QDateTime now = usageStart;
    // The count is rounded down in the largest unit that fits: 10900 seconds are 3 hours, 90
    // seconds 1 minute, and exactly 86400 seconds already a day. Zero still counts as ahead, and a
    // time in the past reads "ago".
    const struct {
        std::optional<qint64> in;
        std::optional<QString> text;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {3 * 3600 + 100, QStringLiteral("resets in 3 hr.")},
        {86400, QStringLiteral("resets in 1 day")},
        {2 * 86400 + 5, QStringLiteral("resets in 2 days")},
        {90, QStringLiteral("resets in 1 min.")},
        {0, QStringLiteral("resets in 0 sec.")},
        {-120, QStringLiteral("resets 2 min. ago")},
    };
    for (const auto& c : cases) {
        EngineUsageWindow window = usageWindow("session", 1);
        if (c.in)
            window.resetsAt = now.addSecs(*c.in);
        EXPECT_EQ(resetText(window, now), c.text);
    }
}

TEST(EngineUsageRefresh, TwoRefreshesInARowStartOneProbe)
{
    ProbedStore<ClaudeProfiles> probed;
    const QUuid id = ClaudeProfiles::defaultProfileIdentifier;
    // Held, so that the first probe is sure to be under way when the next two refreshes arrive.
    probed.hold();
    probed.store.refreshUsage(id, false);
    EXPECT_EQ(probed.store.usage().value(id).kind, Kind::loading);
    probed.store.refreshUsage(id, false);
    probed.store.refreshUsage(id, true); // forced, but one is under way
    probed.release();
    probed.drain();
    EXPECT_TRUE(probed.store.usageSchedule().inFlight.isEmpty());
    EXPECT_EQ(probed.probeCount(), 1);
    // No answer was set, so the default report replaces the loading state.
    EXPECT_EQ(probed.store.usage().value(id), EngineUsageState::unavailable({}));
}

TEST(EngineUsageRefresh, EachEngineWaitsItsIntervalAfterAProbe)
{
    // Forcing the first probe sets a known starting point whatever the round before left behind.
    // With a wait of 120, the refresh at 119 seconds must not probe and the one at 120 must, which
    // also shows that the refused refresh did not start the interval again.
    const auto intervals = [](auto& probed, const QUuid& id, const EngineUsageReport& report, int wait) {
        probed.answer(report);
        probed.refresh(id, true);
        const int count = probed.probeCount();
        probed.now = probed.now.addSecs(wait - 1);
        probed.refresh(id);
        EXPECT_EQ(probed.probeCount(), count) << report.status.toStdString() << " after " << wait - 1 << " s";
        probed.now = probed.now.addSecs(1);
        probed.refresh(id);
        EXPECT_EQ(probed.probeCount(), count + 1) << report.status.toStdString() << " after " << wait << " s";
    };
    ProbedStore<ClaudeProfiles> claude;
    intervals(claude, ClaudeProfiles::defaultProfileIdentifier, okReport(10), 120);
    intervals(claude, ClaudeProfiles::defaultProfileIdentifier, EngineUsageReport::unavailable({}), 120);
    ProbedStore<CodexProfiles> codex;
    // Codex waits 60 seconds after a good report but 120 after a failed one; Claude waits 120
    // after either.
    intervals(codex, CodexProfiles::defaultProfileIdentifier, okReport(10), 60);
    intervals(codex, CodexProfiles::defaultProfileIdentifier, EngineUsageReport::unavailable({}), 120);
    intervals(codex, CodexProfiles::defaultProfileIdentifier, EngineUsageReport::noCLI(), 120);
}

TEST(EngineUsageRefresh, ALoadedReadingSurvivesUnavailableButNotSignedOut)
{
    ProbedStore<CodexProfiles> probed;
    const QUuid id = CodexProfiles::defaultProfileIdentifier;
    probed.answer(okReport(30));
    probed.refresh(id);
    const EngineUsageState loaded = probed.store.usage().value(id);
    ASSERT_EQ(loaded.kind, Kind::loaded);

    // While the next probe runs the reading stays on screen.
    probed.hold();
    probed.answer(EngineUsageReport::unavailable(QStringLiteral("timed out")));
    // Forced, because the clock has not moved since the first probe and the interval would refuse
    // it.
    probed.store.refreshUsage(id, true);
    EXPECT_EQ(probed.store.usage().value(id), loaded);
    probed.release();
    ASSERT_TRUE(waitUntil([&] { return probed.store.usageSchedule().inFlight.isEmpty(); }));
    EXPECT_EQ(probed.store.usage().value(id), loaded);
    // The state on screen hides the failure, but the schedule still records it.
    EXPECT_TRUE(probed.store.usageSchedule().lastFailed.contains(id));

    // Without an executable no probe starts, so the state can be checked right after the call.
    probed.store.usageExecutable = [] { return std::nullopt; };
    probed.store.refreshUsage(id, true);
    EXPECT_EQ(probed.store.usage().value(id), loaded);

    probed.store.usageExecutable = [] { return std::optional(QStringLiteral("/usr/bin/true")); };
    probed.answer(EngineUsageReport::signedOut());
    probed.refresh(id, true);
    EXPECT_EQ(probed.store.usage().value(id).kind, Kind::signedOut);
    // The first refresh, the failed one and the signed-out one; the refresh without an executable
    // adds none.
    EXPECT_EQ(probed.probeCount(), 3);
}

TEST(EngineUsageRefresh, AProbeOfARepointedOrRemovedAccountIsDropped)
{
    ProbedStore<ClaudeProfiles> probed;
    const EngineProfile work = *probed.store.addProfile(QStringLiteral("Work"));
    probed.answer(okReport(50));
    probed.hold();
    probed.store.refreshUsage(work.id, false);
    // The probe under way was started for the old directory, so its report of 50 percent no longer
    // belongs to this account.
    probed.store.setDirectory(QStringLiteral("~/other"), work.id);
    EXPECT_EQ(probed.store.usage().value(work.id), EngineUsageState {});
    probed.release();
    probed.drain();
    EXPECT_EQ(probed.probeCount(), 1);
    // The same check as before the release, but now the late report has been delivered and had its
    // chance to overwrite the state.
    EXPECT_EQ(probed.store.usage().value(work.id), EngineUsageState {});
    // The cleared schedule lets the next refresh probe at once.
    probed.refresh(work.id);
    EXPECT_EQ(probed.store.usage().value(work.id).kind, Kind::loaded);

    probed.hold();
    // Forced, since the account was probed a moment ago on a clock that stands still.
    probed.store.refreshUsage(work.id, true);
    probed.store.remove(work.id);
    probed.release();
    probed.drain();
    EXPECT_EQ(probed.probeCount(), 3);
    // value() would give an empty state for a missing account too, so contains() is needed to show
    // that the entry is gone.
    EXPECT_FALSE(probed.store.usage().contains(work.id));
    EXPECT_FALSE(probed.store.usageSchedule().lastProbe.contains(work.id));
}

TEST(EngineUsageRefresh, AProbeRunsInTheAccountsEnvironment)
{
    Defaults defaults(QStringLiteral("test.usage"));
    CodexProfiles codex(defaults);
    const EngineProfile work = *codex.addProfile(QStringLiteral("Work"));
    qputenv("SHELL", fake(QStringLiteral("login-shell")).toUtf8());
    // An inherited value that must not leak through: the account's own directory replaces it, and
    // an id without a profile gets none.
    qputenv("CODEX_HOME", "/inherited");
    // Shared with the probe, which writes it on a pool thread under the mutex.
    auto seen = std::make_shared<Environment>();
    auto mutex = std::make_shared<std::mutex>();
    codex.usageExecutable = [] { return std::optional(QStringLiteral("/usr/bin/true")); };
    codex.usageProbe = [seen, mutex](const QString&, const Environment& environment) {
        std::lock_guard lock(*mutex);
        *seen = environment;
        return EngineUsageReport::noCLI();
    };
    for (const auto& [id, home] : {std::pair {work.id, *work.resolvedDirectory()},
                                   std::pair {QUuid::createUuid(), QString()}}) {
        codex.refreshUsage(id, false);
        ASSERT_TRUE(waitUntil([&] { return codex.usageSchedule().inFlight.isEmpty(); }));
        // Released at the end of each round, before the next probe needs it to write.
        std::lock_guard lock(*mutex);
        EXPECT_EQ(seen->value(QStringLiteral("CODEX_HOME")), home);
        EXPECT_FALSE(seen->value(QStringLiteral("PATH")).isEmpty());
    }
}

TEST(ClaudeRateLimits, NoticesFoldIntoTheAccountsLimits)
{
    Defaults defaults(QStringLiteral("test.usage"));
    ClaudeProfiles claude(defaults);
    const QUuid id = QUuid::createUuid();
    const auto notice = [](std::map<QString, CLIEvent::RateLimitInfo::Window> windows) {
        CLIEvent::RateLimitInfo info;
        info.unifiedWindows = std::move(windows);
        return info;
    };
    // Shares become whole percents: 0.456 rounds to 46, and 1.2 is capped at 100. The reset time
    // is in seconds since the epoch, one hour after usageStart.
    claude.noteRateLimit(notice({{QStringLiteral("seven_day_opus"), {0.456, 1'800'003'600}},
                                 {QStringLiteral("five_hour"), {1.2, {}}}}),
                         id, usageStart);
    EngineUsageWindow session = usageWindow("session", 100);
    EngineUsageWindow opus = usageWindow("weekly_scoped", 46, QStringLiteral("Opus"));
    opus.resetsAt = usageStart.addSecs(3600);
    EXPECT_EQ(claude.usage().value(id), EngineUsageState::loaded({{session, opus}, usageStart, {}, {}}));

    const QDateTime later = usageStart.addSecs(30);
    // A notice that names one window updates that one and the time of the reading; the Opus window
    // stays from the notice before.
    claude.noteRateLimit(notice({{QStringLiteral("five_hour"), {0.3, {}}}}), id, later);
    session.percent = 30;
    EXPECT_EQ(claude.usage().value(id), EngineUsageState::loaded({{session, opus}, later, {}, {}}));

    // Nothing usable changes nothing.
    const EngineUsageState before = claude.usage().value(id);
    // An unknown name, a window without a share and a model suffix that is empty. The time of the
    // reading must not move either, which the later timestamp would show.
    claude.noteRateLimit(notice({{QStringLiteral("overage"), {0.9, {}}}, {QStringLiteral("seven_day"), {{}, {}}},
                                 {QStringLiteral("seven_day_"), {0.1, {}}}}),
                         id, later.addSecs(5));
    claude.noteRateLimit(CLIEvent::RateLimitInfo {}, id, later.addSecs(5));
    EXPECT_EQ(claude.usage().value(id), before);
    // Notices don't count as probes, so they don't hold back the next refresh.
    EXPECT_TRUE(claude.usageSchedule().lastProbe.isEmpty());
}

} // namespace
