/*
 * Changes folders and then asks a folder watch what happened to the entries since it was last
 * asked. The answer is optional: an empty list means nothing changed, while no value means the
 * changes cannot be told, because the folder at the path is gone or replaced or too many changes
 * piled up. The tests ask right after acting, without waiting, so a change has to be in the very
 * next answer. A folder that cannot be watched makes the constructor throw.
 */
#include "core/System/FolderChanges.h"
#include "core/Foundation/StoredFile.h"
#include "core/System/SystemError.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace mirovanti;

namespace {

using Kind = FolderChanges::Kind;

// Truncates and rewrites the same file, so an existing entry counts as written. The atomic writer
// used below puts another file in its place, which counts as moved in.
void putFolderFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// Wants the exact pair of name and kind but lets others stand beside it, since one action can
// cause several changes: making a file both creates it and writes to it.
bool hasChange(const std::vector<FolderChanges::Change>& changes, const char* name, Kind kind)
{
    return std::find(changes.begin(), changes.end(), FolderChanges::Change {QString::fromUtf8(name), kind})
        != changes.end();
}

// Runs the shell command in a process of its own and waits for it.
void inAnotherProcess(const QString& folder, const char* command)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child must not return from here, or a second copy of the test program would go on
    // running the tests. It ends by _exit, which skips the exit handlers and buffered output
    // copied from the parent.
    if (child == 0) {
        if (chdir(QFile::encodeName(folder).constData()) != 0)
            _exit(127);
        execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
        // Reached only when execl fails, since it does not return otherwise. The nonzero status
        // then fails the parent's last assertion.
        _exit(127);
    }
    int status = 0;
    // Once this returns the command has ended, so its changes are already made when the caller
    // goes on.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
}

} // namespace

TEST(FolderChanges, TellsWhatHappenedToEachEntry)
{
    const struct {
        const char* name;
        std::function<void(const QString& folder)> action;
        const char* entry;
        Kind expected;
    } cases[] = {
        {"made", [](const QString& f) { putFolderFile(f + "/new.json", "{}"); }, "new.json", Kind::created},
        {"written in place", [](const QString& f) { putFolderFile(f + "/old.json", "{\"a\":2}"); }, "old.json",
            Kind::written},
        {"replaced atomically", [](const QString& f) { writeFileAtomically(f + "/old.json", "{\"a\":3}"); },
            "old.json", Kind::movedIn},
        {"removed", [](const QString& f) { QFile::remove(f + "/old.json"); }, "old.json", Kind::deleted},
        {"renamed away", [](const QString& f) { QFile::rename(f + "/old.json", f + "/old.json.bak"); }, "old.json",
            Kind::movedOut},
        {"given a new time",
            [](const QString& f) {
                // One entry for the access time and one for the modification time. The contents
                // stay untouched, so this is a change of attributes and not a write.
                const timespec times[2] {{1700000000, 0}, {1700000000, 0}};
                utimensat(AT_FDCWD, QFile::encodeName(f + "/old.json").constData(), times, 0);
            },
            "old.json", Kind::attributes},
    };
    for (const auto& c : cases) {
        QTemporaryDir folder;
        putFolderFile(folder.path() + "/old.json", "{\"a\":1}");
        FolderChanges changes(folder.path());
        // The file was put there before the watch began, so the first answer has to be empty.
        const auto before = changes.take();
        ASSERT_TRUE(before) << c.name;
        EXPECT_TRUE(before->empty()) << c.name;
        c.action(folder.path());
        const auto after = changes.take();
        ASSERT_TRUE(after) << c.name;
        EXPECT_TRUE(hasChange(*after, c.entry, c.expected)) << c.name;
        const auto again = changes.take();
        ASSERT_TRUE(again) << c.name;
        EXPECT_TRUE(again->empty()) << c.name << ": each change is told once";
    }
}

