/*
 * Lists the applications registered on the accessibility bus and asks them to quit. All three
 * public functions get their applications through registeredApps(), and frontmostApp() is picked
 * from the sorted list of runningApps().
 */
#include "app/MacControl/AccessibilityBus.h"
#include "app/MacControl/MacError.h"
#include "app/MacControl/X11Windows.h"

#include <QCollator>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <algorithm>
#include <csignal>

namespace mirovanti::MacControl {
namespace {

// Without a bus there are simply no applications, not an error; quitApp() then never enters its
// loop, where it uses the bus unchecked.
QList<RegisteredApp> registeredApps(const std::optional<QDBusConnection>& bus)
{
    return bus ? AccessibleReader(*bus).registeredApps() : QList<RegisteredApp>();
}

} // namespace

QString quitApp(const QString& name)
{
    const std::optional<QDBusConnection> bus = accessibilityConnection();
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    bool found = false;
    for (const RegisteredApp& app : registeredApps(bus)) {
        if (collator.compare(app.info.name, name) != 0 && (app.info.bundleID.isEmpty() || app.info.bundleID != name))
            continue;
        found = true;
        const QDBusReply<uint> pid = bus->interface()->servicePid(app.root.service);
        // Process 0 has to be kept out, since kill() with 0 signals this program's own process
        // group.
        if (pid.isValid() && pid.value() > 0 && !askWindowsToClose(pid_t(pid.value())))
            ::kill(pid_t(pid.value()), SIGTERM);
    }
    if (!found)
        throw MacError(QStringLiteral("“%1” isn't running.").arg(name));
    return QStringLiteral("Asked %1 to quit.").arg(name);
}

QList<AppInfo> runningApps()
{
    QList<AppInfo> apps;
    const std::optional<QDBusConnection> bus = accessibilityConnection();
    for (const RegisteredApp& app : registeredApps(bus))
        apps << app.info;
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Stable, so applications whose names compare equal keep the order in which they were
    // registered.
    std::stable_sort(apps.begin(), apps.end(),
                     [&](const AppInfo& a, const AppInfo& b) { return collator.compare(a.name, b.name) < 0; });
    return apps;
}

std::optional<AppInfo> frontmostApp()
{
    for (const AppInfo& app : runningApps())
        if (app.isFrontmost)
            return app;
    return std::nullopt;
}

} // namespace mirovanti::MacControl
