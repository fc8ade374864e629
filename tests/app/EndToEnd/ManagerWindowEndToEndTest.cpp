// The manager window of the built program, opened with its shortcut as a person opens it.

#include "tests/app/EndToEnd/EndToEndFixture.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Writes a project list into the run's home folder, starts the program, sends ctrl+shift+m and
// waits for a window with the manager's title. The chips are then read from a note the program
// reports, in the order the projects were seeded. Seeding has to come before the start, so that
// the list is on disk when the program launches.
class ManagerWindowEndToEnd : public test::EndToEndFixture {
protected:
    void seedProjects(const QStringList& names)
    {
        std::vector<Project> projects;
        for (const QString& name : names) {
            Project project;
            project.name = name;
            project.path = home.filePath(QStringLiteral("Developer/") + name);
            QDir().mkpath(project.path);
            projects.push_back(project);
        }
        QDir().mkpath(home.filePath(QStringLiteral(".local/share/Mirovanti")));
        ProjectStore store(home.filePath(QStringLiteral(".local/share/Mirovanti/projects.json")));
        store.setProjects(projects);
        // Takes the first project, so the list of names must not be empty.
        store.setSelectedProjectID(projects.front().id);
        store.save();
    }
};

} // namespace

TEST_F(ManagerWindowEndToEnd, TheShortcutOpensTheManagerWithAChipPerProject)
{
    seedProjects({ QStringLiteral("web"), QStringLiteral("api") });
    skipEngineSetup();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    focusWindow();
    keys(QStringLiteral("ctrl+shift+m"));
    QString manager;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            // Several windows may match, one per line, and only the first is kept. No match leaves
            // the string empty and the wait goes on.
            manager = tool({ QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Mirovanti Manager$") })
                          .section(u'\n', 0, 0);
            return !manager.isEmpty();
        },
        30000))
        << contextLog().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("managerChips")) == QLatin1String("web | api"); }, 30000))
        << contextLog().toStdString();
    // Set before the picture, which is otherwise taken with the earlier window still current.
    window = manager;
    saveWindowPicture(QStringLiteral("end-to-end-manager-window"));
}
