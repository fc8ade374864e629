#pragma once

// Conversations of a stored project whose engines each have a "Work" and a
// "Personal" account besides the Default one.

#include "tests/app/Harness/HarnessFixture.h"
#include "app/Harness/Session/ProjectEngineChoice.h"
#include "tests/support/StoreAccounts.h"
#include "tests/support/VisibleAlert.h"

#include "app/Agent/AppEngineHooks.h"
#include "core/Agent/AppHooks.h"

#include "core/Foundation/Defaults.h"
#include "app/Models/EngineProfileStore.h"
#include "app/Models/EngineProfiles.h"
#include "app/Store/ProjectStore.h"

#include <variant>

namespace mirovanti::test {

inline const QUuid workAccount = QUuid::fromString(u"11111111-1111-4111-8111-111111111111");
inline const QUuid personalAccount = QUuid::fromString(u"22222222-2222-4222-8222-222222222222");

// Conversations of a stored project, with a "Work" and a "Personal" account
// for every engine. The accounts are written before any profile store is made.
class HarnessAccounts : public HarnessFixture {
protected:
    void SetUp() override
    {
        HarnessFixture::SetUp();
        const std::pair<const char*, QUuid> stores[] = {{"claudeProfiles", ClaudeProfiles::defaultProfileIdentifier},
                                                        {"codexProfiles", CodexProfiles::defaultProfileIdentifier},
                                                        {"geminiProfiles", GeminiProfiles::defaultProfileIdentifier}};
        for (const auto& [key, defaultID] : stores) {
            const QString engine = QString::fromLatin1(key).chopped(8);
            Json profiles = Json::array({{{"id", defaultID}, {"name", "Default"}, {"configDirectory", ""}}});
            for (const auto& [id, name] : {std::pair {workAccount, "Work"}, std::pair {personalAccount, "Personal"}})
                profiles.push_back({{"id", id},
                                    {"name", name},
                                    {"configDirectory", accountHome(engine, QString::fromLatin1(name))}});
            Defaults::standard().setValue(QString::fromLatin1(key), dumpJson(Json {{"profiles", profiles}}));
        }
        // The engines' shared stores are made once a process, by whichever test first needs one,
        // and may have been read before the accounts above were written: each is given exactly these
        // accounts, at this run's homes.
        for (const HarnessProvider provider : {HarnessProvider::claude, HarnessProvider::codex, HarnessProvider::gemini}) {
            EngineProfileStore& accounts = EngineProfileStore::of(provider);
            const QString engine = accounts.defaultsKey().chopped(8);
            StoreAccounts::keepOnly(accounts, {accounts.defaultProfileID(), workAccount, personalAccount});
            for (const auto& [id, name] : {std::pair {workAccount, "Work"}, std::pair {personalAccount, "Personal"}})
                StoreAccounts::put(accounts, id, QString::fromLatin1(name), accountHome(engine, QString::fromLatin1(name)));
        }
        store = std::make_unique<ProjectStore>(dir.path() + "/projects.json");
        projectID = store->addProject(projectPath()).id;
        // Launches get their accounts as in the application: through the broker's hooks.
        m_hooks = BrisentaAgent::environmentHooks();
        installAppHooks();
        AppEngineHooks::install();
    }

    void TearDown() override
    {
        // An alert the program opened would still be on screen for the next test.
        while (QMessageBox* alert = visibleAlert())
            alert->reject();
        HarnessFixture::TearDown();
        BrisentaAgent::environmentHooks() = m_hooks;
        store.reset();
    }

    QString accountHome(const QString& engine, const QString& name) const
    {
        return dir.path() + "/accounts/" + engine + "-" + name;
    }

    void setProjectAccount(HarnessProvider provider, const std::optional<QUuid>& account, const QUuid& project,
                           EngineProfileSwitch::Scope scope = EngineProfileSwitch::Scope::conversation)
    {
        switch (provider) {
        case HarnessProvider::claude:
            return ProjectEngineChoice::setProfile(*store, HarnessProvider::claude, account, project, true, scope);
        case HarnessProvider::codex:
            return ProjectEngineChoice::setProfile(*store, HarnessProvider::codex, account, project, true, scope);
        case HarnessProvider::gemini:
            return ProjectEngineChoice::setProfile(*store, HarnessProvider::gemini, account, project, true, scope);
        }
    }
    void setProjectAccount(HarnessProvider provider, const std::optional<QUuid>& account)
    {
        setProjectAccount(provider, account, projectID);
    }

    // Waits for an account move and answers its outcome, or the error's text.
    static std::variant<SessionProfileSwitch::Outcome, QString> settled(QFuture<SessionProfileSwitch::Outcome> move)
    {
        EXPECT_TRUE(waitUntil([&] { return move.isFinished(); }));
        try {
            return move.result();
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
    }

    std::unique_ptr<ProjectStore> store;
    EngineEnvironmentHooks m_hooks;
};

} // namespace mirovanti::test
