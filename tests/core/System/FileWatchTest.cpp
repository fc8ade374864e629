/*
 * Makes real changes to files and folders in a temporary folder and checks which kinds of change a
 * watch reports for them. A recorder gathers the reports on the dispatcher thread while the test
 * thread polls it. An expected report is waited for; an unwanted one is given a fixed quiet span
 * in which to turn up. Setup writes come before the watch is made, so that they are not counted as
 * changes.
 */
#include "core/System/FileWatch.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <functional>
#include <mutex>

using namespace mirovanti;

namespace {

// No event tells of a change never reported: a span in which the watch, which reports
// as soon as the kernel tells it, would have reported one.
constexpr unsigned long quietSpanMs = 150;

// Appends and creates the file if it is missing, so one helper serves both to make an entry and to
// change one. A failed assertion leaves only this helper, not the test that called it.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
    file.write(bytes);
}

// Gathers what a watch reports, from the dispatcher thread.
struct Recorder {
    // The handler holds this for its whole update, so seen() cannot read the flags while they are
    // being changed.
    std::mutex mutex;
    // The union of the flags reported so far. Nothing clears it, so a kind seen once stays seen.
    FileWatch::Changes changes;
    // Rises even when a report repeats a known kind, which the union of flags cannot show.
    int calls = 0;
    FileWatch::Handler handler()
    {
        // Captures a bare pointer to the recorder, so the recorder has to outlive the watch. The
        // tests declare it first, which destroys it last.
        return [this](FileWatch::Changes c) {
            std::lock_guard lock(mutex);
            changes |= c;
            ++calls;
        };
    }
    FileWatch::Changes seen()
    {
        std::lock_guard lock(mutex);
        return changes;
    }
};

} // namespace

TEST(FileWatch, SortsEventsIntoKinds)
{
    const struct {
        const char* name;
        bool folder;
        std::function<void(const QString& item, const QString& parent)> action;
        FileWatch::Changes expected;
    } cases[] = {
        { "file written", false, [](const QString& item, const QString&) { writeFile(item, "more"); },
            FileWatch::Write },
        { "file mode changed", false,
            [](const QString& item, const QString&) { QFile::setPermissions(item, QFile::ReadOwner); },
            FileWatch::Attrib },
        { "file deleted", false, [](const QString& item, const QString&) { QFile::remove(item); },
            FileWatch::Delete | FileWatch::Attrib },
        { "file renamed", false,
            [](const QString& item, const QString& parent) { QFile::rename(item, parent + QStringLiteral("/moved")); },
            FileWatch::Rename },
        { "entry created in folder", true,
            [](const QString& item, const QString&) { writeFile(item + QStringLiteral("/new"), "x"); },
            FileWatch::Write },
        { "folder created in folder", true,
            [](const QString& item, const QString&) { QDir(item).mkdir(QStringLiteral("sub")); },
            FileWatch::Write | FileWatch::Link },
        // Its entry goes first, which is a write of the folder.
        { "folder deleted", true, [](const QString& item, const QString&) { QDir(item).removeRecursively(); },
            FileWatch::Delete | FileWatch::Write },
        { "folder renamed", true,
            [](const QString& item, const QString& parent) { QDir().rename(item, parent + QStringLiteral("/moved")); },
            FileWatch::Rename },
    };
    for (const auto& c : cases) {
        QTemporaryDir parent;
        const QString item = parent.filePath(QStringLiteral("item"));
        if (c.folder) {
            ASSERT_TRUE(QDir(parent.path()).mkdir(QStringLiteral("item")));
            // With an entry inside, removing the folder has to change its list of entries first,
            // which is where the expected write comes from.
            writeFile(item + QStringLiteral("/existing"), "x");
        } else {
            writeFile(item, "content");
        }
        Recorder recorder;
        FileWatch watch(item, recorder.handler());
        c.action(item, parent.path());
        // The flags may come in separate reports, so the wait ends only when all of them are
        // there: a deleted file needs both Delete and Attrib.
        EXPECT_TRUE(test::waitUntil([&] { return (recorder.seen() & c.expected) == c.expected; })) << c.name;
        QThread::msleep(quietSpanMs);
        // Takes the expected flags away and wants nothing left. A Link reported for a plain new
        // file, for example, would remain here.
        EXPECT_EQ(recorder.seen() & ~c.expected, FileWatch::Changes()) << c.name;
    }
}

TEST(FileWatch, AFolderIgnoresWritesToTheFilesInside)
{
    QTemporaryDir folder;
    const QString inside = folder.filePath(QStringLiteral("inside.txt"));
    writeFile(inside, "x");
    Recorder recorder;
    FileWatch watch(folder.path(), recorder.handler());
    for (int i = 0; i < 5; ++i)
        writeFile(inside, "more");
    QThread::msleep(quietSpanMs);
    // Counts calls and not flags, so that even a report without flags would fail.
    EXPECT_EQ(recorder.calls, 0);
}

TEST(FileWatch, FailsWithTheSystemsReason)
{
    try {
        FileWatch watch(QStringLiteral("/no/such/item"), [](FileWatch::Changes) {});
        ADD_FAILURE() << "watching a missing path";
    } catch (const SystemError& e) {
        EXPECT_EQ(e.systemError(), ENOENT);
        EXPECT_EQ(e.message(), QStringLiteral("No such file or directory"));
    }
}

TEST(FileWatch, TwoWatchesOfOneItemAreIndependent)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("shared.txt"));
    writeFile(path, "x");
    Recorder first, second;
    // Held by pointer so that the test can end this watch midway while its recorder lives on.
    auto firstWatch = std::make_unique<FileWatch>(path, first.handler());
    {
        FileWatch secondWatch(path, second.handler());
        writeFile(path, "a");
        EXPECT_TRUE(test::waitUntil([&] { return first.seen() && second.seen(); }));
    }
    // The second is gone; the first still hears, and after its end nothing runs.
    const int before = first.calls;
    writeFile(path, "b");
    EXPECT_TRUE(test::waitUntil([&] { return first.calls > before; }));
    // The count is read after the watch has been destroyed, so a report that arrived before its
    // end is not held against it.
    firstWatch.reset();
    const int after = first.calls;
    writeFile(path, "c");
    QThread::msleep(quietSpanMs);
    EXPECT_EQ(first.calls, after);
}
