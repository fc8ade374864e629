/*
 * Carries out storage cleanups on files in temporary folders and on a fake command, then compares
 * the disk, the outcome and the error text with what is expected. Actions go in by two routes: run
 * takes the fake command as it is, while perform refuses a sequence that contains it before the
 * first step has touched anything. Failures arrive as a StorageCleanupError, and its message is
 * what the tests compare. The trash tests really move files into the Trash below the generic data
 * location.
 */
#include "core/Storage/StorageCatalogTable.h"
#include "core/Storage/StorageCleanup.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace mirovanti;

namespace {

// Any subfolder in name must exist already, because QFile creates the file but not its parents.
// EXPECT is used since ASSERT works only in functions that return void. The file is closed, and
// its one byte flushed, when the QFile goes out of scope.
QString makeStorageFile(const QTemporaryDir& folder, const QString& name)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    return path;
}

// The first argument picks what the fake does: the tests below use print, blank, fail and hang.
CleanupAction fakeStorageCommand(const QStringList& arguments)
{
    return CleanupAction::command(test::fake(QStringLiteral("storage-command")), arguments, QStringLiteral("Fake"));
}

// Calls run and not perform, which would refuse the fake command. Success gives the word "ran", so
// one comparison covers both results; exceptions of other types pass through and fail the test.
QString runFailure(const CleanupAction& action, const StorageCleanup::Limits& limits = {})
{
    CleanupOutcome outcome;
    try {
        StorageCleanup::run(action, outcome, limits);
    } catch (const StorageCleanupError& error) {
        return error.message();
    }
    return QStringLiteral("ran");
}

} // namespace

TEST(StorageCleanupRun, TrashingMovesWhatExistsAndSkipsWhatDoesNot)
{
    QTemporaryDir folder;
    const QString file = makeStorageFile(folder, QStringLiteral("old.log"));
    // The second argument comes back unchanged as freedEstimate: 1234 here, although the file
    // holds a single byte. The missing path is skipped without an error, so two paths give one
    // trashed path.
    const CleanupOutcome outcome = StorageCleanup::perform(
        CleanupAction::moveToTrash({ file, folder.filePath(QStringLiteral("missing")) }), 1234);
    EXPECT_EQ(outcome.freedEstimate, 1234);
    ASSERT_EQ(outcome.trashedPaths.size(), 1);
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
    const QString location = outcome.trashedPaths.first();
    EXPECT_TRUE(location.startsWith(trash + QStringLiteral("/files/"))) << location.toStdString();
    EXPECT_TRUE(QFile::exists(location));
    EXPECT_FALSE(QFile::exists(file));
    // The info file is looked up by the name the item has inside the Trash, not by "old.log",
    // since an item can be renamed there when its name is already taken.
    EXPECT_TRUE(QFile::exists(trash + QStringLiteral("/info/") + QFileInfo(location).fileName() + QStringLiteral(".trashinfo")));
}

namespace {

QStringList filesUnder(const QString& folder)
{
    QStringList files;
    // Without QDir::Hidden the files below .cache and .ssh would not be listed, and the comparison
    // would miss them.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    // Cuts the folder and one slash off each path, so folder must come without a trailing slash.
    while (it.hasNext())
        files << it.next().mid(folder.size() + 1);
    files.sort();
    return files;
}

} // namespace

TEST(StorageCleanupRun, AHomeUnderVarHasItsPipCacheCleanedAndNothingElse)
{
    QTemporaryDir home(QStringLiteral("/var/tmp/mirovanti-home-XXXXXX"));
    ASSERT_TRUE(home.isValid());
    const QByteArray testHome = qgetenv("HOME");
    // perform is given no home folder, so the temporary one is put into the environment for the
    // call. The saved value goes back afterwards because the variable is shared by the whole test
    // process.
    qputenv("HOME", home.path().toUtf8());
    for (const char* file : { ".cache/pip/wheels/a.whl", ".cache/pip/http/b", ".cache/fontconfig/c", "Documents/d.txt",
                              ".ssh/id_ed25519" }) {
        QDir().mkpath(QFileInfo(home.filePath(QString::fromLatin1(file))).path());
        makeStorageFile(home, QString::fromLatin1(file));
    }
    const QStringList before = filesUnder(home.path());

    // As scanned: a cleanup is offered only for what was measured.
    const auto categories = StorageCatalog::resolve(
        StorageCatalog::catalog(home.path(), [](const QString&) { return false; }),
        { { home.filePath(QStringLiteral(".cache/pip")), 8192 } }, {}, {});
    const auto pip = std::find_if(categories.begin(), categories.end(),
                                  [](const StorageCategory& c) { return c.id == QLatin1String("pip-cache"); });
    ASSERT_NE(pip, categories.end());
    ASSERT_TRUE(pip->cleanup);
    // The action names the pip folder itself and not the files in it, which is why two cached
    // files count as one trashed path.
    EXPECT_EQ(*pip->cleanup, CleanupAction::moveToTrash({ home.filePath(QStringLiteral(".cache/pip")) }));
    const CleanupOutcome outcome = StorageCleanup::perform(*pip->cleanup, 2);
    qputenv("HOME", testHome);

    EXPECT_EQ(outcome.trashedPaths.size(), 1);
    const QStringList after = filesUnder(home.path());
    EXPECT_EQ(before, (QStringList { ".cache/fontconfig/c", ".cache/pip/http/b", ".cache/pip/wheels/a.whl",
                                     ".ssh/id_ed25519", "Documents/d.txt" }));
    // No Trash entries appear in this list, so the test relies on the generic data location lying
    // outside the temporary home.
    EXPECT_EQ(after, (QStringList { ".cache/fontconfig/c", ".ssh/id_ed25519", "Documents/d.txt" }));
}

