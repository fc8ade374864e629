/*
 * Turns a reading of the machine into a build budget. budget() sets some cores aside, shrinks the
 * remaining slots for low power, heat and memory pressure in that order, and last divides them
 * among the builds that may run together. The result travels as JSON through toJson and fromJson,
 * which must agree on the key names.
 */
#include "core/Agent/MacLoadPolicy.h"

#include "core/Foundation/Json.h"

#include <algorithm>
#include <cstdlib>

namespace mirovanti {

MacLoadBudget MacLoadPolicy::budget(const Inputs& inputs)
{
    using Reason = MacLoadBudget::Reason;
    const int cores = std::max(1, inputs.cores);
    const int reserve = inputs.cores >= 8 ? cores / 4 : 2;
    const auto halve = [](int slots) { return std::max(2, slots / 2); };

    int slots = std::max(2, cores - reserve);
    Reason reason = Reason::normal;
    // The halvings add up, while a later check replaces the reason: heat overrides low power, and
    // memory overrides both. With 16 cores, low power and serious heat, 12 slots become 6, then 3,
    // and the reason is hot.
    if (inputs.lowPower) {
        slots = halve(slots);
        reason = Reason::lowPower;
    }
    if (inputs.thermal == Thermal::serious) {
        slots = halve(slots);
        reason = Reason::hot;
    } else if (inputs.thermal == Thermal::critical) {
        slots = 2;
        reason = Reason::hot;
    }
    if (inputs.memory == Memory::warning) {
        slots = halve(slots);
        reason = Reason::memory;
    } else if (inputs.memory == Memory::critical) {
        slots = 2;
        reason = Reason::memory;
    }

    // Strain forces a single build whatever the user chose; low power alone leaves that choice in
    // force.
    const bool strained = inputs.thermal == Thermal::serious || inputs.thermal == Thermal::critical
        || inputs.memory != Memory::normal;
    int concurrency = 0;
    if (strained)
        concurrency = 1;
    else if (inputs.concurrency >= 1)
        concurrency = std::min(inputs.concurrency, 4);
    else
        concurrency = slots >= 8 ? 2 : 1;

    // Ten unstrained cores on automatic give 8 slots: 2 builds of 4 jobs and a load limit of 10.
    // Low power turns that into 1 build of 4 jobs and a limit of 7.5.
    return MacLoadBudget {
        .enabled = inputs.enabled,
        .concurrency = concurrency,
        .jobs = std::max(1, slots / concurrency),
        .maxLoad = cores * (reason == Reason::normal ? 1.0 : 0.75),
        .background = reason != Reason::normal,
        .cores = cores,
        .reason = reason,
    };
}

MacLoadBudget MacLoadBudget::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return {
        .enabled = keyed.decode<bool>("enabled"),
        .concurrency = keyed.decode<int>("concurrency"),
        .jobs = keyed.decode<int>("jobs"),
        .maxLoad = keyed.decode<double>("maxLoad"),
        .background = keyed.decode<bool>("background"),
        .cores = keyed.decode<int>("cores"),
        .reason = keyed.decode<Reason>("reason"),
    };
}

Json MacLoadBudget::toJson() const
{
    return {{"enabled", enabled},       {"concurrency", concurrency}, {"jobs", jobs},
            {"maxLoad", maxLoad},       {"background", background},   {"cores", cores},
            {"reason", toString(reason).toStdString()}};
}

double MacLoadPolicy::loadAverage()
{
    // getloadavg returns how many samples it filled in, or -1 on failure, so the first one counts
    // only when the result is above 0.
    double averages[3] = {};
    return ::getloadavg(averages, 3) > 0 ? averages[0] : 0.0;
}

} // namespace mirovanti
