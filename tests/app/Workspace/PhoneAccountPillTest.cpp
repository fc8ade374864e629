/*
 * Chooses a Codex account for a project through the phone's route and waits for the workspace
 * header's pill to show it. The fixture finds the pill, the test posts the choice, and the stored
 * project is read last to confirm that it holds the same account. The profiles and conversations
 * used are shared by the whole process, so the test removes its profile and closes the
 * conversations at the end.
 */
#include "app/Harness/Session/HarnessSession.h"
#include "app/Models/AppSettings.h"
#include "app/Models/CodexProfiles.h"
#include "app/Views/Workspace/EngineAccountPill.h"
#include "app/Views/Workspace/ProjectHeader.h"
#include "tests/app/PhoneAPI/PhoneRouteCall.h"
#include "tests/app/Workspace/WorkspaceFixture.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class PhoneAccountPillTest : public test::WorkspaceFixture {
protected:
    // Searched anew at each call and null while the header has no visible Codex pill, so waits can
    // poll it.
    EngineAccountPill* codexPill()
    {
        if (!view->header()->accounts())
            return nullptr;
        for (EngineAccountPill* pill : view->header()->accounts()->findChildren<EngineAccountPill*>())
            if (pill->isVisibleTo(view.get()) && pill->provider() == HarnessProvider::codex)
                return pill;
        return nullptr;
    }
};

// The account the phone chose for the whole project shows in the workspace's pill.
TEST_F(PhoneAccountPillTest, ThePillShowsTheAccountThePhoneChose)
{
    AppSettings::shared().setClaudeAgentsEnabled(false);
    AppSettings::shared().setCodexAgentsEnabled(true);
    AppSettings::shared().setGeminiAgentsEnabled(false);
    const auto work = CodexProfiles::shared().addProfile(QStringLiteral("Phone work"));
    ASSERT_TRUE(work);
    const Project project = makeProject({});
    show(false);
    ASSERT_TRUE(test::waitUntil([&] { return codexPill() != nullptr; }));
    // Shows that the name comes from the phone's choice, and not from adding the profile.
    EXPECT_FALSE(codexPill()->accountName().contains(QStringLiteral("Phone work")));

    test::PhoneRouteCall call;
    const test::PhoneAnswer answer = call("POST", "project/profile",
        { { "project", project.name.toStdString() }, { "engine", "codex" },
            { "profileID", uuidText(work->id).toStdString() }, { "scope", "project" } });
    EXPECT_EQ(answer.status, 200) << answer.body.dump();
    EXPECT_TRUE(test::waitUntil(
        [&] { return codexPill() && codexPill()->accountName().contains(QStringLiteral("Phone work")); }));
    EXPECT_EQ(current().codexProfileID, work->id);
    CodexProfiles::shared().remove(work->id);
    HarnessSession::closeAll();
}

} // namespace
