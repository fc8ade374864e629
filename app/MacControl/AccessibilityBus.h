#pragma once

// The accessibility bus (AT-SPI), where applications publish their windows
// and widgets as elements. Every call waits at most a second: an
// application that does not answer in that time is taken as hung by the
// reader that asked, which then asks it nothing more.

#include "app/MacControl/MacControl.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <optional>

namespace mirovanti::MacControl {

struct AccessibleRef {
    QString service;
    QString path;
};

struct RegisteredApp {
    AppInfo info;
    AccessibleRef root;
};

// Applications register on a bus of their own, whose address the session
// bus gives; none when accessibility is not running.
std::optional<QDBusConnection> accessibilityConnection();
// The bus answers on the session bus, and says whether assistive
// technologies are to be served.
bool accessibilityBusEnabled();
// Asks the bus to serve assistive technologies from now on, as a desktop's
// accessibility switch does. Throws Error saying why when it cannot.
void enableAccessibilityBus();

class AccessibleReader {
public:
    explicit AccessibleReader(QDBusConnection bus);

    // The reply's arguments; none on an error, or when the application is
    // hung (it is marked so when the call goes unanswered).
    std::optional<QVariantList> call(const AccessibleRef& ref, const QString& interface, const QString& method,
                                     const QVariantList& arguments = {});
    std::optional<QVariant> property(const AccessibleRef& ref, const QString& interface, const QString& name);
    bool isHung(const AccessibleRef& ref) const { return m_hung.contains(ref.service); }

    QList<AccessibleRef> children(const AccessibleRef& ref);
    QString name(const AccessibleRef& ref);
    // The state bits (AT-SPI numbers them up to 63).
    std::optional<quint64> states(const AccessibleRef& ref);
    // The applications in the registry's order, those without a name left out.
    QList<RegisteredApp> registeredApps();

private:
    QDBusConnection m_bus;
    QSet<QString> m_hung;
};

} // namespace mirovanti::MacControl
