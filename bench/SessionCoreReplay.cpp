// Rows per second of a long recorded Claude conversation replayed through a
// session core: streamed reasoning, reply and tool call, the whole message,
// the tool's result and the turn's result, repeated until 10,000 rows.

#include "tests/support/FakeSessionHost.h"
#include "core/Session/SessionCore.h"

#include <benchmark/benchmark.h>

using namespace mirovanti;

namespace {

constexpr int rowsPerTurn = 4; // reasoning, reply, tool call, final reply
constexpr int conversationRows = 10000;

// One turn's lines as the CLI prints them, with how often each repeats;
// %1 is the message id, %2 the tool call's and %3 the turn's number. Kept as
// text: nested JSON literals cost the compiler far more than parsing costs here.
struct RecordedLine {
    const char* text;
    int times = 1;
};
constexpr RecordedLine turnLines[] = {
    {R"({"type":"stream_event","parent_tool_use_id":null,"event":{"type":"message_start","message":{"id":"%1","content":[]}}})"},
    {R"({"type":"stream_event","parent_tool_use_id":null,"event":{"type":"content_block_start","index":0,"content_block":{"type":"thinking","thinking":""}}})"},
    {R"({"type":"stream_event","parent_tool_use_id":null,"event":{"type":"content_block_delta","index":0,"delta":{"type":"thinking_delta","thinking":"Weighing the options. "}}})", 3},
    {R"({"type":"stream_event","parent_tool_use_id":null,"event":{"type":"content_block_stop","index":0}})"},
    {R"({"type":"stream_event","parent_tool_use_id":null,"event":{"type":"content_block_start","index":1,"content_block":{"type":"text","text":""}}})"},
    {R"({"type":"stream_event","parent_tool_use_id":null,"event":{"type":"content_block_delta","index":1,"delta":{"type":"text_delta","text":"Reading the build files now. "}}})", 5},
    {R"({"type":"stream_event","parent_tool_use_id":null,"event":{"type":"content_block_stop","index":1}})"},
    {R"({"type":"stream_event","parent_tool_use_id":null,"event":{"type":"content_block_start","index":2,"content_block":{"type":"tool_use","id":"%2","name":"Bash","input":{}}}})"},
    {R"({"type":"stream_event","parent_tool_use_id":null,"event":{"type":"content_block_delta","index":2,"delta":{"type":"input_json_delta","partial_json":"{\"command\":\"ninja -C build"}}})"},
    {R"({"type":"stream_event","parent_tool_use_id":null,"event":{"type":"content_block_delta","index":2,"delta":{"type":"input_json_delta","partial_json":" -j4\",\"description\":\"Build\"}"}}})"},
    {R"({"type":"stream_event","parent_tool_use_id":null,"event":{"type":"content_block_stop","index":2}})"},
    {R"({"type":"assistant","parent_tool_use_id":null,"message":{"id":"%1","content":[{"type":"tool_use","id":"%2","name":"Bash","input":{"command":"ninja -C build -j4"}}]}})"},
    {R"({"type":"user","parent_tool_use_id":null,"message":{"content":[{"type":"tool_result","tool_use_id":"%2","content":"[42/42] Linking CXX executable mirovanti"}]}})"},
    {R"({"type":"result","subtype":"success","is_error":false,"num_turns":1,"result":"Built.","uuid":"r%3"})"},
};

QStringList recordedConversation()
{
    QStringList lines;
    for (int turn = 0; turn * rowsPerTurn < conversationRows; ++turn) {
        const QString number = QString::number(turn);
        for (const RecordedLine& line : turnLines) {
            const QString text = QString::fromUtf8(line.text)
                                     .replace(QLatin1String("%1"), QLatin1String("msg_") + number)
                                     .replace(QLatin1String("%2"), QLatin1String("toolu_") + number)
                                     .replace(QLatin1String("%3"), number);
            for (int i = 0; i < line.times; ++i)
                lines << text;
        }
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
