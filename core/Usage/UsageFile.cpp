/*
 * Takes the size and file number from stat and the dates from Qt.
 */
#include "core/Usage/UsageFile.h"

#include <QFileInfo>
#include <sys/stat.h>

namespace mirovanti {

std::optional<UsageFile> UsageFile::at(const QString& path)
{
    struct stat status { };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    UsageFile file;
    file.size = quint64(status.st_size);
    const QFileInfo info(path);
    file.created = info.fileTime(QFileDevice::FileBirthTime);
    file.modified = info.fileTime(QFileDevice::FileModificationTime);
    // File number 4711 created at 1700000000123 ms gives "4711:1700000000123"; without a creation
    // date it is "4711:", so the identity is never empty.
    file.identity = QString::number(status.st_ino) + QLatin1Char(':')
        + (file.created.isValid() ? QString::number(file.created.toMSecsSinceEpoch()) : QString());
    return file;
}

} // namespace mirovanti
