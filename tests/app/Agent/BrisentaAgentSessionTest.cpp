// The side chat over one agent process: starts, writes, resumes, idle releases.

#include "app/Agent/BrisentaAgentSession.h"
#include "app/Engines/EngineAvailability.h"
#include "app/Models/EngineProfiles.h"
#include "tests/support/FakeEngines.h"

#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;
using Kind = BrisentaItem::Kind;
using Tone = BrisentaItem::Tone;

namespace {

// It has the form of a UUID, which the resume table accepts, while "--x" in the same table is
// refused.
const QString engineSession = "5e551011-aaaa-4000-8000-000000000001";

// Every engine installed as the fakes, its Default account signed in, as the test main has it.
std::unique_ptr<EngineAvailability> fakeAvailability(bool claudeInstalled = true)
{
    std::vector<EngineStatus> engines;
    for (const auto& [provider, account, program] :
         {std::tuple {HarnessProvider::claude, ClaudeProfiles::defaultProfileIdentifier, "claude"},
          {HarnessProvider::codex, CodexProfiles::defaultProfileIdentifier, "codex"},
          {HarnessProvider::gemini, GeminiProfiles::defaultProfileIdentifier, "agy"}}) {
        EngineStatus status;
        status.provider = provider;
        // An engine counts as missing when it has no executable. Claude's account stays signed in
        // either way, so the missing program is the only difference between the two variants.
        if (provider != HarnessProvider::claude || claudeInstalled)
            status.executable = fake(QString::fromLatin1(program));
        status.accounts = {{account, EngineStatus::SignIn::yes}};
        engines.push_back(status);
    }
    return std::make_unique<EngineAvailability>(engines);
}

// An availability that has no engine and no word on why.
class SilentAvailability : public EngineAvailability {
public:
    SilentAvailability() : EngineAvailability(std::vector<EngineStatus> {}) {}
    Resolution resolve(const std::optional<ThreadRole>&, const std::optional<ThreadKind>&, const std::optional<QUuid>&,
                       const QMap<HarnessProvider, QUuid>&, bool, bool, bool) override
    {
        // Neither an engine nor a filled-in reason comes back, which forces the session to supply
        // its own wording, "No engine available."
        return {std::nullopt, Unavailable {}, std::nullopt};
    }
};

class BrisentaAgentSessionTest : public FakeEngines {
protected:
    void SetUp() override
    {
        useFakeEngines(BrisentaAgent::shared());
        // The availability is shared by the whole process. Tests swap it in the middle, so it is
        // installed afresh here and again in TearDown.
        EngineAvailability::install(fakeAvailability());
    }

    void TearDown() override
    {
        for (auto& session : sessions)
            session->stop();
        // The sessions' clock and spawner lambdas use this fixture's members, so the sessions are
        // stopped and destroyed while those members still exist.
        sessions.clear();
        stopEngines(BrisentaAgent::shared());
        EngineAvailability::install(fakeAvailability());
    }

    // A chat whose starts are recorded; `live` spawns the fake engine through the shared broker.
    BrisentaAgentSession& make(bool live)
    {
        // Each session sits behind a unique_ptr so that the references handed out stay valid when
        // a later make() grows the vector; several tests hold more than one.
        sessions.push_back(std::make_unique<BrisentaAgentSession>());
        BrisentaAgentSession& session = *sessions.back();
        // Time stands still unless a test changes `now`, so idle spans can be given as exact
        // offsets from it.
        session.clock = [this] { return now; };
        session.spawner = [this, live](const SpawnArgs& args, BrisentaAgent::Receiver onEvent) {
            spawned.push_back(args);
            // Without `live` no process exists: a random id is returned in its place, and the test
            // plays the engine by feeding lines to consume().
            return live ? BrisentaAgent::shared().spawn(args, std::move(onEvent)) : QUuid::createUuid();
        };
        return session;
    }

    static SpawnArgs request(const QString& provider)
    {
        SpawnArgs args;
        args.provider = provider;
        args.cwd = home();
        return args;
    }

