#pragma once

#include <QByteArray>
#include <functional>
#include <memory>

namespace mirovanti {

class LiveVoiceChunkStream;

// The microphone and speaker end of a live voice conversation, as the
// session sees it: 16 kHz mono 16-bit chunks out, 24 kHz mono 16-bit
// speech in. Failures are LiveVoiceAudioError (or the device's own Error).
class LiveVoiceAudioIO {
public:
    virtual ~LiveVoiceAudioIO() = default;

    // True when a piece is queued for playback, false when playback drained
    // or was interrupted; on the main thread.
    std::function<void(bool)> onPlaybackChanged;

    // Starts capture; `stop()` comes before the next start.
    virtual std::shared_ptr<LiveVoiceChunkStream> start() = 0;
    // Queues one piece of model audio.
    virtual void play(const QByteArray& pcm) = 0;
    // Drops all queued and playing model audio.
    virtual void interrupt() = 0;
    // Ends capture (the stream finishes) and playback.
    virtual void stop() = 0;
};

} // namespace mirovanti
