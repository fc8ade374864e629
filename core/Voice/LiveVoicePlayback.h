#pragma once

#include "core/Voice/LiveVoiceDownsampler.h"
#include "core/Voice/VoiceAudioFormat.h"
#include "core/Voice/VoiceResampler.h"

#include <QObject>
#include <QUuid>
#include <deque>
#include <functional>
#include <mutex>

namespace mirovanti {

// The model's speech on its way to the speakers: 24 kHz mono 16-bit pieces
// queued in the sink's own format, read by the device as it plays, and
// dropped at once on an interrupt. It reports whether anything is queued,
// and hands what the device takes, at 16 kHz, to the echo canceller.
class LiveVoicePlayback : public QObject {
    Q_OBJECT
public:
    static constexpr int inputRate = 24000;

    explicit LiveVoicePlayback(const VoiceAudioFormat& sink, QObject* parent = nullptr);

    // True on every queued piece, false once everything queued has been
    // played or was dropped. On this object's thread.
    std::function<void(bool)> onPlaybackChanged;
    // What the device took, as 16 kHz mono 16-bit PCM (silence included).
    std::function<void(QByteArrayView)> onPlayed;

    // Throws LiveVoiceAudioError `format` for no bytes or an odd count.
    void play(QByteArrayView pcm24k);
    void interrupt();
    int pending() const;

    // The device's side, from any thread: fills `size` bytes, queued sound
    // first, then silence.
    void read(char* data, qint64 size);

private:
    struct Piece {
        QByteArray bytes;
        qsizetype offset = 0;
    };

    void completed(QUuid generation);

    VoiceAudioFormat m_sink;
    mutable std::mutex m_lock;
    std::deque<Piece> m_queue;
    QUuid m_generation = QUuid::createUuid();
    int m_pending = 0;
    VoiceResampler m_resampler;
    std::optional<LiveVoiceDownsampler> m_farEnd;
};

} // namespace mirovanti
