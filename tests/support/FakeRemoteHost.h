#pragma once

// A server for tests: its files live under a folder of this machine, so a
// path "/srv/app" on the server is "<root>/srv/app" here. Its answers come
// from the thread pool, as a real server's come from the network; each
// operation is recorded.

#include "core/Host/HostError.h"
#include "core/Host/LocalHost.h"

#include <QPromise>
#include <QStringList>
#include <atomic>
#include <functional>
#include <mutex>

namespace mirovanti::test {

class FakeRemoteHost : public ProjectHost {
public:
    FakeRemoteHost(QString id, QString root)
        : m_id(std::move(id))
        , m_root(std::move(root))
    {
    }
    using ProjectHost::readFile;

    // What existence() answers: this machine's answer for the server path (a
    // warm attribute cache), or unknown for everything.
    bool knowsExistence = false;
    // Called with the server path as a write is asked for, before it happens.
    std::function<void(const QString& path)> beforeWrite;
    // Called with the server path as a removal is asked for, before it happens.
    std::function<void(const QString& path)> beforeRemove;
    // Called with the server path as a read is asked for, before it happens.
    std::function<void(const QString& path)> beforeRead;
    // Called with the server path as a listing is asked for, before it happens.
    std::function<void(const QString& path)> beforeList;
    // While set, every file operation and watch answers notConnected.
    std::atomic<bool> disconnected = false;
    // Server paths whose listing is refused (permission denied). Set before use.
    QStringList unlistable;
    // What spawn() and listeningPorts() answer, when set.
    std::function<QFuture<std::shared_ptr<HostProcess>>(const HostProcessSpec&)> onSpawn;
    std::function<QFuture<std::vector<HostListeningPort>>()> onListeningPorts;

    // An answer that ends cancelled, without a result, as a host's work still queued when the program quits.
    template <typename T> static QFuture<T> cancelled()
    {
        QPromise<T> promise;
        QFuture<T> ended = promise.future();
        promise.start();
        ended.cancel();
        promise.finish();
        return ended;
    }

    QString id() const override { return m_id; }
    bool isRemote() const override { return true; }
    // "<root>/<path>": where a server path lives on this machine.
    QString local(const QString& path) const { return m_root + path; }
    QStringList calls() const
    {
        std::lock_guard guard(m_lock);
        return m_calls;
    }

