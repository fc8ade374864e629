/*
 * Converts the sample rate of a float stream by weighting the input samples around each output
 * position with a tabulated windowed sinc. The constructor builds the table once, and process()
 * appends input to a history, emits what has enough samples on both sides and keeps the tail for
 * the next call. Equal rates leave m_half at 0, which process() takes as a plain copy.
 */
#include "core/Voice/VoiceResampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mirovanti {

namespace {
constexpr int zeroCrossings = 8;
constexpr int tableSteps = 64; // kernel samples per input sample
} // namespace

VoiceResampler::VoiceResampler(int inputRate, int outputRate)
    : m_step(double(inputRate) / double(outputRate))
{
    if (inputRate == outputRate)
        return;
    // Cut-off in cycles per input sample, a little under the lower Nyquist.
    const double cutoff = 0.5 * std::min(1.0, double(outputRate) / double(inputRate)) * 0.92;
    // The half-width grows as the cut-off falls. For 48000 to 24000 the cut-off is 0.23, so m_half
    // is ceil(8 / 0.46) = 18 and the table has 18 * 64 + 2 = 1154 entries.
    m_half = int(std::ceil(zeroCrossings / (2.0 * cutoff)));
    m_table.resize(std::size_t(m_half) * tableSteps + 2);
    for (std::size_t i = 0; i < m_table.size(); ++i) {
        const double x = double(i) / tableSteps;
        const double t = std::min(1.0, x / m_half);
        const double window = 0.42 + 0.5 * std::cos(std::numbers::pi * t) + 0.08 * std::cos(2 * std::numbers::pi * t);
        const double arg = 2.0 * cutoff * x;
        const double sinc = arg == 0 ? 1.0 : std::sin(std::numbers::pi * arg) / (std::numbers::pi * arg);
        m_table[i] = float(2.0 * cutoff * sinc * window);
    }
    // Silence stands in for the samples before the stream, so the first output is centred on the
    // first real sample.
    m_history.assign(std::size_t(m_half), 0.0f);
    m_position = m_half;
}

float VoiceResampler::kernel(double x) const
{
    const double at = std::abs(x) * tableSteps;
    const auto index = std::size_t(at);
    if (index + 1 >= m_table.size())
        return 0.0f;
    const float fraction = float(at - double(index));
    return m_table[index] + (m_table[index + 1] - m_table[index]) * fraction;
}

void VoiceResampler::process(std::span<const float> input, std::vector<float>& output)
{
    if (m_half == 0) {
        output.insert(output.end(), input.begin(), input.end());
        return;
    }
    m_history.insert(m_history.end(), input.begin(), input.end());
    const auto size = std::ptrdiff_t(m_history.size());
    for (;;) {
        const auto centre = std::ptrdiff_t(std::floor(m_position));
        // The kernel reaches m_half samples ahead; an output lacking them waits for the next call.
        if (centre + m_half >= size)
            break;
        float sum = 0.0f;
        float weights = 0.0f;
        for (std::ptrdiff_t j = centre - m_half + 1; j <= centre + m_half; ++j) {
            const float w = kernel(m_position - double(j));
            sum += m_history[std::size_t(j)] * w;
            weights += w;
        }
        // Normalised per output, so a steady level passes unchanged.
        output.push_back(weights != 0.0f ? sum / weights : 0.0f);
        m_position += m_step;
    }
    // Drops what lies before the next output's window and shifts the position by as much. With
    // m_half 18 and position 480, 463 samples go and the position becomes 17, whose window starts
    // at index 0.
    const std::ptrdiff_t drop = std::max<std::ptrdiff_t>(0, std::ptrdiff_t(std::floor(m_position)) - m_half + 1);
    m_history.erase(m_history.begin(), m_history.begin() + std::min(drop, size));
    m_position -= double(std::min(drop, size));
}

} // namespace mirovanti
