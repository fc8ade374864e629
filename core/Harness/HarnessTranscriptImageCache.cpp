/*
 * Turns a base64 image block into a file once and hands out that file's path from then on.
 * `restore` checks the block's type, derives the path from the transcript and the block's position
 * in it, and decodes only when no such file exists. A refused block or a failed write gives
 * `nullopt`.
 */
#include "core/Harness/HarnessTranscriptImageCache.h"

#include "core/Foundation/SupportFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

namespace mirovanti::HarnessTranscriptImageCache {

const char* extension(std::string_view mediaType)
{
    static constexpr std::pair<std::string_view, const char*> known[]
        = { { "image/png", "png" }, { "image/jpeg", "jpg" }, { "image/gif", "gif" }, { "image/webp", "webp" } };
    for (const auto& [name, ext] : known)
        if (mediaType == name)
            return ext;
    return nullptr;
}

std::optional<QString> restore(
    const Json& block, const QString& transcript, qint64 offset, qint64 length, qint64 index, const QString& directory)
{
    const auto source = block.find("source");
    if (source == block.end() || !source->is_object() || source->value("type", Json()) != "base64")
        return std::nullopt;
    const Json mediaType = source->value("media_type", Json());
    if (!mediaType.is_string())
        return std::nullopt;
    const char* fileExtension = extension(mediaType.get_ref<const std::string&>());
    if (!fileExtension)
        return std::nullopt;
    // The hash makes a single folder name out of a whole path, and `cleanPath` lets spellings such
    // as `/a/../b` and `/b` share it.
    const QByteArray digest
        = QCryptographicHash::hash(QDir::cleanPath(transcript).toUtf8(), QCryptographicHash::Sha256).toHex();
    const QString folder = directory + QLatin1Char('/') + QString::fromLatin1(digest);
    // Offset 120, length 900 and index 0 of a PNG give `120-900-0.png`. The image bytes take no
    // part in the name.
    const QString file
        = folder + QStringLiteral("/%1-%2-%3.%4").arg(offset).arg(length).arg(index).arg(QLatin1String(fileExtension));
    // An image of a transcript is decoded once.
    if (QFileInfo::exists(file))
        return file;
    const Json data = source->value("data", Json());
    if (!data.is_string())
        return std::nullopt;
    const auto bytes = QByteArray::fromBase64Encoding(
        QByteArray::fromStdString(data.get<std::string>()), QByteArray::AbortOnBase64DecodingErrors);
    // The folder is made last, so data that does not decode leaves no empty folder behind.
    if (!bytes || bytes.decoded.isEmpty() || !makeSupportFolder(folder))
        return std::nullopt;
    try {
        writeSupportFile(file, *bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return file;
}

} // namespace mirovanti::HarnessTranscriptImageCache
