#pragma once

#include "core/Foundation/Json.h"

#include <QString>

namespace mirovanti {

class VoiceMeter;

namespace LiveVoiceStatistics {

// Counts the kinds of one server message in the meter's events.
void count(const Json& message, VoiceMeter& meter);
// "stats ready=… reading=… generating=… queue=…".
QString label(bool ready, bool reading, bool generating, qsizetype queue);

} // namespace LiveVoiceStatistics
} // namespace mirovanti
