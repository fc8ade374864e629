/*
 * D-Bus calls to the object arrive in handleMessage, which records each Notify in a list and
 * replies with an id. A test reads that list and passes an id to click, which broadcasts the
 * matching signal back to the client. Registering the object and the bus name is left to the
 * caller.
 */
#pragma once

// Owns org.freedesktop.Notifications on a test's bus, keeps what it was
// asked to show, and clicks a notification as a person would.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QVariantMap>
#include <vector>

namespace mirovanti::test {

class FakeNotificationServer : public QDBusVirtualObject {
public:
    struct Shown {
        QString application;
        uint replaces = 0;
        QString summary;
        QString body;
        uint id = 0;
        QStringList actions;
        QVariantMap hints;
    };
    std::vector<Shown> shown;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() == QLatin1String("Notify")) {
            const QVariantList arguments = message.arguments();
            // Arguments 2 (icon) and 7 (timeout) are not kept. The size is taken before the push,
            // so ids run 100, 101 and so on, and clearing the list restarts them. Hints arrive as
            // a QDBusArgument, hence the cast.
            shown.push_back({ arguments.value(0).toString(), arguments.value(1).toUInt(),
                arguments.value(3).toString(), arguments.value(4).toString(), uint(100 + shown.size()),
                arguments.value(5).toStringList(), qdbus_cast<QVariantMap>(arguments.value(6)) });
            connection.send(message.createReply(QVariant::fromValue(shown.back().id)));
            return true;
        }
        if (message.member() == QLatin1String("GetCapabilities")) {
            connection.send(message.createReply(QStringList { QStringLiteral("body") }));
            return true;
        }
        // False makes Qt answer the call with an error.
        return false;
    }

    // The person clicks the notification of the id (its default action).
    static void click(const QDBusConnection& connection, uint id)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
        // The id must stay a uint to match the signal's signature; it is not checked against the
        // list.
        signal << id << QStringLiteral("default");
        connection.send(signal);
    }
};

} // namespace mirovanti::test
