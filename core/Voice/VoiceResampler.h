#pragma once

#include <span>
#include <vector>

namespace mirovanti {

// Streaming sample-rate conversion of one channel of float samples, with a
// windowed-sinc low-pass below the lower rate's Nyquist frequency. Its state
// carries across calls, so consecutive buffers join without clicks; the
// output lags the input by a fraction of a millisecond.
class VoiceResampler {
public:
    VoiceResampler(int inputRate, int outputRate);

    // Appends the output that `input` completes to `output`.
    void process(std::span<const float> input, std::vector<float>& output);

private:
    float kernel(double x) const;

    double m_step;
    double m_position;
    int m_half = 0;
    std::vector<float> m_table;
    std::vector<float> m_history;
};

} // namespace mirovanti
