#pragma once

#include <QByteArray>
#include <QObject>
#include <deque>
#include <mutex>
#include <optional>

namespace mirovanti {

// The microphone's chunks on their way from the capture thread to the
// session. It keeps the newest 8 unread chunks: a consumer that falls behind
// loses the oldest, so memory stays bounded and the freshest audio goes out.
class LiveVoiceChunkStream : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t kept = 8;

    // Both from any thread.
    void yield(QByteArray chunk);
    void finish();

    // The oldest unread chunk, if any.
    std::optional<QByteArray> next();
    bool isFinished() const;

Q_SIGNALS:
    // On the stream's own thread, after chunks arrived or the stream finished.
    void available();

private:
    void announce();

    mutable std::mutex m_lock;
    std::deque<QByteArray> m_chunks;
    bool m_finished = false;
    bool m_announcing = false;
};

} // namespace mirovanti
