#include "core/Foundation/TrimmedLog.h"

#include "core/Foundation/Error.h"
#include "core/Foundation/StoredFile.h"

#include <QFile>
#include <QFileInfo>

namespace mirovanti {

namespace {
constexpr qint64 trimAbove = 262144;
constexpr qint64 keepAfterTrim = 131072;
} // namespace

void appendTrimmedLog(const QString& path, const QByteArray& bytes)
{
    {
        QFile out(path);
        // A new log is the owner's alone; the trim keeps the mode.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Append, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return;
        out.write(bytes);
    }
    if (QFileInfo(path).size() > trimAbove) {
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            return;
        const QByteArray all = in.readAll();
        in.close();
        try {
            writeFileAtomically(path, all.right(keepAfterTrim));
        } catch (const Error&) {
        }
    }
}

} // namespace mirovanti
