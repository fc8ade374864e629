#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <utility>

namespace mirovanti {

// The legacy phone notifications. This computer has no push topic yet, so
// an alert is only kept as its conversation's pending one; sending comes
// with the phone alerts.
class PushCenter {
public:
    struct Alert {
        QString title;
        QString body;
        bool operator==(const Alert&) const = default;
    };

    static PushCenter& shared();

    // This computer's push topic; empty while it has none.
    const QString& topic() const { return m_topic; }
    // Conversations the phone follows itself: no alert for them.
    QSet<QString> watched;

    void notify(const QString& conversation, const QString& title, const QString& body);
    const QHash<QString, Alert>& pending() const { return m_pending; }

private:
    QString m_topic;
    QHash<QString, Alert> m_pending;
};

} // namespace mirovanti
