#pragma once

// The steps the two kinds of design move share: staging writes, clean-up
// and the marker receipt.

#include "app/Design/DesignMigration.h"
#include "core/Host/HostFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QFuture>

namespace mirovanti {

// Symbolic links and ".." resolved, as far as the path exists on this machine.
inline QString normalizedFolder(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

// Every file a move writes: atomic, default permissions, no folders made.
inline HostWriteMode stagingWrite() { return HostWriteMode {true, std::nullopt, false, std::nullopt, std::nullopt}; }

template <typename T, typename E> QFuture<T> failedMove(const E& error)
{
    return QtFuture::makeExceptionalFuture<T>(std::make_exception_ptr(error));
}

// After a failed staging: the temporary folder goes, the reserved folder
// too while it is empty; errors here never replace the one being thrown.
inline void discardStaging(HostFiles& files, const QString& temporary, const QString& destination)
{
    try {
        files.remove(temporary);
    } catch (const std::exception&) {
    }
    try {
        if (files.list(destination).empty())
            files.remove(destination);
    } catch (const std::exception&) {
    }
}

inline DesignMigration::Marker decodeMarker(const QByteArray& bytes)
{
    const Json json = parseJson(bytes);
    return DesignMigration::Marker::fromJson(JsonDecoder(json));
}

} // namespace mirovanti
