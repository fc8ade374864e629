#pragma once

// What the task board tests share: a project folder in a temporary
// directory, its files read and written directly, the log lines the board
// writes, and a server whose answers the test steers.

#include "tests/support/FakeRemoteHost.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"
#include "core/Host/OfflineHost.h"
#include "core/Tasks/TaskFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <mutex>
#include <map>
#include <set>
#include <sys/stat.h>
#include <tuple>

namespace mirovanti::test {

// The future's value, waiting for it here; its error is thrown.
template <typename T>
T awaitBoard(QFuture<T> future)
{
    future.waitForFinished();
    if constexpr (!std::is_void_v<T>)
        return future.result();
}

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void putFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// Entry names of a folder, hidden ones included, sorted.
inline QStringList folderNames(const QString& path)
{
    QStringList names = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// The board files only: the names of the tasks folder less the lock file.
inline QStringList boardFileNames(const QString& tasksFolder)
{
    QStringList names = folderNames(tasksFolder);
    names.removeAll(QStringLiteral(".lock"));
    return names;
}

// Identity and time of each board file (the lock file left out): an atomic
// rewrite shows as a new inode even within one clock tick.
inline std::map<QString, std::tuple<quint64, qint64, qint64>> boardFileStamps(const QString& tasksFolder)
{
    QStringList paths {QFileInfo(tasksFolder).absolutePath() + QStringLiteral("/tasks.json")};
    for (const QString& name : boardFileNames(tasksFolder))
        paths << tasksFolder + u'/' + name;
    std::map<QString, std::tuple<quint64, qint64, qint64>> stamps;
    for (const QString& path : paths) {
        struct stat info {};
        if (::stat(QFile::encodeName(path).constData(), &info) == 0)
            stamps[path] = {quint64(info.st_ino), qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
                            qint64(info.st_size)};
    }
    return stamps;
}

// A date from its board text.
inline QDateTime boardDate(const char* text)
{
    return *TaskBoardJson::parseDate(QString::fromLatin1(text));
}

// Log lines written while it lives.
class BoardLogCapture {
public:
    BoardLogCapture()
    {
        std::lock_guard guard(mutex());
        lines().clear();
        m_previous = qInstallMessageHandler(&BoardLogCapture::record);
    }
    ~BoardLogCapture() { qInstallMessageHandler(m_previous); }

    QStringList taken() const
    {
        std::lock_guard guard(mutex());
        return lines();
    }
    // The lines that begin with the prefix.
    QStringList starting(const QString& prefix) const
    {
        QStringList found;
        for (const QString& line : taken())
            if (line.startsWith(prefix))
                found.append(line);
        return found;
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex instance;
        return instance;
    }
    static QStringList& lines()
    {
        static QStringList instance;
        return instance;
    }
    static void record(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        std::lock_guard guard(mutex());
        lines().append(message);
    }

    QtMessageHandler m_previous = nullptr;
};

// A project folder of its own, with a board on this machine's host.
class TaskBoardFixture : public ::testing::Test {
protected:
    QString root() const { return m_folder.path(); }
    QString meta() const { return root() + QStringLiteral("/.mirovanti"); }
    QString tasks() const { return meta() + QStringLiteral("/tasks"); }
    QString taskPath(const QString& name) const { return tasks() + u'/' + name; }
    TaskFile board() const { return TaskFile(root()); }

    QTemporaryDir m_folder;
};

// A server over this machine's files (paths as they are) whose quick
// answers and failures the test chooses, with hooks that let a test act
// between the board's steps.
class AsyncOnlyHost : public FakeRemoteHost {
public:
    AsyncOnlyHost()
        : FakeRemoteHost(QStringLiteral("async-test"), QString())
    {
    }
    using ProjectHost::readFile;

    // What existence() answers: this machine's answer, or unknown for everything.
    bool knowsExistence = true;
    // Paths whose stat fails with a transport error.
    std::set<QString> unreachable;
    // Listings that carry no modification dates.
    bool undatedListing = false;
    // Called after each read of a file, with its path.
    std::function<void(const QString&)> afterRead;
    // Called before each move; may throw to make the move fail.
    std::function<void(const QString&, const QString&)> beforeMove;

    QFuture<QByteArray> readFile(const QString& path, std::optional<HostByteRange> range) override
    {
        return FakeRemoteHost::readFile(path, range).then([this, path](QByteArray bytes) {
            if (afterRead)
                afterRead(path);
            return bytes;
        });
    }
    QFuture<std::vector<HostFileEntry>> listDirectory(const QString& path) override
    {
        return FakeRemoteHost::listDirectory(path).then([this](std::vector<HostFileEntry> entries) {
            if (undatedListing)
                for (HostFileEntry& entry : entries)
                    entry.attributes.modified.reset();
            return entries;
        });
    }
    QFuture<HostFileAttributes> stat(const QString& path) override
    {
        if (unreachable.count(path))
            return QtFuture::makeExceptionalFuture<HostFileAttributes>(
                std::make_exception_ptr(HostError::transport(QStringLiteral("connection reset"))));
        return FakeRemoteHost::stat(path);
    }
    QFuture<void> moveItem(const QString& from, const QString& to) override
    {
        if (beforeMove) {
            try {
                beforeMove(from, to);
            } catch (...) {
                return QtFuture::makeExceptionalFuture(std::current_exception());
            }
        }
        return FakeRemoteHost::moveItem(from, to);
    }
    HostExistence existence(const QString& path) override
    {
        return knowsExistence ? LocalHost::shared().existence(path) : HostExistence::unknown();
    }
};

} // namespace mirovanti::test
