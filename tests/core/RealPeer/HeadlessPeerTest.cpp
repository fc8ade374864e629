// A headless session runs its turns on the real claude and codex against the
// model API stand-in: the second turn resumes the engine session, the session
// folder keeps its id, and after a restore a third turn resumes it again.

#include "core/Session/HeadlessSession.h"
#include "core/Session/SessionCore.h"
#include "core/Sessions/EngineSessionDiscovery.h"
#include "tests/core/RealPeer/RealPeerFixture.h"

#include <QFile>
#include <QTemporaryDir>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Shares what both engines need: a config made from the broker's launch arguments, a way to run
// one turn to its end, and access to the stored record. The two derived fixtures only pick the
// provider.
class HeadlessPeer : public RealPeerFixture {
protected:
    explicit HeadlessPeer(HarnessProvider provider)
        : RealPeerFixture(provider == HarnessProvider::claude ? QStringLiteral("claude") : QStringLiteral("codex"),
                          provider)
        , m_provider(provider)
    {
    }

    // Translates launch arguments into a session config. The ids and the storage folder stay the
    // same within a test, so two sessions built from one config are the same session before and
    // after a restore.
    HeadlessSession::Config config(const SpawnArgs& launch) const
    {
        // Named, so that no naming run asks the stand-in for a title.
        HeadlessSession::Config given {.id = sessionID, .projectID = projectID, .name = QStringLiteral("Real peer"),
                                       .provider = m_provider,
                                       .model = launch.model, .projectPath = project, .workingPath = project,
                                       .storage = storage()};
        given.command = launch.command;
        given.codexMCPConfig = launch.codexMCPConfig;
        // This assignment replaces the whole map, so it has to come before the inserts below; the
        // URL and the token then win over entries of the same name.
        given.extraEnvironment = launch.extraEnvironment;
        if (launch.baseURL)
            given.extraEnvironment.insert(QStringLiteral("ANTHROPIC_BASE_URL"), *launch.baseURL);
        if (launch.authToken)
            given.extraEnvironment.insert(QStringLiteral("ANTHROPIC_AUTH_TOKEN"), *launch.authToken);
        return given;
    }

    // Sends and waits until the turn has ended.
    static void run(HeadlessSession& session, const QString& text)
    {
        // Counted before sending, so the wait below is for this turn and not for one that had
        // already ended.
        const std::size_t before = session.turns().size();
        session.send(text, {}, false, std::nullopt, std::nullopt, false);
        ASSERT_TRUE(waitUntil(
            [&] {
                // One copy serves both checks. The size test comes before `back()`, so that call
                // never meets an empty list: with one earlier turn, the list must hold exactly
                // two.
                const std::vector<EngineTurn> turns = session.turns();
                return !session.isBusy() && turns.size() == before + 1 && EngineTurn::isTerminal(turns.back().state);
            },
            120000));
        // The wait accepts any terminal state, a failed turn included, so success is checked
        // separately.
        EXPECT_EQ(session.turns().back().state, EngineTurn::State::completed);
    }

    // Fails with the diagnostics either engine's parser collected, so a line the session core does
    // not know shows up even when the turn completed.
    static void expectKnownLines(HeadlessSession& session)
    {
        const QStringList unknown = (session.core().claudeDiagnostics() + session.core().codexDiagnostics()).values();
        EXPECT_TRUE(unknown.isEmpty()) << unknown.join(QLatin1Char('\n')).toStdString();
    }

    // The provider is part of the name, which keeps the claude and codex folders apart.
    QString storage() const { return home() + QStringLiteral("/headless-") + toString(m_provider); }

    Json record() const
    {
        // A record that cannot be opened gives a null value; looking up an id in it gives null
        // again, so the comparison fails rather than the test crashing.
        QFile file(storage() + QStringLiteral("/record.json"));
        return file.open(QIODevice::ReadOnly) ? parseJson(file.readAll()) : Json();
    }

    // Made once per test object, so each config a test builds names the same session and project.
    const QUuid sessionID = QUuid::createUuid();
    const QUuid projectID = QUuid::createUuid();

private:
    HarnessProvider m_provider;
};

