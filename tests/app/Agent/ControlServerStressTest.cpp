/*
 * Puts a control server under many simultaneous calls and checks that no answer is lost, mixed up
 * or left holding a connection. Caller threads make blocking HTTP calls, each with its own path
 * and number, while the handler echoes both back after a short delay. The main thread waits for
 * all of them, joins the threads and then compares the collected bodies.
 */
#include "app/Agent/BrowserControlServer.h"

#include "tests/support/BlockingHttpCall.h"
#include "tests/support/TestEnvironment.h"

#include <QPromise>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace mirovanti;

namespace {

// 200 callers with the token and 200 without, all at once, while every
// answer takes a moment so that the calls overlap.
TEST(ControlServerStress, EveryCallerIsAnsweredOrRefused)
{
    BrowserControlServer server;
    server.setHandler([](const QString& path, const Json& body) {
        // The promise is shared with the timer because it has to outlive the handler, which
        // returns its future before any result exists.
        auto promise = std::make_shared<QPromise<Json>>();
        promise->start();
        QTimer::singleShot(5, [promise, path, body] {
            promise->addResult(Json { { "path", path.toStdString() }, { "n", body.value("n", -1) } });
            promise->finish();
        });
        return promise->future();
    });
    server.start();
    // Counted after the start, so the listening socket is part of the baseline.
    const qsizetype descriptorsBefore = test::openDescriptorCount();

    constexpr int callers = 400;
    const std::string token = server.token().toStdString();
    // Sized beforehand so that each thread writes an element of its own and the vector doesn't
    // move; no lock is needed.
    std::vector<std::string> bodies(callers);
    std::atomic<int> finished = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < callers; ++i)
        threads.emplace_back([&, i] {
            // Even numbers carry the token and odd ones an empty one, the same split that the
            // check below uses.
            const bool authenticated = i % 2 == 0;
            const std::string request = test::controlRequest(
                "call" + std::to_string(i), authenticated ? token : "", "{\"n\":" + std::to_string(i) + "}");
            bodies[i] = test::responseBody(test::blockingHttpCall(server.port(), request));
            ++finished;
        });
    // Waited for before joining, so the thread that owns the server isn't blocked while callers
    // still need answers.
    EXPECT_TRUE(test::waitUntil([&] { return finished == callers; }, 120000));
    for (std::thread& thread : threads)
        thread.join();

    int answered = 0, refused = 0;
    for (int i = 0; i < callers; ++i) {
        if (i % 2 == 0) {
            // Path and number must both belong to this caller: caller 2 expects
            // {"n":2,"path":"call2"}. A swapped answer counts as unanswered.
            answered += bodies[i] == "{\"n\":" + std::to_string(i) + ",\"path\":\"call" + std::to_string(i) + "\"}";
        } else {
            refused += bodies[i] == "{\"error\":\"unauthorized\"}";
        }
    }
    EXPECT_EQ(answered, callers / 2);
    EXPECT_EQ(refused, callers / 2);
    // Every connection is let go once its caller has closed.
    EXPECT_TRUE(test::waitUntil([&] { return test::openDescriptorCount() <= descriptorsBefore; }))
        << test::openDescriptorCount() << " descriptors, " << descriptorsBefore << " before";
}

} // namespace
