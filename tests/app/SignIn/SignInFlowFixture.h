#pragma once

#include "tests/support/FakeEngines.h"
#include "core/Agent/ShellEnvironment.h"
#include "core/Foundation/Defaults.h"
#include "app/Models/AppSettings.h"
#include "app/Models/EngineProfiles.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

namespace mirovanti::test {

// The fake engines on PATH, Claude's command set to the fake, and account
// stores of the test's own.
class SignInFlowFixture : public FakeEngines {
protected:
    void SetUp() override
    {
        useFakePrograms();
        AppSettings::shared().setClaudeCommand(fake(QStringLiteral("claude")));
    }
    void TearDown() override
    {
        enginesGone(log());
        AppSettings::shared().setClaudeCommand(QStringLiteral("claude"));
        if (m_hidEngines) {
            useFakePrograms();
            ShellEnvironment::refreshPath();
        }
    }

    // No engine CLI can be found until the test ends.
    void hideEngines()
    {
        m_hidEngines = true;
        AppSettings::shared().setClaudeCommand(QStringLiteral("no-such-claude"));
        qputenv("PATH", "/nonexistent");
        ShellEnvironment::refreshPath();
    }

    // A store's defaults, emptied before the stores read them.
    struct SignInDefaults : Defaults {
        SignInDefaults()
            : Defaults(QStringLiteral("test.sign-in"))
        {
            clearDefaults(*this);
        }
    };
    bool m_hidEngines = false;
    SignInDefaults defaults;
    ClaudeProfiles claude {defaults};
    CodexProfiles codex {defaults};
    GeminiProfiles gemini {defaults};
};

} // namespace mirovanti::test
