#include "app/SectionWheel/WheelLog.h"

#include "core/Foundation/Error.h"
#include "core/Foundation/StoredFile.h"
#include "core/Models/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace mirovanti::WheelLog {

QString path()
{
    QDir().mkpath(AppPaths::support());
    return AppPaths::support(QStringLiteral("wheel.log"));
}

void trim()
{
    const QString file = path();
    if (QFileInfo(file).size() <= kept)
        return;
    const std::optional<QByteArray> all = readRegularFile(file);
    if (!all)
        return;
    try {
        writeFileAtomically(file, all->right(kept));
    } catch (const Error&) {
    }
}

void write(const QString& message, const QDateTime& time)
{
    trim();
    QFile out(path());
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    out.write((time.toUTC().toString(Qt::ISODate) + QLatin1Char(' ') + message + QLatin1Char('\n')).toUtf8());
}

} // namespace mirovanti::WheelLog
