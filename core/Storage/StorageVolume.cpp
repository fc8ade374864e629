/*
 * Turns raw disk figures into a StorageVolume and a text listing into LocalSnapshot records. A
 * query for a path reads the disk through QStorageInfo, throws if it can't, and passes the numbers
 * to fromCapacities, which derives the rest. The parser needs no disk access, and the snapshot
 * lookup gives an empty list for every path.
 */
#include "core/Storage/StorageScanSummary.h"

#include <QRegularExpression>
#include <algorithm>
#include <QStorageInfo>
#include <QTimeZone>

namespace mirovanti {

StorageVolume StorageVolume::fromCapacities(const QString& path, const QString& name, int64_t total,
                                            int64_t available, std::optional<int64_t> important)
{
    // Never below `available`, so the difference stored below can't be negative: 40 available and
    // 55 important give 55 and 15, while no important figure gives 40 and 0.
    const int64_t forImportant = std::max(important.value_or(available), available);
    return { path,
             name.isEmpty() ? path : name,
             total,
             available,
             forImportant,
             forImportant - available,
             std::max<int64_t>(total - available, 0) };
}

StorageVolume StorageVolume::current(const QString& path)
{
    const QStorageInfo info(path);
    if (!info.isValid() || !info.isReady() || info.bytesTotal() < 0 || info.bytesAvailable() < 0)
        throw Error(QStringLiteral("The capacity of the disk holding “%1” could not be read.").arg(path));
    return fromCapacities(path, info.displayName(), info.bytesTotal(), info.bytesAvailable(), std::nullopt);
}

std::vector<LocalSnapshot> LocalSnapshot::localSnapshots(const QString&)
{
    return {};
}

std::vector<LocalSnapshot> LocalSnapshot::parseSnapshots(const QString& listing)
{
    // CRLF comes first so that it counts as one break.
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|[\\n\\v\\f\\r\\x{85}\\x{2028}\\x{2029}]"));
    static const QRegularExpression stampForm(QStringLiteral("\\d{4}-\\d{2}-\\d{2}-\\d{6}"));
    std::vector<LocalSnapshot> snapshots;
    for (const QString& line : listing.split(lineBreak, Qt::SkipEmptyParts)) {
        const QString name = line.trimmed();
        if (!name.startsWith(QLatin1String("com.apple.")))
            continue;
        LocalSnapshot snapshot { name, std::nullopt, std::nullopt };
        const QRegularExpressionMatch match = stampForm.match(name);
        if (match.hasMatch()) {
            snapshot.stamp = match.captured();
            QDateTime date = QDateTime::fromString(*snapshot.stamp, QStringLiteral("yyyy-MM-dd-HHmmss"));
            date.setTimeZone(QTimeZone::systemTimeZone());
            // Digits can fit the form without being a real time, such as month 13; the snapshot
            // then keeps its stamp but has no date.
            if (date.isValid())
                snapshot.date = date;
        }
        snapshots.push_back(std::move(snapshot));
    }
    return snapshots;
}

} // namespace mirovanti
