#include "app/MacControl/MacControl.h"
#include "app/MacControl/MacError.h"
#include "app/MacControl/X11Windows.h"

#include <QCollator>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <algorithm>
#include <csignal>

namespace mirovanti::MacControl {
namespace {

constexpr int runningAppsCallMs = 2000;
constexpr uint atspiStateActive = 1;

struct AccessibleRef {
    QString service;
    QString path;
};

// Applications register on a bus of their own, whose address the session
// bus gives; none when accessibility is not running.
std::optional<QDBusConnection> accessibilityConnection()
{
    QDBusInterface launcher(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
                            QDBusConnection::sessionBus());
    if (!launcher.isValid())
        return std::nullopt;
    const QDBusReply<QString> address = launcher.call(QStringLiteral("GetAddress"));
    if (!address.isValid() || address.value().isEmpty())
        return std::nullopt;
    QDBusConnection bus = QDBusConnection::connectToBus(address.value(), QStringLiteral("mirovanti-accessibility"));
    if (!bus.isConnected())
        return std::nullopt;
    return bus;
}

QDBusMessage accessibleCall(const QDBusConnection& bus, const AccessibleRef& ref, const QString& interface,
                            const QString& method, const QVariantList& arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(ref.service, ref.path, interface, method);
    call.setArguments(arguments);
    return bus.call(call, QDBus::Block, runningAppsCallMs);
}

QList<AccessibleRef> accessibleChildren(const QDBusConnection& bus, const AccessibleRef& ref)
{
    const QDBusMessage reply
        = accessibleCall(bus, ref, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetChildren"));
    QList<AccessibleRef> children;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return children;
    const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        AccessibleRef child;
        QDBusObjectPath path;
        list.beginStructure();
        list >> child.service >> path;
        list.endStructure();
        child.path = path.path();
        children << child;
    }
    list.endArray();
    return children;
}

QString accessibleName(const QDBusConnection& bus, const AccessibleRef& ref)
{
    const QDBusMessage reply = accessibleCall(bus, ref, QStringLiteral("org.freedesktop.DBus.Properties"),
                                              QStringLiteral("Get"),
                                              { QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Name") });
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().value<QDBusVariant>().variant().toString();
}

bool accessibleIsActive(const QDBusConnection& bus, const AccessibleRef& ref)
{
    const QDBusMessage reply
        = accessibleCall(bus, ref, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetState"));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    QList<uint> states;
    reply.arguments().first().value<QDBusArgument>() >> states;
    return !states.isEmpty() && (states.first() & (1u << atspiStateActive));
}

struct RegisteredApp {
    AppInfo info;
    AccessibleRef root;
};

QList<RegisteredApp> registeredApps(const QDBusConnection& bus)
{
    QList<RegisteredApp> apps;
    const AccessibleRef registry { QStringLiteral("org.a11y.atspi.Registry"),
                                   QStringLiteral("/org/a11y/atspi/accessible/root") };
    for (const AccessibleRef& root : accessibleChildren(bus, registry)) {
        RegisteredApp app { {}, root };
        app.info.name = accessibleName(bus, root);
        if (app.info.name.isEmpty())
            continue;
        const QList<AccessibleRef> frames = accessibleChildren(bus, root);
        app.info.isFrontmost = std::any_of(frames.begin(), frames.end(),
                                           [&](const AccessibleRef& frame) { return accessibleIsActive(bus, frame); });
        apps << app;
    }
    return apps;
}

} // namespace

QString quitApp(const QString& name)
{
    const std::optional<QDBusConnection> bus = accessibilityConnection();
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    bool found = false;
    for (const RegisteredApp& app : bus ? registeredApps(*bus) : QList<RegisteredApp>()) {
        if (collator.compare(app.info.name, name) != 0 && (app.info.bundleID.isEmpty() || app.info.bundleID != name))
            continue;
        found = true;
        const QDBusReply<uint> pid = bus->interface()->servicePid(app.root.service);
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
    if (!bus)
        return apps;
    for (const RegisteredApp& app : registeredApps(*bus))
        apps << app.info;
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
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
