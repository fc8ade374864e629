/*
 * Checks how ProjectDirectory chooses between a project's current metadata folder, .mirovanti, and
 * the legacy .qelmar, and when it renames the second to the first. The fixture puts files in a
 * temporary project, resolves either directly on the local host or through an asynchronous one
 * whose hooks make moves fail or answers go missing, then looks at the returned path, the folders
 * left on disk and the captured log. The last test asks git itself which files are ignored.
 */
#include "core/Tasks/ProjectDirectory.h"

#include "tests/core/Tasks/TaskBoardTestSupport.h"

#include <gtest/gtest.h>

#include <QtConcurrent/QtConcurrentRun>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

class ProjectDirectoryTest : public TaskBoardFixture {
protected:
    QString legacy() const { return root() + QStringLiteral("/.qelmar"); }
    QString resolveHere()
    {
        HostFiles files(LocalHost::shared(), root());
        return ProjectDirectory::resolve(root(), files);
    }
    // Takes the asynchronous way to the same resolve and waits for its answer. The root is copied
    // into the lambda, so the work does not depend on the fixture while it runs.
    QString resolveOn(const std::shared_ptr<ProjectHost>& host)
    {
        return awaitBoard(
            withHostFiles(host, root(), [root = root()](HostFiles& files) { return ProjectDirectory::resolve(root, files); }));
    }
    bool existsOn(const QString& path, const std::shared_ptr<ProjectHost>& host)
    {
        return awaitBoard(withHostFiles(host, root(), [path](HostFiles& files) { return ProjectDirectory::exists(path, files); }));
    }

    // Collects the log lines of a test, so that silence can be checked as well as messages.
    BoardLogCapture log;
};

const QString legacyNoticePrefix = QStringLiteral("Project metadata: using ");
const QString migrationFailurePrefix = QStringLiteral("Project metadata migration failed for ");


TEST_F(ProjectDirectoryTest, AProjectWithoutEitherFolderGetsTheCurrentOneUncreated)
{
    // The path is only an answer: nothing is made on disk, as the empty folder list below shows.
    EXPECT_EQ(resolveHere(), meta());
    EXPECT_EQ(resolveOn(std::make_shared<AsyncOnlyHost>()), meta());
    EXPECT_TRUE(folderNames(root()).isEmpty());
    EXPECT_TRUE(log.taken().isEmpty());
}

TEST_F(ProjectDirectoryTest, ALoneLegacyFolderIsMovedToTheCurrentName)
{
    putFile(legacy() + QStringLiteral("/tasks.json"), "{}");
    EXPECT_EQ(ProjectDirectory::peek(root(), LocalHost::shared()), legacy()) << "a peek moves nothing";
    EXPECT_EQ(resolveHere(), meta());
    EXPECT_EQ(folderNames(root()), QStringList {".mirovanti"});
    EXPECT_EQ(fileBytes(meta() + QStringLiteral("/tasks.json")), "{}");
    EXPECT_TRUE(log.taken().isEmpty());

    // A legacy file is moved like a folder.
    QDir(meta()).removeRecursively();
    // The current folder was removed first, because with both present it would win and nothing
    // would be moved.
    putFile(legacy(), "not a folder");
    EXPECT_EQ(resolveOn(std::make_shared<AsyncOnlyHost>()), meta());
    EXPECT_EQ(fileBytes(meta()), "not a folder");
}

TEST_F(ProjectDirectoryTest, WithBothFoldersTheCurrentWinsAndTheNoticeIsSaidOncePerRoot)
{
    QDir().mkpath(legacy());
    QDir().mkpath(meta());
    // Three resolutions over two kinds of host leave a single notice, so what has been said is
    // remembered per root and not per host.
    EXPECT_EQ(resolveHere(), meta());
    EXPECT_EQ(resolveOn(std::make_shared<AsyncOnlyHost>()), meta());
    EXPECT_EQ(resolveHere(), meta());
    EXPECT_EQ(log.taken(), QStringList {legacyNoticePrefix + meta() + QStringLiteral("; leaving legacy ") + legacy()
                                        + QStringLiteral(" untouched")});
    EXPECT_EQ(folderNames(root()), (QStringList {".mirovanti", ".qelmar"}));
}

TEST_F(ProjectDirectoryTest, AFailedMoveUsesTheLegacyFolderAndIsTriedAgainNextTime)
{
    putFile(legacy() + QStringLiteral("/team.md"), "rules");
    auto host = std::make_shared<AsyncOnlyHost>();
    host->beforeMove = [](const QString&, const QString&) { throw HostError::transport(QStringLiteral("disk full")); };
    // A failed move is not an error to the caller, who gets the legacy path and can go on working.
    // Nor is it remembered: the second call tries again, hence two log lines.
    EXPECT_EQ(resolveOn(host), legacy());
    EXPECT_EQ(resolveOn(host), legacy());
    EXPECT_EQ(log.starting(migrationFailurePrefix),
              QStringList(2, migrationFailurePrefix + root() + QStringLiteral(": disk full")));

    host->beforeMove = nullptr;
    EXPECT_EQ(resolveOn(host), meta());
    EXPECT_EQ(fileBytes(meta() + QStringLiteral("/team.md")), "rules");
}

