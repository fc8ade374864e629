#pragma once

#include <QString>
#include <QUrl>
#include <QUuid>
#include <optional>

namespace mirovanti {

// A file attached to a turn: picked, pasted, dropped or uploaded.
struct HarnessAttachment {
    QUuid id = QUuid::createUuid();
    QUrl url;
    bool isImage = false;

    // A new attachment of the file; an image by its name extension. A file in
    // a temporary place is copied into the drop inbox first and the copy used.
    static HarnessAttachment make(const QUrl& url);
    // What a queued turn keeps: an image is copied into its own folder
    // inside `folder`, any other file stays where it is. Throws Error.
    HarnessAttachment persisted(const QString& folder) const;

    // Attachments are the same attachment when their ids are.
    friend bool operator==(const HarnessAttachment& a, const HarnessAttachment& b) { return a.id == b.id; }
};

namespace HarnessImage {
// "image/png", "image/jpeg", "image/gif" or "image/webp" by the file's type.
std::optional<QString> mediaType(const QString& path);
} // namespace HarnessImage

} // namespace mirovanti
