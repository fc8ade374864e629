/*
 * Shortens slash-separated paths for display. The two cutting functions return the path whole if
 * it fits, else drop one more folder per round until the caller's width function accepts the
 * result. Their last resort is returned without being measured, so it may still be too wide.
 */
#include "core/Foundation/PathText.h"

#include <QDir>

namespace mirovanti {

QString lastPathComponent(const QString& path)
{
    if (path == QLatin1String("/"))
        return path;
    QStringView trimmed(path);
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    // Without a slash lastIndexOf gives -1, so the whole text is taken from 0.
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1).toString();
}

QString middleCutPath(const QString& path, qreal available, const std::function<qreal(const QString&)>& width)
{
    if (width(path) <= available)
        return path;
    const QStringList parts = path.split(QLatin1Char('/'));
    const QString ellipsis = QStringLiteral("\u2026");
    // An absolute path keeps its first folder with the root: "/home/…/b".
    const qsizetype headCount = parts.size() > 2 && parts.first().isEmpty() ? 2 : 1;
    if (parts.size() <= headCount + 1)
        return path; // no folder between its ends
    const QString head = parts.mid(0, headCount).join(QLatin1Char('/'));
    // "/home/me/src/app" splits into five parts, the first empty, so tail starts at 2:
    // "/home/…/src/app", then "/home/…/app".
    for (qsizetype tail = parts.size() - headCount - 1; tail >= 1; --tail) {
        const QString cut = head + QLatin1Char('/') + ellipsis + QLatin1Char('/') + parts.mid(parts.size() - tail).join(QLatin1Char('/'));
        if (width(cut) <= available)
            return cut;
    }
    return ellipsis + QLatin1Char('/') + parts.last();
}

QString headCutPath(const QString& path, qreal available, const std::function<qreal(const QString&)>& width)
{
    if (width(path) <= available)
        return path;
    const QStringList parts = path.split(QLatin1Char('/'));
    if (parts.size() < 2)
        return path; // no separator to cut at
    const QString ellipsis = QStringLiteral("\u2026/");
    // At least the first folder goes, with the root of an absolute path.
    for (qsizetype tail = parts.size() - (parts.first().isEmpty() ? 2 : 1); tail > 1; --tail) {
        const QString cut = ellipsis + parts.mid(parts.size() - tail).join(QLatin1Char('/'));
        if (width(cut) <= available)
            return cut;
    }
    return ellipsis + parts.last();
}

QString homeAbbreviated(const QString& path)
{
    const QString home = QDir::homePath();
    if (path == home)
        return QStringLiteral("~");
    // The slash keeps a sibling out: with home "/home/me", "/home/mel" stays whole.
    if (path.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

} // namespace mirovanti
