#pragma once

// Images that engine transcripts carry as base64, kept as files so a
// transcript shown again is not decoded again.

#include "core/Foundation/Json.h"

#include <QString>
#include <optional>

namespace mirovanti::HarnessTranscriptImageCache {

// The file name extension of an image type the engines take ("image/png",
// "image/jpeg", "image/gif", "image/webp"); none for any other type.
const char* extension(std::string_view mediaType);

// The file of the image block at (offset, length, index) of the transcript,
// written once into `directory`; none for a block that is not a base64 PNG,
// JPEG, GIF or WebP image, or when the file cannot be written.
std::optional<QString> restore(
    const Json& block, const QString& transcript, qint64 offset, qint64 length, qint64 index, const QString& directory);

} // namespace mirovanti::HarnessTranscriptImageCache
