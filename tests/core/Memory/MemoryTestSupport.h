#pragma once

// What the memory tests share: a project folder with memory files, and a
// host that passes every call on to this machine's host while counting reads
// and letting a test act just before a file is moved into place.

#include "Host/LocalHost.h"
#include "Memory/MemoryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace mirovanti::test {

class MemoryProject {
public:
    QString path() const { return m_dir.path(); }
    QString memory(const QString& relative) const { return MemoryStore::root(path()) + QLatin1Char('/') + relative; }
    QString file(const QString& relative) const { return path() + QLatin1Char('/') + relative; }

    // Writes a file below the project folder, making its folders.
    void put(const QString& relative, const QByteArray& bytes) const
    {
        const QString target = file(relative);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(target).path()));
        QFile out(target);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    }
    void putMemory(const QString& relative, const QString& text) const
    {
        put(QStringLiteral(".mirovanti/memory/") + relative, text.toUtf8());
    }
    QString memoryText(const QString& relative) const
    {
        QFile in(memory(relative));
        return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QStringLiteral("<unreadable>");
    }

private:
    QTemporaryDir m_dir;
};

// A decision file with the given id, title and status.
inline QString memoryDecisionText(const QString& id, const QString& title = QStringLiteral("A title"),
    const QString& status = QStringLiteral("active"))
{
    return QStringLiteral("---\nid: %1\ntitle: %2\nstatus: %3\ndate: 2025-01-01\nupdated: 2025-01-01\n---\nBody of %1\n")
        .arg(id, title, status);
}

// Rewrites a file in place with bytes of the same length and puts its
// modification time back, so a cache that trusts size and date cannot tell.
inline void replaceUnnoticed(const QString& path, const QByteArray& bytes)
{
    struct stat before;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    ASSERT_EQ(qint64(before.st_size), bytes.size());
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::ReadWrite));
        out.write(bytes);
    }
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

class RelayHost final : public BlockingProjectHost {
public:
    int reads = 0;
    std::function<void(const QString& from, const QString& to)> beforeMove;

    QString id() const override { return QStringLiteral("relay"); }
    bool isRemote() const override { return false; }
    QFuture<HostInfo> info() override { return local().info(); }
    QFuture<std::shared_ptr<HostProcess>> spawn(const HostProcessSpec& spec) override { return local().spawn(spec); }
    QFuture<std::shared_ptr<HostPTY>> openPTY(const HostPTYSpec& spec) override { return local().openPTY(spec); }
    QFuture<QByteArray> readFile(const QString& path, std::optional<HostByteRange> range) override
    {
        return local().readFile(path, range);
    }
    QFuture<void> writeFile(const QString& path, const QByteArray& data, const HostWriteMode& mode) override
    {
        return local().writeFile(path, data, mode);
    }
    QFuture<std::vector<HostFileEntry>> listDirectory(const QString& path) override
    {
        return local().listDirectory(path);
    }
    QFuture<HostFileAttributes> stat(const QString& path) override { return local().stat(path); }
    QFuture<void> createDirectory(const QString& path, bool recursive) override
    {
        return local().createDirectory(path, recursive);
    }
    QFuture<void> moveItem(const QString& from, const QString& to) override { return local().moveItem(from, to); }
    QFuture<void> removeItem(const QString& path) override { return local().removeItem(path); }
    QFuture<void> trashItem(const QString& path) override { return local().trashItem(path); }
    HostExistence existence(const QString& path) override { return local().existence(path); }
    std::optional<HostFileAttributes> cachedAttributes(const QString& path) override
    {
        return local().cachedAttributes(path);
    }
    QFuture<std::shared_ptr<HostWatchSubscription>> watch(
        const QString& path, HostWatchEvents events, bool recursive) override
    {
        return local().watch(path, events, recursive);
    }
    QFuture<HostGitResult> git(
        const QStringList& arguments, const QString& directory, const QMap<QString, QString>& environment) override
    {
        return local().git(arguments, directory, environment);
    }
    QFuture<std::vector<HostListeningPort>> listeningPorts() override { return local().listeningPorts(); }
    QFuture<std::shared_ptr<HostPortForward>> forwardPort(int remotePort, std::optional<int> preferredLocalPort) override
    {
        return local().forwardPort(remotePort, preferredLocalPort);
    }

    HostProcessResult runBlocking(const HostProcessSpec& spec) override { return local().runBlocking(spec); }
    HostGitResult gitBlocking(
        const QStringList& arguments, const QString& directory, const QMap<QString, QString>& environment) override
    {
        return local().gitBlocking(arguments, directory, environment);
    }
    QByteArray readFileBlocking(const QString& path, std::optional<HostByteRange> range) override
    {
        ++reads;
        return local().readFileBlocking(path, range);
    }
    void writeFileBlocking(const QString& path, const QByteArray& data, const HostWriteMode& mode) override
    {
        local().writeFileBlocking(path, data, mode);
    }
    std::vector<HostFileEntry> listDirectoryBlocking(const QString& path) override
    {
        return local().listDirectoryBlocking(path);
    }
    HostFileAttributes statBlocking(const QString& path) override { return local().statBlocking(path); }
    void createDirectoryBlocking(const QString& path, bool recursive) override
    {
        local().createDirectoryBlocking(path, recursive);
    }
    void moveItemBlocking(const QString& from, const QString& to) override
    {
        if (beforeMove)
            beforeMove(from, to);
        local().moveItemBlocking(from, to);
    }
    void removeItemBlocking(const QString& path) override { local().removeItemBlocking(path); }
    void trashItemBlocking(const QString& path) override { local().trashItemBlocking(path); }

private:
    static LocalHost& local() { return LocalHost::shared(); }
};

} // namespace mirovanti::test