TEST(StorageCleanupRun, AnItemThatCannotMoveIsNamedWithHowManyOthersDid)
{
    QTemporaryDir folder;
    const QString first = makeStorageFile(folder, QStringLiteral("a"));
    const QString last = makeStorageFile(folder, QStringLiteral("b"));
    // Nothing can be trashed out of the kernel's own file system.
    const QString failure = runFailure(CleanupAction::moveToTrash({ first, QStringLiteral("/proc/self/status"), last }));
    // The failing path stands between two good ones to show that the run goes on after a failure.
    // The system's reason for it varies, so only the start and the end of the message are
    // compared.
    EXPECT_TRUE(failure.startsWith(QStringLiteral("Some items could not be moved to the Trash:\n/proc/self/status: ")))
        << failure.toStdString();
    EXPECT_TRUE(failure.endsWith(QStringLiteral("\n2 other items were moved to the Trash."))) << failure.toStdString();
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_FALSE(QFile::exists(last));
}

TEST(StorageCleanupRun, CommandsReportTheirOutputAndTheirFailures)
{
    CleanupOutcome outcome;
    // Outputs are joined with a line break, and a step that prints nothing adds no empty line:
    // "a", nothing and "b" give "a\nb".
    StorageCleanup::run(CleanupAction::sequence({ fakeStorageCommand({ QStringLiteral("print"), QStringLiteral("a") }),
                                                  fakeStorageCommand({ QStringLiteral("blank") }),
                                                  fakeStorageCommand({ QStringLiteral("print"), QStringLiteral("b") }) }),
                        outcome);
    EXPECT_EQ(outcome.output, QStringLiteral("a\nb"));

    EXPECT_EQ(runFailure(fakeStorageCommand({ QStringLiteral("fail") })),
              QStringLiteral("The command exited with status 3.\ndisk busy"));

    // A failing step after a trash step leaves the trashed item where it went.
    QTemporaryDir folder;
    const QString file = makeStorageFile(folder, QStringLiteral("c"));
    EXPECT_EQ(runFailure(CleanupAction::sequence({ CleanupAction::moveToTrash({ file }),
                                                   fakeStorageCommand({ QStringLiteral("fail") }) })),
              QStringLiteral("The command exited with status 3.\ndisk busy"));
    EXPECT_FALSE(QFile::exists(file));
}

TEST(StorageCleanupRun, ACommandPastItsDeadlineIsStoppedWithEverythingItStarted)
{
    StorageCleanup::Limits limits;
    limits.deadlineMs = 3000; // time for the fake to start and say what it started
    limits.killGraceMs = 300;
    const QString failure = runFailure(fakeStorageCommand({ QStringLiteral("hang") }), limits);
    ASSERT_TRUE(failure.startsWith(QStringLiteral("The command did not finish within 10 minutes and was stopped.\nstarted ")))
        << failure.toStdString();
    // The second line of the message reads like "started 41 42". Splitting it at spaces and
    // dropping the first word leaves the two process ids.
    const QStringList pids = failure.section(QLatin1Char('\n'), 1).split(QLatin1Char(' ')).mid(1);
    // Without this check an empty list would let the loop below pass having tested nothing.
    ASSERT_EQ(pids.size(), 2);
    for (const QString& pid : pids)
        EXPECT_TRUE(test::waitUntil([&] { return test::processGone(pid.toInt()); })) << pid.toStdString();
}

TEST(StorageCleanupRun, PerformRefusesBeforeAnythingRuns)
{
    QTemporaryDir folder;
    const QString file = makeStorageFile(folder, QStringLiteral("kept"));
    // The trash step comes first and would be harmless alone. The file survives because the
    // refusal of the second step covers the whole sequence, before any step runs.
    EXPECT_THROW(StorageCleanup::perform(CleanupAction::sequence({ CleanupAction::moveToTrash({ file }),
                                                                   fakeStorageCommand({ QStringLiteral("blank") }) }),
                                         0),
                 StorageCleanupError);
    EXPECT_TRUE(QFile::exists(file));
}
