/*
 * Picks a per-user folder, creates it if needed, and hands it out only after checking what really
 * stands at that path.
 */
#include "core/Foundation/PrivateRuntimeFolder.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace mirovanti {

bool isPrivateFolder(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    // Any group or other bit refuses the folder: 0750 & 077 leaves 050.
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

std::optional<QString> privateRuntimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString folder = !runtime.isEmpty() && QDir::isAbsolutePath(runtime)
        ? QDir::cleanPath(runtime) + QStringLiteral("/mirovanti")
        : QDir::cleanPath(QDir::tempPath()) + QStringLiteral("/mirovanti-%1").arg(::getuid());
    // mkdir does not follow a link planted at the name; lstat then sees it.
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    // The result of mkdir is not needed: it also fails when the folder already exists, and this
    // check decides either way.
    if (!isPrivateFolder(folder))
        return std::nullopt;
    return folder;
}

} // namespace mirovanti
