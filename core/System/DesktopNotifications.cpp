/*
 * Sends desktop notifications over D-Bus without blocking and turns clicks on them into a signal
 * that carries the caller's key. The id the server returns is kept under that key, so that the
 * next notification can replace the last and a click can be traced back. While a call for a key is
 * unanswered, a newer request for it is parked, and the reply handler sends it. Replies need a
 * running event loop.
 */
#include "core/System/DesktopNotifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QCoreApplication>

namespace mirovanti {

namespace {
const QString notificationsService = QStringLiteral("org.freedesktop.Notifications");
}

DesktopNotifications::DesktopNotifications(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    // Only the notification server's own signal: the bus checks the sender.
    m_bus.connect(notificationsService, QStringLiteral("/org/freedesktop/Notifications"), notificationsService,
        QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
}

DesktopNotifications& DesktopNotifications::shared()
{
    static DesktopNotifications notifications;
    return notifications;
}

// An id that is not in m_shown, such as one since replaced by another, is ignored. With "chat"
// stored as 7, a default action on 7 emits clicked("chat").
void DesktopNotifications::actionInvoked(uint id, const QString& action)
{
    if (action != QLatin1String("default"))
        return;
    for (auto it = m_shown.cbegin(); it != m_shown.cend(); ++it)
        if (it.value() == id) {
            Q_EMIT clicked(it.key());
            return;
        }
}

// Hands `done` the first value of the reply, or an invalid QVariant on an error. `this` is the
// connection's context, so `done` is not called once the object is destroyed.
void DesktopNotifications::askBus(
    const QString& method, const QVariantList& arguments, std::function<void(const QVariant& answer)> done)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"), method);
    call.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        done(reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0) : QVariant());
    });
}

// Without a bus connection the answer comes before this returns, otherwise from the event loop. A
// failed query counts as a no: the invalid QVariant reads as false, then as an empty list.
void DesktopNotifications::checkServer(std::function<void(bool available)> answer)
{
    if (!m_bus.isConnected()) {
        answer(false);
        return;
    }
    askBus(QStringLiteral("NameHasOwner"), { notificationsService }, [this, answer](const QVariant& running) {
        if (running.toBool()) {
            answer(true);
            return;
        }
        askBus(QStringLiteral("ListActivatableNames"), {}, [answer](const QVariant& names) {
            answer(names.toStringList().contains(notificationsService));
        });
    });
}

void DesktopNotifications::notify(const QString& key, const QString& summary, const QString& body)
{
    notify(key, summary, body, Look());
}

void DesktopNotifications::notify(const QString& key, const QString& summary, const QString& body, const Look& look)
{
    // Dropped, not parked. A parked request passes this check again when its turn comes.
    if (m_inFront && !look.showsInFront && m_inFront())
        return;
    if (m_sending.contains(key)) {
        m_waiting.insert(key, { summary, body, look });
        return;
    }
    m_sending.insert(key);
    // A key with no stored id gives 0 as the id to replace, which asks the server for a new
    // notification.
    QDBusMessage call = QDBusMessage::createMethodCall(notificationsService,
        QStringLiteral("/org/freedesktop/Notifications"), notificationsService, QStringLiteral("Notify"));
    QStringList actions;
    if (look.opensOnClick)
        actions << QStringLiteral("default") << QString();
    QVariantMap hints;
    if (!look.sound.isEmpty())
        hints.insert(QStringLiteral("sound-name"), look.sound);
    // Application name, id to replace, icon, summary, body, actions, hints, timeout (the server's own).
    call << QCoreApplication::applicationName() << m_shown.value(key) << QString() << summary << body << actions
         << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, key] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isValid())
            m_shown.insert(key, reply.value());
        // Cleared before the parked request is sent, or notify would park it again with no reply
        // left to release it. The id is stored earlier still, so that the parked one replaces this
        // notification.
        m_sending.remove(key);
        if (const auto next = m_waiting.find(key); next != m_waiting.end()) {
            const Waiting waiting = *next;
            m_waiting.erase(next);
            notify(key, waiting.summary, waiting.body, waiting.look);
        }
    });
}

} // namespace mirovanti
