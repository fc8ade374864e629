/*
 * Checks the per-engine decoders that sit on top of CLIEvent: each turns a line into an event or
 * refuses it, and logs why. LogCapture replaces the Qt message handler for the length of a test,
 * so the logged texts can be compared exactly and in order. A decoder remembers what it has
 * already reported, so repeated trouble adds no further log line.
 */
#include "core/Harness/CLIEvents/EngineEventDecoders.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Collects what the acceptors write to the log.
class LogCapture {
public:
    // Clearing the shared list here keeps lines from an earlier test out of this one.
    LogCapture() : m_previous(qInstallMessageHandler(&LogCapture::handle)) { s_lines.clear(); }
    // Puts the earlier handler back, so messages after the test go where they went before.
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    const QStringList& lines() const { return s_lines; }

private:
    // Receives messages of every level, so an unrelated Qt message logged meanwhile would also
    // break the exact comparisons.
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message) { s_lines.append(message); }
    // Static because Qt takes a plain function pointer, which cannot reach an instance. Two
    // captures alive at once would share this list.
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};

TEST(EngineEventDecoders, ClaudeRefusesUnknownLinesAndLogsEachReasonOnce)
{
    LogCapture log;
    ClaudeEventDecoder claude;
    EXPECT_TRUE(claude.decode(R"({"type":"assistant","message":{"content":"hi"}})"));
    EXPECT_FALSE(claude.decode(R"({"type":"foo"})"));
    EXPECT_FALSE(claude.decode(R"({"type":"foo","x":1})"));
    EXPECT_FALSE(claude.decode("not json"));
    // Three refusals give two entries: the second foo line repeats a known reason even though its
    // content differs. Text that is not JSON has no tag, so its key is "missing" and the path
    // after "at" is empty.
    EXPECT_EQ(log.lines(), (QStringList {QStringLiteral("Claude CLI fallback: foo: unknown event: foo"),
                                         QStringLiteral("Claude CLI fallback: missing: unsupported or malformed value at ")}));
    EXPECT_EQ(claude.diagnostics().size(), 2);
    // Another acceptor logs it again.
    ClaudeEventDecoder fresh;
    EXPECT_FALSE(fresh.decode(R"({"type":"foo"})"));
    EXPECT_EQ(log.lines().size(), 3);
}

TEST(EngineEventDecoders, CodexKeysNameTheLineAndItsItem)
{
    LogCapture log;
    CodexEventDecoder codex;
    const auto accepted = codex.decode(R"({"type":"item.started","item":{"id":"1","type":"reasoning","text":"x"}})");
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->kind(), CLIEvent::Case::item);
    EXPECT_FALSE(codex.decode(R"({"type":"item.completed","item":{"id":"1","type":"command_execution","exit_code":"0"}})"));
    EXPECT_FALSE(codex.decode("]["));
    EXPECT_FALSE(codex.decode(R"({"type":"turn.failed","error":{"message":3}})"));
    // The key adds the item type after a slash when the line has an item, even though decoding
    // failed inside that item. The turn.failed line has none and is named by its tag alone.
    EXPECT_EQ(log.lines(),
              (QStringList {
                  QStringLiteral("Codex CLI fallback: item.completed/command_execution: type mismatch at item.exit_code"),
                  QStringLiteral("Codex CLI fallback: missing: unsupported or malformed value at "),
                  QStringLiteral("Codex CLI fallback: turn.failed: type mismatch at error.message"),
              }));
}

TEST(EngineEventDecoders, GeminiAcceptsUnknownStepsButNotesThemOnce)
{
    LogCapture log;
    GeminiEventDecoder gemini;
    const char* unknownStep = R"({"event":"step_update","step_update":{"step_index":1,"step_type":"checkpoint"}})";
    const auto accepted = gemini.decode(unknownStep);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->as<CLIEvent::GeminiEvent>()->step_update->step_type, QStringLiteral("checkpoint"));
    EXPECT_TRUE(gemini.decode(unknownStep));
    EXPECT_TRUE(gemini.decode(R"({"event":"step_update","step_update":{"step_index":2,"step_type":"tool"}})"));
    EXPECT_TRUE(gemini.decode(R"({"event":"init"})"));
    EXPECT_TRUE(gemini.decode(R"({"event":"result","result":{"status":"ERROR"}})"));
    EXPECT_FALSE(gemini.decode(R"({"event":"step_update","step_update":{"step_index":"2","step_type":"tool"}})"));
    EXPECT_FALSE(gemini.decode("x"));
    // The checkpoint step is accepted twice but noted once, and the tool, init and result lines
    // add nothing, not even the result with status ERROR. Only the two refused lines follow.
    EXPECT_EQ(log.lines(), (QStringList {
                               QStringLiteral("Gemini CLI fallback: step_update/checkpoint: unknown step"),
                               QStringLiteral("Gemini CLI fallback: step_update/tool: type mismatch at step_update.step_index"),
                               QStringLiteral("Gemini CLI fallback: missing: unsupported or malformed value at "),
                           }));
}

TEST(EngineEventDecoders, AcceptHandsBackTheDecodedEvent)
{
    ClaudeEventDecoder claude;
    const auto decoded = CLIEvent::decode(R"({"type":"system","subtype":"init"})");
    // The returned pointer refers to the event inside decoded and is no copy, so decoded must
    // outlive its use.
    EXPECT_EQ(claude.accept(decoded), &decoded.event);
}

} // namespace
