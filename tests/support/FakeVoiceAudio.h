/*
 * Replaces microphone and speaker with a chunk stream and a list. `start` opens the stream,
 * `speak` feeds it until `stop` finishes it, and `play` stores what would be heard while reporting
 * playback through `onPlaybackChanged`.
 */
#pragma once

// An audio end without devices: the test speaks chunks into the
// microphone's stream and reads what was played.

#include "app/Voice/LiveVoiceAudioIO.h"
#include "core/Voice/LiveVoiceAudioError.h"
#include "core/Voice/LiveVoiceChunkStream.h"

#include <QByteArrayList>
#include <optional>

namespace mirovanti::test {

class FakeVoiceAudio final : public LiveVoiceAudioIO {
public:
    // When set, start() throws it.
    std::optional<LiveVoiceAudioError::Failure> startFailure;
    QByteArrayList played;
    int starts = 0;
    int interrupts = 0;
    int stops = 0;

    std::shared_ptr<LiveVoiceChunkStream> start() override
    {
        // Counted before the failure check, so failed attempts count too.
        ++starts;
        if (startFailure)
            throw LiveVoiceAudioError(*startFailure);
        m_stream = std::make_shared<LiveVoiceChunkStream>();
        return m_stream;
    }
    void play(const QByteArray& pcm) override
    {
        // Empty or odd-sized audio is refused before it is recorded: 4 bytes pass, 3 throw.
        if (pcm.isEmpty() || pcm.size() % 2 != 0)
            throw LiveVoiceAudioError(LiveVoiceAudioError::Failure::format);
        played << pcm;
        if (onPlaybackChanged)
            onPlaybackChanged(true);
    }
    void interrupt() override
    {
        ++interrupts;
        if (onPlaybackChanged)
            onPlaybackChanged(false);
    }
    void stop() override
    {
        ++stops;
        // The reader's stream is finished before this side lets go of it; a second stop finds none
        // and skips this.
        if (m_stream)
            m_stream->finish();
        m_stream.reset();
        // Each stop therefore also adds one to `interrupts`.
        interrupt();
    }

    // The microphone captures one chunk.
    void speak(const QByteArray& chunk)
    {
        // Chunks spoken before a start or after a stop are dropped.
        if (m_stream)
            m_stream->yield(chunk);
    }
    bool capturing() const { return bool(m_stream); }

private:
    std::shared_ptr<LiveVoiceChunkStream> m_stream;
};

} // namespace mirovanti::test
