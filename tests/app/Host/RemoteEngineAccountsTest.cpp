// The engine accounts of server projects against a host daemon on a real
// loopback socket: the usage schedule (with a clock of the test's own), the
// states a read leaves, and the profile names a project runs under there.
#include "core/Host/HostdRoute.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Hooks/RemoteEngineAccountsLookups.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "app/Host/HostdHttpClient.h"
#include "app/Host/RemoteEngineAccounts.h"
#include "app/Models/EngineProfiles.h"
#include "app/Models/Project.h"
#include "tests/support/FakeHostDaemon.h"
#include "tests/support/TestEnvironment.h"

#include <QSignalSpy>
#include <QTimeZone>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// One session window at 40 percent, reported for Claude alone. fetchedAt lies far before the
// fixture's clock, and still no new read goes out after 59 seconds: the schedule counts from the
// time of the read, not from this field.
const char* const loadedClaudeUsage
    = R"({"claude":{"status":"ok","reading":{"windows":[{"kind":"session","group":"session","percent":40}],"fetchedAt":1}}})";

// RemoteEngineAccounts is shared by the whole process, so the fixture lends it a client and a
// clock for each test and takes them back afterwards. Requests go through the real HTTP client to
// the daemon, whose log shows what was sent.
class RemoteEngineAccountsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        accounts().reset();
        // Only the host "box" has a client. A null result for other names lets a test check what
        // happens on a host without a connection.
        accounts().client = [this](const QString& host) -> HostdClient* {
            return host == QLatin1String("box") ? &client : nullptr;
        };
        accounts().clock = [this] { return now; };
    }
    void TearDown() override
    {
        // The lambdas from SetUp hold a pointer to this fixture. They must be replaced before it
        // is destroyed, or the shared object would later call into a dead test.
        accounts().client = [](const QString&) { return nullptr; };
        accounts().clock = [] { return QDateTime::currentDateTimeUtc(); };
        accounts().reset();
    }

    static RemoteEngineAccounts& accounts() { return RemoteEngineAccounts::shared(); }
    // In a key, no profile means the default account. The refresh calls differ: there an empty
    // string asks for the default account, and no value means that the engine is not asked for at
    // all.
    static RemoteEngineAccounts::Key key(const char* engine, std::optional<QString> profile = std::nullopt)
    {
        return {QStringLiteral("box"), QString::fromLatin1(engine), std::move(profile)};
    }
    // Returns a copy, or nothing when the key has never had a state. That keeps "not read yet"
    // apart from the states a read can leave.
    std::optional<EngineUsageState> usage(const RemoteEngineAccounts::Key& of) const
    {
        const auto found = accounts().usage().constFind(of);
        return found == accounts().usage().cend() ? std::nullopt : std::optional(*found);
    }
    // Counts the usage requests that reached the daemon, whatever engines they asked for. The
    // comparison gives 0 or 1, which is added up.
    qsizetype usageReads() const
    {
        qsizetype reads = 0;
        for (const auto& received : daemon.received())
            reads += received.request.target.startsWith(QLatin1String("/host/usage"));
        return reads;
    }
    // Reads Claude's default account and waits until the read has settled.
    void readClaude(bool force = false)
    {
        accounts().refreshUsage(QStringLiteral("box"), QString(), std::nullopt, false, force);
        // When the schedule holds the read back, nothing is in flight and this returns at once.
        // The tests can therefore use the same helper to show that no request was sent.
        ASSERT_TRUE(waitUntil([&] { return accounts().usageSchedule().inFlight.isEmpty(); }));
    }

    // The daemon is declared before the client because the client is built from its address.
    // Members are destroyed in reverse order, so the client also goes first.
    FakeHostDaemon daemon;
    HostdHttpClient client {daemon.address(), QStringLiteral("t")};
    // Time moves only when a test changes this value, so intervals of minutes can be checked to
    // the second without waiting.
    QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    const QString claudeUsage = HostdRoutes::engineUsage(QString(), std::nullopt, false).target();
};

} // namespace

