/*
 * Turns host events into steps for the owner of one process: output to pass on, an end to report,
 * or a request to read the state. An exit event, a state read or a lost host can end it; m_ended
 * lets the first of them win, and later calls return empty steps.
 */
#include "core/Host/HostdProcessTracker.h"

#include "core/Host/HostdWire.h"

namespace mirovanti {

HostdProcessTracker::Step HostdProcessTracker::receive(const HostdEvent& event)
{
    Step step;
    if (m_ended)
        return step;
    // A payload that does not read, or names another process, is skipped.
    try {
        if (event.name == QLatin1String(HostdEventName::processOutput)) {
            const auto output = HostdWire::decode<HostdProcessOutputEvent>(event.data);
            if (output.id != m_id)
                return step;
            (output.stream == QLatin1String("stderr") && !m_mergeStderr ? step.stderr : step.stdout) = output.data;
        } else if (event.name == QLatin1String(HostdEventName::processExit)) {
            const auto exit = HostdWire::decode<HostdProcessExitEvent>(event.data);
            if (exit.id == m_id)
                return end(HostdExit {exit.code, exit.reason}.status());
        } else if (event.name == QLatin1String(HostdEventName::resync) && !m_asking) {
            // Stays set until stateReceived, so several resyncs in a row ask for one read.
            m_asking = true;
            step.askState = true;
        }
    } catch (const DecodeError&) {
    }
    return step;
}

HostdProcessTracker::Step HostdProcessTracker::stateReceived(const HostdProcessState& state)
{
    // Cleared even while the process still runs, so that the next resync can ask again.
    m_asking = false;
    if (m_ended || !state.exit)
        return {};
    return end(state.exit->status());
}

HostdProcessTracker::Step HostdProcessTracker::hostLost()
{
    if (m_ended)
        return {};
    return end({-1, HostExitStatus::Reason::HostLost});
}

HostdProcessTracker::Step HostdProcessTracker::end(const HostExitStatus& status)
{
    m_ended = true;
    Step step;
    step.exit = status;
    return step;
}

} // namespace mirovanti
