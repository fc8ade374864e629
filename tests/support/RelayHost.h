#pragma once

// This machine's host, relayed so a test can count what goes through it and
// make writes fail.

#include "core/Host/HostError.h"
#include "core/Host/LocalHost.h"

#include <QPromise>
#include <QStringList>
#include <functional>
#include <optional>

namespace mirovanti::test {

class RelayHost final : public BlockingProjectHost {
public:
    int reads = 0;
    // Blocking writes, by path.
    QStringList writes;
    // When set, blocking writes fail with it.
    std::optional<HostError> writeFailure;
    std::function<void(const QString& from, const QString& to)> beforeMove;
    // Called, on the reading thread, with the path of a blocking read before it happens.
    std::function<void(const QString& path)> beforeRead;
    // Called with the path of a blocking write before it happens.
    std::function<void(const QString& path)> beforeWrite;
    // Called with the path of a blocking folder creation before it happens.
    std::function<void(const QString& path)> beforeCreateDirectory;
    // Called, on the thread that looks, with the path of every look at what
    // stands at a path (its existence, a blocking stat) before it happens.
    std::function<void(const QString& path)> beforeLookup;
    // Asynchronous git runs, arguments joined by spaces; an answer given here
    // stands in for running git.
    QStringList gitCalls;
    std::function<std::optional<HostGitResult>(const QStringList& arguments)> gitAnswer;
    // Called with every spec spawned, before it is.
    std::function<void(const HostProcessSpec&)> beforeSpawn;
    // The time limit of each asynchronous git run, in the order of gitCalls.
    QList<HostTimeLimit> gitLimits;
    // Git runs that end cancelled, without an answer, as one still queued when its host went away.
    std::function<bool(const QStringList& arguments)> gitCancelled;

    QString id() const override { return QStringLiteral("relay"); }
    bool isRemote() const override { return false; }
    QFuture<HostInfo> info() override { return local().info(); }
    QFuture<std::shared_ptr<HostProcess>> spawn(const HostProcessSpec& spec) override
    {
        if (beforeSpawn)
            beforeSpawn(spec);
        return local().spawn(spec);
    }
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
    HostExistence existence(const QString& path) override
    {
        if (beforeLookup)
            beforeLookup(path);
        return local().existence(path);
    }
    std::optional<HostFileAttributes> cachedAttributes(const QString& path) override
    {
        return local().cachedAttributes(path);
    }
    QFuture<std::shared_ptr<HostWatchSubscription>> watch(
        const QString& path, HostWatchEvents events, bool recursive) override
    {
        return local().watch(path, events, recursive);
    }
    QFuture<HostGitResult> git(const QStringList& arguments, const QString& directory,
        const QMap<QString, QString>& environment, HostTimeLimit timeLimit = defaultRunTimeLimit) override
    {
        gitCalls << arguments.join(QLatin1Char(' '));
        gitLimits << timeLimit;
        if (gitCancelled && gitCancelled(arguments)) {
            QPromise<HostGitResult> promise;
            promise.start();
            promise.future().cancel();
            promise.finish();
            return promise.future();
        }
        if (gitAnswer)
            if (std::optional<HostGitResult> answer = gitAnswer(arguments))
                return QtFuture::makeReadyFuture(*answer);
        return local().git(arguments, directory, environment, timeLimit);
    }
    QFuture<std::vector<HostListeningPort>> listeningPorts() override { return local().listeningPorts(); }
    QFuture<std::shared_ptr<HostPortForward>> forwardPort(int remotePort, std::optional<int> preferredLocalPort) override
    {
        return local().forwardPort(remotePort, preferredLocalPort);
    }

    HostProcessResult runBlocking(const HostProcessSpec& spec) override { return local().runBlocking(spec); }
    HostGitResult gitBlocking(const QStringList& arguments, const QString& directory,
        const QMap<QString, QString>& environment, HostTimeLimit timeLimit = defaultRunTimeLimit) override
    {
        return local().gitBlocking(arguments, directory, environment, timeLimit);
    }
    QByteArray readFileBlocking(const QString& path, std::optional<HostByteRange> range) override
    {
        ++reads;
        if (beforeRead)
            beforeRead(path);
        return local().readFileBlocking(path, range);
    }
    QByteArray readFileNoFollowBlocking(
        const QString& path, std::optional<HostByteRange> range, const QString& noFollowBelow) override
    {
        ++reads;
        if (beforeRead)
            beforeRead(path);
        return local().readFileNoFollowBlocking(path, range, noFollowBelow);
    }
    void writeFileBlocking(const QString& path, const QByteArray& data, const HostWriteMode& mode) override
    {
        if (writeFailure)
            throw *writeFailure;
        if (beforeWrite)
            beforeWrite(path);
        writes << path;
        local().writeFileBlocking(path, data, mode);
    }
    std::vector<HostFileEntry> listDirectoryBlocking(const QString& path) override
    {
        return local().listDirectoryBlocking(path);
    }
    std::vector<HostFileEntry> listDirectoryNoFollowBlocking(const QString& path, const QString& noFollowBelow) override
    {
        return local().listDirectoryNoFollowBlocking(path, noFollowBelow);
    }
    HostFileAttributes statBlocking(const QString& path) override
    {
        if (beforeLookup)
            beforeLookup(path);
        return local().statBlocking(path);
    }
    void createDirectoryBlocking(const QString& path, bool recursive) override
    {
        if (beforeCreateDirectory)
            beforeCreateDirectory(path);
        local().createDirectoryBlocking(path, recursive);
    }
    void createDirectoryNoFollowBlocking(const QString& path, const QString& noFollowBelow, bool recursive) override
    {
        if (beforeCreateDirectory)
            beforeCreateDirectory(path);
        local().createDirectoryNoFollowBlocking(path, noFollowBelow, recursive);
    }
    void moveItemBlocking(const QString& from, const QString& to) override
    {
        if (beforeMove)
            beforeMove(from, to);
        local().moveItemBlocking(from, to);
    }
    void removeItemBlocking(const QString& path) override { local().removeItemBlocking(path); }
    void trashItemBlocking(const QString& path) override { local().trashItemBlocking(path); }
    void moveItemNoFollowBlocking(const QString& from, const QString& to, const QString& noFollowBelow) override
    {
        if (beforeMove)
            beforeMove(from, to);
        local().moveItemNoFollowBlocking(from, to, noFollowBelow);
    }
    void removeItemNoFollowBlocking(const QString& path, const QString& noFollowBelow) override
    {
        local().removeItemNoFollowBlocking(path, noFollowBelow);
    }
    void trashItemNoFollowBlocking(const QString& path, const QString& noFollowBelow) override
    {
        local().trashItemNoFollowBlocking(path, noFollowBelow);
    }

private:
    static LocalHost& local() { return LocalHost::shared(); }
};

} // namespace mirovanti::test
