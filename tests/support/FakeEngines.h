#pragma once

#include "core/Brisenta/BrisentaAgent.h"
#include "core/Brisenta/FoundationEngineLauncher.h"
#include "tests/support/BrokerTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QSaveFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace mirovanti::test {

// A fake Claude that echoes each message and answers "ok" after `delay` seconds.
inline Json slowClaudeScenario(double delay)
{
    Json scenario = Json::parse(R"({"claude": {"onUser": [
        {"stdout": "{\"type\":\"user\",\"message\":{\"role\":\"user\",\"content\":\"{content}\"}}"},
        {"sleep": 0},
        {"stdout": {"type": "assistant",
                    "message": {"id": "m", "role": "assistant", "content": [{"type": "text", "text": "ok"}]}}},
        {"stdout": {"type": "result", "subtype": "success", "is_error": false, "result": "ok"}}]}})");
    scenario["claude"]["onUser"][1]["sleep"] = delay;
    return scenario;
}

// Puts the fake engines of tests/fakes first on PATH, each run driven by a
// scenario the test writes and logging what it saw, for a broker whose
// processes get a short grace between SIGTERM and SIGKILL.
class FakeEngines : public ::testing::Test {
protected:
    static constexpr double grace = 0.3;

    void useFakeEngines(BrisentaAgent& broker)
    {
        useFakePrograms();
        auto launcher = std::make_shared<FoundationEngineLauncher>();
        launcher->terminationGrace = grace;
        broker.setLauncher(launcher);
        broker.terminationGrace = grace;
    }

    // The fakes first on PATH (and a login shell that reports it), with an
    // empty scenario.
    void useFakePrograms()
    {
        const QString fakes = QFileInfo(test::fake("claude")).path();
        qputenv("PATH", (fakes + ":/usr/bin:/bin").toUtf8());
        qputenv("SHELL", test::fake("login-shell").toUtf8());
        qputenv("FAKE_LOG", log().toUtf8());
        qputenv("FAKE_SCENARIO", scenarioPath().toUtf8());
        scenario(Json::object());
    }

    // Stops what a test left running and lets the output readers finish
    // while the event loop still runs.
    void stopEngines(BrisentaAgent& broker)
    {
        broker.terminateAll();
        enginesGone(log());
        settle(100);
    }

    QString log() const { return dir.path() + "/engine.log"; }
    QString scenarioPath() const { return dir.path() + "/scenario.json"; }

    // Replaced whole, never rewritten in place: a fake started just before, such as a warm Claude, may be
    // reading the old one, and a file caught between truncation and write made it fail on an empty scenario.
    void scenario(const Json& value) const
    {
        QSaveFile file(scenarioPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(dumpJson(value));
        ASSERT_TRUE(file.commit());
    }

    std::vector<Json> stdinLines() const { return test::stdinLines(log()); }
    // The user messages among them, without control requests.
    std::vector<Json> userLines() const
    {
        std::vector<Json> out;
        for (const Json& line : stdinLines())
            if (line.value("type", "") == "user")
                out.push_back(line);
        return out;
    }
    std::vector<Json> starts() const { return fakeLog(log(), "start"); }

    QTemporaryDir dir;
};

} // namespace mirovanti::test
