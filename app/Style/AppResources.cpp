/*
 * Builds paths inside the packaged resources and gives back only those that name an existing file.
 * Pictures go through the same lookup, and one that cannot be decoded is a null image too.
 */
#include "app/Style/AppResources.h"

#include <QFileInfo>

namespace mirovanti::AppResources {

std::optional<QString> path(const QString& name, const QString& extension, const QString& subdirectory)
{
    const QString folder = subdirectory.isEmpty() ? bundle : bundle + QLatin1Char('/') + subdirectory;
    const QString file = folder + QLatin1Char('/') + name + QLatin1Char('.') + extension;
    return QFileInfo(file).isFile() ? std::optional(file) : std::nullopt;
}

QImage image(const QString& name, const QString& subdirectory)
{
    const std::optional<QString> file = path(name, QStringLiteral("png"), subdirectory);
    return file ? QImage(*file) : QImage();
}

} // namespace mirovanti::AppResources
