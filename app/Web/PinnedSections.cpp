/*
 * Makes the pages of pinned apps on demand, holds them under the app's id and turns their state
 * into a badge total, notifications and reloads. A page's change signal leads to update(), which
 * stores the count, refreshes the badge and passes on a rise; release() undoes what controller()
 * set up. Separately, a timer feeds memory readings through a throttle to the pass that reloads
 * pages off screen. The app callback has to be set before controller() is of use, since its
 * default knows no app.
 */
#include "app/Web/PinnedSections.h"

#include "app/Models/AppSettings.h"
#include "app/Models/BrowserTab.h"
#include "app/Web/GlobalBrowser.h"
#include "app/Web/WebController.h"
#include "app/Web/WebRegistry.h"
#include "core/Agent/MachineState.h"
#include "core/Foundation/Json.h"
#include "core/System/DesktopNotifications.h"
#include "core/System/LauncherBadge.h"

#include <QGuiApplication>
#include <QTimer>

namespace mirovanti {

namespace {
constexpr double pinnedMemoryThreshold = 0.88;
constexpr int pinnedReadingSeconds = 60;
// Longer than the gap between passed readings, so lasting pressure does not reload the same page
// every minute.
constexpr int pinnedRecycleSeconds = 600;
constexpr int pinnedSampleMs = 2000;
} // namespace

PinnedSections& PinnedSections::shared()
{
    // Declared before the sections, which keep a reference to it, so it is destroyed after them.
    static LauncherEntryBadge badge;
    static PinnedSections sections(WebRegistry::shared(), GlobalBrowser::shared(), badge, DesktopNotifications::shared());
    return sections;
}

PinnedSections::PinnedSections(WebRegistry& registry, GlobalBrowser& browser, LauncherBadge& badge,
    DesktopNotifications& notifications, QObject* parent)
    : QObject(parent)
    , isActive([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; })
    , memoryFraction([] { return MachineState::memoryFraction(); })
    , m_registry(registry)
    , m_browser(browser)
    , m_badge(badge)
    , m_notifications(notifications)
{
}

PinnedSections::~PinnedSections()
{
    // QObject would drop these connections only after the hashes their lambda uses are gone.
    for (const QMetaObject::Connection& observer : std::as_const(m_badgeObservers))
        disconnect(observer);
}

WebController* PinnedSections::controller(const QUuid& appID)
{
    const std::optional<App> found = app(appID);
    if (!found)
        return nullptr;
    // The hash holds guarded pointers: a page deleted elsewhere reads as null here and is made
    // anew.
    if (WebController* held = m_controllers.value(appID))
        return held;
    BrowserTab tab;
    tab.id = appID;
    tab.address = found->address;
    WebController* page = m_registry.controller(tab);
    m_registry.protectedTabs.insert(appID);
    // What the page opens goes to the app-wide browser; the page stays.
    page->onRequestNewTab = [this](const QUrl& url) {
        m_browser.addTab(url.toString(), false, true);
        showBrowser();
    };
    page->onRequestPopup = [this, page] {
        showBrowser();
        return m_browser.popup(page->profile(), true);
    };
    m_controllers.insert(appID, page);
    m_badgeObservers.insert(appID, connect(page, &WebController::changed, this, [this, appID, page] {
        if (page->unreadCount() != m_unread.value(appID))
            update(appID, page->unreadCount());
    }));
    // Counts from 0, so a page that already has 3 unread goes to notify() as a rise of 3.
    update(appID, page->unreadCount());
    return page;
}

void PinnedSections::release(const QUuid& appID)
{
    m_controllers.remove(appID);
    // Cut before the page closes, so a last change signal cannot put the removed count back.
    disconnect(m_badgeObservers.take(appID));
    if (m_unread.remove(appID))
        Q_EMIT unreadChanged();
    m_lastRecycle.remove(appID);
    m_registry.protectedTabs.remove(appID);
    m_registry.close(appID);
    refreshBadge();
}

void PinnedSections::update(const QUuid& appID, int count)
{
    const int previous = m_unread.value(appID);
    m_unread.insert(appID, count);
    Q_EMIT unreadChanged();
    refreshBadge();
    // Going from 2 to 5 notifies of 3; going from 5 to 1 notifies of nothing.
    if (previous < count)
        notify(appID, count - previous);
}

void PinnedSections::refreshBadge()
{
    int total = 0;
    for (int count : std::as_const(m_unread))
        total += count;
    m_badge.show(total);
}

bool PinnedSections::isOnScreen(const QUuid& appID) const
{
    // With no app shown the optional is empty and equals no id.
    return isActive() && shownApp() == appID;
}

// The page's own text never goes into a notification: only its app's name and the rise.
void PinnedSections::notify(const QUuid& appID, int added)
{
    if (!m_notificationsAllowed || isOnScreen(appID))
        return;
    const std::optional<App> found = app(appID);
    const QString body = added == 1 ? QStringLiteral("1 new notification")
                                    : QString::number(added) + QStringLiteral(" new notifications");
    m_notifications.notify(QStringLiteral("pinned-app:") + uuidText(appID),
        found ? found->name : QStringLiteral("App"), body);
}

void PinnedSections::requestNotificationPermission()
{
    // The answer may come after this object is gone, hence the guarded pointer.
    m_notifications.checkServer([self = QPointer(this)](bool available) {
        if (!self)
            return;
        self->m_notificationsAllowed = available;
        Q_EMIT self->permissionAnswered(available);
    });
}

void PinnedSections::watchMemoryPressure()
{
    // A second timer would double the readings.
    if (m_memoryTimer)
        return;
    m_memoryTimer = new QTimer(this);
    m_memoryTimer->setInterval(pinnedSampleMs);
    connect(m_memoryTimer, &QTimer::timeout, this, [this] { memoryReading(memoryFraction()); });
    m_memoryTimer->start();
}

// Readings above the threshold pass at most once a minute; one that came
// within the minute passes with the first reading after it.
void PinnedSections::memoryReading(double fraction)
{
    if (fraction > pinnedMemoryThreshold)
        m_readingWaits = true;
    // The flag, not this reading, decides: 0.90 ten seconds after a pass still triggers one at
    // sixty seconds, even if memory is back at 0.50 by then.
    if (!m_readingWaits)
        return;
    const QDateTime now = clock();
    if (m_lastReadingPassed && m_lastReadingPassed->msecsTo(now) < qint64(pinnedReadingSeconds) * 1000)
        return;
    m_lastReadingPassed = now;
    m_readingWaits = false;
    recycleIdleSections();
}

void PinnedSections::recycleIdleSections()
{
    if (!AppSettings::shared().recyclePinnedUnderPressure())
        return;
    const QDateTime now = clock();
    for (auto it = m_controllers.cbegin(); it != m_controllers.cend(); ++it) {
        if (!it.value() || isOnScreen(it.key()))
            continue;
        const auto last = m_lastRecycle.constFind(it.key());
        // Exactly 600 s since the last reload still skips the page; 601 s lets it through.
        if (last != m_lastRecycle.cend() && last.value().msecsTo(now) <= qint64(pinnedRecycleSeconds) * 1000)
            continue;
        m_lastRecycle.insert(it.key(), now);
        it.value()->reload();
    }
}

} // namespace mirovanti
