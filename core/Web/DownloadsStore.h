#pragma once

// Every file any browser tab downloads, newest first, with its progress and
// outcome, and the means to stop a running one. In memory only. Main thread.

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <functional>

namespace mirovanti {

struct DownloadItem {
    enum class State { inProgress, completed, failed, cancelled };

    QUuid id;
    QString title;
    QString url;
    QString destination;
    State state = State::inProgress;
    double progress = 0;
    qint64 bytesDone = 0;
    // 0 or less: no size is known (-1 when the server gave none).
    qint64 totalBytes = -1;
    QDateTime startedAt;

    bool isRunning() const { return state == State::inProgress; }
    // The size of a completed file in decimal units ("1.2 MB"); empty without bytes.
    QString sizeText() const;
    bool operator==(const DownloadItem&) const = default;
};

class DownloadsStore : public QObject {
    Q_OBJECT
public:
    static DownloadsStore& shared();
    using QObject::QObject;

    const QList<DownloadItem>& items() const { return m_items; }
    bool hasCanceller(const QUuid& id) const { return m_cancellers.contains(id); }
    bool hasFinishedItems() const;

    // A new running item, listed first; `canceller` stops its transfer.
    void add(const DownloadItem& item, std::function<void()> canceller);
    // A running item's progress; a total of 0 or less keeps the known one.
    void update(const QUuid& id, double progress, qint64 bytesDone, qint64 totalBytes);
    // Completed whatever the state; the counts become the file's real size.
    void complete(const QUuid& id);
    void fail(const QUuid& id);
    // Stops the transfer; a running item becomes cancelled.
    void cancel(const QUuid& id);
    // Stops the transfer and forgets the item.
    void remove(const QUuid& id);
    // Forgets every finished item; running ones stay in their order.
    void clear();

Q_SIGNALS:
    void changed();

private:
    DownloadItem* item(const QUuid& id);
    std::function<void()> takeCanceller(const QUuid& id);

    QList<DownloadItem> m_items;
    QHash<QUuid, std::function<void()>> m_cancellers;
};

} // namespace mirovanti
