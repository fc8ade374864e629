// The section wheel in the built program under a virtual X display, driven by
// xdotool as a person would: a real lone Alt tap opens it over the window,
// pointing at Work shows the projects as bubbles, clicking one selects that
// project, and a second tap closes it. Pictured light and dark.

#include "tests/app/EndToEnd/EndToEndFixture.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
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

    // The whole display as it is, saved as <build>/pictures/<name>.png: the wheel is a window of its own
    // over the main one.
    void saveScreenPicture(const QString& name)
    {
        const QString xwd = QStandardPaths::findExecutable(QStringLiteral("xwd"));
        if (xwd.isEmpty())
            return;
        ChildProcess::Options options;
        options.executable = xwd;
        options.arguments = { QStringLiteral("-silent"), QStringLiteral("-root"), QStringLiteral("-out"),
            home.filePath(QStringLiteral("screen.xwd")) };
        options.environment = environment();
        ASSERT_TRUE(ChildProcess::start(options)->waitForFinished(20000));
        QFile file(home.filePath(QStringLiteral("screen.xwd")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QImage picture = test::readXwd(file.readAll());
        if (picture.isNull()) {
            std::fprintf(stderr, "no picture %s: the display gave no readable dump\n", qPrintable(name));
            return;
        }
        QDir().mkpath(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures"));
        EXPECT_TRUE(picture.save(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures/") + name + QStringLiteral(".png")));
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
        saveScreenPicture(QStringLiteral("end-to-end-section-wheel-work-") + QLatin1String(appearance));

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
