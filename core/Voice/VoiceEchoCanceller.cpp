/*
 * Feeds WebRTC's audio processing with matching 10 ms frames of played and recorded sound. played
 * queues the far end under a lock; process queues the microphone, pairs the frames and writes the
 * result back over its input. The near and output queues have no lock, so process must not run on
 * two threads at once.
 */
#include "core/Voice/VoiceEchoCanceller.h"

#include "core/Voice/VoiceAudioFormat.h"

#include <QtEndian>
#include <webrtc/modules/audio_processing/include/audio_processing.h>

namespace mirovanti {

namespace {
// The far end kept waiting for the microphone: a stalled capture must not
// line up stale playback against fresh speech.
constexpr std::size_t farLimit = VoiceEchoCanceller::rate / 2;
} // namespace

VoiceEchoCanceller::VoiceEchoCanceller()
    : m_farFrame(frame), m_nearFrame(frame)
{
    webrtc::Config config;
    // The delay from the speakers back to the microphone is unknown and
    // drifts with the sound server's buffers: the canceller estimates it.
    config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(true));
    config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
    m_processing.reset(webrtc::AudioProcessing::Create(config));
    m_processing->high_pass_filter()->Enable(true);
    m_processing->echo_cancellation()->enable_drift_compensation(false);
    m_processing->echo_cancellation()->set_suppression_level(webrtc::EchoCancellation::kHighSuppression);
    m_processing->echo_cancellation()->Enable(true);
    // One frame of silence is queued ahead so that process can return as many samples as it was
    // given. Between calls, m_near and m_out together hold 160 samples.
    m_out.assign(frame, 0.0f);
}

VoiceEchoCanceller::~VoiceEchoCanceller() = default;

void VoiceEchoCanceller::played(QByteArrayView pcm16)
{
    std::lock_guard lock(m_farLock);
    // A trailing odd byte is ignored. Past 8000 samples, half a second, the oldest are dropped.
    for (qsizetype i = 0; i + 1 < pcm16.size(); i += 2)
        m_far.push_back(float(qFromLittleEndian<qint16>(pcm16.data() + i)) / 32768.0f);
    while (m_far.size() > farLimit)
        m_far.pop_front();
}

void VoiceEchoCanceller::process(QByteArray& pcm16)
{
    const qsizetype samples = pcm16.size() / 2;
    for (qsizetype i = 0; i < samples; ++i)
        m_near.push_back(float(qFromLittleEndian<qint16>(pcm16.constData() + i * 2)) / 32768.0f);
    const webrtc::StreamConfig stream(rate, 1);
    // A first call with 200 samples processes one frame, leaves 40 in m_near, returns 200 of the
    // 320 queued outputs and keeps 120.
    while (m_near.size() >= std::size_t(frame)) {
        {
            // Held only while the frame is copied, so playback does not wait for the signal
            // processing.
            std::lock_guard lock(m_farLock);
            for (int i = 0; i < frame; ++i) {
                // When too little has been played, the rest of the frame is silence.
                m_farFrame[std::size_t(i)] = m_far.empty() ? 0.0f : m_far.front();
                if (!m_far.empty())
                    m_far.pop_front();
            }
        }
        float* far = m_farFrame.data();
        // The far frame goes in before the near one, so the canceller knows the sound whose echo
        // it is looking for.
        m_processing->ProcessReverseStream(&far, stream, stream, &far);
        std::copy_n(m_near.begin(), frame, m_nearFrame.begin());
        m_near.erase(m_near.begin(), m_near.begin() + frame);
        float* near = m_nearFrame.data();
        // The library expects a delay before every ProcessStream call while echo cancelling is on;
        // zero is only a placeholder, as the delay is estimated.
        m_processing->set_stream_delay_ms(0);
        m_processing->ProcessStream(&near, stream, stream, &near);
        m_out.insert(m_out.end(), m_nearFrame.begin(), m_nearFrame.end());
    }
    char* out = pcm16.data();
    for (qsizetype i = 0; i < samples; ++i) {
        const qint16 sample = qToLittleEndian(toInt16(m_out.front()));
        m_out.pop_front();
        std::memcpy(out + i * 2, &sample, 2);
    }
}

} // namespace mirovanti
