#include "app/Remote/RemoteAttachmentStore.h"

#include <QFileInfo>

namespace mirovanti::RemoteAttachmentStore {

QFuture<bool> ready(const QString& path)
{
    return QtFuture::makeReadyFuture(QFileInfo::exists(path));
}

} // namespace mirovanti::RemoteAttachmentStore
