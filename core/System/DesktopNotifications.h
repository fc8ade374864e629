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
    Q_OBJECT
public:
    // How one notification behaves beyond its texts.
    struct Look {
        // A click on it (the server's default action) is announced by clicked().
        bool opensOnClick = false;
        // A sound of the desktop's sound theme ("message-new-instant"); none when empty.
        QString sound;
        // Shown even while the application is in front (see setInFront).
        bool showsInFront = false;
    };

    explicit DesktopNotifications(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    // The application's one client on the session bus, so the in-front rule covers every feature.
    static DesktopNotifications& shared();

    // Answers later whether a notification server runs on the bus or can be
    // started by it.
    void checkServer(std::function<void(bool available)> answer);
    // Shows a notification in place of the one last shown under the same key;
    // a server that refuses it or is gone is ignored. One asked for while the
    // last under its key is still on its way waits for that one's id, so that
    // it takes its place; of those waiting, only the newest is sent.
    void notify(const QString& key, const QString& summary, const QString& body, const Look& look);
    void notify(const QString& key, const QString& summary, const QString& body);
    // While this says the application is in front, only notifications whose
    // look shows in front are sent.
    void setInFront(std::function<bool()> inFront) { m_inFront = std::move(inFront); }

Q_SIGNALS:
    // The person clicked the notification last shown under the key.
    void clicked(const QString& key);

private Q_SLOTS:
    void actionInvoked(uint id, const QString& action);

private:
    struct Waiting {
        QString summary;
        QString body;
        Look look;
    };

    void askBus(const QString& method, const QVariantList& arguments,
        std::function<void(const QVariant& answer)> done);

    QDBusConnection m_bus;
    std::function<bool()> m_inFront;
    // Key -> the id the server gave the notification shown last under it.
    QHash<QString, uint> m_shown;
    QSet<QString> m_sending;
    // Key -> what waits for the one on its way.
    QHash<QString, Waiting> m_waiting;
};

} // namespace mirovanti
