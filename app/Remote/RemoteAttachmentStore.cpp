/*
 * Keeps local copies of conversation attachments and reads files for upload, both within the
 * daemon's size limit. A server path is parsed into a UUID and a name, which alone decide where
 * its copy lies. localize rewrites message text to those places at once and starts fetch for
 * copies that are missing; ready lets a caller wait for such a download. Downloaded and
 * just-uploaded bytes end in the same write routine, which puts a finished file in place by
 * renaming it. The table of downloads is touched only by localize, ready and fetch, which belong
 * on the main thread.
 */
#include "app/Remote/RemoteAttachmentStore.h"

#include "app/Host/HostdClient.h"
#include "core/Foundation/Json.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Host/HostError.h"
#include "core/Host/HostdWire.h"
#include "core/Host/SessionRuntime.h"
#include "core/Models/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirovanti {

namespace {

const QString attachedHeader = QStringLiteral("Attached:\n");
const QString imageSuffix = QStringLiteral(" (image)");

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Makes `folder` owner-only when it has to be made.
void makeOwnerFolder(const QString& folder)
{
    // A folder that already exists is accepted and keeps the permissions it has. Only one level is
    // made, so the parent must be there first.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        throw HostError::transport(QStringLiteral("could not create %1: %2").arg(folder, systemError(errno)));
}

// Writes the file whole or not at all, readable by its owner only.
void writeCopy(const QString& root, const QString& path, const QByteArray& data)
{
    const QString folder = QFileInfo(path).path();
    // Outermost first, because each mkdir needs its parent: the support folder, the cache root,
    // then the upload's own folder.
    makeSupportFolder(QFileInfo(root).path());
    makeOwnerFolder(root);
    makeOwnerFolder(folder);
    // The temporary file sits in the destination folder so that the rename stays within one file
    // system and replaces an older copy in one step.
    QTemporaryFile file(folder + QStringLiteral("/.download-XXXXXX"));
    if (!file.open())
        throw HostError::transport(QStringLiteral("could not write %1: %2").arg(path, file.errorString()));
    // The data is forced to disk before the rename, so the final name does not come to stand for a
    // half-written file after a crash.
    if (file.write(data) != data.size() || !file.flush() || ::fsync(file.handle()) != 0)
        throw HostError::transport(QStringLiteral("could not write %1: %2").arg(path, file.errorString()));
    if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        throw HostError::transport(QStringLiteral("could not write %1: %2").arg(path, systemError(errno)));
    // Until here a throw lets the destructor delete the temporary file. After the rename its old
    // name is gone and there is nothing left to remove.
    file.setAutoRemove(false);
}

} // namespace

RemoteAttachmentStore::RemoteAttachmentStore(QString directory)
    : directory(std::move(directory))
{
    // Downloads continue on the main thread, wherever the store was first asked for.
    if (QCoreApplication* application = QCoreApplication::instance())
        m_context.moveToThread(application->thread());
}

RemoteAttachmentStore& RemoteAttachmentStore::shared()
{
    static RemoteAttachmentStore store(AppPaths::support(QStringLiteral("attachments/remote")));
    return store;
}

QString RemoteAttachmentStore::cachePath(const Upload& upload) const
{
    return directory + QLatin1Char('/') + upload.id + QLatin1Char('/') + upload.name;
}

