/*
 * Converts single samples between a device's PCM encoding and floats. Each integer type is scaled
 * by its negative limit, so -1 maps exactly to the lowest value, while +1 would land one step too
 * high and is clamped to the highest. Both directions find a sample through bytesPerSample.
 */
#include "core/Voice/VoiceAudioFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mirovanti {

int VoiceAudioFormat::bytesPerSample() const
{
    switch (sample) {
    case Sample::uint8:
        return 1;
    case Sample::int16:
        return 2;
    case Sample::int32:
    case Sample::float32:
        return 4;
    }
    return 0;
}

int VoiceAudioFormat::commonFormat() const
{
    switch (sample) {
    case Sample::float32:
        return 1;
    case Sample::int16:
        return 3;
    case Sample::int32:
        return 4;
    case Sample::uint8:
        return 0;
    }
    return 0;
}

// The caller must pass a whole frame and an index below the channel count; neither is checked.
float VoiceAudioFormat::read(const char* frame, int index) const
{
    const char* at = frame + index * bytesPerSample();
    switch (sample) {
    case Sample::uint8:
        // Unsigned 8-bit audio is silent at 128: 0 reads as -1, 128 as 0 and 255 as about 0.992.
        return (float(quint8(*at)) - 128.0f) / 128.0f;
    case Sample::int16: {
        // Copied with memcpy because the buffer need not be aligned for the type.
        qint16 v;
        std::memcpy(&v, at, sizeof v);
        return float(v) / 32768.0f;
    }
    case Sample::int32: {
        qint32 v;
        std::memcpy(&v, at, sizeof v);
        return float(double(v) / 2147483648.0);
    }
    case Sample::float32: {
        float v;
        std::memcpy(&v, at, sizeof v);
        // Float samples pass through unclamped, so a device that overshoots can yield values
        // beyond 1.
        return v;
    }
    }
    return 0.0f;
}

void VoiceAudioFormat::write(char* frame, int index, float value) const
{
    char* at = frame + index * bytesPerSample();
    const float clamped = std::clamp(value, -1.0f, 1.0f);
    switch (sample) {
    case Sample::uint8:
        *at = char(quint8(std::clamp(std::lround(clamped * 128.0f) + 128, 0L, 255L)));
        return;
    case Sample::int16: {
        const qint16 v = toInt16(clamped);
        std::memcpy(at, &v, sizeof v);
        return;
    }
    case Sample::int32: {
        // Worked out in double, because a float cannot hold 2147483647 exactly.
        const auto v = qint32(std::clamp(std::llround(double(clamped) * 2147483648.0), -2147483648LL, 2147483647LL));
        std::memcpy(at, &v, sizeof v);
        return;
    }
    case Sample::float32:
        std::memcpy(at, &clamped, sizeof clamped);
        return;
    }
}

qint16 toInt16(float value)
{
    // 0.5 becomes 16384, and 1.0 gives 32768, which is clamped to 32767.
    return qint16(std::clamp(std::lround(double(value) * 32768.0), -32768L, 32767L));
}

} // namespace mirovanti
