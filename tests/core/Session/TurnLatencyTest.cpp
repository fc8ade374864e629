/*
 * Checks the timing lines that TurnLatency writes to Qt's log while it is fed a turn's events. The
 * fixture diverts the log into a list and switches timing on through an environment variable; the
 * tests then parse the captured lines back into JSON.
 */
#include "core/Session/TurnLatency.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Kept at namespace scope because a Qt message handler is a plain function and can't carry state
// of its own.
QStringList logged;

void capture(QtMsgType, const QMessageLogContext&, const QString& message)
{
    logged << message;
}

class TurnLatencyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        logged.clear();
        previous = qInstallMessageHandler(capture);
        qputenv("MIROVANTI_TURN_TIMING", "1");
    }
    void TearDown() override
    {
        // Without this, output from later tests in the process would still go into the list.
        qInstallMessageHandler(previous);
        qunsetenv("MIROVANTI_TURN_TIMING");
    }

    // Cuts off the fixed prefix, so that only the JSON object is parsed.
    static Json line(int i) { return Json::parse(logged[i].mid(QStringLiteral("MIROVANTI_TIMING ").size()).toStdString()); }

    QtMessageHandler previous = nullptr;
};

TEST_F(TurnLatencyTest, MarksEachPhaseOnce)
{
    TurnLatency timing;
    timing.receive({{"type", "_stderr"}});
    timing.receive({{"type", "system"},
                    {"mcp_servers", {{{"status", "connected"}}, {{"status", "failed"}}, {{"status", "connected"}}}}});
    timing.receive(Json::parse(R"({"type":"stream_event","event":{"delta":{"type":"thinking_delta","thinking":"x"}}})"));
    timing.receive(Json::parse(R"({"type":"stream_event","event":{"delta":{"type":"text_delta","text":""}}})"));
    timing.receive(Json::parse(R"({"type":"stream_event","event":{"delta":{"type":"text_delta","text":"Hi"}}})"));
    timing.receive({{"type", "result"}});
    // The second result adds no second "finish" to the phases below.
    timing.receive({{"type", "result"}});
    // The extra fields try to set "phase" as well; the name passed to mark must win over "mine".
    timing.mark(QStringLiteral("turn_terminal"), {{"state", "completed"}, {"phase", "mine"}});
    QStringList phases;
    for (int i = 0; i < logged.size(); ++i)
        phases << QString::fromStdString(line(i)["phase"].get<std::string>());
    EXPECT_EQ(phases, (QStringList {"enter", "first_event", "configuration", "first_stream_event", "first_text_token", "finish",
                                    "turn_terminal"}));
    EXPECT_EQ(line(2)["mcp_servers"], 3);
    EXPECT_EQ(line(2)["mcp_connected"], 2);
    EXPECT_EQ(line(6)["state"], "completed");
    EXPECT_EQ(line(6)["turn"], timing.id().toStdString());
    EXPECT_TRUE(line(6)["elapsed_ms"].is_number());
    EXPECT_TRUE(logged[0].startsWith(QStringLiteral("MIROVANTI_TIMING {\"elapsed_ms\":")));
}

TEST_F(TurnLatencyTest, OffUnlessTheVariableIsOne)
{
    // Even "1" followed by a space leaves timing off.
    for (const char* value : {"true", "1 ", "0"}) {
        qputenv("MIROVANTI_TURN_TIMING", value);
        TurnLatency timing;
        timing.receive({{"type", "result"}});
    }
    EXPECT_TRUE(logged.isEmpty());
}

} // namespace
