#pragma once

// What the task board tests share: a project folder in a temporary
// directory, its files read and written directly, the log lines the board
// writes, and a host that offers only the asynchronous operations (as a
// server does), built on this machine's files.

#include "Host/LocalHost.h"
#include "Host/OfflineHost.h"
#include "Tasks/TaskFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <mutex>
#include <set>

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

// A server-like host over this machine's files: only the asynchronous
// operations, answers of existence() chosen by the test, and hooks that let
// a test act between the board's steps.
class AsyncOnlyHost : public ProjectHost {
public:
    using ProjectHost::readFile;

    // What existence() answers: the local answer, or unknown for everything.
    bool knowsExistence = true;
    // Paths whose stat fails with a transport error.
    std::set<QString> unreachable;
    // Listings that carry no modification dates.
    bool undatedListing = false;
    // Called after each read of a file, with its path.
    std::function<void(const QString&)> afterRead;
    // Called before each move; may throw to make the move fail.
    std::function<void(const QString&, const QString&)> beforeMove;

    QString id() const override { return QStringLiteral("async-test"); }
    bool isRemote() const override { return true; }
    QFuture<HostInfo> info() override { return unsupported<HostInfo>(); }
    QFuture<std::shared_ptr<HostProcess>> spawn(const HostProcessSpec&) override
    {
        return unsupported<std::shared_ptr<HostProcess>>();
    }
    QFuture<std::shared_ptr<HostPTY>> openPTY(const HostPTYSpec&) override
    {
        return unsupported<std::shared_ptr<HostPTY>>();
    }
    QFuture<QByteArray> readFile(const QString& path, std::optional<HostByteRange> range) override
    {
        return local().readFile(path, range).then([this, path](QByteArray bytes) {
            if (afterRead)
                afterRead(path);
            return bytes;
        });
    }
    QFuture<void> writeFile(const QString& path, const QByteArray& data, const HostWriteMode& mode) override
    {
        return local().writeFile(path, data, mode);
    }
    QFuture<std::vector<HostFileEntry>> listDirectory(const QString& path) override
    {
        return local().listDirectory(path).then([this](std::vector<HostFileEntry> entries) {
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
        return local().stat(path);
    }
    QFuture<void> createDirectory(const QString& path, bool recursive) override
    {
        return local().createDirectory(path, recursive);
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
        return local().moveItem(from, to);
    }
    QFuture<void> removeItem(const QString& path) override { return local().removeItem(path); }
    QFuture<void> trashItem(const QString& path) override { return local().trashItem(path); }
    HostExistence existence(const QString& path) override
    {
        return knowsExistence ? local().existence(path) : HostExistence::unknown();
    }
    std::optional<HostFileAttributes> cachedAttributes(const QString&) override { return std::nullopt; }
    QFuture<std::shared_ptr<HostWatchSubscription>> watch(const QString&, HostWatchEvents, bool) override
    {
        return unsupported<std::shared_ptr<HostWatchSubscription>>();
    }
    QFuture<HostGitResult> git(const QStringList&, const QString&, const QMap<QString, QString>&) override
    {
        return unsupported<HostGitResult>();
    }
    QFuture<std::vector<HostListeningPort>> listeningPorts() override
    {
        return unsupported<std::vector<HostListeningPort>>();
    }
    QFuture<std::shared_ptr<HostPortForward>> forwardPort(int, std::optional<int>) override
    {
        return unsupported<std::shared_ptr<HostPortForward>>();
    }

private:
    static LocalHost& local() { return LocalHost::shared(); }
    template <typename T>
    static QFuture<T> unsupported()
    {
        return QtFuture::makeExceptionalFuture<T>(
            std::make_exception_ptr(HostError::unsupported(QStringLiteral("not in this test"))));
    }
};

} // namespace mirovanti::test
