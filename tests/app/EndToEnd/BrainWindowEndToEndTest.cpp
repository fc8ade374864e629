// The Mirovanti Brain window in the built program under a virtual X display,
// driven from outside by xdotool as a person would: the composer's "Brain"
// chip opens it over the window, a model tile and then a region's card store
// the project's role for that kind, Escape closes it and the keys go back to
// the composer; the project settings' "Open Brain…" shows the same view.
// Pictured wide and stacked, light and dark. A tile dragged onto a card
// assigns its model; the same text dragged from another application's window
// is refused. While another application has the keys the map is in the
// background, and active again once the program is in front.

#include "tests/app/EndToEnd/EndToEndFixture.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <csignal>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class BrainWindowEndToEnd : public test::EndToEndFixture {
protected:
    void TearDown() override
    {
        if (other) {
            other->sendSignal(SIGTERM);
            other->waitForFinished(5000);
        }
        EndToEndFixture::TearDown();
    }

    // A window of another application at a place of the screen the main window leaves free; its id.
    QString startOtherApplication(const QString& executable, const QStringList& arguments, const char* title)
    {
        ChildProcess::Options options;
        options.executable = executable;
        options.arguments = arguments;
        options.environment = environment();
        other = ChildProcess::start(options);
        QString id;
        test::waitUntil(
            [&] {
                id = tool({ QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                              QLatin1Char('^') + QLatin1String(title) + QLatin1Char('$') })
                         .section(u'\n', 0, 0);
                return !id.isEmpty();
            },
            20000);
        return id;
    }

    // Moves the pointer to where the program noted a control, a pixel further each time, until the
    // condition holds: a drag hovering there reaches the control with the next motion.
    ::testing::AssertionResult hoverUntil(const QString& key, const std::function<bool()>& condition)
    {
        const QString place = note(key);
        for (int nudge = 0; nudge < 6; ++nudge) {
            tool({ QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                QString::number(place.section(u',', 0, 0).toInt() + nudge), place.section(u',', 1, 1) });
            if (test::waitUntil(condition, 5000))
                return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "the pointer over " << key.toStdString() << " changed nothing; notes:\n"
                                             << contextLog().toStdString();
    }

    std::unique_ptr<ChildProcess> other;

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

TEST_F(BrainWindowEndToEnd, ARoleDraggedFromATileOntoACardIsTakenButNotTheSameTextFromAnotherApplication)
{
    const QString dragSource = QStringLiteral(MIROVANTI_DRAG_SOURCE);
    seedProject(QStringLiteral("atlas"));
    skipEngineSetup();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("atlas"); }, 60000))
        << contextLog().toStdString();
    tool({ QStringLiteral("windowmove"), window, QStringLiteral("0"), QStringLiteral("0") });
    ASSERT_NO_FATAL_FAILURE(resizeWindow("1400", "800"));
    ASSERT_NO_FATAL_FAILURE(openFromTheChip());
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.brain.tile.claude/haiku"), [&] {
        return note(QStringLiteral("brainSelected")) == QLatin1String("claude/haiku");
    })) << contextLog().toStdString();
    ASSERT_TRUE(
        test::waitUntil([&] { return note(QStringLiteral("place.brain.region.research")).contains(u','); }, 20000));

    // The tile's own text, dragged from another application's window onto the research card: refused,
    // though a model is selected.
    const QString result = home.filePath(QStringLiteral("drag-result"));
    const QString source = startOtherApplication(dragSource,
        { QStringLiteral("mirovanti-role:claude/haiku"), QStringLiteral("1500"), QStringLiteral("100"), result },
        "drag source");
    ASSERT_FALSE(source.isEmpty()) << "the other application showed no window";
    tool({ QStringLiteral("mousemove"), QStringLiteral("--window"), source, QStringLiteral("160"), QStringLiteral("60"),
        QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"), QStringLiteral("--window"),
        source, QStringLiteral("190"), QStringLiteral("60") });
    findWindow();
    ASSERT_TRUE(hoverUntil(QStringLiteral("place.brain.region.research"),
        [&] { return note(QStringLiteral("brainDrag")) == QLatin1String("research refused"); }));
    tool({ QStringLiteral("mouseup"), QStringLiteral("1") });
    ASSERT_TRUE(test::waitUntil(
        [&] {
            QFile file(result);
            return file.open(QIODevice::ReadOnly) && file.readAll() == "refused\n";
        },
        20000))
        << "the other application's drag did not end refused";
    EXPECT_EQ(storedRole("research"), QString());

    // The same model dragged from its tile onto the card: taken, and the project stores it for the kind.
    const QString tile = note(QStringLiteral("place.brain.tile.claude/haiku"));
    const int x = tile.section(u',', 0, 0).toInt();
    tool({ QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x),
        tile.section(u',', 1, 1), QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
        QStringLiteral("--window"), window, QString::number(x + 20), tile.section(u',', 1, 1) });
    ASSERT_TRUE(hoverUntil(QStringLiteral("place.brain.region.research"),
        [&] { return note(QStringLiteral("brainDrag")) == QLatin1String("research taken"); }));
    tool({ QStringLiteral("mouseup"), QStringLiteral("1") });
    EXPECT_TRUE(test::waitUntil([&] { return storedRole("research") == QLatin1String("claude/haiku"); }, 20000))
        << contextLog().toStdString();
}

TEST_F(BrainWindowEndToEnd, TheMapIsInTheBackgroundWhileAnotherApplicationHasTheKeys)
{
    const QString xlogo = QStandardPaths::findExecutable(QStringLiteral("xlogo"));
    if (xlogo.isEmpty())
        SKIP_MISSING("xlogo is needed (scripts/install-deps installs x11-apps)");
    seedProject(QStringLiteral("atlas"));
    skipEngineSetup();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("atlas"); }, 60000))
        << contextLog().toStdString();
    tool({ QStringLiteral("windowmove"), window, QStringLiteral("0"), QStringLiteral("0") });
    ASSERT_NO_FATAL_FAILURE(resizeWindow("1400", "800"));
    ASSERT_NO_FATAL_FAILURE(openFromTheChip());
    ASSERT_TRUE(
        test::waitUntil([&] { return note(QStringLiteral("brainActivity")) == QLatin1String("active"); }, 20000))
        << contextLog().toStdString();

    // Another application takes the keys while the main window stays shown and uncovered beside it: no
    // window of this program is active, so the map's animations stop.
    const QString logo
        = startOtherApplication(xlogo, { QStringLiteral("-geometry"), QStringLiteral("300x200+1550+100") }, "xlogo");
    ASSERT_FALSE(logo.isEmpty()) << "xlogo showed no window";
    tool({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), logo });
    EXPECT_TRUE(
        test::waitUntil([&] { return note(QStringLiteral("brainActivity")) == QLatin1String("background"); }, 20000))
        << contextLog().toStdString();
    EXPECT_EQ(note(QStringLiteral("brainWindow")), QLatin1String("open"));
    saveWindowPicture(QStringLiteral("end-to-end-brain-map-background"));

    // The program in front again: the map is active again.
    focusWindow();
    EXPECT_TRUE(
        test::waitUntil([&] { return note(QStringLiteral("brainActivity")) == QLatin1String("active"); }, 20000))
        << contextLog().toStdString();
}
