/*
 * Turns a file URL into an attachment, with a reduced picture when the file is an image, and makes
 * the private copy a queued turn holds on to. Both paths read the file through HostFiles with the
 * same size limit, but a failed read only costs make() its thumbnail, while persisted() throws.
 * The HarnessImage functions decode, classify and encode pictures independently of any attachment.
 */
#include "app/Harness/Parts/HarnessAttachment.h"

#include "core/Foundation/Error.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Harness/HarnessTranscriptImageCache.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"
#include "app/Terminal/DropInbox.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>

namespace mirovanti {

QMimeType HarnessAttachment::fileType(const QString& path)
{
    return QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
}

HarnessAttachment HarnessAttachment::make(const QUrl& url)
{
    QString path = QDir::cleanPath(url.toLocalFile());
    // Staging comes before the URL, type and thumbnail are derived, so all three describe the
    // staged copy. When staging yields nothing, the original path is used.
    if (DropInbox::needsStaging(path))
        path = DropInbox::stage(path).value_or(path);
    const QUrl location = QUrl::fromLocalFile(path);
    const QMimeType type = fileType(path);
    const bool image = type.name().startsWith(QLatin1String("image/"));
    return {QUuid::createUuid(), location, image, image ? HarnessImage::picture(path, thumbnailSide) : std::nullopt};
}

HarnessAttachment HarnessAttachment::persisted(const QString& folder) const
{
    if (!isImage)
        return *this;
    // A folder of its own lets the copy keep its file name: two different files both called
    // "photo.png" do not overwrite each other.
    const QString copyFolder = folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (!makeSupportFolder(copyFolder))
        throw Error(QStringLiteral("Could not create the folder %1.").arg(copyFolder));
    const QString source = url.toLocalFile();
    const QString copy = copyFolder + QLatin1Char('/') + QFileInfo(source).fileName();
    // The person's file: a FIFO or a device put in its place fails here, never waits.
    try {
        writeSupportFile(copy, HostFiles::pickedByPerson(LocalHost::shared()).read(source, HostFiles::largeReadLimit));
    } catch (const std::exception& error) {
        // Removes the folder made above, so a failed copy leaves no empty or half-filled folder
        // behind.
        QDir(copyFolder).removeRecursively();
        throw Error(QStringLiteral("Could not copy %1: %2").arg(source, QString::fromUtf8(error.what())));
    }
    // The copy gets a new id and so compares unequal to the attachment it came from, whereas a
    // file that is no image keeps its id. The thumbnail is reused without decoding the copy.
    return {QUuid::createUuid(), QUrl::fromLocalFile(copy), true, thumbnail};
}

namespace HarnessImage {

std::optional<QImage> picture(const QString& path, int longestSide)
{
    QByteArray bytes;
    try {
        bytes = HostFiles::pickedByPerson(LocalHost::shared()).read(path, HostFiles::largeReadLimit);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // The size is the stored one, before the turn is applied. Because the bounding box is square,
    // the limit holds either way: 4032 x 3024 with a limit of 1024 is read as 1024 x 768 and may
    // then be turned to 768 x 1024. Smaller pictures are not enlarged.
    if (size.isValid() && std::max(size.width(), size.height()) > longestSide)
        reader.setScaledSize(size.scaled(longestSide, longestSide, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    return image.isNull() ? std::nullopt : std::optional(image);
}

std::optional<QString> mediaType(const QMimeType& type)
{
    // The transcript image cache decides which types count: a type it has no extension for gets
    // none.
    if (HarnessTranscriptImageCache::extension(type.name().toStdString()))
        return type.name();
    return std::nullopt;
}

std::optional<QByteArray> jpeg(const QImage& image)
{
    const int width = image.width();
    const int height = image.height();
    if (width <= 0 || height <= 0)
        return std::nullopt;
    // Capped at 1 so that small images keep their size. For 3000 x 2000 the scale is 1568 / 3000,
    // about 0.523, which gives 1568 x 1045.
    const double scale = std::min(1568.0 / std::max(width, height), 1.0);
    const QSize target(int(std::lround(width * scale)), int(std::lround(height * scale)));
    // JPEG has no transparency: transparent parts show on white, as on a page.
    QImage bitmap(target, QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    {
        // The inner block ends the painter before the bitmap is saved, so the drawing is complete
        // by then.
        QPainter painter(&bitmap);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint(0, 0), target), image);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !bitmap.save(&buffer, "JPEG", 85))
        return std::nullopt;
    return bytes;
}

} // namespace HarnessImage

} // namespace mirovanti
