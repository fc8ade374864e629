#pragma once

#include "Brisenta/BrisentaAgent.h"
#include "Brisenta/FoundationEngineLauncher.h"
#include "BrokerTestSupport.h"
#include "Harness/HarnessSession.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace mirovanti::test {

// Conversations over the fake engines in tests/fakes, found on PATH through
// the shared broker, each scenario written by the test.
class HarnessFixture : public ::testing::Test {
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
        launcher->terminationGrace = 0.3;
        BrisentaAgent::shared().setLauncher(launcher);
        BrisentaAgent::shared().terminationGrace = 0.3;
        QDir().mkpath(projectPath());
    }

    void TearDown() override
    {
        sessions.clear();
        BrisentaAgent::shared().terminateAll();
        enginesGone(log());
        settle(100);
    }

    HarnessSession& make(const QUuid& id = QUuid::createUuid())
    {
        sessions.push_back(std::make_unique<HarnessSession>(projectID, projectPath(), id));
        return *sessions.back();
    }

    // The conversation object again, as after a restart of the program.
    HarnessSession& reopen(const HarnessSession& session)
    {
        const QUuid id = session.id;
        std::erase_if(sessions, [&](const auto& s) { return s.get() == &session; });
        return make(id);
    }

    QString log() const { return dir.path() + "/engine.log"; }
    QString scenarioPath() const { return dir.path() + "/scenario.json"; }
    QString projectPath() const { return dir.path() + "/project"; }

    void scenario(const Json& value) const
    {
        QFile file(scenarioPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(dumpJson(value));
    }

    std::vector<Json> stdinLines() const { return test::stdinLines(log()); }

    std::vector<Json> starts() const { return fakeLog(log(), "start"); }


    static bool idle(const HarnessSession& session)
    {
        return !session.isBusy() && session.queuedTurns().empty();
    }

    // Rows as "kind:text", the shape the assertions read best in.
    static QStringList rows(const HarnessSession& session)
    {
        QStringList out;
        for (const HarnessItem& row : session.items())
            out << toString(row.kind()) + ":" + row.text();
        return out;
    }

    static std::vector<EngineTurn::State> states(HarnessSession& session)
    {
        std::vector<EngineTurn::State> out;
        for (const EngineTurn& turn : session.queue().turns())
            out.push_back(turn.state);
        return out;
    }

    QTemporaryDir dir;
    QUuid projectID = QUuid::createUuid();
    std::vector<std::unique_ptr<HarnessSession>> sessions;
};

} // namespace mirovanti::test