    // Each message gets the engine id and, when `answer` is given, that answer.
    void claudeAnswers(const std::optional<QString>& answer, bool withID = true)
    {
        Json steps = Json::array();
        // Leaving this step out gives a turn that ends normally but never names an engine session,
        // so there is nothing to resume later.
        if (withID)
            steps.push_back({{"stdout", {{"type", "system"}, {"subtype", "init"}, {"session_id", engineSession}}}});
        // Without an answer the turn still succeeds, with an empty result text.
        steps.push_back({{"stdout", {{"type", "result"}, {"subtype", "success"}, {"is_error", false},
                                     {"result", answer.value_or(QString())}}}});
        scenario({{"claude", {{"onUser", steps}}}});
    }

    // One string per row, as id|kind|tone|text, for example "i1|userMessage|info|hi", so a whole
    // chat compares in one expectation.
    static QStringList rows(const BrisentaAgentSession& session)
    {
        QStringList out;
        for (const BrisentaItem& item : session.items())
            out << item.id + "|" + toString(item.kind) + "|" + toString(item.tone) + "|" + item.text;
        return out;
    }

    QDateTime now = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
    // Arguments are recorded before the broker is called, and only by the spawner that make()
    // installs. A test that replaces the spawner adds nothing here.
    std::vector<SpawnArgs> spawned;
    std::vector<std::unique_ptr<BrisentaAgentSession>> sessions;
};

} // namespace

TEST_F(BrisentaAgentSessionTest, StartingSendingAndFailingToStart)
{
    BrisentaAgentSession& session = make(true);
    session.send("x");
    EXPECT_TRUE(session.items().empty()) << "nothing was started yet";
    EXPECT_TRUE(spawned.empty());

    session.start(request("claude"), "hi");
    // The person's row is there as soon as start() returns, before the engine has answered.
    EXPECT_EQ(rows(session), (QStringList {"i1|userMessage|info|hi"}));
    EXPECT_TRUE(session.isBusy());
    ASSERT_EQ(spawned.size(), 1u);
    EXPECT_EQ(spawned[0].initialPrompt, "hi");
    // The request named neither a program nor an account, so both values come from the installed
    // availability.
    EXPECT_EQ(spawned[0].command, fake("claude"));
    EXPECT_EQ(spawned[0].profileID, ClaudeProfiles::defaultProfileIdentifier);
    ASSERT_TRUE(session.lastSpawnArgs());
    // The kept arguments are the resolved ones without the prompt, so a restart built from them
    // does not send "hi" a second time.
    EXPECT_FALSE(session.lastSpawnArgs()->initialPrompt);
    EXPECT_EQ(session.lastSpawnArgs()->command, fake("claude"));
    ASSERT_TRUE(waitUntil([&] { return !session.isBusy(); }));
    EXPECT_EQ(rows(session).last(), "i2|assistant|info|ok");

    session.start(request("claude"), "again");
    EXPECT_EQ(rows(session).last(), "i3|userMessage|info|again");
    EXPECT_EQ(spawned.size(), 1u) << "a live process is written to, not started again";
    // The fake engine has read two user lines, and the next check finds a single start in its log,
    // so both messages went to the same process.
    ASSERT_TRUE(waitUntil([&] { return userLines().size() == 2 && !session.isBusy(); }));
    EXPECT_EQ(fakeLog(log(), "start").size(), 1u);

    // No usable engine: the person is told, the message stays.
    EngineAvailability::install(fakeAvailability(false));
    BrisentaAgentSession& unavailable = make(true);
    unavailable.start(request("claude"), "hello");
    ASSERT_EQ(unavailable.items().size(), 2u);
    EXPECT_EQ(unavailable.items()[0].text, "hello");
    EXPECT_EQ(unavailable.items()[1].kind, Kind::note);
    EXPECT_EQ(unavailable.items()[1].tone, Tone::stderr_);
    EXPECT_FALSE(unavailable.items()[1].text.isEmpty());
    EXPECT_FALSE(unavailable.isBusy());
    // Resolution failed before there was anything to launch, so no arguments are kept and the
    // spawner was not called.
    EXPECT_FALSE(unavailable.lastSpawnArgs());
    EXPECT_EQ(spawned.size(), 1u);
    EngineAvailability::install(std::make_unique<SilentAvailability>());
    BrisentaAgentSession& silent = make(true);
    silent.start(request("codex"), "hello");
    EXPECT_EQ(rows(silent), (QStringList {"i1|userMessage|info|hello", "i2|note|stderr|No engine available."}));
    EXPECT_EQ(spawned.size(), 1u);
    EngineAvailability::install(fakeAvailability());

    // A spawn that fails leaves its reason; the next message tries again.
    BrisentaAgentSession& failing = make(false);
    // The text of the exception becomes the note in the chat, word for word.
    failing.spawner = [](const SpawnArgs&, BrisentaAgent::Receiver) -> QUuid {
        throw std::runtime_error("couldn't start claude: no such file");
    };
    failing.start(request("claude"), "hello");
    EXPECT_EQ(rows(failing), (QStringList {"i1|userMessage|info|hello", "i2|note|stderr|couldn't start claude: no such file"}));
    EXPECT_FALSE(failing.isBusy());
    EXPECT_FALSE(failing.isRunning());
    // Unlike the unavailable chat above, this one did resolve an engine, so its arguments are kept
    // for another attempt.
    EXPECT_TRUE(failing.lastSpawnArgs());
}

