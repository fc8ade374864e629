#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

namespace mirovanti {

// The process's named notifications: one part of the program posts a name
// with an object, any other listens for it without either knowing the other.
// Main thread.
class NotificationCenter : public QObject {
    Q_OBJECT
public:
    static NotificationCenter& defaultCenter();

    void post(const QString& name, const QVariant& object = {});

Q_SIGNALS:
    void posted(const QString& name, const QVariant& object);
};

} // namespace mirovanti
