#pragma once

#include "core/System/ProcessTable.h"
#include "tests/support/TestEnvironment.h"

namespace mirovanti::test {

// Waits until the process has had `nanoseconds` more of the processor than it has had
// now, however busy the machine is.
inline bool waitForProcessorTime(qint32 pid, quint64 nanoseconds)
{
    const auto now = ProcessTable::info(pid);
    if (!now)
        return false;
    const quint64 until = now->cpuNanoseconds + nanoseconds;
    return waitUntil([&] {
        const auto info = ProcessTable::info(pid);
        return info && info->cpuNanoseconds >= until;
    });
}

} // namespace mirovanti::test
