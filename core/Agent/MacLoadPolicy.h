#pragma once

#include "core/Foundation/EnumNames.h"

#include <nlohmann/json_fwd.hpp>

namespace mirovanti {

class JsonDecoder;

// How many heavy agent builds and tests may run at once across all projects,
// and how hard each may push the machine.
struct MacLoadBudget {
    enum class Reason { normal, hot, memory, lowPower };

    bool enabled = true;   // the user's build-limit switch
    int concurrency = 1;   // builds holding a slot at once, 1 to 4
    int jobs = 1;          // parallel jobs per build, at least 1
    double maxLoad = 1;    // a further build waits while the load is above this
    bool background = false;
    int cores = 1;
    Reason reason = Reason::normal;

    friend bool operator==(const MacLoadBudget&, const MacLoadBudget&) = default;

    // All seven keys, always; decoding requires them all.
    nlohmann::json toJson() const;
    static MacLoadBudget fromJson(const JsonDecoder& decoder);
};

template <>
struct EnumNames<MacLoadBudget::Reason> {
    static constexpr std::pair<MacLoadBudget::Reason, const char*> table[] = {
        {MacLoadBudget::Reason::normal, "normal"},
        {MacLoadBudget::Reason::hot, "hot"},
        {MacLoadBudget::Reason::memory, "memory"},
        {MacLoadBudget::Reason::lowPower, "lowPower"},
    };
};

struct MacLoadPolicy {
    enum class Memory { normal, warning, critical };
    enum class Thermal { nominal, fair, serious, critical };

    struct Inputs {
        int cores = 1;
        Thermal thermal = Thermal::nominal;
        Memory memory = Memory::normal;
        bool lowPower = false;
        bool enabled = true;
        int concurrency = 0; // 0 or less: automatic
    };

    static MacLoadBudget budget(const Inputs& inputs);
    // The one-minute load average; 0 when the system gives none.
    static double loadAverage();
};

} // namespace mirovanti
