// The stage beside a project's conversations: one per project and folder,
// the phone panel a spoken request asks for, and local server addresses.

#include "tests/app/Registry/RegistryFixture.h"

#include "app/Harness/Session/HarnessPanels.h"
#include "app/Harness/Workspaces/HarnessStage.h"
#include "app/Store/ProjectStore.h"
#include "core/Host/HostFiles.h"
#include "tests/support/QueuedWork.h"

using namespace mirovanti;
using namespace mirovanti::test;

using Stage = RegistryFixture;

namespace {

// Waits for the notice to finish before a test looks at its effects. Without the wait, a check
// that nothing happened could pass merely because the work was still under way.
bool handled(const QFuture<void>& done)
{
    return waitUntil([&] { return done.isFinished(); });
}

} // namespace

TEST_F(Stage, LocalAddressesAreFoundInText)
{
    const std::vector<std::pair<QString, std::optional<QString>>> cases = {
        {"open http://localhost:5173/ now", "http://localhost:5173/"},
        {"on http://0.0.0.0:8081, ready", "http://localhost:8081"},
        {"(http://127.0.0.1:3000/app)", "http://127.0.0.1:3000/app"},
        {"http://127.0.0.1:4000 then http://localhost:5000", "http://localhost:5000"},
        {"http://localhost:99999 and http://localhost:3000", "http://localhost:3000"},
        {"http://localhost:0/", std::nullopt},
        {"https://localhost:3000", std::nullopt},
        {"HTTP://localhost:3000 or http://LOCALHOST:3000", std::nullopt},
        {"http://localhost:03000'x'", "http://localhost:3000"},
        {"http://localhost:/", std::nullopt},
        {"nothing here", std::nullopt},
    };
    for (const auto& [text, address] : cases)
        EXPECT_EQ(HarnessStage::localURL(text), address) << text.toStdString();
}

TEST_F(Stage, AProjectKeepsItsStageUntilItsFolderChanges)
{
    Project project = localProject();
    HarnessStage& stage = HarnessStage::stage(project);
    EXPECT_EQ(&HarnessStage::stage(project), &stage);
    EXPECT_EQ(HarnessStage::existing(project.id), &stage);
    // The id stays the same and only the path changes, so the next lookup has to compare folders
    // as well as ids.
    project.path = localProject("moved").path;
    HarnessStage& moved = HarnessStage::stage(project);
    EXPECT_EQ(moved.projectPath, project.path);
    EXPECT_EQ(moved.kind(), HarnessStage::Kind::none);
    HarnessStage::forget(project.id);
    EXPECT_FALSE(HarnessStage::existing(project.id));
    EXPECT_FALSE(HarnessStage::existing(QUuid::createUuid())) << "looking never makes one";
}

TEST_F(Stage, AskingForAPhoneOpensThePhonePanelOfAnExpoApp)
{
    ProjectStore store(dir.path() + "/projects.json");
    const QString appFolder = dir.path() + "/app";
    QDir().mkpath(appFolder);
    // Expo stands only under devDependencies here, so a check limited to dependencies would miss
    // it.
    QFile package(appFolder + "/package.json");
    ASSERT_TRUE(package.open(QIODevice::WriteOnly));
    package.write(R"({"dependencies": {"react": "18"}, "devDependencies": {"expo": "~51"}, "scripts": {"start": "x"}})");
    package.close();
    const Project app = store.addProject(appFolder);
    const Project plain = store.addProject(localProject("plain").path);

    // Neither request names a phone, so even the Expo app must get no conversation. The second one
    // shows that "show" alone is not enough.
    for (const char* request : {"open the browser please", "show the plain one"})
        ASSERT_TRUE(handled(HarnessStage::stage(app).noticePrompt(request)));
    EXPECT_TRUE(HarnessSession::conversations(app.id).empty()) << "no phone word: nothing happens";
    ASSERT_TRUE(handled(HarnessStage::stage(plain).noticePrompt("Show it on my iPhone")));
    EXPECT_TRUE(HarnessSession::conversations(plain.id).empty()) << "not an Expo app";

    // The manifests are read off the window's thread: the panel opens once they are in.
    auto held = std::make_unique<ThreadPoolHold>(HostFiles::waitingPool());
    // With the pool held the manifests cannot be read, so the future must stay unfinished even
    // after the queued calls have run. The capitals show that the phone word matches in either
    // case.
    const QFuture<void> asked = HarnessStage::stage(app).noticePrompt("Try it on a SMARTPHONE");
    ASSERT_TRUE(waitForQueuedCalls());
    EXPECT_FALSE(asked.isFinished());
    EXPECT_TRUE(HarnessSession::conversations(app.id).empty());
    held.reset();
    ASSERT_TRUE(handled(asked));
    // The panel is looked up by conversation id, so the app's session is fetched first.
    const QUuid shown = HarnessSession::session(app).id;
    EXPECT_TRUE(HarnessPanels::shared().isOpen(HarnessPanels::Panel::phone, shown));
    EXPECT_FALSE(HarnessPanels::shared().isOpen(HarnessPanels::Panel::browser, shown));
}
