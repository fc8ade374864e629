#pragma once

// The hand-off as the team service keeps it, and what the service does with it.

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>

namespace mirovanti {

// One hand-off as the service answers it; read only, never written.
struct Handoff {
    QString id;
    QString repo;
    QString branch;
    QString head;
    QString fromUser;
    QString toUser;
    QString threadName;
    QString kind;
    bool hasTranscript = false;
    QString status;
    double createdAt = 0;
    QString summary;
    // Shown as the sender's name; the service gives only the id.
    QString fromName;
    bool operator==(const Handoff&) const = default;
};

// The body that creates a hand-off.
struct HandoffCreate {
    struct Thread {
        QString name;
        QString kind;
    };
    QString repo;
    QString branch;
    QString head;
    QString to;
    Thread thread;
    QString summary;
};

// The team service's hand-off operations. Each future fails with
// HandoffClient::Failure for an answer outside 2xx, with an Error holding the
// platform's text for a transport failure, and with a DecodeError for an
// answer that cannot be read.
class HandoffServing {
public:
    virtual ~HandoffServing() = default;
    // The new hand-off's id.
    virtual QFuture<QString> create(const HandoffCreate& handoff) = 0;
    // The hand-offs addressed to this user.
    virtual QFuture<QList<Handoff>> list() = 0;
    virtual QFuture<Handoff> get(const QString& id) = 0;
    virtual QFuture<void> putTranscript(const QString& id, const QByteArray& data) = 0;
    virtual QFuture<QByteArray> transcript(const QString& id) = 0;
    virtual QFuture<void> accept(const QString& id) = 0;
    virtual QFuture<void> remove(const QString& id) = 0;
};

} // namespace mirovanti
