#pragma once

#include "core/Agent/ShellEnvironment.h"
#include "core/Brisenta/BrisentaAgent.h"
#include "core/Brisenta/FoundationEngineLauncher.h"
#include "tests/support/FakeEngines.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace mirovanti::test {

// A broker of its own over the fake engines in tests/fakes, found on PATH.
class BrokerFixture : public FakeEngines {
protected:
    void SetUp() override
    {
        useFakeEngines(broker);
        // The login shell's path is kept for the process: an earlier test's must not stand.
        ShellEnvironment::refreshPath();
        broker.controlTimeout = std::chrono::milliseconds(400);
        m_hooks = BrisentaAgent::environmentHooks();
    }

    // The hooks are the process's: what a test set there would reach the next test's engines.
    void TearDown() override
    {
        stopEngines(broker);
        BrisentaAgent::environmentHooks() = m_hooks;
    }

    QString folder(const QString& name) const
    {
        QDir().mkpath(dir.path() + "/" + name);
        return QDir(dir.path() + "/" + name).canonicalPath();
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

    BrisentaAgent broker;
    QStringList received;

private:
    EngineEnvironmentHooks m_hooks;
};

} // namespace mirovanti::test
