/*
 * Stands in for a host that cannot be reached: each operation returns at once with a future that
 * already failed with the not-connected error. The arguments are ignored, and nothing is started,
 * stored or retried. Callers see the failure where they take the result, as with other failed
 * futures, and need no separate test beforehand.
 */
#include "core/Host/OfflineHost.h"

namespace mirovanti {

namespace {
// T appears only in the return type, so each caller has to name it.
template <typename T> QFuture<T> notConnected()
{
    return QtFuture::makeExceptionalFuture<T>(std::make_exception_ptr(HostError::notConnected()));
}
} // namespace

QFuture<HostInfo> OfflineHost::info()
{
    return notConnected<HostInfo>();
}

// The caller gets an error, not a null handle.
QFuture<std::shared_ptr<HostProcess>> OfflineHost::spawn(const HostProcessSpec&)
{
    return notConnected<std::shared_ptr<HostProcess>>();
}

QFuture<std::shared_ptr<HostPTY>> OfflineHost::openPTY(const HostPTYSpec&)
{
    return notConnected<std::shared_ptr<HostPTY>>();
}

QFuture<QByteArray> OfflineHost::readFile(const QString&, std::optional<HostByteRange>)
{
    return notConnected<QByteArray>();
}

// The data is not kept for later; the caller has to write again.
QFuture<void> OfflineHost::writeFile(const QString&, const QByteArray&, const HostWriteMode&)
{
    return notConnected<void>();
}

QFuture<std::vector<HostFileEntry>> OfflineHost::listDirectory(const QString&)
{
    return notConnected<std::vector<HostFileEntry>>();
}

QFuture<HostFileAttributes> OfflineHost::stat(const QString&)
{
    return notConnected<HostFileAttributes>();
}

QFuture<void> OfflineHost::createDirectory(const QString&, bool)
{
    return notConnected<void>();
}

QFuture<void> OfflineHost::moveItem(const QString&, const QString&)
{
    return notConnected<void>();
}

QFuture<void> OfflineHost::removeItem(const QString&)
{
    return notConnected<void>();
}

QFuture<void> OfflineHost::trashItem(const QString&)
{
    return notConnected<void>();
}

QFuture<std::shared_ptr<HostWatchSubscription>> OfflineHost::watch(const QString&, HostWatchEvents, bool)
{
    return notConnected<std::shared_ptr<HostWatchSubscription>>();
}

// Fails instead of giving an exit code, so this cannot be mistaken for git itself failing.
QFuture<HostGitResult> OfflineHost::git(const QStringList&, const QString&, const QMap<QString, QString>&, HostTimeLimit)
{
    return notConnected<HostGitResult>();
}

// An error and not an empty list, which would mean that nothing is listening.
QFuture<std::vector<HostListeningPort>> OfflineHost::listeningPorts()
{
    return notConnected<std::vector<HostListeningPort>>();
}

QFuture<std::shared_ptr<HostPortForward>> OfflineHost::forwardPort(int, std::optional<int>)
{
    return notConnected<std::shared_ptr<HostPortForward>>();
}

} // namespace mirovanti
