// The Hosts settings pane and the add-remote-project sheet, reached as a
// person reaches them: the built program under a virtual display, driven by xdotool.

#include "tests/app/EndToEnd/EndToEndFixture.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Walks one launch through both places that tell a user without hosts where to begin, first the
// sheet, then the settings pane. Each step polls the program's notes until the last input has
// taken effect.
class HostsEndToEnd : public test::EndToEndFixture {};

} // namespace

TEST_F(HostsEndToEnd, SettingsShowTheHostsPaneAndTheWelcomeOpensTheAddRemoteProjectSheet)
{
    // Must precede the start: a fresh home otherwise opens on engine set-up, which would cover the
    // welcome.
    skipEngineSetup();
    startProgram();
    focusWindow();

    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("welcomeAddRemoteProject"),
                                [&] { return note(QStringLiteral("sheet")) == QLatin1String("Add Remote Project"); }))
        << contextLog().toStdString();
    // A wrong text here fails the test but still lets the settings half run.
    EXPECT_TRUE(test::waitUntil([&] {
        return note(QStringLiteral("addRemoteProject")) == QStringLiteral("No hosts — add one in Settings → Hosts");
    }))
        << contextLog().toStdString();
    saveWindowPicture(QStringLiteral("e2e-add-remote-project"));
    keys(QStringLiteral("Escape"));
    // The sheet has to be gone before the shortcut, or the keys could reach it instead of the
    // window.
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("sheet")) == QLatin1String("none"); }, 20000))
        << contextLog().toStdString();

    keys(QStringLiteral("ctrl+comma"));
    // Settings open at Appearance, so a later "Hosts" note can only come from the row's click.
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("settingsPane")) == QLatin1String("Appearance"); }, 20000))
        << contextLog().toStdString();
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("settingsRow.hosts"),
                                [&] { return note(QStringLiteral("settingsPane")) == QLatin1String("Hosts"); }))
        << contextLog().toStdString();
    EXPECT_TRUE(test::waitUntil([&] {
        return note(QStringLiteral("hostsPane"))
            == QStringLiteral("No hosts yet. Add the Linux server that runs mirovanti-hostd.");
    }))
        << contextLog().toStdString();
    saveWindowPicture(QStringLiteral("e2e-hosts-pane"));
}
