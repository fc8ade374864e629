#include "app/MacControl/AccessibilityBus.h"

#include "app/MacControl/DesktopEntries.h"
#include "app/MacControl/X11Windows.h"
#include "core/Foundation/Error.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>

namespace mirovanti::MacControl {
namespace {

constexpr int accessibleCallMs = 1000;
constexpr int atspiStateActive = 1;

const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");

} // namespace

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

bool accessibilityBusEnabled()
{
    QDBusInterface status(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                          QStringLiteral("org.a11y.Status"), QDBusConnection::sessionBus());
    return status.isValid() && status.property("IsEnabled").toBool();
}

void enableAccessibilityBus()
{
    const QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected())
        throw Error(QStringLiteral("Accessibility can't be turned on: this desktop session has no session bus."));
    QDBusInterface status(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                          QStringLiteral("org.a11y.Status"), session);
    if (!status.isValid())
        throw Error(QStringLiteral("Accessibility can't be turned on: the accessibility bus (at-spi2-core) isn't "
                                   "running in this session."));
    if (!status.setProperty("IsEnabled", true))
        throw Error(QStringLiteral("Accessibility can't be turned on: the accessibility bus refused."));
}

AccessibleReader::AccessibleReader(QDBusConnection bus)
    : m_bus(std::move(bus))
{
}

std::optional<QVariantList> AccessibleReader::call(const AccessibleRef& ref, const QString& interface,
                                                   const QString& method, const QVariantList& arguments)
{
    if (isHung(ref))
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(ref.service, ref.path, interface, method);
    call.setArguments(arguments);
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, accessibleCallMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return reply.arguments();
    if (reply.errorName() == QDBusError::errorString(QDBusError::NoReply)
        || reply.errorName() == QDBusError::errorString(QDBusError::Timeout))
        m_hung.insert(ref.service);
    return std::nullopt;
}

std::optional<QVariant> AccessibleReader::property(const AccessibleRef& ref, const QString& interface,
                                                   const QString& name)
{
    const std::optional<QVariantList> reply
        = call(ref, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"), { interface, name });
    if (!reply || reply->isEmpty())
        return std::nullopt;
    return reply->first().value<QDBusVariant>().variant();
}

QList<AccessibleRef> AccessibleReader::children(const AccessibleRef& ref)
{
    const std::optional<QVariantList> reply = call(ref, accessibleInterface, QStringLiteral("GetChildren"));
    QList<AccessibleRef> children;
    if (!reply || reply->isEmpty())
        return children;
    const QDBusArgument list = reply->first().value<QDBusArgument>();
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

QString AccessibleReader::name(const AccessibleRef& ref)
{
    return property(ref, accessibleInterface, QStringLiteral("Name")).value_or(QVariant()).toString();
}

std::optional<quint64> AccessibleReader::states(const AccessibleRef& ref)
{
    const std::optional<QVariantList> reply = call(ref, accessibleInterface, QStringLiteral("GetState"));
    if (!reply || reply->isEmpty())
        return std::nullopt;
    QList<uint> words;
    reply->first().value<QDBusArgument>() >> words;
    quint64 bits = 0;
    for (int i = 0; i < std::min<int>(words.size(), 2); ++i)
        bits |= quint64(words[i]) << (32 * i);
    return bits;
}

QList<RegisteredApp> AccessibleReader::registeredApps()
{
    QList<RegisteredApp> apps;
    const AccessibleRef registry { QStringLiteral("org.a11y.atspi.Registry"),
                                   QStringLiteral("/org/a11y/atspi/accessible/root") };
    for (const AccessibleRef& root : children(registry)) {
        RegisteredApp app { {}, root };
        app.info.name = name(root);
        if (app.info.name.isEmpty())
            continue;
        const QList<AccessibleRef> frames = children(root);
        app.info.isFrontmost = std::any_of(frames.begin(), frames.end(), [&](const AccessibleRef& frame) {
            return states(frame).value_or(0) & (quint64(1) << atspiStateActive);
        });
        // The bus knows the process; its windows and environment know the rest.
        const QDBusReply<uint> pid = m_bus.interface()->servicePid(root.service);
        if (pid.isValid() && pid.value() > 0) {
            const std::optional<ProcessWindows> windows = processWindows(pid_t(pid.value()));
            app.info.bundleID = desktopEntryID(pid_t(pid.value()), windows);
            app.info.isHidden = windows && windows->hidden;
        }
        apps << app;
    }
    return apps;
}

} // namespace mirovanti::MacControl