class HeadlessClaudePeer : public HeadlessPeer {
protected:
    HeadlessClaudePeer() : HeadlessPeer(HarnessProvider::claude) {}
};

class HeadlessCodexPeer : public HeadlessPeer {
protected:
    HeadlessCodexPeer() : HeadlessPeer(HarnessProvider::codex) {}
    // Placed under the build folder, because codex will not keep its helper files below the system
    // temporary folder.
    QTemporaryDir codexHome {QStringLiteral(MIROVANTI_BINARY_DIR "/realpeer/codex-home-XXXXXX")};
};

TEST_F(HeadlessClaudePeer, TurnsResumeTheSessionAlsoAfterARestore)
{
    ASSERT_TRUE(script(Json::parse(R"([{"text":"First answer."},{"text":"Second answer."},{"text":"Third answer."}])")));
    const HeadlessSession::Config given = config(claudeLaunch(cli, project, standIn->url()));
    // Lives outside the block so that the id outlasts the first session and can be compared after
    // the restore.
    std::optional<QString> engineSession;
    {
        HeadlessSession session(given);
        run(session, QStringLiteral("Say one"));
        run(session, QStringLiteral("Say two"));
        engineSession = session.claudeSessionID();
        ASSERT_TRUE(engineSession);
        // The id must be on disk while the session is still open, not only once it is suspended.
        EXPECT_EQ(record()["claudeSessionID"], engineSession->toStdString());
        expectKnownLines(session);
        // The first session is suspended and then destroyed at the end of the block, so two
        // sessions never work on the same storage at once.
        session.suspend();
    }
    HeadlessSession restored(given);
    // Checked before any turn runs: the id can only have come from the stored state. The check
    // after the third turn then shows that claude kept it.
    EXPECT_EQ(restored.claudeSessionID(), engineSession);
    run(restored, QStringLiteral("Say three"));
    EXPECT_EQ(restored.claudeSessionID(), engineSession);
    expectKnownLines(restored);
    restored.close();

    const auto requests = standIn->conversationRequests(QStringLiteral("/v1/messages"));
    // One request for each turn; an extra one, such as a naming run, would fail here.
    ASSERT_EQ(requests.size(), 3u);
    // Index 1 is the second turn in the live session, index 2 the third turn after the restore.
    // Both must carry the first exchange, which shows that the history was resumed.
    for (const std::size_t later : {std::size_t(1), std::size_t(2)}) {
        const QString messages = QString::fromStdString(requests[later].at("body").value("messages", Json::array()).dump());
        EXPECT_TRUE(messages.contains("Say one")) << later;
        EXPECT_TRUE(messages.contains("First answer.")) << later;
    }
}

TEST_F(HeadlessCodexPeer, TurnsResumeTheThreadAlsoAfterARestore)
{
    ASSERT_TRUE(script(Json::parse(R"([{"text":"First answer."},{"text":"Second answer."},{"text":"Third answer."}])")));
    ASSERT_TRUE(codexHome.isValid());
    // The codex home is part of the launch, so the restored session finds the thread in the same
    // folder.
    const HeadlessSession::Config given = config(codexLaunch(cli, project, codexHome.path(), standIn->url()));
    std::optional<QString> thread;
    {
        HeadlessSession session(given);
        run(session, QStringLiteral("Say one"));
        run(session, QStringLiteral("Say two"));
        thread = session.codexThreadID();
        ASSERT_TRUE(thread);
        // As with claude, the thread id has to be in the record before the session is suspended.
        EXPECT_EQ(record()["codexThreadID"], thread->toStdString());
        expectKnownLines(session);
        session.suspend();
    }
    HeadlessSession restored(given);
    run(restored, QStringLiteral("Say three"));
    // Compared after the third turn, so it covers both the restored id and the one codex reports
    // on resuming.
    EXPECT_EQ(restored.codexThreadID(), thread);
    expectKnownLines(restored);
    restored.close();

    const auto requests = standIn->conversationRequests(QStringLiteral("/v1/responses"));
    ASSERT_EQ(requests.size(), 3u);
    // The second and third requests must both hold the first turn; codex sends its history under
    // "input" rather than "messages".
    for (const std::size_t later : {std::size_t(1), std::size_t(2)}) {
        const QString input = QString::fromStdString(requests[later].at("body").value("input", Json::array()).dump());
        EXPECT_TRUE(input.contains("Say one")) << later;
        EXPECT_TRUE(input.contains("First answer.")) << later;
    }
}

} // namespace

