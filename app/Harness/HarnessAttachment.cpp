/*
 * Turns a file URL into an attachment and, for images, into a private copy that a queued turn can
 * rely on later. Both steps judge the type by file name alone, without reading the content.
 */
#include "Harness/HarnessAttachment.h"

#include "Foundation/Error.h"
#include "Terminal/DropInbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

namespace mirovanti {

HarnessAttachment HarnessAttachment::make(const QUrl& url)
{
    QString path = QDir::cleanPath(url.toLocalFile());
    // A file the system may delete on its own is kept as a copy in the drop inbox.
    if (DropInbox::needsStaging(path))
        if (const QString copy = DropInbox::stage(path); !copy.isEmpty())
            path = copy;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    return {QUuid::createUuid(), QUrl::fromLocalFile(path), type.name().startsWith(QLatin1String("image/"))};
}

HarnessAttachment HarnessAttachment::persisted(const QString& folder) const
{
    if (!isImage)
        return *this;
    // A fresh folder per image lets two files both called shot.png keep their names without
    // colliding, since QFile::copy refuses to overwrite.
    const QString copyFolder = folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (!QDir().mkpath(copyFolder))
        throw Error(QStringLiteral("Could not create the folder %1.").arg(copyFolder));
    const QString source = url.toLocalFile();
    const QString copy = copyFolder + QLatin1Char('/') + QFileInfo(source).fileName();
    QFile file(source);
    if (!file.copy(copy)) {
        const QString reason = file.errorString();
        QDir(copyFolder).removeRecursively();
        throw Error(QStringLiteral("Could not copy %1: %2").arg(source, reason));
    }
    // The copy gets a new id, so it doesn't compare equal to the attachment it came from.
    return {QUuid::createUuid(), QUrl::fromLocalFile(copy), true};
}

namespace HarnessImage {

// Narrower than isImage: an .svg file is image/svg+xml, so it counts as an image there but yields
// nothing here.
std::optional<QString> mediaType(const QString& path)
{
    const QString name = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name();
    for (const char* known : {"image/png", "image/jpeg", "image/gif", "image/webp"})
        if (name == QLatin1String(known))
            return name;
    return std::nullopt;
}

} // namespace HarnessImage

} // namespace mirovanti
