// The Claude & models and Account settings panes, reached as a person reaches
// them, and the Google step of a new installation's first start: the built
// program under a virtual display, driven by xdotool.

#include "tests/app/EndToEnd/EndToEndFixture.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class AccountPanesEndToEnd : public test::EndToEndFixture {};

} // namespace

TEST_F(AccountPanesEndToEnd, TheClaudeAndAccountPanesAreReachedFromTheSettingsSidebar)
{
    skipEngineSetup();
    startProgram();
    focusWindow();
    keys(QStringLiteral("ctrl+comma"));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("settingsPane")) == QLatin1String("Appearance"); }, 20000))
        << contextLog().toStdString();
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("settingsRow.claude"),
                                [&] { return note(QStringLiteral("settingsPane")) == QLatin1String("Claude Code"); }))
        << contextLog().toStdString();
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("settingsRow.account"),
                                [&] { return note(QStringLiteral("settingsPane")) == QLatin1String("Agent accounts"); }))
        << contextLog().toStdString();
    EXPECT_TRUE(note(QStringLiteral("googleStep")).isEmpty()) << "the home had the step behind it";
}

TEST_F(AccountPanesEndToEnd, ANewInstallationIsOfferedTheGoogleStepAndSkippingLeadsToTheWelcome)
{
    ASSERT_TRUE(QFile::remove(defaultsPath()));
    startProgram();
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("googleStep")) == QLatin1String("Sign in with Google"); },
                                30000))
        << contextLog().toStdString();
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("googleStepSkip"),
                                [&] { return !note(QStringLiteral("engineSetup")).isEmpty(); }))
        << contextLog().toStdString();
    Json defaults;
    EXPECT_TRUE(test::waitUntil(
        [&] {
            QFile file(defaultsPath());
            defaults = Json::parse(file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string(),
                                   nullptr, false);
            return defaults.is_object() && defaults.value("mirovanti.onboarding.googleStepDone", false);
        },
        20000))
        << defaults.dump();
    EXPECT_TRUE(defaults.value("mirovanti.onboarding.googleStepEligible", false)) << defaults.dump();
}
