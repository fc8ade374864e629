#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

namespace mirovanti {

// Named notifications between parts of the program that do not know each
// other: a poster names the notification and its object, and every listener
// hears every post and keeps the names it cares for. Main thread.
class NotificationCenter : public QObject {
    Q_OBJECT
public:
    static NotificationCenter& shared();

    void post(const QString& name, const QVariant& object = {});

Q_SIGNALS:
    void posted(const QString& name, const QVariant& object);
};

} // namespace mirovanti
