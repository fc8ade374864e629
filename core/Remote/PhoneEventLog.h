#pragma once

// The replay ring of the phone's event stream: it numbers every broadcast
// event, frames it once and keeps the newest frames, so that a phone that
// reconnects with its last number gets what it missed. Plain values; their
// owners keep them on one thread.

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <deque>
#include <optional>
#include <variant>
#include <vector>

namespace mirovanti {

class PhoneEventLog {
public:
    static constexpr int defaultCapacity = 1500;
    // The keep-alive comment.
    static const QByteArray& ping();

    struct Resync { };
    using Replay = std::variant<Resync, std::vector<QByteArray>>;

    explicit PhoneEventLog(QString epoch, int capacity = defaultCapacity);

    // Numbers and frames the event, keeps it, and gives its frame.
    QByteArray append(const QString& event, const QByteArray& json);

    const QString& epoch() const { return m_epoch; }
    int capacity() const { return m_capacity; }
    quint64 latest() const { return m_latest; }
    quint64 oldest() const { return m_frames.empty() ? 0 : m_frames.front().seq; }

    bool canReplay(std::optional<quint64> since) const;
    Replay replay(std::optional<quint64> since) const;
    // What a new stream starts with: hello, then what was missed when all of it is held.
    QByteArray opening(std::optional<quint64> since) const;
    QByteArray hello(bool resync) const;

private:
    struct Frame {
        quint64 seq;
        QByteArray data;
    };

    QString m_epoch;
    int m_capacity;
    quint64 m_latest = 0;
    std::deque<Frame> m_frames;
};

// The newest client ids of phone sends, so that a send repeated by the phone
// is carried out once.
class RecentIDs {
public:
    explicit RecentIDs(int capacity)
        : m_capacity(std::max(0, capacity))
    {
    }
    bool contains(const QString& id) const { return m_seen.contains(id); }
    // True when the id was already remembered (nothing changes then).
    bool remember(const QString& id);

private:
    std::deque<QString> m_order;
    QSet<QString> m_seen;
    int m_capacity;
};

} // namespace mirovanti
