// The transcripts the real CLIs write for a conversation are read back by the
// session archive's readers into the rows the conversation showed.

#include "tests/core/RealPeer/RealPeerFixture.h"

#include "core/Sessions/CodexSessionIndex.h"
#include "core/Sessions/EngineSessionDiscovery.h"
#include "core/Trajectory/TrajectoryParser.h"
#include "core/Trajectory/TrajectoryTranscript.h"

#include <QFile>
#include <QTemporaryDir>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// What a row shows, without ids (the live rows and the engine's transcript
// number them differently) and without tool inputs (a transcript row keeps
// the call's summary only).
QStringList shownRows(const std::vector<HarnessItem>& rows)
{
    QStringList out;
    for (const HarnessItem& row : rows) {
        // Dropped on both sides of a comparison, so rows of these kinds may differ between the
        // live conversation and the transcript without failing a test.
        if (row.kind() == HarnessItem::Kind::note || row.kind() == HarnessItem::Kind::thinking)
            continue;
        // A message gives two parts, kind and text. A tool row gives five, with name, status and
        // result added; the result is trimmed, so a final line break from echo does not count as a
        // difference.
        QStringList parts {toString(row.kind()), row.text()};
        if (row.kind() == HarnessItem::Kind::tool)
            parts << row.name() << toString(row.status()) << row.result().trimmed();
        out << parts.join(QLatin1Char('|'));
    }
    return out;
}

class ClaudeReadBack : public RealPeerFixture {
protected:
    ClaudeReadBack()
        : RealPeerFixture(QStringLiteral("claude"), HarnessProvider::claude)
    {
    }
};

class CodexReadBack : public RealPeerFixture {
protected:
    CodexReadBack()
        : RealPeerFixture(QStringLiteral("codex"), HarnessProvider::codex)
    {
    }

    // A folder that could not be made shows only in isValid(), which the test asserts. It is
    // removed with the fixture object, after TearDown() has ended the conversation and looked for
    // leftover processes.
    QTemporaryDir codexHome {QStringLiteral(MIROVANTI_BINARY_DIR "/realpeer/codex-home-XXXXXX")};
};

} // namespace

TEST_F(ClaudeReadBack, TheTranscriptReadsBackAsTheShownRows)
{
    // Three replies for two turns: the tool call and the text after it belong to the first, the
    // last text to the second. The shell works out 6*7, so 42 in the tool's result proves that the
    // command ran and was not merely quoted.
    ASSERT_TRUE(script(Json::array(
        {{{"tool", {{"name", "Bash"}, {"input", {{"command", "echo read-back-$((6*7))"}, {"description", "Print"}}}}}},
         {{"text", "The tool printed read-back-42."}},
         {{"text", "Second answer."}}})));
    conversation->start(claudeLaunch(cli, project, standIn->url()));
    ASSERT_TRUE(conversation->send(QStringLiteral("Run the tool")));
    ASSERT_TRUE(conversation->waitForTurnEnds(1)) << conversation->printed();
    ASSERT_TRUE(conversation->send(QStringLiteral("And now?")));
    // The count covers the whole conversation, so the second turn is awaited with 2.
    ASSERT_TRUE(conversation->waitForTurnEnds(2)) << conversation->printed();
    const std::optional<QString> session = conversation->host.claudeSession;
    ASSERT_TRUE(session);

    const EngineSessionHome claudeHome {.provider = HarnessProvider::claude, .path = home() + QStringLiteral("/.claude")};
    const auto found = EngineSessionDiscovery::locate(HarnessProvider::claude, *session, claudeHome, project);
    ASSERT_TRUE(found);
    // The path back is file, events, rows. The result is compared with what the host showed live,
    // not with a fixed text.
    const auto events = TrajectoryParser::parse(found->transcript, {}).events;
    const std::vector<HarnessItem> read = TrajectoryTranscript::transcriptItems(events, HarnessProvider::claude);
    expectLines(shownRows(read), shownRows(conversation->host.rows));
    // The title is the first message of the user, not the later one.
    EXPECT_EQ(found->title, "Run the tool");
}

TEST_F(CodexReadBack, TheRolloutReadsBackAsTheShownMessagesAndCalls)
{
    // The first turn takes one reply; the second takes the tool call and the text that follows its
    // result.
    ASSERT_TRUE(script(Json::array({{{"text", "Codex here."}},
                                    {{"tool", {{"name", "exec_command"}, {"input", {{"cmd", "echo read-back-42"}}}}}},
                                    {{"text", "It printed read-back-42."}}})));
    ASSERT_TRUE(codexHome.isValid());
    // codex sends the project's instructions in a message of its own.
    QFile agents(project + QStringLiteral("/AGENTS.md"));
    // Written and closed before codex starts, so that the instructions are there for the first
    // turn. If the reader took them for something the user typed, the rows read back would hold
    // one more than the rows shown.
    ASSERT_TRUE(agents.open(QIODevice::WriteOnly));
    agents.write("Always be brief.\n");
    agents.close();
    conversation->start(codexLaunch(cli, project, codexHome.path(), standIn->url()));
    ASSERT_TRUE(conversation->send(QStringLiteral("Say hi")));
    ASSERT_TRUE(conversation->waitForTurnEnds(1)) << conversation->printed();
    ASSERT_TRUE(conversation->send(QStringLiteral("Run the command")));
    ASSERT_TRUE(conversation->waitForTurnEnds(2)) << conversation->printed();
    const std::optional<QString> thread = conversation->host.codexThread;
    ASSERT_TRUE(thread);

    const EngineSessionHome rolloutHome {.provider = HarnessProvider::codex, .path = codexHome.path()};
    const auto found = EngineSessionDiscovery::locate(HarnessProvider::codex, *thread, rolloutHome, project);
    ASSERT_TRUE(found);
    const auto read = CodexSessionIndex::transcript(found->transcript);
    // An empty optional means no rows to compare, and it is dereferenced below.
    ASSERT_TRUE(read);
    // Messages come back as shown; a tool call comes back in its place, named
    // and summarised as the rollout records the call.
    const auto reduced = [](const std::vector<HarnessItem>& rows) {
        QStringList out;
        // A tool row shrinks to the bare word tool, while other rows stay whole. The number of
        // calls and their places among the messages are therefore still compared, but not their
        // names, summaries or results.
        for (const QString& row : shownRows(rows))
            out << (row.startsWith(QLatin1String("tool|")) ? QStringLiteral("tool") : row);
        return out;
    };
    expectLines(reduced(*read), reduced(conversation->host.rows));
}