std::optional<RemoteAttachmentStore::Upload> RemoteAttachmentStore::upload(const QString& serverPath)
{
    const QString marker = QStringLiteral("/") + QLatin1String(HostdWire::uploadsRelativePath) + QStringLiteral("/");
    // The last marker counts, so a folder of the same name earlier in the path does no harm.
    const qsizetype found = serverPath.lastIndexOf(marker);
    if (found < 0)
        return std::nullopt;
    // Exactly a UUID and a name must follow: "<UUID>/a.png" passes, while "<UUID>/sub/a.png" gives
    // three pieces and is refused.
    const QStringList pieces = serverPath.mid(found + marker.size()).split(QLatin1Char('/'));
    if (pieces.size() != 2)
        return std::nullopt;
    const std::optional<QUuid> id = parseUuid(pieces[0]);
    const QString& name = pieces[1];
    // The name is appended to a local folder in cachePath, where "." or ".." would mean a folder
    // and not a file in it.
    if (!id || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return std::nullopt;
    // The id is written out again from the parsed value, so different spellings of one UUID share
    // one folder.
    return Upload { uuidText(*id), name };
}

QString RemoteAttachmentStore::localize(const QString& text, const std::shared_ptr<HostdClient>& client)
{
    // Becomes the index just past the header, which is 10 characters long. In "Hi\n\nAttached:\n-
    // …" the match is at 2, so start is 2 + 2 + 10 = 14. A header inside the text counts only
    // after a blank line, and the last such one is taken.
    qsizetype start = -1;
    if (text.startsWith(attachedHeader)) {
        start = attachedHeader.size();
    } else if (const qsizetype header = text.lastIndexOf(QStringLiteral("\n\n") + attachedHeader); header >= 0) {
        start = header + 2 + attachedHeader.size();
    }
    if (start < 0)
        return text;
    QStringList lines = text.mid(start).split(QLatin1Char('\n'));
    bool rewritten = false;
    for (QString& line : lines) {
        if (!line.startsWith(QLatin1String("- ")))
            continue;
        QString path = line.mid(2);
        const bool image = path.endsWith(imageSuffix);
        if (image)
            path.chop(imageSuffix.size());
        const std::optional<Upload> found = upload(path);
        if (!found)
            continue;
        const QString target = cachePath(*found);
        // The line is rewritten even while the copy is missing, or when there is no client to
        // fetch it. A caller can pass the new path to ready to learn whether the file arrives.
        if (client && !QFileInfo::exists(target))
            fetch(path, target, client);
        line = QStringLiteral("- ") + target + (image ? imageSuffix : QString());
        rewritten = true;
    }
    return rewritten ? text.left(start) + lines.join(QLatin1Char('\n')) : text;
}

QFuture<bool> RemoteAttachmentStore::ready(const QString& path)
{
    // The table's keys are the target paths localize writes into the text, so such a path finds
    // its own download.
    if (const auto running = m_downloads.constFind(path); running != m_downloads.cend())
        return (*running)->wait();
    return QtFuture::makeReadyFuture(QFileInfo::exists(path));
}

void RemoteAttachmentStore::keep(const QByteArray& data, const UploadedAttachment& reply) const
{
    // The caller's thread does the writing, including the wait for the disk. An existing copy is
    // replaced.
    if (const std::optional<Upload> found = upload(reply.path))
        writeCopy(directory, cachePath(*found), data);
}

void RemoteAttachmentStore::checkSize(const QString& name, qint64 size)
{
    // The limit itself is still allowed.
    if (size <= HostdWire::maxUploadBytes)
        return;
    const QLocale locale = QLocale::system();
    throw HostError::transport(name + QStringLiteral(" is too large to send to the server (")
        + locale.formattedDataSize(size, 1, QLocale::DataSizeTraditionalFormat) + QStringLiteral("; the limit is ")
        + locale.formattedDataSize(HostdWire::maxUploadBytes, 1, QLocale::DataSizeTraditionalFormat)
        + QStringLiteral(" per file)"));
}

QByteArray RemoteAttachmentStore::readForUpload(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    // Without blocking, so a FIFO nobody writes to cannot hold the send.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        throw HostError::transport(QStringLiteral("could not read %1: %2").arg(name, systemError(errno)));
    const auto closing = qScopeGuard([descriptor] { ::close(descriptor); });
    struct stat status { };
    if (::fstat(descriptor, &status) != 0)
        throw HostError::transport(QStringLiteral("could not read %1: %2").arg(name, systemError(errno)));
    // Type and size are taken from the open descriptor, not the path, so they describe the very
    // file that is read below.
    if (!S_ISREG(status.st_mode))
        throw HostError::transport(QStringLiteral("could not read %1: it is not a regular file").arg(name));
    checkSize(name, status.st_size);
    // One byte past the limit tells a file that grew since.
    QByteArray data;
    // A 10-byte file gets an 11-byte buffer: one read fills 10, the next returns 0 and ends the
    // loop. If the file has grown and fills all 11, the buffer doubles to 22, and so on up to one
    // byte past the limit.
    data.resize(qsizetype(std::min<qint64>(status.st_size, HostdWire::maxUploadBytes) + 1));
    qsizetype filled = 0;
    while (filled < data.size()) {
        const ssize_t got = ::read(descriptor, data.data() + filled, std::size_t(data.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw HostError::transport(QStringLiteral("could not read %1: %2").arg(name, systemError(errno)));
        if (got == 0)
            break;
        filled += got;
        if (filled == data.size() && filled <= HostdWire::maxUploadBytes)
            data.resize(std::min<qsizetype>(data.size() * 2, HostdWire::maxUploadBytes + 1));
    }
    // Checked again with the bytes really read, since the file may have grown after fstat. A full
    // buffer of limit + 1 bytes fails here.
    checkSize(name, filled);
    data.resize(filled);
    return data;
}

void RemoteAttachmentStore::fetch(
    const QString& serverPath, const QString& target, const std::shared_ptr<HostdClient>& client)
{
    if (m_downloads.contains(target))
        return;
    auto waiters = std::make_shared<FutureWaiters<bool>>();
    // Entered before the read begins, so another row naming the same file finds this download and
    // does not start a second one.
    m_downloads.insert(target, waiters);
    const auto settle = [this, target, waiters](bool written) {
        // The entry goes before the waiters are told, so ready called from one of them looks at
        // the disk and not at a finished download.
        if (m_downloads.value(target) == waiters)
            m_downloads.remove(target);
        waiters->finish(written);
    };
    const QString root = directory;
    // Success, failure and cancellation all settle, so no waiter is left hanging. A failed
    // download leaves no entry, and the next localize that still misses the file tries again.
    receivedBy(&m_context,
        read(serverPath, client, QByteArray(), &m_context)
            .then(&m_context,
                [root, target](const QByteArray& bytes) {
                    // Written on a pool thread because the sync to disk can be slow. The lambda
                    // holds its own copies of the paths and bytes and never touches the store.
                    return QtConcurrent::run([root, target, bytes] { writeCopy(root, target, bytes); });
                })
            .unwrap())
        .then(&m_context, [settle] { settle(true); })
        .onFailed(&m_context, [settle] { settle(false); })
        .onCanceled(&m_context, [settle] { settle(false); });
}

QFuture<QByteArray> RemoteAttachmentStore::read(
    const QString& serverPath, const std::shared_ptr<HostdClient>& client, QByteArray collected, QObject* context)
{
    // After the limit one more byte is asked for: a file that has it is too large.
    const qint64 offset = collected.size();
    // With a limit of 10 and pieces of 4, the requests cover 0–4, 4–8, 8–10 and then 10–11. The
    // last one must come back empty.
    const qint64 length = offset < HostdWire::maxUploadBytes
        ? std::min(HostdWire::maxReadBytes, HostdWire::maxUploadBytes - offset)
        : 1;
    return client->readFile(serverPath, HostByteRange { offset, offset + length })
        .then(context,
            [serverPath, client, collected, context, offset, length](QByteArray piece) mutable {
                // An answer longer than asked for is cut, so the collected size remains the right
                // offset for the next request.
                piece.truncate(qsizetype(length));
                if (offset >= HostdWire::maxUploadBytes) {
                    if (!piece.isEmpty())
                        throw HostError::transport(QStringLiteral("%1 is larger than %2 bytes")
                                                       .arg(serverPath)
                                                       .arg(HostdWire::maxUploadBytes));
                    return QtFuture::makeReadyFuture(collected);
                }
                collected.append(piece);
                // A short piece, an empty one included, marks the end of the file.
                if (piece.size() < length)
                    return QtFuture::makeReadyFuture(collected);
                return read(serverPath, client, std::move(collected), context);
            })
        .unwrap();
}

} // namespace mirovanti
