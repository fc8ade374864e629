#pragma once

#include "core/Foundation/Json.h"

#include <QObject>
#include <QSet>

namespace mirovanti {

// The control server's callers that still wait for their answer. An action
// held for the person's approval asks here, so that the action of a caller
// that has gone is withdrawn rather than run unseen. Main thread.
class ControlCallers : public QObject {
    Q_OBJECT

public:
    static ControlCallers& shared();

    // Marks a request as waiting; its body carries the id under "_caller".
    QString arrive();
    // Answered or gone: nothing waits for it any more.
    void leave(const QString& caller);
    void markGone(const QString& caller);

    static QString of(const Json& body);
    // A body without a caller comes from inside the app and always waits.
    bool isWaiting(const QString& caller) const { return caller.isEmpty() || m_waiting.contains(caller); }

Q_SIGNALS:
    void gone(const QString& caller);

private:
    QSet<QString> m_waiting;
    quint64 m_next = 0;
};

} // namespace mirovanti
