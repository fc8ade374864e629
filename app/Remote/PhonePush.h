#pragma once

#include <QObject>
#include <QUuid>

namespace mirovanti {

// Alerts for the phone companion about conversations: a turn began or
// ended, an agent waits for the person, something failed. The phone server
// listens; nothing here waits for it.
class PhonePush : public QObject {
    Q_OBJECT
public:
    enum class Kind { waiting, error };

    static PhonePush& shared();

    void emitAlert(const QUuid& threadID, Kind kind, const QString& event, const QString& body)
    {
        Q_EMIT alert(threadID, kind, event, body);
    }

Q_SIGNALS:
    void alert(const QUuid& threadID, mirovanti::PhonePush::Kind kind, const QString& event, const QString& body);
    void began(const QUuid& threadID);
    void ended(const QUuid& threadID, bool cancelled, bool failed);
};

} // namespace mirovanti
