#pragma once

#include "core/Foundation/EnumNames.h"

namespace mirovanti {

// What the engine of a conversation is doing, as far as the core and its
// host know.
enum class SessionEnginePhase { idle, preparing, running, compacting, retrying, interrupting, failed };

template <>
struct EnumNames<SessionEnginePhase> {
    static constexpr std::pair<SessionEnginePhase, const char*> table[] = {
        {SessionEnginePhase::idle, "idle"},
        {SessionEnginePhase::preparing, "preparing"},
        {SessionEnginePhase::running, "running"},
        {SessionEnginePhase::compacting, "compacting"},
        {SessionEnginePhase::retrying, "retrying"},
        {SessionEnginePhase::interrupting, "interrupting"},
        {SessionEnginePhase::failed, "failed"},
    };
};

} // namespace mirovanti
