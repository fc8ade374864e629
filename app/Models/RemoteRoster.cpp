#include "app/Models/RemoteRoster.h"

#include "core/Foundation/Defaults.h"
#include "core/Foundation/Json.h"

#include <QDateTime>
#include <QVariantMap>
#include <algorithm>

namespace mirovanti {

void RemoteRoster::markChanged(const QString& role, const QUuid& projectID, Defaults& defaults)
{
    const QString key = QStringLiteral("remoteRoster.updatedAt.") + uuidText(projectID);
    QVariantMap stamps;
    if (const QVariant stored = defaults.value(key); stored.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = stored.toMap();
        const bool allNumbers = std::all_of(map.begin(), map.end(), [](const QVariant& v) {
            return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int;
        });
        if (allNumbers)
            stamps = map;
    }
    double latest = 0;
    for (const QVariant& stamp : std::as_const(stamps))
        latest = std::max(latest, stamp.toDouble());
    double now = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    if (!stamps.isEmpty() && now <= latest)
        now = latest + 0.000001;
    stamps.insert(role, now);
    defaults.setValue(key, stamps);
}

} // namespace mirovanti
