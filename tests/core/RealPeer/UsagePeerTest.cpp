// The usage the real CLIs report: one turn answered by the model stand-in
// (10 tokens in, 5 out, as it reports them) is read back from the transcript
// each CLI wrote, and a conversation's snapshot counts that turn once, from
// its live lines, from the transcript, or from both.

#include "tests/core/RealPeer/RealPeerFixture.h"

#include "core/Usage/SessionUsageReader.h"

#include <QDateTime>
#include <QTemporaryDir>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// A snapshot of the one conversation, read through its own reader.
SessionUsageSnapshot usageOf(SessionUsageReader& reader, const SessionUsageDescriptor& descriptor)
{
    QFuture<SessionUsageSnapshot> snapshot = reader.snapshot({descriptor});
    EXPECT_TRUE(waitUntil([&] { return snapshot.isFinished(); }));
    return snapshot.result();
}

// The turn as usage accounting sees it: once, with the stand-in's counts and a price.
void expectOneTurn(const SessionUsageSnapshot& snapshot, const char* source)
{
    SCOPED_TRACE(source);
    EXPECT_EQ(snapshot.total.requests, 1);
    EXPECT_EQ(snapshot.total.input + snapshot.total.cacheRead + snapshot.total.cacheWrite, 10);
    EXPECT_EQ(snapshot.total.output, 5);
    EXPECT_FALSE(snapshot.incomplete);
    EXPECT_TRUE(snapshot.total.money().startsWith(QLatin1Char('$'))) << snapshot.total.money().toStdString();
}

class UsagePeer : public RealPeerFixture {
protected:
    using RealPeerFixture::RealPeerFixture;

    // Feeds the lines the conversation delivered, as the conversation hands them over.
    void feedLive(SessionUsageReader& reader, const SessionUsageDescriptor& descriptor)
    {
        for (const QString& line : conversation->lines)
            reader.ingest(line.toUtf8(), descriptor, QDateTime::currentDateTimeUtc());
    }

    // Live lines alone (the transcript not found yet), the transcript alone, and both.
    void expectCountedOnce(SessionUsageDescriptor descriptor, const QStringList& roots)
    {
        SessionUsageReader transcript;
        descriptor.roots = roots;
        expectOneTurn(usageOf(transcript, descriptor), "the transcript");

        SessionUsageReader live;
        SessionUsageDescriptor duringTheTurn = descriptor;
        duringTheTurn.roots = {emptyRoot.path()};
        feedLive(live, duringTheTurn);
        const SessionUsageSnapshot fromLines = usageOf(live, duringTheTurn);
        EXPECT_EQ(fromLines.total.requests, 1) << "the live lines";
        EXPECT_EQ(fromLines.total.input + fromLines.total.cacheRead + fromLines.total.cacheWrite, 10) << "the live lines";
        // Claude's live message carries the output counted when the message started; the transcript has it all.
        EXPECT_GE(fromLines.total.output, 1) << "the live lines";
        EXPECT_LE(fromLines.total.output, 5) << "the live lines";

        SessionUsageReader both;
        feedLive(both, descriptor);
        expectOneTurn(usageOf(both, descriptor), "the live lines and the transcript");
    }

    QTemporaryDir emptyRoot;
};

class ClaudeUsagePeer : public UsagePeer {
protected:
    ClaudeUsagePeer()
        : UsagePeer(QStringLiteral("claude"), HarnessProvider::claude)
    {
    }
};

class CodexUsagePeer : public UsagePeer {
protected:
    CodexUsagePeer()
        : UsagePeer(QStringLiteral("codex"), HarnessProvider::codex)
    {
    }

    QTemporaryDir codexHome {QStringLiteral(MIROVANTI_BINARY_DIR "/realpeer/codex-home-XXXXXX")};
};

} // namespace

TEST_F(ClaudeUsagePeer, ATurnIsCountedOnceLiveAndFromTheTranscript)
{
    ASSERT_TRUE(script(Json::array({{{"text", "Counted."}}})));
    SpawnArgs launch = claudeLaunch(cli, project, standIn->url());
    // A model the shipped pricing table knows; the stand-in answers with the model asked for.
    launch.model = QStringLiteral("claude-sonnet-4-5");
    const QDateTime started = QDateTime::currentDateTimeUtc().addSecs(-1);
    conversation->start(launch);
    ASSERT_TRUE(conversation->send(QStringLiteral("Count this")));
    ASSERT_TRUE(conversation->waitForTurnEnds(1)) << conversation->printed();
    const std::optional<QString> session = conversation->host.claudeSession;
    ASSERT_TRUE(session);

    SessionUsageDescriptor descriptor;
    descriptor.id = QUuid::createUuid();
    descriptor.provider = QStringLiteral("claude");
    descriptor.model = *launch.model;
    descriptor.session = session;
    descriptor.runStarted = started;
    expectCountedOnce(descriptor, {home() + QStringLiteral("/.claude/projects")});
}

TEST_F(CodexUsagePeer, ATurnIsCountedOnceLiveAndFromTheRollout)
{
    ASSERT_TRUE(script(Json::array({{{"text", "Counted."}}})));
    ASSERT_TRUE(codexHome.isValid());
    SpawnArgs launch = codexLaunch(cli, project, codexHome.path(), standIn->url());
    launch.model = QStringLiteral("gpt-5-codex");
    const QDateTime started = QDateTime::currentDateTimeUtc().addSecs(-1);
    conversation->start(launch);
    ASSERT_TRUE(conversation->send(QStringLiteral("Count this")));
    ASSERT_TRUE(conversation->waitForTurnEnds(1)) << conversation->printed();
    const std::optional<QString> thread = conversation->host.codexThread;
    ASSERT_TRUE(thread);

    SessionUsageDescriptor descriptor;
    descriptor.id = QUuid::createUuid();
    descriptor.provider = QStringLiteral("codex");
    descriptor.model = *launch.model;
    descriptor.session = thread;
    descriptor.runStarted = started;
    expectCountedOnce(descriptor, {codexHome.path() + QStringLiteral("/sessions"),
                                   codexHome.path() + QStringLiteral("/archived_sessions")});
}
