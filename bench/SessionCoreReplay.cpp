// Rows per second of a long recorded Claude conversation replayed through a
// session core: streamed reasoning, reply and tool call, the whole message,
// the tool's result and the turn's result, repeated until 10,000 rows.

#include "../tests/support/FakeSessionHost.h"
#include "Session/SessionCore.h"

#include <benchmark/benchmark.h>

using namespace mirovanti;

namespace {

constexpr int rowsPerTurn = 4; // reasoning, reply, tool call, final reply
constexpr int conversationRows = 10000;

QStringList recordedConversation()
{
    QStringList lines;
    const auto add = [&](const Json& object) { lines << QString::fromUtf8(dumpJson(object)); };
    const auto stream = [&](const Json& event) { add({{"type", "stream_event"}, {"event", event}, {"parent_tool_use_id", nullptr}}); };
    for (int turn = 0; turn * rowsPerTurn < conversationRows; ++turn) {
        const std::string message = "msg_" + std::to_string(turn);
        const std::string tool = "toolu_" + std::to_string(turn);
        stream({{"type", "message_start"}, {"message", {{"id", message}, {"content", Json::array()}}}});
        stream({{"type", "content_block_start"}, {"index", 0}, {"content_block", {{"type", "thinking"}, {"thinking", ""}}}});
        for (int i = 0; i < 3; ++i)
            stream({{"type", "content_block_delta"}, {"index", 0}, {"delta", {{"type", "thinking_delta"}, {"thinking", "Weighing the options. "}}}});
        stream({{"type", "content_block_stop"}, {"index", 0}});
        stream({{"type", "content_block_start"}, {"index", 1}, {"content_block", {{"type", "text"}, {"text", ""}}}});
        for (int i = 0; i < 5; ++i)
            stream({{"type", "content_block_delta"}, {"index", 1}, {"delta", {{"type", "text_delta"}, {"text", "Reading the build files now. "}}}});
        stream({{"type", "content_block_stop"}, {"index", 1}});
        stream({{"type", "content_block_start"}, {"index", 2}, {"content_block", {{"type", "tool_use"}, {"id", tool}, {"name", "Bash"}, {"input", Json::object()}}}});
        stream({{"type", "content_block_delta"}, {"index", 2}, {"delta", {{"type", "input_json_delta"}, {"partial_json", "{\"command\":\"ninja -C build"}}}});
        stream({{"type", "content_block_delta"}, {"index", 2}, {"delta", {{"type", "input_json_delta"}, {"partial_json", " -j4\",\"description\":\"Build\"}"}}}});
        stream({{"type", "content_block_stop"}, {"index", 2}});
        add({{"type", "assistant"},
             {"message", {{"id", message}, {"content", {{{"type", "tool_use"}, {"id", tool}, {"name", "Bash"}, {"input", {{"command", "ninja -C build -j4"}}}}}}}},
             {"parent_tool_use_id", nullptr}});
        add({{"type", "user"},
             {"message", {{"content", {{{"type", "tool_result"}, {"tool_use_id", tool}, {"content", "[42/42] Linking CXX executable mirovanti"}}}}}},
             {"parent_tool_use_id", nullptr}});
        add({{"type", "result"}, {"subtype", "success"}, {"is_error", false}, {"num_turns", 1}, {"result", "Built."}, {"uuid", "r" + std::to_string(turn)}});
    }
    return lines;
}

void SessionCoreReplay(benchmark::State& state)
{
    const QStringList lines = recordedConversation();
    std::size_t rows = 0;
    for (auto _ : state) {
        test::FakeSessionHost host(HarnessProvider::claude);
        SessionCore core(host);
        for (const QString& line : lines)
            core.ingest(line);
        rows = host.rows.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
    state.counters["lines"] = double(lines.size());
    state.counters["rows_per_second"] = benchmark::Counter(double(rows) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(SessionCoreReplay)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