namespace {

// The summary is a fixed text handed in by the test, so the model is asked only twice, once for
// each turn.
TEST_F(HeadlessClaudePeer, ASwitchToAnotherAccountOpensAFreshSessionThereWithTheSummary)
{
    ASSERT_TRUE(script(Json::parse(R"([{"text":"First answer."},{"text":"Second answer."}])")));
    const HeadlessSession::Config given = config(claudeLaunch(cli, project, standIn->url()));
    HeadlessSession session(given);
    run(session, QStringLiteral("Say one"));
    const std::optional<QString> first = session.claudeSessionID();
    ASSERT_TRUE(first);

    const QString second = home() + QStringLiteral("/claude-second");
    // The folder is made but left empty, so nothing in it could be resumed.
    ASSERT_TRUE(QDir().mkpath(second));
    const QString summary = QStringLiteral("Hand-off: the person asked to say one; the answer was given.");
    // The switch goes in order: prepare, record the new profile, apply it with its environment and
    // summary, then finish. Only after that is the next turn sent.
    session.prepareProfileSwitch();
    session.recordProfile(QStringLiteral("second"), second);
    QMap<QString, QString> environment = given.extraEnvironment;
    environment.insert(QStringLiteral("CLAUDE_CONFIG_DIR"), second);
    session.applyProfile(environment, summary, QStringLiteral("Moved to the second account."), std::nullopt,
                         std::nullopt);
    session.finishProfileSwitch(true);
    run(session, QStringLiteral("Say two"));
    expectKnownLines(session);

    const std::optional<QString> fresh = session.claudeSessionID();
    ASSERT_TRUE(fresh);
    // A different id shows that the old session was not carried over; the lookup below shows in
    // which home the new one is stored.
    EXPECT_NE(fresh, first);
    EXPECT_TRUE(EngineSessionDiscovery::locate(HarnessProvider::claude, *fresh,
                                               EngineSessionHome {.provider = HarnessProvider::claude, .path = second},
                                               project))
        << "the fresh session lives in the second account's home";
    session.close();

    const auto requests = standIn->conversationRequests(QStringLiteral("/v1/messages"));
    ASSERT_EQ(requests.size(), 2u);
    const Json messages = requests[1].at("body").value("messages", Json::array());
    const QString sent = QString::fromStdString(messages.dump());
    // The first answer may not appear, while the summary must: together they show that the new
    // account knows the past only through the hand-off.
    EXPECT_FALSE(sent.contains("First answer.")) << "a fresh session, not the resumed one";
    EXPECT_TRUE(sent.contains(summary)) << sent.left(400).toStdString();
    // Stops here if the list is empty, since `front()` below needs an element.
    ASSERT_FALSE(messages.empty());
    // The first user message holds the turn's text, opening with the summary.
    bool opened = false;
    // The Messages API allows content as a plain string or as a list of blocks, so both shapes are
    // handled. Among blocks, one whose text opens with the summary, a blank line and "Say two" is
    // enough; a block without text counts as empty and does not match.
    const Json& content = messages.front()["content"];
    if (content.is_string())
        opened = QString::fromStdString(content.get<std::string>()).startsWith(summary + QStringLiteral("\n\nSay two"));
    else
        for (const Json& block : content)
            opened = opened || QString::fromStdString(block.value("text", "")).startsWith(summary + QStringLiteral("\n\nSay two"));
    EXPECT_TRUE(opened) << content.dump().substr(0, 600);
}

} // namespace
