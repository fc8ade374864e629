// A new user skips engine set-up and reaches the Engines settings pane as a
// person does: the built program under a virtual display, driven by xdotool.

#include "tests/app/EndToEnd/EndToEndFixture.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class EngineSetupEndToEnd : public test::EndToEndFixture {};

} // namespace

TEST_F(EngineSetupEndToEnd, ASkippedSetupIsFinishedFromTheEnginesPane)
{
    startProgram();
    QString setup;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            setup = note(QStringLiteral("engineSetup"));
            return setup.contains(QLatin1String("Claude: Installed")) && setup.contains(QLatin1String("Codex: Installed"))
                && setup.contains(QStringLiteral("Antigravity (agy): Not installed · Install"));
        },
        30000))
        << "engine set-up shows: " << setup.toStdString();
    ASSERT_TRUE(press(QStringLiteral("engineSetupSkip")));

    focusWindow();
    keys(QStringLiteral("ctrl+comma"));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("settingsPane")) == QLatin1String("Appearance"); }, 20000))
        << contextLog().toStdString();
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("settingsRow.engines"),
        [&] { return note(QStringLiteral("settingsPane")) == QLatin1String("Agent engines"); }))
        << contextLog().toStdString();

    // Its first appearance stored the selection from the engines' switches.
    QByteArray defaults;
    EXPECT_TRUE(test::waitUntil(
        [&] {
            QFile file(home.filePath(QStringLiteral(".config/dev.mirovanti.Mirovanti.json")));
            defaults = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            return defaults.contains("\"selectedEngines\"");
        },
        20000))
        << defaults.toStdString();
}
