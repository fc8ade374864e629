#pragma once

#include "tests/support/FakeEngines.h"
#include "core/Agent/ShellEnvironment.h"
#include "core/Foundation/Defaults.h"
#include "app/Models/AppSettings.h"
#include "app/Models/EngineProfiles.h"

#include <QDir>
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
            searchPathBecomes(true);
        }
    }

    // No engine CLI can be found until the test ends.
    void hideEngines()
    {
        m_hidEngines = true;
        AppSettings::shared().setClaudeCommand(QStringLiteral("no-such-claude"));
        const QString empty = dir.path() + QStringLiteral("/no-engines");
        QDir().mkpath(empty);
        qputenv("PATH", (empty + QStringLiteral(":/usr/bin:/bin")).toUtf8());
        searchPathBecomes(false);
    }

    // Probes the login shell until its search path has the fakes, or has them
    // no more: a probe that a check on another thread runs meanwhile answers
    // with the path from before.
    static void searchPathBecomes(bool withFakes)
    {
        const QString fakes = QFileInfo(fake(QStringLiteral("claude"))).path();
        EXPECT_TRUE(waitUntil([&] {
            ShellEnvironment::refreshPath();
            return ShellEnvironment::pathForThisThread().contains(fakes) == withFakes;
        }));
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
