// A panel chat mirroring a turn of 2,000 engine rows (three tool calls to
// every answer) into its messages and steps after each engine event (target:
// under 2 ms per event, median). Each round resets the chat, asks, and feeds
// the whole turn's lines to its engine session; the time given is per event.
#include "app/Agent/BrisentaAgentSession.h"
#include "app/Engines/EngineAvailability.h"
#include "app/Models/ClaudeProfiles.h"
#include "app/PanelChat/AgentChat.h"
#include "bench/AppBenchmarkMain.h"

#include <QElapsedTimer>

using namespace mirovanti;

namespace {

// Builds the lines an engine would print for one turn and times an AgentChat taking them in. The
// chat's spawner is replaced by one that starts no process: it stores the receiver it is given in
// feed and returns a fresh identifier. Each iteration resets the chat, asks a question so that a
// receiver is in place, and then pushes the lines through it in order. Resetting and asking stay
// outside the timer, and the number of rows is checked after it.
constexpr int kRows = 2000;

QStringList turnLines()
{
    QStringList lines;
    for (int row = 0; row < kRows; ++row) {
        // Rows 0 to 2 of each four are tool calls and row 3 is an answer. An answer takes three
        // lines and a tool call one, so 500 answers and 1,500 calls make 3,000 lines.
        if (row % 4 == 3) {
            const std::string id = "m" + std::to_string(row);
            lines << QString::fromStdString(
                Json {{"type", "stream_event"}, {"event", {{"type", "message_start"}, {"message", {{"id", id}}}}}}.dump());
            lines << QStringLiteral(R"({"type":"stream_event","event":{"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}}})");
            // The block above opens with empty text, and the words arrive in this delta, as in a
            // streamed answer.
            lines << QString::fromStdString(
                Json {{"type", "stream_event"},
                      {"event", {{"type", "content_block_delta"}, {"index", 0},
                                 {"delta", {{"type", "text_delta"}, {"text", "Looked at it; the next step is " + id}}}}}}
                    .dump());
        } else {
            // Odd rows are Bash calls and even ones Read calls, each with its own input and id so
            // that no two calls are the same.
            const Json input = row % 2 ? Json {{"command", "git status --short src/file" + std::to_string(row)}}
                                       : Json {{"file_path", "/work/project/src/file" + std::to_string(row) + ".cpp"}};
            lines << QString::fromStdString(
                Json {{"type", "assistant"},
                      {"message", {{"content", Json::array({{{"type", "tool_use"},
                                                             {"id", "t" + std::to_string(row)},
                                                             {"name", row % 2 ? "Bash" : "Read"},
                                                             {"input", input}}})}}}}
                    .dump());
        }
    }
    return lines;
}

void PanelChatMirror2000Rows(benchmark::State& state)
{
    // A fixed status with one signed-in account, installed before the chat is fetched, so the
    // result does not hang on which engines this machine has.
    EngineStatus claude;
    claude.provider = HarnessProvider::claude;
    claude.executable = QStringLiteral("/bin/true");
    claude.accounts = {{ClaudeProfiles::defaultProfileIdentifier, EngineStatus::SignIn::yes}};
    EngineAvailability::install(std::make_unique<EngineAvailability>(std::vector {claude}));
    AgentChat& chat = AgentChat::chat(AgentChat::Context::computer());
    BrisentaAgent::Receiver feed;
    chat.transcript().spawner = [&feed](const SpawnArgs&, BrisentaAgent::Receiver onEvent) {
        feed = std::move(onEvent);
        return QUuid::createUuid();
    };
    const QStringList lines = turnLines();
    for (auto _ : state) {
        chat.reset();
        chat.ask(QStringLiteral("Go through the project"));
        QElapsedTimer timer;
        timer.start();
        for (const QString& line : lines)
            feed(line);
        // Seconds per line, not per turn: a turn of 6 s over 3,000 lines is given as 0.002 s, or 2
        // ms.
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9 / double(lines.size()));
        // The extra row is the question itself, so a full turn has 2,001. Without the reset, rows
        // of earlier rounds would add up here.
        if (chat.transcript().items().size() != size_t(kRows) + 1)
            state.SkipWithError("the turn does not have its rows");
    }
    state.counters["events"] = double(lines.size());
}

} // namespace

// Manual time makes the library use the value set in the loop instead of its own clock, which
// would include the reset and the question.
BENCHMARK(PanelChatMirror2000Rows)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3)->Repetitions(5);

int main(int argc, char** argv)
{
    return runAppBenchmarks(argc, argv);
}
