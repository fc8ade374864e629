/*
 * Locates the resource folder beside the executable and named folders within it, returning a path
 * only when it is a directory. The process's own bundle is looked up once, so a folder added later
 * goes unnoticed.
 */
#include "core/Design/DesignResources.h"

#include <QFileInfo>

namespace mirovanti::DesignResources {

std::optional<QString> packagedBundle(const QString& executablePath)
{
    // An executable at /opt/app/run gives /opt/app/Mirovanti_MirovantiCore.resources.
    const QString folder = QFileInfo(executablePath).absolutePath() + QLatin1Char('/') + bundleName
                           + QStringLiteral(".resources");
    if (!QFileInfo(folder).isDir())
        return std::nullopt;
    return folder;
}

const std::optional<QString>& bundle()
{
    // The running executable, known to the kernel without an application object.
    static const std::optional<QString> found = packagedBundle(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
    return found;
}

std::optional<QString> directory(const QString& name, const std::optional<QString>& bundle)
{
    if (!bundle)
        return std::nullopt;
    const QString folder = *bundle + QLatin1Char('/') + name;
    if (!QFileInfo(folder).isDir())
        return std::nullopt;
    return folder;
}

std::optional<QString> directory(const QString& name)
{
    return directory(name, bundle());
}

} // namespace mirovanti::DesignResources
