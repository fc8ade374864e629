/*
 * Gives the accounts tests real stores on settings and folders of their own, with the outward
 * actions replaced by notes. A test changes a store's state through the setters made public here,
 * acts on a card or view, and then reads the lists and the probe counter. The free functions at
 * the end build usage windows and read menus for those tests.
 */
#pragma once

#include "tests/support/TestEnvironment.h"
#include "tests/support/VisibleAlert.h"
#include "tests/support/WidgetPicture.h"
#include "core/Foundation/Defaults.h"
#include "app/Models/EngineProfiles.h"
#include "app/Store/ProjectStore.h"
#include "app/Views/Accounts/AccountCard.h"
#include "app/Views/Accounts/AccountsView.h"

#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace mirovanti::test {

// The engines' stores with their published states set by the test.
struct TestClaudeProfiles : ClaudeProfiles {
    using ClaudeProfiles::ClaudeProfiles;
    using ClaudeProfiles::setSignInState;
    using ClaudeProfiles::setUsage;
};
// For Codex and Gemini just the sign-in state can be set; the usage setter is opened for Claude
// alone.
struct TestCodexProfiles : CodexProfiles {
    using CodexProfiles::CodexProfiles;
    using CodexProfiles::setSignInState;
};
struct TestGeminiProfiles : GeminiProfiles {
    using GeminiProfiles::GeminiProfiles;
    using GeminiProfiles::setSignInState;
};

// Stores of the test's own, a project store, and accounts whose sign-in
// checks, sign-outs and sheets are recorded instead of run.
class AccountsFixture : public ::testing::Test {
protected:
    // Clears the settings while it is being built, so the stores made from it afterwards start
    // without values from an earlier test.
    struct AccountsDefaults : Defaults {
        AccountsDefaults()
            : Defaults(QStringLiteral("test.accounts"))
        {
            clearDefaults(*this);
        }
    };

    void SetUp() override
    {
        // Each usage probe asks this hook for the program to run. Answering with none counts the
        // probe and gives it no executable to start.
        claude.usageExecutable = [this]() -> std::optional<QString> {
            ++usageReads;
            return std::nullopt;
        };
    }

    // The engine with checks and sign-outs noted.
    AccountsEngine recorded(AccountsEngine engine)
    {
        // These two actions are replaced and the engine's others stay as they were. The lambdas
        // hold the fixture, so the engine must not outlive it.
        engine.refreshSignIn = [this](const QUuid& id) { checked.push_back(id); };
        engine.signOut = [this](const QUuid& id) { signedOut.push_back(id); };
        return engine;
    }

    // Fills in the two services that the tests observe: moving a project to a profile is noted in
    // moves and changes nothing in the stores.
    AccountsView::Services services()
    {
        AccountsView::Services services;
        services.setProjectProfile = [this](const std::optional<QUuid>& profile, const QUuid& project, bool confirmed,
                                            EngineProfileSwitch::Scope scope) {
            moves.push_back({profile, project, confirmed, scope});
        };
        services.signInSheet = [this](const QUuid& id, QWidget* parent) {
            sheetsFor.push_back(id);
            // The sheet is a bare dialog returned without being shown; the given parent owns it.
            auto* sheet = new QDialog(parent);
            sheet->setWindowTitle(QStringLiteral("Sign in"));
            return sheet;
        };
        return services;
    }

    // Creates the folder on disk before adding it, so the store gets a path that exists. Names
    // should differ within a test, because the name is also the folder's name.
    Project project(const QString& name)
    {
        const QString folder = projectsDir.path() + QLatin1Char('/') + name;
        QDir().mkpath(folder);
        return projects.addProject(folder, name);
    }

    struct Move {
        std::optional<QUuid> profile;
        QUuid project;
        bool confirmed;
        EngineProfileSwitch::Scope scope;
        // Lets a test compare the whole list of moves with the expected one.
        bool operator==(const Move&) const = default;
    };

    // Members are built in this order: the settings must come before the three profile stores that
    // use them.
    AccountsDefaults defaults;
    TestClaudeProfiles claude {defaults};
    TestCodexProfiles codex {defaults};
    TestGeminiProfiles gemini {defaults};
    // Declared before the project store, whose file lies inside it; the folder is thus removed
    // after the store is gone.
    QTemporaryDir projectsDir;
    ProjectStore projects {projectsDir.path() + QStringLiteral("/projects.json")};
    std::vector<QUuid> checked;
    std::vector<QUuid> signedOut;
    std::vector<QUuid> sheetsFor;
    std::vector<Move> moves;
    int usageReads = 0;
};

// The titles of a menu's items, separators left out.
inline QStringList menuTitles(const QMenu& menu)
{
    QStringList titles;
    for (const QAction* action : menu.actions())
        if (!action->isSeparator())
            titles << action->text();
    return titles;
}

// The group follows from the kind's beginning: "session" goes to the session group and anything
// else, such as "weekly_all", to the weekly one. The percent is passed on unclamped, so tests can
// give 120 or -3.
inline EngineUsageWindow usageWindow(const QString& kind, qint64 percent,
                                     std::optional<QDateTime> resetsAt = std::nullopt)
{
    EngineUsageWindow window;
    window.kind = kind;
    window.group = kind.startsWith(QLatin1String("session")) ? QStringLiteral("session") : QStringLiteral("weekly");
    window.percent = percent;
    window.resetsAt = resetsAt;
    return window;
}

} // namespace mirovanti::test
