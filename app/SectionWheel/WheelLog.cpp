/*
 * Appends timestamped lines to a log file in the support folder and cuts it back to a fixed size
 * before adding to it.
 */
#include "app/SectionWheel/WheelLog.h"

#include "core/Foundation/Error.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Models/AppPaths.h"

#include <QFileInfo>

namespace mirovanti::WheelLog {

QString path()
{
    makeSupportFolder(AppPaths::support());
    return AppPaths::support(QStringLiteral("wheel.log"));
}

void trim()
{
    const QString file = path();
    // The check comes before the append, so the file can exceed the limit by the newest line until
    // the next write.
    if (QFileInfo(file).size() <= kept)
        return;
    const std::optional<QByteArray> all = readRegularFile(file);
    if (!all)
        return;
    try {
        // The cut counts bytes, not lines: a file of 262200 bytes loses its first 56, and the
        // oldest line left may begin in the middle.
        writeSupportFile(file, all->right(kept));
    } catch (const Error&) {
    }
}

void write(const QString& message, const QDateTime& time)
{
    trim();
    const QString line = time.toUTC().toString(Qt::ISODate) + QLatin1Char(' ') + message + QLatin1Char('\n');
    appendSupportFile(path(), line.toUtf8());
}

} // namespace mirovanti::WheelLog
