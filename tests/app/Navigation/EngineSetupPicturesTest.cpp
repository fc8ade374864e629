// Pictures of the engine chooser with a ready, an installing and a failed
// card, in the welcome screen and in the Engines settings pane, light and
// dark (<build>/pictures/engine-setup-*.png).

#include "app/Brisenta/BrisentaProjects.h"
#include "app/Brisenta/BrisentaStore.h"
#include "app/Models/EngineInstaller.h"
#include "app/Store/ProjectStore.h"
#include "app/Views/Onboarding/EngineSetupCard.h"
#include "app/Views/Onboarding/EngineSetupModel.h"
#include "app/Views/Onboarding/EngineSetupView.h"
#include "app/Views/Settings/EnginesSettings.h"
#include "app/Views/Window/WelcomeView.h"
#include "app/Models/AppSettings.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Prints what a script prints, then fails as a script without write access does.
class FailingRunner : public EngineInstallProcess {
public:
    // Nothing is launched: the arguments are ignored, and the text goes to `output` before the
    // finished future is returned, so the card has lines to show by the time the failure is
    // handled.
    QFuture<std::optional<EngineInstallFailure>> run(
        const QString&, const QStringList&, const Environment&, Output output, Cancelled) override
    {
        output(QStringLiteral("Downloading agy 1.4.2…\nmkdir: cannot create directory '/opt/agy': Permission denied\n"));
        return QtFuture::makeReadyFuture(
            std::optional<EngineInstallFailure>(EngineInstallFailure { QStringLiteral("exit status 1") }));
    }
};

class EngineSetupPictures : public ::testing::Test {
protected:
    // The pane test works on the shared settings, so what it stores has to be cleared before
    // another test starts.
    void TearDown() override { test::clearStandardDefaults(); }

    // Claude ready, Codex installing, agy failed with its output.
    std::vector<EngineInstaller*> installers()
    {
        EngineStatus claude = EngineStatus::notInstalled(HarnessProvider::claude);
        claude.executable = QStringLiteral("/home/dev/.local/bin/claude");
        claude.version = QStringLiteral("2.1.4 (Claude Code)");
        claude.accounts = { { QUuid::createUuid(), EngineStatus::SignIn::yes } };
        // Wraps a status in a source that answers at once with that same status, so a check never
        // depends on the engines present on the machine.
        const auto fixed = [](EngineStatus status) {
            return [status] { return QtFuture::makeReadyFuture(status); };
        };
        std::vector<EngineInstaller*> made;
        made.push_back(new EngineInstaller(HarnessProvider::claude, fixed(claude), { .status = claude }));
        // The state is handed in directly, so the card shows its progress row without any install
        // having been started.
        made.push_back(new EngineInstaller(HarnessProvider::codex,
            fixed(EngineStatus::notInstalled(HarnessProvider::codex)),
            { .state = EngineInstaller::Installing { QStringLiteral("Installing Codex…") } }));
        EngineInstallPlan plan = EngineInstallPlan::of(HarnessProvider::gemini);
        // The prefix step is replaced by one that reports no failure, since an empty optional
        // means success. That lets install() get as far as FailingRunner, whose output and error
        // the picture needs.
        made.push_back(new EngineInstaller(HarnessProvider::gemini,
            fixed(EngineStatus::notInstalled(HarnessProvider::gemini)),
            { .runner = std::make_shared<FailingRunner>(), .prefix = QStringLiteral("/home/dev/.local/bin"),
                .preparePrefix = [](const QString&) { return std::optional<EngineInstallFailure>(); },
                .plan = plan }));
        // Relies on the agy installer being added last. The pointer stays null until installers()
        // has run, so failAgy() may only follow it.
        agy = made.back();
        return made;
    }

    void failAgy()
    {
        agy->install();
        // The install ends through the event loop, so it is waited for. A failed ASSERT leaves
        // only this helper, which is why the tests call it inside ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(test::waitUntil([&] { return !agy->hasTask(); }));
    }

    // Declared first and so destroyed last: the folder is removed only after the stores that keep
    // files in it are gone.
    QTemporaryDir folders;
    ProjectStore store { folders.filePath(QStringLiteral("projects.json")) };
    BrisentaStore database { folders.filePath(QStringLiteral("brisenta/app.db")) };
    BrisentaProjects onboarding { database };
    EngineInstaller* agy = nullptr;
};

} // namespace

TEST_F(EngineSetupPictures, InTheWelcomeScreen)
{
    WelcomeView welcome(store, onboarding, installers());
    ASSERT_NO_FATAL_FAILURE(failAgy());
    // Pictures are taken once no check is running, so they don't catch a card halfway.
    ASSERT_TRUE(test::waitUntil([&] { return !welcome.setup()->isChecking(); }));
    for (const auto& [width, name] : { std::pair { 720, "narrow" }, std::pair { 1100, "wide" } }) {
        welcome.resize(width, 980);
        welcome.show();
        test::saveWidgetPictures(welcome, QStringLiteral("engine-setup-welcome-") + name);
    }
}

TEST_F(EngineSetupPictures, InTheEnginesPane)
{
    onboarding.finishOnboarding(true);
    EnginesSettings pane(AppSettings::shared(), onboarding, installers());
    ASSERT_NO_FATAL_FAILURE(failAgy());
    pane.resize(680, 1020);
    pane.show();
    ASSERT_TRUE(test::waitUntil([&] { return AppSettings::shared().engineSelectionConfigured(); }));
    ASSERT_TRUE(test::waitUntil([&] { return !pane.setup().isChecking(); }));
    // The output group starts closed, so it is opened by a click to get the failed script's lines
    // into the picture.
    QTest::mouseClick(pane.chooser()->card(HarnessProvider::gemini)->outputToggle(), Qt::LeftButton);
    test::saveWidgetPictures(pane, QStringLiteral("engine-setup-pane"));
}
