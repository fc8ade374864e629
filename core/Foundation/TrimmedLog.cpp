#include "core/Foundation/TrimmedLog.h"

#include "core/Foundation/Error.h"
#include "core/Foundation/SupportFiles.h"

#include <QFileInfo>

namespace mirovanti {

namespace {
constexpr qint64 trimAbove = 262144;
constexpr qint64 keepAfterTrim = 131072;
} // namespace

void appendTrimmedLog(const QString& path, const QByteArray& bytes)
{
    // A new log is the owner's alone; the trim keeps the mode.
    if (!appendSupportFile(path, bytes, 0600))
        return;
    if (QFileInfo(path).size() > trimAbove) {
        const std::optional<QByteArray> all = readRegularFile(path);
        if (!all)
            return;
        try {
            writeSupportFile(path, all->right(keepAfterTrim));
        } catch (const Error&) {
        }
    }
}

} // namespace mirovanti
