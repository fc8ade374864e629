/*
 * Turns a count into one D-Bus signal on the bus given at construction, awaiting no reply and
 * keeping no count.
 */
#include "core/System/LauncherBadge.h"

#include <QDBusMessage>
#include <QVariantMap>

namespace mirovanti {

LauncherEntryBadge::LauncherEntryBadge(QDBusConnection bus)
    : m_bus(std::move(bus))
{
}

void LauncherEntryBadge::show(int count)
{
    QDBusMessage update = QDBusMessage::createSignal(QStringLiteral("/dev/mirovanti/LauncherEntry"),
        QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    // A negative count goes out as 0 and hidden: -3 sends count 0 with count-visible false.
    update << QStringLiteral("application://mirovanti.desktop")
           << QVariantMap { { QStringLiteral("count"), qint64(std::max(count, 0)) },
                  { QStringLiteral("count-visible"), count > 0 } };
    m_bus.send(update);
}

} // namespace mirovanti
