/*
 * Decides whether a picture is drawn, by matching its path against the image folders first as
 * text, then with links resolved.
 */
#include "app/Views/Transcript/TranscriptViewState.h"

#include <QDir>
#include <QFileInfo>

namespace mirovanti {

namespace {

bool isInsideFolder(const QString& path, const QString& folder)
{
    // The added slash keeps siblings out: for /a/pics, /a/pics/x.png is inside but /a/pics2/x.png
    // is not.
    return !folder.isEmpty() && (path == folder || path.startsWith(folder + QLatin1Char('/')));
}

} // namespace

bool TranscriptViewState::showsImageAt(const QString& path) const
{
    if (!QDir::isAbsolutePath(path))
        return false;
    const QString clean = QDir::cleanPath(path);
    const QFileInfo file(clean);
    for (const QString& folder : imageFolders) {
        if (!isInsideFolder(clean, QDir::cleanPath(folder)))
            continue;
        // A missing file has no canonical path to compare, so the textual match decides.
        if (!file.exists())
            return true;
        if (isInsideFolder(file.canonicalFilePath(), QFileInfo(folder).canonicalFilePath()))
            return true;
    }
    return false;
}

} // namespace mirovanti
