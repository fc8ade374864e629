/*
 * A small state machine that turns modifier changes and other input into open and close effects.
 * Alt alone leads from idle to pressed; anything else held or struck leads to cancelled, which
 * lasts until no relevant modifier is down. A tap flips isOpen at once, before the wheel has
 * acted, so the caller must report through didClose() when the wheel closed by itself or did not
 * open.
 */
#include "app/SectionWheel/OptionTapGate.h"

namespace mirovanti {

Qt::KeyboardModifiers OptionTapGate::relevant(Qt::KeyboardModifiers flags)
{
    return flags
        & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::GroupSwitchModifier);
}

OptionTapGate::Effect OptionTapGate::flagsChanged(Qt::KeyboardModifiers flags, double time)
{
    const Qt::KeyboardModifiers held = relevant(flags);
    const bool altAlone = held == Qt::AltModifier;
    switch (phase.kind) {
    case Phase::Kind::idle:
        if (altAlone)
            phase = Phase::pressed(time);
        else if (held)
            phase = Phase::cancelled();
        return Effect::none;
    case Phase::Kind::pressed:
        if (altAlone)
            return Effect::none;
        if (held) {
            phase = Phase::cancelled();
            return Effect::none;
        }
        {
            // Read before the phase is replaced, since idle() sets it to zero. With a maxTap of
            // 0.35, a press at 10.0 released at 10.3 is a tap, at 10.5 it is not.
            const double since = phase.since;
            phase = Phase::idle();
            // A difference that is no number is no tap.
            if (!(time - since <= maxTap))
                return Effect::none;
        }
        isOpen = !isOpen;
        return isOpen ? Effect::open : Effect::close;
    case Phase::Kind::cancelled:
        if (!held)
            phase = Phase::idle();
        return Effect::none;
    }
    return Effect::none;
}

OptionTapGate::Effect OptionTapGate::interrupt()
{
    if (phase.kind == Phase::Kind::pressed)
        phase = Phase::cancelled();
    if (!isOpen)
        return Effect::none;
    isOpen = false;
    return Effect::close;
}

void OptionTapGate::didClose(Qt::KeyboardModifiers flags)
{
    isOpen = false;
    // An Alt still down must not count as a tap when it is let go.
    if (phase.kind == Phase::Kind::pressed)
        phase = Phase::cancelled();
    if (!relevant(flags))
        phase = Phase::idle();
}

void OptionTapGate::reset()
{
    phase = Phase::idle();
    isOpen = false;
}

} // namespace mirovanti
