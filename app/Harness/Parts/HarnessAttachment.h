#pragma once

#include "core/Foundation/Json.h"

#include <QImage>
#include <QMimeType>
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
    // The picture, for an image whose file could be read.
    std::optional<QImage> thumbnail;
    // The thumbnail's longest side, so a photo does not sit in memory at full size.
    static constexpr int thumbnailSide = 1024;

    // A new attachment of the file; an image by its name extension. A file
    // in a place the system empties on its own is first copied into the drop
    // inbox. Never fails: an unreadable image has no thumbnail.
    static HarnessAttachment make(const QUrl& url);
    // What a queued turn keeps: an image is copied into a new folder of its
    // own inside `folder`, any other file stays where it is. Throws Error.
    HarnessAttachment persisted(const QString& folder) const;
    // The file's type by its name extension.
    static QMimeType fileType(const QString& path);

    // Attachments are the same attachment when their ids are.
    friend bool operator==(const HarnessAttachment& a, const HarnessAttachment& b) { return a.id == b.id; }
};

namespace HarnessImage {
// The person's picture file with its longest side at most `longestSide`,
// turned as the file says; none for a file Qt cannot decode or that cannot be
// read as the person's files are (a FIFO or a device fails, never waits).
std::optional<QImage> picture(const QString& path, int longestSide);
// "image/png", "image/jpeg", "image/gif" or "image/webp"; none for any other type.
std::optional<QString> mediaType(const QMimeType& type);
// The image as JPEG (quality 85), its longer side at most 1568 pixels; none
// for an empty image or when encoding fails.
std::optional<QByteArray> jpeg(const QImage& image);
} // namespace HarnessImage

} // namespace mirovanti
