#pragma once

#include "app/Voice/LiveVoiceAudioIO.h"

#include <QObject>
#include <memory>

namespace mirovanti {

// The audio end over this computer's default sound devices: the microphone
// read in its own format on a capture thread, echo-cancelled against what
// the speakers play and turned into 16 kHz chunks of one capture buffer
// (1024 frames) each; the model's speech played in the speaker's format.
class LiveVoiceAudio final : public QObject, public LiveVoiceAudioIO {
    Q_OBJECT
public:
    explicit LiveVoiceAudio(QObject* parent = nullptr);
    ~LiveVoiceAudio() override;

    std::shared_ptr<LiveVoiceChunkStream> start() override;
    void play(const QByteArray& pcm) override;
    void interrupt() override;
    void stop() override;

private:
    struct Devices;
    std::unique_ptr<Devices> m_devices;
};

} // namespace mirovanti