TEST(FolderChanges, AnotherProcessChangeIsInTheNextAnswer)
{
    QTemporaryDir folder;
    putFolderFile(folder.path() + "/task.json", "{\"title\":\"one\"}");
    FolderChanges changes(folder.path());
    ASSERT_TRUE(changes.take());
    // No wait between the other process's end and the question.
    inAnotherProcess(folder.path(), "printf '{\"title\":\"two\"}' > task.json");
    const auto after = changes.take();
    ASSERT_TRUE(after);
    // The shell's redirection truncates the file that is already there and writes into it, hence
    // written and not created or moved in.
    EXPECT_TRUE(hasChange(*after, "task.json", Kind::written));
}

TEST(FolderChanges, NoAnswerOnceTheFolderIsGoneOrReplaced)
{
    const struct {
        const char* name;
        std::function<void(const QString& folder)> action;
    } cases[] = {
        {"removed", [](const QString& f) { QDir(f).removeRecursively(); }},
        {"renamed away", [](const QString& f) { QDir().rename(f, f + "-old"); }},
        {"replaced by another folder",
            [](const QString& f) {
                // The path exists again afterwards but leads to a different folder, so finding
                // something at the path is not enough to go on answering.
                QDir().rename(f, f + "-old");
                QDir().mkpath(f);
            }},
        {"its parent renamed and remade",
            [](const QString& f) {
                const QString parent = QFileInfo(f).absolutePath();
                // The watched folder keeps its own name and entries here; only the path above it
                // changes, and then leads to a new, empty folder.
                QDir().rename(parent, parent + "-old");
                QDir().mkpath(f);
            }},
    };
    for (const auto& c : cases) {
        QTemporaryDir root;
        // Two levels below the temporary root, so that a case can rename the parent without moving
        // the root itself.
        const QString folder = root.path() + "/meta/tasks";
        ASSERT_TRUE(QDir().mkpath(folder));
        FolderChanges changes(folder);
        ASSERT_TRUE(changes.take()) << c.name;
        c.action(folder);
        EXPECT_FALSE(changes.take()) << c.name;
        EXPECT_FALSE(changes.take()) << c.name << ": and none after";
        QDir(root.path() + "/meta-old").removeRecursively();
        QDir(folder + "-old").removeRecursively();
    }
}

TEST(FolderChanges, TooManyChangesUnaskedCountAsLost)
{
    QTemporaryDir folder;
    const QString path = folder.path() + "/lock";
    putFolderFile(path, "");
    FolderChanges changes(folder.path());
    const QByteArray file = QFile::encodeName(path);
    QFile appended(path);
    // Unbuffered, so that each one-byte write reaches the kernel by itself and makes its own
    // event.
    ASSERT_TRUE(appended.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered));
    // Two changes a round make 5000 in all, with no question to the first watch in between. The
    // second watch asks in rounds 0, 500, 1000, 1500 and 2000.
    for (int i = 0; i < 2500; ++i) {
        // Alternating kinds: the kernel folds a repeat of the last unread event.
        const timespec times[2] {{1700000000 + i, 0}, {1700000000 + i, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, file.constData(), times, 0), 0);
        ASSERT_EQ(appended.write("x"), 1);
        // Asked now and then by a second watch of the same folder, which
        // reads the shared queue without emptying this watch's changes.
        if (i % 500 == 0)
            FolderChanges(folder.path()).take();
    }
    // Expects no value at all rather than a list with part of the changes, which a caller could
    // mistake for the whole.
    EXPECT_FALSE(changes.take());
}

TEST(FolderChanges, OnlyLocalFileSystemsAreWatched)
{
    try {
        // This path exists, so the refusal comes from the kind of file system and not from a
        // missing folder.
        FolderChanges changes(QStringLiteral("/proc/self"));
        FAIL() << "/proc was watched";
    } catch (const SystemError& error) {
        EXPECT_EQ(error.systemError(), EOPNOTSUPP);
    }
    EXPECT_THROW(FolderChanges(QStringLiteral("/nonexistent/folder")), SystemError);
}
