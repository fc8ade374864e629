#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <vector>

namespace mirovanti::test {

// Owns org.freedesktop.Notifications and keeps what it was asked to show.
class FakeNotificationServer : public QDBusVirtualObject {
public:
    struct Shown {
        QString application;
        uint replaces = 0;
        QString summary;
        QString body;
        uint id = 0;
    };
    std::vector<Shown> shown;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() == QLatin1String("Notify")) {
            const QVariantList arguments = message.arguments();
            shown.push_back({ arguments.value(0).toString(), arguments.value(1).toUInt(),
                arguments.value(3).toString(), arguments.value(4).toString(), uint(100 + shown.size()) });
            connection.send(message.createReply(QVariant::fromValue(shown.back().id)));
            return true;
        }
        if (message.member() == QLatin1String("GetCapabilities")) {
            connection.send(message.createReply(QStringList { QStringLiteral("body") }));
            return true;
        }
        return false;
    }
};

} // namespace mirovanti::test