TEST_F(RemoteEngineAccountsTest, ALoadedReadingIsReadAgainAfterAMinuteAnyOtherAfterTwo)
{
    daemon.answer(claudeUsage, {{200, loadedClaudeUsage}});
    readClaude();
    ASSERT_EQ(usageReads(), 1);
    EXPECT_EQ(usage(key("claude"))->kind, EngineUsageState::Kind::loaded);

    // The clock stands at 59 s, then at 61 s, after the loaded reading: one step on each side of
    // the one minute limit.
    now = now.addSecs(59);
    readClaude();
    EXPECT_EQ(usageReads(), 1) << "59 s after a loaded reading";
    now = now.addSecs(2);
    // The daemon now has no reading: the loaded one stays shown, the schedule counts a failure.
    daemon.answer(claudeUsage, {{200, R"({"claude":{"status":"error","message":"rate limited"}})"}});
    readClaude();
    EXPECT_EQ(usageReads(), 2) << "61 s after a loaded reading";
    EXPECT_EQ(usage(key("claude"))->kind, EngineUsageState::Kind::loaded);
    // What is shown and what is scheduled are separate. The key still shows its loaded reading,
    // but the last read failed, so the next one is due after two minutes and not after one.
    EXPECT_TRUE(accounts().usageSchedule().lastFailed.contains(key("claude")));

    now = now.addSecs(119);
    readClaude();
    EXPECT_EQ(usageReads(), 2) << "119 s after a failed read";
    // 119 + 2 gives 121 s since the failed read, just past the two minute limit.
    now = now.addSecs(2);
    readClaude();
    EXPECT_EQ(usageReads(), 3) << "121 s after a failed read";
    // The clock hasn't moved since the third read, so an ordinary call would send nothing here.
    readClaude(true);
    EXPECT_EQ(usageReads(), 4) << "force skips the interval";
}

TEST_F(RemoteEngineAccountsTest, ForceNeverSkipsAReadUnderWayAndALoadedEntryStaysLoadedMeanwhile)
{
    daemon.answer(claudeUsage, {{200, loadedClaudeUsage}});
    readClaude();
    daemon.hold(claudeUsage);
    // Called directly because readClaude() would wait for the read to settle, and the daemon is
    // holding the reply.
    accounts().refreshUsage(QStringLiteral("box"), QString(), std::nullopt, false, true);
    ASSERT_TRUE(waitUntil([&] { return usageReads() == 2; }));
    EXPECT_EQ(usage(key("claude"))->kind, EngineUsageState::Kind::loaded) << "not loading during a reread";
    accounts().refreshUsage(QStringLiteral("box"), QString(), std::nullopt, false, true);
    // Lets pending events run once while the first read is still held. A second request sent by
    // mistake would have its chance to go out before the release.
    QTest::qWait(0);
    daemon.release(claudeUsage);
    ASSERT_TRUE(waitUntil([&] { return accounts().usageSchedule().inFlight.isEmpty(); }));
    EXPECT_EQ(usageReads(), 2) << "a forced read while one is under way sends nothing";
}

TEST_F(RemoteEngineAccountsTest, AnOldDaemonAsksForItsUpdateUnlessAReadingIsLoaded)
{
    // A 404 without an error body: the daemon has no usage route.
    const QString both = HostdRoutes::engineUsage(QString(), QStringLiteral("work"), false).target();
    daemon.answer(claudeUsage, {{200, loadedClaudeUsage}});
    readClaude();
    daemon.answer(both, {{404, {}}});
    // Force is needed here: Claude was read a moment ago, so without it the schedule would hold
    // that key back and the request would ask for Codex alone.
    accounts().refreshUsage(QStringLiteral("box"), QString(), QStringLiteral("work"), false, true);
    // A key without an earlier reading shows as loading as soon as the call returns, before any
    // reply has come.
    EXPECT_EQ(usage(key("codex", QStringLiteral("work")))->kind, EngineUsageState::Kind::loading);
    ASSERT_TRUE(waitUntil([&] { return accounts().usageSchedule().inFlight.isEmpty(); }));
    // The same 404 leaves two results. Claude keeps the reading it had, while Codex, with nothing
    // to keep, shows that the server needs an update.
    EXPECT_EQ(usage(key("claude"))->kind, EngineUsageState::Kind::loaded);
    const EngineUsageState codex = *usage(key("codex", QStringLiteral("work")));
    EXPECT_EQ(codex.kind, EngineUsageState::Kind::needsHostUpdate);
    EXPECT_EQ(codex.message(), QStringLiteral("Update mirovanti-hostd on this server to see usage limits"));
    EXPECT_TRUE(accounts().usageSchedule().lastFailed.contains(key("codex", QStringLiteral("work"))));
}

