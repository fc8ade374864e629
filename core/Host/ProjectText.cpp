/*
 * Reads through HostFiles on the local host and turns a HostError into an empty result; other
 * exceptions pass on to the caller.
 */
#include "core/Host/ProjectText.h"

#include "core/Foundation/StoredFile.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"

namespace mirovanti {

std::optional<QString> readProjectText(const QString& projectRoot, const QString& path, qint64 limit)
{
    try {
        return decodeUtf8(HostFiles(LocalHost::shared(), projectRoot).read(path, limit));
    } catch (const HostError&) {
        return std::nullopt;
    }
}

} // namespace mirovanti