TEST_F(BrisentaAgentSessionTest, AResumeContinuesOnlyTheSameEngineAndAnIdOfItsForm)
{
    // An empty note means the conversation continues. The other rows break one condition each:
    // another engine, a provider name that is not known, for which the note falls back to Claude,
    // and an id of the wrong form.
    const struct {
        QString id;
        QString provider;
        std::optional<QString> resume;
        QString note;
    } cases[] = {
        {engineSession, "claude", engineSession, ""},
        {engineSession, "codex", std::nullopt, "Starting a fresh conversation with Codex."},
        {engineSession, "something", std::nullopt, "Starting a fresh conversation with Claude."},
        {"--x", "claude", std::nullopt, "Starting a fresh conversation with Claude."},
    };
    for (const auto& c : cases) {
        spawned.clear();
        BrisentaAgentSession& session = make(false);
        session.start(request("claude"), "one");
        // These three lines play one whole process: init supplies the id, result ends the turn,
        // and _closed reports the exit, so the next start() has to spawn.
        session.consume(QStringLiteral(R"({"type":"system","subtype":"init","session_id":"%1"})").arg(c.id));
        session.consume(R"({"type":"result","subtype":"success","is_error":false,"result":"done"})");
        session.consume(R"({"type":"_closed"})");
        ASSERT_FALSE(session.isRunning());
        // The id is kept as the engine gave it, "--x" included. Whether it may be used is decided
        // at the next start.
        ASSERT_EQ(session.resuming(), c.id);

        session.start(request(c.provider), "two");
        ASSERT_EQ(spawned.size(), 2u) << c.provider.toStdString();
        EXPECT_EQ(spawned[1].resume, c.resume) << c.id.toStdString() << " " << c.provider.toStdString();
        // When the conversation continues, no note follows the person's message, so the last row
        // is still "two".
        EXPECT_EQ(session.items().back().text, c.note.isEmpty() ? "two" : c.note);
        EXPECT_EQ(session.provider(), c.provider);
        if (!c.note.isEmpty()) {
            EXPECT_EQ(session.items().back().tone, Tone::info);
            // A fresh conversation also drops the old id, so a later start cannot pick it up
            // again.
            EXPECT_FALSE(session.claudeSessionID());
        }
    }

    // The id that could pass for an option never reaches the engine's command line either.
    spawned.clear();
    BrisentaAgentSession& live = make(true);
    scenario({{"claude", {{"onUser", Json::array({{{"stdout", {{"type", "system"}, {"subtype", "init"}, {"session_id", "--x"}}}},
                                                   {{"stdout", {{"type", "result"}, {"subtype", "success"}, {"is_error", false}, {"result", "a"}}}}})}}}});
    live.start(request("claude"), "one");
    ASSERT_TRUE(waitUntil([&] { return !live.isBusy() && live.resuming() == "--x"; }));
    // Stopping first makes send() start a second process from the kept arguments, and that second
    // command line is where the id could have appeared.
    live.stop();
    live.send("two");
    ASSERT_TRUE(waitUntil([&] { return fakeLog(log(), "start").size() == 2; }));
    for (const Json& start : fakeLog(log(), "start"))
        EXPECT_FALSE(argv(start).contains("--resume")) << start.dump();
}

