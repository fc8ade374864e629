#pragma once

#include "Brisenta/BrisentaAgent.h"
#include "Brisenta/FoundationEngineLauncher.h"
#include "BrokerTestSupport.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace mirovanti::test {

// A broker of its own over the fake engines in tests/fakes, found on PATH.
class BrokerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString fakes = QFileInfo(test::fake("claude")).path();
        qputenv("PATH", (fakes + ":/usr/bin:/bin").toUtf8());
        qputenv("SHELL", test::fake("login-shell").toUtf8());
        qputenv("FAKE_LOG", log().toUtf8());
        qputenv("FAKE_SCENARIO", scenarioPath().toUtf8());
        scenario(Json::object());
        auto launcher = std::make_shared<FoundationEngineLauncher>();
        launcher->terminationGrace = grace;
        broker.setLauncher(launcher);
        broker.terminationGrace = grace;
        broker.controlTimeout = std::chrono::milliseconds(400);
    }

    // Stops what a test left running and lets the output readers finish
    // while the event loop still runs.
    void TearDown() override
    {
        broker.terminateAll();
        enginesGone(log());
        settle(100);
    }

    QString log() const { return dir.path() + "/engine.log"; }
    QString scenarioPath() const { return dir.path() + "/scenario.json"; }
    QString folder(const QString& name) const
    {
        QDir().mkpath(dir.path() + "/" + name);
        return QDir(dir.path() + "/" + name).canonicalPath();
    }

    void scenario(const Json& value) const
    {
        QFile file(scenarioPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(dumpJson(value));
    }

    BrisentaAgent::Receiver receiver()
    {
        return [this](const QString& text) { received << text; };
    }

    // The received texts that parse as JSON objects.
    std::vector<Json> events() const
    {
        std::vector<Json> out;
        for (const QString& text : received)
            if (Json value = Json::parse(text.toStdString(), nullptr, false); value.is_object())
                out.push_back(value);
        return out;
    }

    bool receivedType(const char* type) const
    {
        for (const Json& event : events())
            if (event.value("type", "") == type || event.value("event", "") == type)
                return true;
        return false;
    }

    std::vector<Json> stdinLines() const { return test::stdinLines(log()); }

    std::vector<Json> starts() const { return fakeLog(log(), "start"); }


    static constexpr double grace = 0.3;
    QTemporaryDir dir;
    BrisentaAgent broker;
    QStringList received;
};

} // namespace mirovanti::test
