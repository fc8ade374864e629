#pragma once

#include "core/Foundation/Error.h"

namespace mirovanti {

// A failure of the audio end. The session words what the person sees.
class LiveVoiceAudioError : public Error {
public:
    enum class Failure { permission, format, conversion };

    explicit LiveVoiceAudioError(Failure failure)
        : Error(failure == Failure::permission ? QStringLiteral("microphone permission")
                : failure == Failure::format   ? QStringLiteral("audio format")
                                               : QStringLiteral("audio conversion")),
          m_failure(failure)
    {
    }

    Failure failure() const { return m_failure; }

private:
    Failure m_failure;
};

} // namespace mirovanti
