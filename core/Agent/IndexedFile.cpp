/*
 * Lower-cases ASCII letters byte by byte, so the haystack keeps the length of relativePath's UTF-8
 * and the offset fits: src/Main.cpp has 12 bytes, its name 8, giving 4.
 */
#include "core/Agent/IndexedFile.h"

#include "core/Foundation/PathText.h"

#include <algorithm>

namespace mirovanti {

IndexedFile::IndexedFile(const QString& path, const QString& relativePath)
    : path(path)
    , relativePath(relativePath)
    , name(lastPathComponent(relativePath))
    , haystack(relativePath.toUtf8())
{
    for (char& byte : haystack)
        if (byte >= 'A' && byte <= 'Z')
            byte = char(byte - 'A' + 'a');
    nameOffset = std::max<qsizetype>(0, haystack.size() - name.toUtf8().size());
}

} // namespace mirovanti
