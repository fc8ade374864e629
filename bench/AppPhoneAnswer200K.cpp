// A phone's GET of a 200 KB answer over a real socket: the route's payload
// written as sorted JSON on the GUI thread, tagged and compressed on the
// thread pool, sent and read back inflated by nothing (the bytes as they
// arrive). Also its repeat with the tag (a 304 head), and the two halves of
// the encoding alone: the JSON step the GUI thread pays, and the tag and
// gzip step it does not.
#include "AppBenchmarkMain.h"

#include "app/Remote/PhoneAuth.h"
#include "app/Remote/PhoneServer.h"
#include "core/Phone/PhoneJSONEncoding.h"

#include "tests/support/BlockingHttpCall.h"

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <thread>

using namespace mirovanti;

namespace {

// About 200 KB of transcript-like rows, not all alike, so gzip has work.
Json answerPayload()
{
    Json items = Json::array();
    for (int i = 0; items.dump().size() < 200 * 1000; ++i)
        items.push_back({ { "id", "item-" + std::to_string(i) }, { "kind", i % 3 ? "assistant" : "user" },
            { "text",
                "Row " + std::to_string(i * 7919 % 10007) + ": "
                    + std::string(size_t(250 + i % 90), char('a' + i % 26)) },
            { "time", 1760000000.0 + i * 1.5 }, { "done", i % 2 == 0 } });
    return { { "items", std::move(items) }, { "more", true } };
}

struct Fixture {
    Fixture()
        : payload(answerPayload())
        , server(auth, { .port = 0 })
    {
        token = auth.mint(QStringLiteral("Bench")).token.toStdString();
        server.setHandler(
            [this](const PhoneRequest&) { return QtFuture::makeReadyFuture(PhoneResponse::ok(payload)); });
        server.start();
    }

    // One exchange from a client thread while this thread serves; its round trip in seconds.
    double exchange(const std::string& request, std::string& answer)
    {
        std::atomic<bool> done = false;
        double seconds = 0;
        std::thread client([&] {
            const auto start = std::chrono::steady_clock::now();
            answer = test::blockingHttpCall(server.port(), request);
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            done = true;
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        client.join();
        return seconds;
    }

    std::string get(const std::string& extra = {})
    {
        return "GET /phone/harness/items HTTP/1.1\r\nAuthorization: Bearer " + token + "\r\nAccept-Encoding: gzip\r\n"
            + extra + "\r\n";
    }

    Json payload;
    PhoneAuth auth;
    PhoneServer server;
    std::string token;
};

Fixture& fixture()
{
    static Fixture shared;
    return shared;
}

void PhoneAnswer200K(benchmark::State& state)
{
    Fixture& f = fixture();
    std::string answer;
    size_t sent = 0;
    for (auto _ : state) {
        state.SetIterationTime(f.exchange(f.get(), answer));
        sent = answer.size();
    }
    if (answer.find("Content-Encoding: gzip") == std::string::npos)
        state.SkipWithError("the answer was not compressed");
    state.counters["plain_bytes"] = double(PhoneJSONEncoding::plainBody(f.payload).size());
    state.counters["wire_bytes"] = double(sent);
}

void PhoneAnswer200KNotModified(benchmark::State& state)
{
    Fixture& f = fixture();
    const std::string tag = PhoneJSONEncoding::etag(PhoneJSONEncoding::plainBody(f.payload)).toStdString();
    std::string answer;
    for (auto _ : state)
        state.SetIterationTime(f.exchange(f.get("If-None-Match: " + tag + "\r\n"), answer));
    if (answer.rfind("HTTP/1.1 304 Not Modified\r\n", 0) != 0)
        state.SkipWithError("the repeat was not answered 304");
    state.counters["wire_bytes"] = double(answer.size());
}

// What the GUI thread does for an answer, beside the route itself.
void PhoneAnswer200KJSONStep(benchmark::State& state)
{
    const Json payload = answerPayload();
    for (auto _ : state)
        benchmark::DoNotOptimize(PhoneJSONEncoding::plainBody(payload));
}

// What the thread pool does for it.
void PhoneAnswer200KTagAndGzip(benchmark::State& state)
{
    const QByteArray plain = PhoneJSONEncoding::plainBody(answerPayload());
    for (auto _ : state)
        benchmark::DoNotOptimize(PhoneJSONEncoding::encode("GET", std::nullopt, "gzip", 200, "OK", plain));
}

} // namespace

BENCHMARK(PhoneAnswer200K)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(PhoneAnswer200KNotModified)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(PhoneAnswer200KJSONStep)->Unit(benchmark::kMillisecond);
BENCHMARK(PhoneAnswer200KTagAndGzip)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return runAppBenchmarks(argc, argv);
}
