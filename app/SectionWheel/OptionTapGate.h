#pragma once

#include <Qt>

namespace mirovanti {

// Recognises a lone tap of Alt (left or right, not AltGr): pressed and
// released within `maxTap` seconds with no other modifier, key or button in
// between. It answers each input with what the wheel should do; the caller
// supplies the times, from one monotonic clock.
struct OptionTapGate {
    enum class Effect { none, open, close };

    struct Phase {
        enum class Kind { idle, pressed, cancelled };
        Kind kind = Kind::idle;
        double since = 0; // when Alt alone went down, while `pressed`

        static Phase idle() { return {}; }
        static Phase pressed(double since) { return { Kind::pressed, since }; }
        static Phase cancelled() { return { Kind::cancelled, 0 }; }
        bool operator==(const Phase&) const = default;
    };

    double maxTap = 0.35;
    Phase phase;
    bool isOpen = false;

    // The modifiers a tap must be alone among: Shift, Ctrl, Alt, Meta and
    // AltGr. Caps Lock and the keypad flag are not among them.
    static Qt::KeyboardModifiers relevant(Qt::KeyboardModifiers flags);

    // One change of the held modifiers, at a time in seconds.
    Effect flagsChanged(Qt::KeyboardModifiers flags, double time);
    // Another key or a mouse button: no tap now; a wheel believed open closes.
    Effect interrupt();
    // The wheel closed, or its opening was refused.
    void didClose(Qt::KeyboardModifiers flags);
    void reset();

    bool operator==(const OptionTapGate&) const = default;
};

} // namespace mirovanti
