#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>

namespace mirovanti {

// Notifications shown by the desktop's notification server
// (org.freedesktop.Notifications). Main thread.
class DesktopNotifications : public QObject {
public:
    explicit DesktopNotifications(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    // Answers later whether a notification server runs on the bus or can be
    // started by it.
    void checkServer(std::function<void(bool available)> answer);
    // Shows a notification in place of the one last shown under the same key;
    // a server that refuses it or is gone is ignored. One asked for while the
    // last under its key is still on its way waits for that one's id, so that
    // it takes its place; of those waiting, only the newest is sent.
    void notify(const QString& key, const QString& summary, const QString& body);

private:
    void askBus(const QString& method, const QVariantList& arguments,
        std::function<void(const QVariant& answer)> done);

    QDBusConnection m_bus;
    // Key -> the id the server gave the notification shown last under it.
    QHash<QString, uint> m_shown;
    QSet<QString> m_sending;
    // Key -> the summary and body that wait for the one on its way.
    QHash<QString, std::pair<QString, QString>> m_waiting;
};

} // namespace mirovanti