// All three engines go out in one request, and the reply is then taken apart by engine. Gemini was
// asked for but is not in it, so it ends as unavailable with no detail text instead of staying in
// loading.
TEST_F(RemoteEngineAccountsTest, AReplyWithoutAnEnginesReportLeavesItUnavailable)
{
    const QString all = HostdRoutes::engineUsage(QString(), QString(), true).target();
    daemon.answer(all, {{200, R"({"claude":{"status":"signed_out"},"codex":{"status":"no_cli"}})"}});
    accounts().refreshUsage(QStringLiteral("box"), QString(), QString(), true, false);
    ASSERT_TRUE(waitUntil([&] { return accounts().usageSchedule().inFlight.isEmpty(); }));
    EXPECT_EQ(usage(key("claude"))->kind, EngineUsageState::Kind::signedOut);
    EXPECT_EQ(usage(key("codex"))->kind, EngineUsageState::Kind::noCLI);
    EXPECT_EQ(*usage(key("gemini")), EngineUsageState::unavailable(QString()));
    EXPECT_EQ(daemon.received().back().request.target, all);
}

TEST_F(RemoteEngineAccountsTest, AStaleTicketsResultIsDropped)
{
    // The reply is held so that the read is certainly still under way when its ticket is replaced
    // below.
    daemon.hold(claudeUsage);
    daemon.answer(claudeUsage, {{200, loadedClaudeUsage}});
    accounts().refreshUsage(QStringLiteral("box"), QString(), std::nullopt, false, false);
    ASSERT_TRUE(waitUntil([&] { return usageReads() == 1; }));
    // Another read took the key's place meanwhile (as after forgetting the host's state).
    const QUuid later = QUuid::createUuid();
    // The schedule is public for reading only. The cast lets the test put in a second ticket, a
    // state that is otherwise hard to reach at a chosen moment.
    auto& schedule = const_cast<EngineUsageSchedule<RemoteEngineAccounts::Key>&>(accounts().usageSchedule());
    schedule.inFlight.insert(key("claude"), later);
    daemon.release(claudeUsage);
    // The spy can be created after the release because the reply is handled only once events run
    // again, which happens in the wait below.
    QSignalSpy changed(&accounts(), &RemoteEngineAccounts::changed);
    ASSERT_TRUE(changed.wait(test::eventTimeoutMs));
    EXPECT_EQ(usage(key("claude"))->kind, EngineUsageState::Kind::loading) << "the old read's reading is not taken";
    // A finished read may clear only its own ticket. If it removed the later one, the key would
    // look free while that read was still running.
    EXPECT_EQ(accounts().usageSchedule().inFlight.value(key("claude")), later);
    // Nor may the dropped result count as a read in the schedule, as that would put off the next
    // one.
    EXPECT_FALSE(accounts().usageSchedule().lastProbe.contains(key("claude")));
}