TEST_F(BrisentaAgentSessionTest, AnIdleProcessIsReleasedAndTheNextMessageResumesIt)
{
    // The limit is 900 seconds, inclusive. A process is kept when the last answer ends in a
    // question mark, trailing white space aside, or when there is no engine id to resume with; a
    // turn without an answer does not keep it.
    const struct {
        const char* name;
        qint64 idle;
        std::optional<QString> answer;
        bool withID;
        bool released;
    } cases[] = {
        {"899 s", 899, QString("Done."), true, false},
        {"900 s", 900, QString("Done."), true, true},
        {"a question", 900, QString("Why?\n  "), true, false},
        {"no engine id", 900, QString("Done."), false, false},
        {"no answer", 900, std::nullopt, true, true},
    };
    for (const auto& c : cases) {
        spawned.clear();
        claudeAnswers(c.answer, c.withID);
        BrisentaAgentSession& session = make(true);
        session.start(request("claude"), "one");
        // The two ids are compared and not merely tested for presence, so the wait also ends in
        // the case where the engine sends none.
        ASSERT_TRUE(waitUntil([&] { return !session.isBusy() && session.resuming() == session.claudeSessionID(); }))
            << c.name;
        const QUuid process = *session.sessionID();
        const QStringList before = rows(session);
        // One second short of the span nothing may be released, which for the 900 s row checks 899
        // on the same process.
        EXPECT_FALSE(session.reclaimIdleProcess(now.addSecs(c.idle - 1))) << c.name;
        EXPECT_EQ(session.reclaimIdleProcess(now.addSecs(c.idle)), c.released) << c.name;
        if (!c.released) {
            EXPECT_TRUE(session.isRunning()) << c.name;
            session.stop();
            continue;
        }
        EXPECT_FALSE(session.isRunning()) << c.name;
        EXPECT_FALSE(BrisentaAgent::shared().isRunning(process)) << c.name;
        // The released process stays listed under its id until stop(), and the check at the end of
        // the loop finds the list empty again.
        EXPECT_EQ(session.retiredProcessIDs(), QSet<QUuid> {process}) << c.name;
        EXPECT_EQ(rows(session), before) << "the rows stay";

        session.send("two");
        ASSERT_EQ(spawned.size(), 2u) << c.name;
        // The kept arguments carry no prompt, so the new message is filled in before comparing.
        // Apart from it, the second spawn must have the same configuration.
        SpawnArgs expected = *session.lastSpawnArgs();
        EXPECT_EQ(spawned[1].resume, engineSession) << c.name;
        expected.initialPrompt = "two";
        EXPECT_TRUE(BrisentaAgent::sameConfiguration(spawned[1], expected));
        ASSERT_TRUE(waitUntil([&] { return !session.isBusy(); })) << c.name;
        session.stop();
        EXPECT_TRUE(session.retiredProcessIDs().isEmpty());
    }
}

TEST_F(BrisentaAgentSessionTest, EveryLiveChatIsOfferedTheReleaseAndAResetKeepsCountingRows)
{
    claudeAnswers(QString("Done."));
    BrisentaAgentSession& session = make(true);
    // A chat is in the list from its construction on, before anything has been started.
    EXPECT_NE(std::find(BrisentaAgentSession::instances().begin(), BrisentaAgentSession::instances().end(), &session),
              BrisentaAgentSession::instances().end());
    session.start(request("claude"), "one");
    ASSERT_TRUE(waitUntil([&] { return !session.isBusy() && session.resuming(); }));
    BrisentaAgentSession::reclaimIdleProcesses(now.addSecs(900));
    EXPECT_FALSE(session.isRunning());

    // The message is i1 and its answer i2, so four notes take the numbers i3 to i6. Releasing the
    // process added no row.
    for (int i = 0; i < 4; ++i)
        session.note("n", Tone::system);
    ASSERT_EQ(session.items().back().id, "i6");
    session.reset();
    EXPECT_TRUE(session.items().empty());
    EXPECT_TRUE(session.retiredProcessIDs().isEmpty());
    EXPECT_FALSE(session.claudeSessionID());
    EXPECT_FALSE(session.resuming());
    session.send("ignored");
    EXPECT_TRUE(session.items().empty()) << "after a reset only a start starts again";
    session.note("n", Tone::system);
    // reset() empties the rows but leaves the counter alone, so an id from before the reset is not
    // given out twice.
    EXPECT_EQ(session.items().back().id, "i7");

    // The pointer is only compared after pop_back() has destroyed the session, never followed.
    BrisentaAgentSession* gone = sessions.back().get();
    sessions.pop_back();
    EXPECT_EQ(std::find(BrisentaAgentSession::instances().begin(), BrisentaAgentSession::instances().end(), gone),
              BrisentaAgentSession::instances().end());
}
