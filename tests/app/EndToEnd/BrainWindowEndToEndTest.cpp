// The Mirovanti Brain window in the built program under a virtual X display,
// driven from outside by xdotool as a person would: the composer's "Brain"
// chip opens it over the window, a model tile and then a region's card store
// the project's role for that kind, Escape closes it and the keys go back to
// the composer; the project settings' "Open Brain…" shows the same view.
// Pictured wide and stacked, light and dark.

#include "tests/app/EndToEnd/EndToEndFixture.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class BrainWindowEndToEnd : public test::EndToEndFixture {
protected:
    // The role the project stores for a kind, as its stored text; empty while it stores none.
    QString storedRole(const char* kind) const
    {
        QFile file(defaultsPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const Json values = Json::parse(file.readAll().toStdString(), nullptr, false);
        if (!values.is_object())
            return {};
        for (const auto& [key, value] : values.items())
            if (QString::fromStdString(key).startsWith(QLatin1String("projectThreadRoles."))
                && key != "projectThreadRoles.legacySeed" && value.is_object() && value.contains(kind)
                && value[kind].is_string())
                return QString::fromStdString(value[kind].get<std::string>());
        return {};
    }

    void resizeWindow(const char* width, const char* height)
    {
        findWindow();
        tool({QStringLiteral("windowsize"), window, QLatin1String(width), QLatin1String(height)});
        focusWindow();
    }

    void openFromTheChip()
    {
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.composer.brain"),
                                    [&] { return note(QStringLiteral("brainWindow")) == QLatin1String("open"); }))
            << contextLog().toStdString();
    }

    void closeByEscape()
    {
        focusWindow();
        keys(QStringLiteral("Escape"));
        ASSERT_TRUE(
            test::waitUntil([&] { return note(QStringLiteral("brainWindow")) == QLatin1String("none"); }, 20000))
            << contextLog().toStdString();
    }

    void quitProgram()
    {
        focusWindow();
        keys(QStringLiteral("ctrl+q"));
        ASSERT_TRUE(
            test::waitUntil([&] { return note(QStringLiteral("alert")) == QLatin1String("Quit Mirovanti?"); }, 20000))
            << "the quit alert did not appear";
        keys(QStringLiteral("Return"));
        ASSERT_TRUE(program->waitForFinished(30000)) << "the program did not quit";
        program.reset();
    }
};

} // namespace

TEST_F(BrainWindowEndToEnd, TheBrainChipOpensTheWindowInWhichARegionGetsItsModel)
{
    seedProject(QStringLiteral("atlas"));
    skipEngineSetup();
    for (const char* appearance : {"light", "dark"}) {
        SCOPED_TRACE(appearance);
        const QString suffix = QLatin1Char('-') + QLatin1String(appearance);
        const bool first = QLatin1String(appearance) == QLatin1String("light");
        ASSERT_NO_FATAL_FAILURE(setDefault("appAppearance", appearance));
        QFile::remove(home.filePath(QStringLiteral(".local/state/log/mirovanti/context.log")));
        ASSERT_NO_FATAL_FAILURE(startProgram());
        ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("atlas"); }, 60000))
            << contextLog().toStdString();
        ASSERT_NO_FATAL_FAILURE(resizeWindow("1400", "800"));

        // The composer has the keys before the chip is clicked.
        if (first) {
            ASSERT_NO_FATAL_FAILURE(sendMessage(QStringLiteral("before the brain")));
            ASSERT_TRUE(test::waitUntil(
                [&] { return note(QStringLiteral("transcript")) == QLatin1String(test::fakeReply); }, 30000))
                << contextLog().toStdString();
        }
        ASSERT_NO_FATAL_FAILURE(openFromTheChip());
        EXPECT_NE(note(QStringLiteral("sheet")), QLatin1String("Model Roles"));

        if (first) {
            // A model, then a region: the project stores that model for the region's kind.
            EXPECT_NE(storedRole("research"), QLatin1String("claude/haiku"));
            ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.brain.tile.claude/haiku"), [&] {
                return note(QStringLiteral("brainSelected")) == QLatin1String("claude/haiku");
            })) << contextLog().toStdString();
            ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.brain.region.research"),
                                        [&] { return storedRole("research") == QLatin1String("claude/haiku"); }))
                << contextLog().toStdString();
            ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.brain.tile.claude/haiku"), [&] {
                return note(QStringLiteral("brainSelected")) == QLatin1String("claude/haiku");
            })) << contextLog().toStdString();
        }
        saveWindowPicture(QStringLiteral("end-to-end-brain-window-wide") + suffix);

        // Escape closes it and typing goes into the composer again: Return sends what was typed.
        ASSERT_NO_FATAL_FAILURE(closeByEscape());
        if (first) {
            type(QStringLiteral("after the brain"));
            keys(QStringLiteral("Return"));
            ASSERT_TRUE(test::waitUntil(
                [&] { return note(QStringLiteral("transcriptShown")).contains(QLatin1String("| after the brain |")); },
                30000))
                << "the message typed after closing was not sent; notes:\n"
                << contextLog().toStdString();
        }

        // Stacked at a narrower window.
        ASSERT_NO_FATAL_FAILURE(resizeWindow("900", "700"));
        ASSERT_NO_FATAL_FAILURE(openFromTheChip());
        saveWindowPicture(QStringLiteral("end-to-end-brain-window-stacked") + suffix);
        ASSERT_NO_FATAL_FAILURE(closeByEscape());

        if (first) {
            // Project Settings → Engines → "Open Brain…" shows the same view in place of the page.
            ASSERT_NO_FATAL_FAILURE(resizeWindow("1400", "1000"));
            keys(QStringLiteral("ctrl+alt+comma"));
            ASSERT_TRUE(test::waitUntil(
                [&] { return note(QStringLiteral("projectSettings")) == QLatin1String("General"); }, 20000))
                << contextLog().toStdString();
            ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.projectSettings.Engines"), [&] {
                return note(QStringLiteral("projectSettings")) == QLatin1String("Engines");
            })) << contextLog().toStdString();
            ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.projectSettings.openBrain"), [&] {
                return note(QStringLiteral("projectSettings")) == QLatin1String("Brain")
                    && note(QStringLiteral("brainView")) == QLatin1String("shown");
            })) << contextLog().toStdString();
            saveWindowPicture(QStringLiteral("end-to-end-brain-project-settings") + suffix);
        }
        ASSERT_NO_FATAL_FAILURE(quitProgram());
    }
}
