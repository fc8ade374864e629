// The lone-Alt tap that opens and closes the section wheel, as a table of
// input sequences and what the gate answers.

#include "app/SectionWheel/OptionTapGate.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <variant>
#include <vector>

using namespace mirovanti;

namespace {

using Effect = OptionTapGate::Effect;

// Feeds sequences of modifier changes, interrupts and closings to a gate and compares what it
// answers with what is expected. The inputs share one variant type, and run passes them on in
// order, since the gate carries its state from one input to the next. The gate is given its times
// along with the flags, so no test has to wait. After a sequence the phase tells where the gate
// stands with the keys, and isOpen whether it takes the wheel to be open.
struct Flags {
    Qt::KeyboardModifiers flags;
    double time;
};
struct Interrupt {};
// Tells the gate that the wheel has closed, with the modifiers still down at that moment; they
// decide whether it goes to idle or to cancelled.
struct DidClose {
    Qt::KeyboardModifiers flags;
};
using Input = std::variant<Flags, Interrupt, DidClose>;

// The effects the inputs answer (didClose answers none).
std::vector<Effect> run(OptionTapGate& gate, const std::vector<Input>& inputs)
{
    // Each branch adds one effect, so the answers line up with the inputs index for index.
    std::vector<Effect> effects;
    for (const Input& input : inputs) {
        if (const auto* change = std::get_if<Flags>(&input))
            effects.push_back(gate.flagsChanged(change->flags, change->time));
        else if (std::holds_alternative<Interrupt>(input))
            effects.push_back(gate.interrupt());
        else
            gate.didClose(std::get<DidClose>(input).flags), effects.push_back(Effect::none);
    }
    return effects;
}

// No modifiers at all, not to be confused with Effect::none, which is an answer of the gate.
const Qt::KeyboardModifiers none {};
const Qt::KeyboardModifiers alt = Qt::AltModifier;
const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
// A bit of its own in Qt, so AltGr can arrive with or without the Alt bit; the table has a row for
// both.
const Qt::KeyboardModifiers altGr = Qt::GroupSwitchModifier;
// Comparisons with NaN are false, so a press at this time can never be found to lie within the
// longest tap.
const double notANumber = std::nan("");

} // namespace

TEST(OptionTapGateTest, ALoneQuickTapOpensAndClosesAndAnythingElseIsNoTap)
{
    struct Case {
        const char* name;
        std::vector<Input> inputs;
        std::vector<Effect> effects;
        OptionTapGate::Phase phase;
        bool isOpen;
    };
    const auto idle = OptionTapGate::Phase::idle();
    const auto cancelled = OptionTapGate::Phase::cancelled();
    // The longest tap is 0.35 s, inclusive; that row starts at 0.0 so that the difference is
    // exact. In the row with a second Alt change the hold is 10.4 - 10.0 = 0.4 s and no tap, while
    // counting from 10.3 would give 0.1 s and open. "Shift held first" ends with Shift still down,
    // hence cancelled and not idle. In the refused open, didClose takes back the open state;
    // without it the second tap would answer close.
    const Case cases[] = {
        { "a tap opens", { Flags { alt, 10.00 }, Flags { none, 10.20 } }, { Effect::none, Effect::open }, idle, true },
        { "the next tap closes",
            { Flags { alt, 10.00 }, Flags { none, 10.20 }, Flags { alt, 11.00 }, Flags { none, 11.10 } },
            { Effect::none, Effect::open, Effect::none, Effect::close }, idle, false },
        { "held too long", { Flags { alt, 10.0 }, Flags { none, 10.5 } }, { Effect::none, Effect::none }, idle,
            false },
        { "exactly the longest tap", { Flags { alt, 0.0 }, Flags { none, 0.35 } }, { Effect::none, Effect::open },
            idle, true },
        { "times that are no number", { Flags { alt, notANumber }, Flags { none, 10.1 } }, { Effect::none, Effect::none },
            idle, false },
        { "Alt then Shift", { Flags { alt, 10.0 }, Flags { alt | shift, 10.05 }, Flags { none, 10.1 } },
            { Effect::none, Effect::none, Effect::none }, idle, false },
        { "Shift held first", { Flags { shift, 10.0 }, Flags { shift | alt, 10.05 }, Flags { shift, 10.1 } },
            { Effect::none, Effect::none, Effect::none }, cancelled, false },
        { "a letter typed between", { Flags { alt, 10.0 }, Interrupt {}, Flags { none, 10.1 } },
            { Effect::none, Effect::none, Effect::none }, idle, false },
        { "Caps Lock and the keypad flag do not count",
            { Flags { alt | Qt::KeypadModifier, 10.0 }, Flags { Qt::KeypadModifier, 10.1 } },
            { Effect::none, Effect::open }, idle, true },
        { "a second Alt change keeps the press time",
            { Flags { alt, 10.0 }, Flags { alt, 10.3 }, Flags { none, 10.4 } },
            { Effect::none, Effect::none, Effect::none }, idle, false },
        { "AltGr is not Alt", { Flags { altGr, 10.0 }, Flags { none, 10.1 } }, { Effect::none, Effect::none }, idle,
            false },
        { "AltGr reported with Alt", { Flags { alt | altGr, 10.0 }, Flags { none, 10.1 } },
            { Effect::none, Effect::none }, idle, false },
        { "a refused open lets the next tap open",
            { Flags { alt, 10.0 }, Flags { none, 10.1 }, DidClose { none }, Flags { alt, 11.0 }, Flags { none, 11.1 } },
            { Effect::none, Effect::open, Effect::none, Effect::none, Effect::open }, idle, true },
        { "closed while Ctrl is held",
            { Flags { alt, 10.0 }, DidClose { ctrl }, Flags { ctrl, 10.1 }, Flags { none, 10.2 } },
            { Effect::none, Effect::none, Effect::none, Effect::none }, idle, false },
        { "an interrupt while open closes, once",
            { Flags { alt, 10.0 }, Flags { none, 10.1 }, Interrupt {}, Interrupt {} },
            { Effect::none, Effect::open, Effect::close, Effect::none }, idle, false },
    };
    for (const Case& c : cases) {
        // A new gate for each row, because the open state and the phase would otherwise carry
        // over.
        OptionTapGate gate;
        EXPECT_EQ(run(gate, c.inputs), c.effects) << c.name;
        EXPECT_EQ(gate.phase, c.phase) << c.name;
        EXPECT_EQ(gate.isOpen, c.isOpen) << c.name;
    }
}

TEST(OptionTapGateTest, ClosingWithCtrlHeldStaysCancelledUntilItIsUp)
{
    OptionTapGate gate;
    gate.flagsChanged(Qt::AltModifier, 10.0);
    // Closing in the middle of a press drops that press. The table sees only the end of such a
    // sequence; here the phase is checked while Ctrl is still down.
    gate.didClose(Qt::ControlModifier);
    EXPECT_EQ(gate.phase, OptionTapGate::Phase::cancelled());
    // Letting go of everything ends the cancelled phase but is no tap itself, so it answers none.
    EXPECT_EQ(gate.flagsChanged({}, 10.1), Effect::none);
    EXPECT_EQ(gate.phase, OptionTapGate::Phase::idle());
    // A full tap first, so the gate is open and reset has something to undo.
    gate.flagsChanged(Qt::AltModifier, 11.0);
    gate.flagsChanged({}, 11.1);
    gate.reset();
    EXPECT_EQ(gate, OptionTapGate {});
}
