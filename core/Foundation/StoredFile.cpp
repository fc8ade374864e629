#include "Foundation/StoredFile.h"

#include "Foundation/Error.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirovanti {

QString setAsideUnreadable(const QString& path, const QString& what)
{
    const QString aside
        = path + QStringLiteral(".unreadable-") + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (!QFile::rename(path, aside)) {
        qWarning("Mirovanti: cannot read %s at %s and cannot move it aside", qPrintable(what), qPrintable(path));
        return {};
    }
    qWarning("Mirovanti: cannot read %s; kept it as %s and started fresh", qPrintable(what), qPrintable(aside));
    return aside;
}

void writeFileAtomically(const QString& path, const QByteArray& bytes, int newFileMode)
{
    const QByteArray target = QFile::encodeName(path);
    struct stat existing {};
    const mode_t mode = ::stat(target.constData(), &existing) == 0 ? (existing.st_mode & 07777) : mode_t(newFileMode);

    QByteArray temp = target + ".tmp-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    const auto fail = [&](const char* step) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        throw Error(QStringLiteral("Could not write %1 (%2: %3).").arg(path, QLatin1String(step), reason));
    };
    if (fd < 0)
        fail("create");
    bool ok = ::fchmod(fd, mode) == 0;
    for (qsizetype done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += n;
    }
    ok = ok && ::fsync(fd) == 0;
    int savedErrno = errno;
    ::close(fd);
    if (ok && ::rename(temp.constData(), target.constData()) == 0)
        return;
    savedErrno = errno;
    ::unlink(temp.constData());
    errno = savedErrno;
    fail(ok ? "rename" : "write");
}

} // namespace mirovanti
