#pragma once

#include <QFuture>
#include <QString>

namespace mirovanti {

// Copies of a remote conversation's attachments, downloaded into
// "attachments/remote" of the support folder. No download is started here
// yet, so a file is ready exactly when it exists.
namespace RemoteAttachmentStore {

// Whether the file at `path` can be read now, after any download to it ends.
QFuture<bool> ready(const QString& path);

} // namespace RemoteAttachmentStore

} // namespace mirovanti