// A missing route can arrive in two forms, as notFound or as a remote http_404 without a message,
// and both mean that the daemon is too old. Any other case here is unavailable: a transport error
// keeps its bare text, another remote error its full what() text.
TEST_F(RemoteEngineAccountsTest, AFailedUsageReadBecomesAState)
{
    const struct {
        std::exception_ptr error;
        EngineUsageState state;
    } cases[] = {
        {std::make_exception_ptr(HostError::notFound(QStringLiteral("/host/usage"))),
         {EngineUsageState::Kind::needsHostUpdate, {}, {}}},
        {std::make_exception_ptr(HostError::remote(QStringLiteral("http_404"), QString())),
         {EngineUsageState::Kind::needsHostUpdate, {}, {}}},
        {std::make_exception_ptr(HostError::transport(QStringLiteral("connection refused"))),
         EngineUsageState::unavailable(QStringLiteral("connection refused"))},
        {std::make_exception_ptr(HostError::remote(QStringLiteral("http_500"), QStringLiteral("boom"))),
         EngineUsageState::unavailable(QString::fromUtf8(HostError::remote(QStringLiteral("http_500"), QStringLiteral("boom")).what()))},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(RemoteEngineAccounts::usageState(entry.error), entry.state) << entry.state.detail.toStdString();
}

TEST_F(RemoteEngineAccountsTest, AccountsReadsSkipKeysInFlightAndKeepRecordsOnFailure)
{
    const QString claudeOnly = HostdRoutes::engineAccounts(QString(), std::nullopt, std::nullopt).target();
    const QString codexOnly = HostdRoutes::engineAccounts(std::nullopt, QString(), std::nullopt).target();
    // Two replies for the same target, used in turn: the first read finds an account, the second
    // gets a 500. The later checks need the record from the first to outlast the second.
    daemon.answer(claudeOnly, {{200, R"({"claude":{"engine":"claude","directory":"~/.claude","exists":true,"loggedIn":true,"signInCommand":"claude login"}})"},
                               {500, {}}});
    daemon.answer(codexOnly, {{200, R"({})"}});
    daemon.hold(claudeOnly);
    accounts().refresh(QStringLiteral("box"), QString(), std::nullopt, std::nullopt);
    // The key is marked as soon as refresh() returns, which is what lets the next call leave it
    // out.
    EXPECT_TRUE(accounts().refreshing().contains(key("claude")));
    // Claude is being read: only Codex goes out.
    accounts().refresh(QStringLiteral("box"), QString(), QString(), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return daemon.requestsFor(codexOnly).size() == 1; }));
    daemon.release(claudeOnly);
    ASSERT_TRUE(waitUntil([&] { return accounts().refreshing().isEmpty(); }));
    EXPECT_TRUE(accounts().account(QStringLiteral("box"), HarnessProvider::claude, std::nullopt).has_value());
    EXPECT_FALSE(accounts().failed().contains(key("codex"))) << "a reply without the engine changes nothing";
    EXPECT_EQ(daemon.requestsFor(claudeOnly).size(), 1u);

    // The clock is unchanged and no force is given, yet the request goes out: reads of accounts
    // have no minimum interval as usage reads do.
    accounts().refresh(QStringLiteral("box"), QString(), std::nullopt, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return accounts().failed().contains(key("claude")); }));
    // A failed read marks the key as failed but keeps the last known account, so the two can hold
    // at the same time.
    EXPECT_TRUE(accounts().account(QStringLiteral("box"), HarnessProvider::claude, std::nullopt).has_value());
    // No client, no request.
    accounts().refresh(QStringLiteral("elsewhere"), QString(), QString(), QString());
    accounts().refreshUsage(QStringLiteral("elsewhere"), QString(), QString(), true, true);
    // Without a client the keys must not be marked as being read. No reply would ever come to
    // clear them, and later reads would skip them.
    EXPECT_TRUE(accounts().refreshing().isEmpty());
    EXPECT_TRUE(accounts().usageSchedule().inFlight.isEmpty());
}

class RemoteEngineProfileNamesTest : public RemoteEngineAccountsTest {
protected:
    void SetUp() override
    {
        // The base setup runs first because it resets the shared accounts object. The lookups are
        // installed on top of that.
        RemoteEngineAccountsTest::SetUp();
        installRemoteEngineAccountsLookups();
        project.id = QUuid::createUuid();
        project.name = QStringLiteral("site");
        project.path = QStringLiteral("/srv/site");
        project.hostID = QStringLiteral("box");
    }
    void TearDown() override
    {
        // The session opened for this project is kept by its ID outside the fixture, so it is
        // dropped here, before the base class takes the client away.
        HarnessSession::forget(project.id);
        RemoteEngineAccountsTest::TearDown();
    }
    // A profile of the engine whose folder is `folder`.
    QUuid addProfile(HarnessProvider provider, const QString& name, const QString& folder)
    {
        EngineProfileStore& store = EngineProfileStore::of(provider);
        const std::optional<EngineProfile> profile = store.addProfile(name);
        EXPECT_TRUE(profile.has_value());
        // The folder is set apart from the name because the name sent to the server comes from the
        // folder. A profile called "Work" in ~/.claude-profiles/work is known there as "work".
        store.setDirectory(folder, profile->id);
        return profile->id;
    }

    Project project;
};

