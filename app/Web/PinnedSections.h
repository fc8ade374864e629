#pragma once

// The pages of the web apps pinned to the rail. Each is kept loaded as a
// protected tab of the default browsing profile, whatever section is shown;
// their unread counts (read from the page titles) add up on the launcher
// badge, a rise of one is a desktop notification, and while memory runs
// short the pages the person is not looking at are reloaded. Nothing is
// stored. Main thread.

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

class QTimer;

namespace mirovanti {

class DesktopNotifications;
class GlobalBrowser;
class LauncherBadge;
class WebController;
class WebRegistry;

class PinnedSections : public QObject {
    Q_OBJECT
public:
    // A pinned web app as the rail knows it.
    struct App {
        QString name;
        QString address;
    };

    static PinnedSections& shared();
    PinnedSections(WebRegistry& registry, GlobalBrowser& browser, LauncherBadge& badge,
        DesktopNotifications& notifications, QObject* parent = nullptr);
    ~PinnedSections() override;

    // ---- What the window and the desktop tell the sections ----
    // The web app with the id; none once it is gone.
    std::function<std::optional<App>(const QUuid& appID)> app = [](const QUuid&) { return std::nullopt; };
    // The web app whose section the main window shows; none for any other section.
    std::function<std::optional<QUuid>()> shownApp = [] { return std::nullopt; };
    // Shows the app-wide browser's section.
    std::function<void()> showBrowser = [] {};
    // Whether the program is the active application.
    std::function<bool()> isActive;
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTimeUtc(); };
    // The share of memory in use, read every two seconds once watched.
    std::function<double()> memoryFraction;

    // The web app's page, made on first use; none once the web app is gone
    // (even while its page is still held).
    WebController* controller(const QUuid& appID);
    // Closes the web app's page and forgets its count.
    void release(const QUuid& appID);
    // Notifications are shown once the desktop answers that a notification
    // server is there.
    void requestNotificationPermission();
    bool notificationsAllowed() const { return m_notificationsAllowed; }
    // Starts reading the memory fraction; once.
    void watchMemoryPressure();
    // One reading of the memory fraction: above 0.88 the background pages
    // are reloaded, for at most one reading a minute.
    void memoryReading(double fraction);

    // The last unread count of each page held.
    const QHash<QUuid, int>& unread() const { return m_unread; }
    // When each page was last reloaded to give memory back.
    const QHash<QUuid, QDateTime>& lastRecycle() const { return m_lastRecycle; }

Q_SIGNALS:
    void unreadChanged();
    void permissionAnswered(bool allowed);

private:
    void update(const QUuid& appID, int count);
    void refreshBadge();
    void notify(const QUuid& appID, int added);
    void recycleIdleSections();
    bool isOnScreen(const QUuid& appID) const;

    WebRegistry& m_registry;
    GlobalBrowser& m_browser;
    LauncherBadge& m_badge;
    DesktopNotifications& m_notifications;
    QHash<QUuid, int> m_unread;
    QHash<QUuid, QPointer<WebController>> m_controllers;
    QHash<QUuid, QMetaObject::Connection> m_badgeObservers;
    bool m_notificationsAllowed = false;
    QHash<QUuid, QDateTime> m_lastRecycle;
    QTimer* m_memoryTimer = nullptr;
    // The reading throttle: when a reading was last passed on, and whether
    // one above the threshold waits for the minute to end.
    std::optional<QDateTime> m_lastReadingPassed;
    bool m_readingWaits = false;
};

} // namespace mirovanti
