#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <optional>

namespace mirovanti {

// The compactions under way across the app, and what each conversation's
// last compaction has to say. Main thread only.
class CompactActivity : public QObject {
    Q_OBJECT
public:
    static CompactActivity& shared();

    const QSet<QUuid>& compacting() const { return m_compacting; }
    void setCompacting(const QUuid& conversation, bool running);
    // A running or failed compaction's message, by conversation.
    const QHash<QUuid, QString>& messages() const { return m_messages; }
    void setMessage(const QUuid& conversation, const std::optional<QString>& message);

    // Automatic compaction tries again only below the root-row count of its
    // last attempt or 100 rows past it, whatever that attempt gave.
    bool shouldAttemptAutomatic(const QUuid& conversation, qint64 rootRows) const;
    void noteAutomaticAttempt(const QUuid& conversation, qint64 rootRows);

Q_SIGNALS:
    void changed();

private:
    QSet<QUuid> m_compacting;
    QHash<QUuid, QString> m_messages;
    // Root rows at each conversation's last automatic attempt; kept for the app's life.
    QHash<QUuid, qint64> m_automaticAttempts;
};

} // namespace mirovanti
