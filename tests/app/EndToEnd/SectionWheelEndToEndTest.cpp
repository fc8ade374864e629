// The section wheel in the built program under a virtual X display, driven by
// xdotool as a person would: a real lone Alt tap opens it over the window,
// pointing at Work shows the projects as bubbles, clicking one selects that
// project, and a second tap closes it. Pictured light and dark.

#include "tests/app/EndToEnd/EndToEndFixture.h"

#include <QColor>
#include <QDir>
#include <algorithm>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class SectionWheelEndToEnd : public test::EndToEndFixture {
protected:
    // Two projects, "shop" selected, as the program finds them at its start.
    void seedTwoProjects()
    {
        std::vector<Project> projects;
        for (const char* name : { "shop", "blog" }) {
            Project project;
            project.name = QString::fromLatin1(name);
            project.path = home.filePath(QStringLiteral("Developer/") + project.name);
            QDir().mkpath(project.path);
            projects.push_back(project);
        }
        QDir().mkpath(home.filePath(QStringLiteral(".local/share/Mirovanti")));
        ProjectStore store(home.filePath(QStringLiteral(".local/share/Mirovanti/projects.json")));
        store.setProjects(projects);
        store.setSelectedProjectID(projects[0].id);
        store.save();
    }

    // A place the program notes, in the main window's coordinates, on the screen.
    QPoint onScreen(const QString& place)
    {
        const QString geometry = tool({ QStringLiteral("getwindowgeometry"), window });
        const QString origin = geometry.section(QStringLiteral("Position: "), 1).section(u' ', 0, 0);
        return QPoint(origin.section(u',', 0, 0).toInt() + place.section(u',', 0, 0).toInt(),
            origin.section(u',', 1, 1).toInt() + place.section(u',', 1, 1).toInt());
    }

    bool wheelIs(const char* state) const { return note(QStringLiteral("sectionWheel")) == QLatin1String(state); }

    // A lone Alt tap until the wheel is in the state: a tap before the window had the keyboard went nowhere.
    ::testing::AssertionResult tapAltUntil(const char* state)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            focusWindow();
            keys(QStringLiteral("alt"));
            if (test::waitUntil([&] { return wheelIs(state); }, 10000))
                return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "the wheel never became " << state << "; notes:\n"
                                             << contextLog().toStdString();
    }
};

} // namespace

TEST_F(SectionWheelEndToEnd, ALoneAltTapOpensTheWheelAndABubbleSelectsItsProject)
{
    seedTwoProjects();
    skipEngineSetup();
    for (const char* appearance : { "light", "dark" }) {
        SCOPED_TRACE(appearance);
        ASSERT_NO_FATAL_FAILURE(setDefault("appAppearance", appearance));
        ASSERT_NO_FATAL_FAILURE(startProgram());
        ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("shop"); }, 60000))
            << contextLog().toStdString();
        ASSERT_TRUE(tapAltUntil("open"));

        // Pointing at Work shows its projects, the selected one first.
        QString work;
        ASSERT_TRUE(test::waitUntil(
            [&] { return (work = note(QStringLiteral("place.sectionWheel.work"))).contains(u','); }, 20000));
        tool({ QStringLiteral("mousemove"), QStringLiteral("--window"), window, work.section(u',', 0, 0),
            work.section(u',', 1, 1) });
        ASSERT_TRUE(test::waitUntil(
            [&] { return note(QStringLiteral("sectionWheel.bubbles")) == QLatin1String("shop, blog"); }, 20000))
            << contextLog().toStdString();
        // Only the disc and its bubbles cover the window: around the disc, inside the wheel's square,
        // the window shows as it does beside the square; the first bubble is drawn.
        const QPoint centre = onScreen(work) + QPoint(0, 102);
        const QPoint bubble = onScreen(note(QStringLiteral("place.sectionWheel.bubble.0")));
        const QPoint beside = centre + QPoint(379 + 12, 0);
        const std::vector<QPoint> around { centre - QPoint(165, 0), centre + QPoint(165, 0), centre + QPoint(0, 165),
            centre - QPoint(360, 360) };
        QImage shown;
        const auto coversOnlyItsDisc = [&] {
            shown = screen();
            if (shown.isNull() || !shown.rect().contains(beside))
                return false;
            const QRgb window = shown.pixel(beside);
            return shown.pixel(bubble) != window
                && std::all_of(around.begin(), around.end(), [&](QPoint at) { return shown.pixel(at) == window; });
        };
        EXPECT_TRUE(test::waitUntil(coversOnlyItsDisc, 20000))
            << "beside the square " << QColor(shown.pixel(beside)).name().toStdString() << ", around the disc "
            << QColor(shown.pixel(around[0])).name().toStdString() << ", "
            << QColor(shown.pixel(around[1])).name().toStdString() << ", "
            << QColor(shown.pixel(around[2])).name().toStdString() << ", "
            << QColor(shown.pixel(around[3])).name().toStdString();
        savePicture(shown, QStringLiteral("end-to-end-section-wheel-work-") + QLatin1String(appearance));

        // The second bubble is blog: a click selects it in the sidebar and closes the wheel.
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.sectionWheel.bubble.1"),
            [&] { return note(QStringLiteral("project")) == QLatin1String("blog"); }))
            << contextLog().toStdString();
        EXPECT_TRUE(test::waitUntil([&] { return wheelIs("closed"); }, 20000));

        // A tap opens it again, a second tap closes it.
        ASSERT_TRUE(tapAltUntil("open"));
        ASSERT_TRUE(tapAltUntil("closed"));

        focusWindow();
        keys(QStringLiteral("ctrl+q"));
        ASSERT_TRUE(
            test::waitUntil([&] { return note(QStringLiteral("alert")) == QLatin1String("Quit Mirovanti?"); }, 20000));
        keys(QStringLiteral("Return"));
        ASSERT_TRUE(program->waitForFinished(30000));
        program.reset();
        // The next start begins from shop again.
        seedTwoProjects();
    }
}