    QFuture<HostInfo> info() override { return unsupported<HostInfo>(); }
    QFuture<std::shared_ptr<HostProcess>> spawn(const HostProcessSpec& spec) override
    {
        note(QStringLiteral("spawn ") + spec.executable);
        if (onSpawn)
            return onSpawn(spec);
        return unsupported<std::shared_ptr<HostProcess>>();
    }
    QFuture<std::shared_ptr<HostPTY>> openPTY(const HostPTYSpec&) override
    {
        return unsupported<std::shared_ptr<HostPTY>>();
    }
    QFuture<QByteArray> readFile(const QString& path, std::optional<HostByteRange> range) override
    {
        note(QStringLiteral("read ") + path);
        if (range)
            note(QStringLiteral("range %1 %2-%3").arg(path).arg(range->lower).arg(range->upper));
        if (disconnected)
            return notConnected<QByteArray>();
        if (beforeRead)
            beforeRead(path);
        return LocalHost::shared().readFile(local(path), range);
    }
    QFuture<void> writeFile(const QString& path, const QByteArray& data, const HostWriteMode& mode) override
    {
        note(QStringLiteral("write ") + path);
        if (disconnected)
            return notConnected<void>();
        if (beforeWrite)
            beforeWrite(path);
        return LocalHost::shared().writeFile(local(path), data, mode);
    }
    QFuture<std::vector<HostFileEntry>> listDirectory(const QString& path) override
    {
        note(QStringLiteral("list ") + path);
        if (disconnected)
            return notConnected<std::vector<HostFileEntry>>();
        if (beforeList)
            beforeList(path);
        if (unlistable.contains(path))
            return QtFuture::makeExceptionalFuture<std::vector<HostFileEntry>>(
                std::make_exception_ptr(HostError::permissionDenied(path)));
        // The listing may end after this host is gone, at the end of a test: its root goes with the listing.
        return LocalHost::shared().listDirectory(local(path)).then([root = m_root](std::vector<HostFileEntry> entries) {
            for (HostFileEntry& entry : entries)
                entry.path = entry.path.mid(root.size());
            return entries;
        });
    }
    QFuture<HostFileAttributes> stat(const QString& path) override
    {
        note(QStringLiteral("stat ") + path);
        if (disconnected)
            return notConnected<HostFileAttributes>();
        return LocalHost::shared().stat(local(path));
    }
    QFuture<void> createDirectory(const QString& path, bool recursive) override
    {
        note(QStringLiteral("mkdir ") + path);
        if (disconnected)
            return notConnected<void>();
        return LocalHost::shared().createDirectory(local(path), recursive);
    }
    QFuture<void> moveItem(const QString& from, const QString& to) override
    {
        note(QStringLiteral("move ") + from + QStringLiteral(" ") + to);
        if (disconnected)
            return notConnected<void>();
        return LocalHost::shared().moveItem(local(from), local(to));
    }
    QFuture<void> removeItem(const QString& path) override
    {
        note(QStringLiteral("remove ") + path);
        if (disconnected)
            return notConnected<void>();
        if (beforeRemove)
            beforeRemove(path);
        return LocalHost::shared().removeItem(local(path));
    }
    QFuture<void> trashItem(const QString& path) override
    {
        note(QStringLiteral("trash ") + path);
        if (disconnected)
            return notConnected<void>();
        return LocalHost::shared().trashItem(local(path));
    }
    HostExistence existence(const QString& path) override
    {
        return knowsExistence ? LocalHost::shared().existence(local(path)) : HostExistence::unknown();
    }
    std::optional<HostFileAttributes> cachedAttributes(const QString&) override { return std::nullopt; }
    // A watch whose events the test sends.
    class Watch : public HostWatchSubscription {
    public:
        explicit Watch(QString path)
            : path(std::move(path))
        {
        }
        const QString path;
        std::atomic<bool> cancelled = false;
        std::shared_ptr<HostStream<HostWatchEvent>> stream = HostStream<HostWatchEvent>::create();
        std::shared_ptr<HostStream<HostWatchEvent>> events() const override { return stream; }
        QFuture<void> cancel() override
        {
            cancelled = true;
            stream->finish();
            return QtFuture::makeReadyFuture();
        }
        void send(const QString& eventPath) { stream->yield(HostWatchEvent {eventPath, HostWatchEvents::Write.rawValue}); }
    };
    // Whether watch() answers with a Watch; otherwise it is unsupported.
    bool offersWatches = false;
    std::vector<std::shared_ptr<Watch>> watches() const
    {
        std::lock_guard guard(m_lock);
        return m_watches;
    }
    QFuture<std::shared_ptr<HostWatchSubscription>> watch(const QString& path, HostWatchEvents, bool) override
    {
        note(QStringLiteral("watch ") + path);
        if (disconnected)
            return notConnected<std::shared_ptr<HostWatchSubscription>>();
        if (!offersWatches)
            return unsupported<std::shared_ptr<HostWatchSubscription>>();
        auto created = std::make_shared<Watch>(path);
        {
            std::lock_guard guard(m_lock);
            m_watches.push_back(created);
        }
        return QtFuture::makeReadyFuture(std::shared_ptr<HostWatchSubscription>(created));
    }
    QFuture<HostGitResult> git(
        const QStringList&, const QString&, const QMap<QString, QString>&, HostTimeLimit = defaultRunTimeLimit) override
    {
        return unsupported<HostGitResult>();
    }
    QFuture<std::vector<HostListeningPort>> listeningPorts() override
    {
        note(QStringLiteral("ports"));
        if (onListeningPorts)
            return onListeningPorts();
        return unsupported<std::vector<HostListeningPort>>();
    }
    QFuture<std::shared_ptr<HostPortForward>> forwardPort(int remotePort, std::optional<int> preferredLocalPort) override
    {
        note(QStringLiteral("forward %1").arg(remotePort));
        if (onForwardPort)
            return onForwardPort(remotePort, preferredLocalPort);
        return unsupported<std::shared_ptr<HostPortForward>>();
    }
    // What forwardPort() answers, when set.
    std::function<QFuture<std::shared_ptr<HostPortForward>>(int, std::optional<int>)> onForwardPort;

private:
    template <typename T> static QFuture<T> notConnected()
    {
        return QtFuture::makeExceptionalFuture<T>(std::make_exception_ptr(HostError::notConnected()));
    }
    template <typename T> static QFuture<T> unsupported()
    {
        return QtFuture::makeExceptionalFuture<T>(
            std::make_exception_ptr(HostError::unsupported(QStringLiteral("not in this test"))));
    }
    void note(const QString& call)
    {
        std::lock_guard guard(m_lock);
        m_calls << call;
    }

    QString m_id;
    QString m_root;
    mutable std::mutex m_lock;
    QStringList m_calls;
    std::vector<std::shared_ptr<Watch>> m_watches;
};

} // namespace mirovanti::test