TEST_F(RemoteEngineProfileNamesTest, AProfileIsNamedByItsFolderAndAgyOnlyWithTheCapability)
{
    EXPECT_EQ(RemoteEngineAccounts::profileName(HarnessProvider::claude, project, std::nullopt), std::nullopt)
        << "the Default profile";
    // The folder ends in a slash on purpose: the last part must still come out as "work" and not
    // as an empty name.
    project.claudeProfileID = addProfile(HarnessProvider::claude, QStringLiteral("Work"), QStringLiteral("~/.claude-profiles/work/"));
    EXPECT_EQ(RemoteEngineAccounts::profileName(HarnessProvider::claude, project, std::nullopt), QStringLiteral("work"));

    project.geminiProfileID = addProfile(HarnessProvider::gemini, QStringLiteral("Home"), QStringLiteral("~/.gemini-profiles/home"));
    const QStringList with {QStringLiteral("engine-sign-in"), QStringLiteral("gemini-profiles")};
    EXPECT_EQ(RemoteEngineAccounts::profileName(HarnessProvider::gemini, project, with), QStringLiteral("home"));
    // An empty list is an answer: the host is known to lack the capability, so the project's
    // profile is passed over for the default account. No list at all means that the lookups are
    // asked instead.
    EXPECT_EQ(RemoteEngineAccounts::profileName(HarnessProvider::gemini, project, QStringList {}), std::nullopt);
    // No list given and nothing known of the host or a conversation: the default account.
    EXPECT_EQ(RemoteEngineAccounts::profileName(HarnessProvider::gemini, project, std::nullopt), std::nullopt);
    // The host's binding is asked first, then the current conversation's.
    RemoteEngineAccounts::Lookups saved = RemoteEngineAccounts::lookups();
    RemoteEngineAccounts::lookups().hostCapabilities = [&](const QString&) { return std::optional(with); };
    EXPECT_EQ(RemoteEngineAccounts::profileName(HarnessProvider::gemini, project, std::nullopt), QStringLiteral("home"));
    // The host now gives no list, which is not the same as an empty one, so the question moves on
    // to the conversation.
    RemoteEngineAccounts::lookups().hostCapabilities = [](const QString&) { return std::optional<QStringList>(); };
    RemoteEngineAccounts::lookups().conversationCapabilities = [&](const QUuid& id) {
        // Answers only for this project's ID, which shows that the conversation is looked up by
        // the project.
        return id == project.id ? std::optional(with) : std::nullopt;
    };
    EXPECT_EQ(RemoteEngineAccounts::profileName(HarnessProvider::gemini, project, std::nullopt), QStringLiteral("home"));
    RemoteEngineAccounts::lookups() = saved;
}

TEST_F(RemoteEngineProfileNamesTest, TheLiveProfileIsTheRunningRemoteSessionsOnceKnown)
{
    project.claudeProfileID = addProfile(HarnessProvider::claude, QStringLiteral("Work"), QStringLiteral("~/.claude-profiles/work"));
    EXPECT_EQ(RemoteEngineAccounts::liveProfileName(HarnessProvider::claude, project), QStringLiteral("work"));
    HarnessSession& session = HarnessSession::open(project, std::nullopt, true);
    auto link = std::make_shared<RemoteSessionLink>(project, nullptr, true);
    session.remoteLink = link;
    // Not reported yet: the project's profile.
    EXPECT_EQ(RemoteEngineAccounts::liveProfileName(HarnessProvider::claude, project), QStringLiteral("work"));
    // The link's profile is an optional inside an optional. This sets the outer one and leaves the
    // inner one empty: the session has reported, and what it reported is the default account.
    // Before this line the outer one was empty and the project's choice stood in.
    link->profile = std::optional<QString>();
    EXPECT_EQ(RemoteEngineAccounts::liveProfileName(HarnessProvider::claude, project), std::nullopt)
        << "a created session on the host's default account";
    // The project has no Codex profile, so the answer for that engine is the default account.
    EXPECT_EQ(RemoteEngineAccounts::liveProfileName(HarnessProvider::codex, project), std::nullopt);
    // For a session that was not created, the link's report no longer counts and the name comes
    // from the project again, although `profile` is still set.
    link->created = false;
    EXPECT_EQ(RemoteEngineAccounts::liveProfileName(HarnessProvider::claude, project), QStringLiteral("work"));
}

TEST_F(RemoteEngineProfileNamesTest, RefreshingAProjectAsksForAllThreeEngines)
{
    const QString all = HostdRoutes::engineAccounts(QString(), QString(), QString()).target();
    daemon.answer(all, {{200, R"({})"}});
    accounts().refresh(project);
    ASSERT_TRUE(waitUntil([&] { return daemon.requestsFor(all).size() == 1; }));
    // Without a host the project is local, and refreshing it must send nothing. The wait below
    // lets the first read settle, and the daemon's log must still hold that one request.
    project.hostID.reset();
    accounts().refresh(project);
    ASSERT_TRUE(waitUntil([&] { return accounts().refreshing().isEmpty(); }));
    EXPECT_EQ(daemon.received().size(), 1u);
}
