#pragma once

#include <QByteArray>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace webrtc {
class AudioProcessing;
}

namespace mirovanti {

// Removes the model's own voice, coming back through the microphone from
// the speakers, from the 16 kHz mono microphone signal. The far end is what
// is being played, handed in as it goes to the device; the canceller works
// on 10 ms frames and gives back as many samples as it takes, one frame later.
class VoiceEchoCanceller {
public:
    static constexpr int rate = 16000;
    static constexpr int frame = rate / 100;

    VoiceEchoCanceller();
    ~VoiceEchoCanceller();
    VoiceEchoCanceller(const VoiceEchoCanceller&) = delete;
    VoiceEchoCanceller& operator=(const VoiceEchoCanceller&) = delete;

    // What the speakers play now (16 kHz mono 16-bit PCM); from any thread.
    void played(QByteArrayView pcm16);
    // Cancels the echo in microphone audio (16 kHz mono 16-bit PCM) in place.
    void process(QByteArray& pcm16);

private:
    std::unique_ptr<webrtc::AudioProcessing> m_processing;
    std::mutex m_farLock;
    std::deque<float> m_far;
    std::deque<float> m_near;
    std::deque<float> m_out;
    std::vector<float> m_farFrame;
    std::vector<float> m_nearFrame;
};

} // namespace mirovanti