TEST_F(ProjectDirectoryTest, AMoveLostToAnotherProcessUsesTheFolderItMade)
{
    putFile(legacy() + QStringLiteral("/team.md"), "rules");
    auto host = std::make_shared<AsyncOnlyHost>();
    // Another process moves the folder between our look and our move.
    host->beforeMove = [](const QString& from, const QString& to) {
        // Does the real rename first and then reports the source as gone, just as the loser of
        // such a race would see it. Resolution must then find the current folder and log no
        // failure.
        QDir().rename(from, to);
        throw HostError::notFound(from);
    };
    EXPECT_EQ(resolveOn(host), meta());
    EXPECT_TRUE(log.taken().isEmpty());
}

TEST_F(ProjectDirectoryTest, ResolutionsOfOneRootNeverRaceEachOther)
{
    // One of the twelve calls moves the folder, and the others must find it moved. A second
    // attempt at the move would show up as a log line or a wrong path.
    putFile(legacy() + QStringLiteral("/memory/a.md"), "a");
    std::vector<QFuture<QString>> resolutions;
    for (int i = 0; i < 12; ++i)
        resolutions.push_back(QtConcurrent::run([this] { return resolveHere(); }));
    for (auto& resolution : resolutions)
        EXPECT_EQ(awaitBoard(resolution), meta());
    EXPECT_EQ(folderNames(root()), QStringList {".mirovanti"});
    EXPECT_EQ(fileBytes(meta() + QStringLiteral("/memory/a.md")), "a");
    EXPECT_TRUE(log.taken().isEmpty()) << log.taken().join(u'\n').toStdString();
}

TEST_F(ProjectDirectoryTest, HostsThatCannotTell)
{
    putFile(legacy() + QStringLiteral("/x"), "x");
    auto host = std::make_shared<AsyncOnlyHost>();
    host->knowsExistence = false;
    // The legacy folder does exist here, but a peek that gets no answer does not guess in its
    // favour.
    EXPECT_EQ(ProjectDirectory::peek(root(), *host), meta()) << "unknown for both: the current folder";

    // A server that cannot answer counts both folders as present: current, said once.
    host->unreachable = {legacy(), meta()};
    EXPECT_EQ(resolveOn(host), meta());
    EXPECT_EQ(resolveOn(host), meta());
    EXPECT_EQ(log.starting(legacyNoticePrefix).size(), 1);
    EXPECT_TRUE(existsOn(meta(), host));
    // With answers back, the current folder turns out never to have been made and the legacy one
    // is still in place: while the host could not answer, nothing was moved.
    host->unreachable.clear();
    EXPECT_FALSE(existsOn(meta(), host));
    EXPECT_TRUE(existsOn(legacy(), host));
}

// What the program writes only while it runs, or sets aside, stays out of git's view.
TEST_F(ProjectDirectoryTest, GitPassesOverTheRuntimeFilesAndASetAsideJournal)
{
    const QString folder = root() + QStringLiteral("/.mirovanti");
    ASSERT_TRUE(QDir().mkpath(folder));
    HostFiles files(LocalHost::shared(), root());
    // Runs before git init, so the ignore rules need no repository to be written.
    ProjectDirectory::ignoreRuntimeFiles(folder, files);
    ASSERT_EQ(LocalHost::shared().gitBlocking({QStringLiteral("init"), QStringLiteral("-q")}, root(), {}).exitCode, 0);
    for (const char* path : {".mirovanti/tasks/.lock", ".mirovanti/tasks/.journal",
                             ".mirovanti/tasks/.journal.unreadable-20270103-064613",
                             ".mirovanti/tasks/.journal.unreadable-20270103-064613-2"}) {
        // check-ignore exits with 0 for an ignored path and 1 for one that is not. Its quiet mode
        // takes a single path, so each is asked about separately.
        const HostGitResult checked = LocalHost::shared().gitBlocking(
            {QStringLiteral("check-ignore"), QStringLiteral("-q"), QString::fromLatin1(path)}, root(), {});
        EXPECT_EQ(checked.exitCode, 0) << path;
    }
    const HostGitResult plan = LocalHost::shared().gitBlocking(
        {QStringLiteral("check-ignore"), QStringLiteral("-q"), QStringLiteral(".mirovanti/tasks/plan.json")}, root(), {});
    // The board's own header must stay visible to git. Exactly 1 is expected because git reports
    // its own failures with other codes.
    EXPECT_EQ(plan.exitCode, 1);
}

} // namespace
