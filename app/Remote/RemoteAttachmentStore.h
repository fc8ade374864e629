#pragma once

#include "core/Foundation/FutureWaiters.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace mirovanti {

class HostdClient;
struct UploadedAttachment;

// The copies on this machine of the files attached to remote conversations:
// a server upload ".../uploads/<UUID>/<name>" is kept as
// "<directory>/<UUID>/<name>". Rows from a host name these copies, missing
// ones download in the background once each, and every file the app
// uploads is kept so it is never downloaded again. Main thread, except
// where a member says otherwise.
class RemoteAttachmentStore {
public:
    // An upload of the host daemon: its folder's UUID (upper case) and file name.
    struct Upload {
        QString id;
        QString name;
    };

    explicit RemoteAttachmentStore(QString directory);

    // The one store, over "attachments/remote" of the support folder.
    static RemoteAttachmentStore& shared();

    // The cache root; its folders are made as files are written.
    const QString directory;

    // The text with the paths of its attachment block's uploads replaced by
    // their copies here; with a client, a copy that is missing starts
    // downloading. Any other text comes back as it was.
    QString localize(const QString& text, const std::shared_ptr<HostdClient>& client);
    // Whether the file at `path` is there, once any download to it has ended.
    QFuture<bool> ready(const QString& path);
    // Writes the copy of a file just uploaded, for the upload the reply
    // names; a reply outside the uploads folder writes nothing. Throws
    // HostError when the copy cannot be written. Any thread.
    void keep(const QByteArray& data, const UploadedAttachment& reply) const;

    // The upload a server path names; none for any other path.
    static std::optional<Upload> upload(const QString& serverPath);
    // Fails with HostError::transport when a file of `size` bytes is too
    // large to send. Any thread.
    static void checkSize(const QString& name, qint64 size);
    // The bytes of a file to send: opened once without blocking, and read
    // only when it is a regular file within the upload limit. Throws
    // HostError otherwise. Any thread.
    static QByteArray readForUpload(const QString& path);

private:
    QString cachePath(const Upload& upload) const;
    // Starts the download of a server file unless one to `target` runs.
    void fetch(const QString& serverPath, const QString& target, const std::shared_ptr<HostdClient>& client);
    // Reads a server file in pieces; fails when it holds more than the limit.
    static QFuture<QByteArray> read(
        const QString& serverPath, const std::shared_ptr<HostdClient>& client, QByteArray collected, QObject* context);

    // Continuations run on the thread the store was made on.
    QObject m_context;
    // The downloads in flight, by the path each writes, with their waiters.
    QHash<QString, std::shared_ptr<FutureWaiters<bool>>> m_downloads;
};

} // namespace mirovanti
