#pragma once

#include <QDBusConnection>

namespace mirovanti {

// The count on the program's icon in the desktop's dock or launcher.
class LauncherBadge {
public:
    virtual ~LauncherBadge() = default;
    // Shows the count; 0 or less hides it.
    virtual void show(int count) = 0;
};

// The desktop's launcher-entry signal (com.canonical.Unity.LauncherEntry),
// which Ubuntu's dock, Dash to Dock, Plank and KDE's task manager read for
// "application://mirovanti.desktop"; docks that do not listen show nothing.
class LauncherEntryBadge : public LauncherBadge {
public:
    explicit LauncherEntryBadge(QDBusConnection bus = QDBusConnection::sessionBus());
    void show(int count) override;

private:
    QDBusConnection m_bus;
};

} // namespace mirovanti
