#pragma once

// A push center that is switched on but whose notifications wait for a flush that never comes, so a test
// reads what each conversation would have been told, and nothing leaves this machine.

#include "app/Remote/PushCenter.h"
#include "core/Foundation/Defaults.h"

namespace mirovanti::test {

class HeldPushCenter : public PushCenter {
public:
    HeldPushCenter()
        : PushCenter({ .defaults = &heldDefaults(), .clock = neverDue() })
    {
        setEnabled(true);
    }
    // Saved before the test's temporary home goes: the defaults' own write at the end of the process
    // would leave a folder behind for it.
    ~HeldPushCenter() override { heldDefaults().sync(); }

private:
    static Defaults& heldDefaults()
    {
        static Defaults defaults(QStringLiteral("test.heldPushCenter"));
        return defaults;
    }
    static TimerClock neverDue()
    {
        return { &QDateTime::currentDateTimeUtc,
                 [](std::chrono::milliseconds, std::function<void()>) { return std::shared_ptr<void>(); } };
    }
};

} // namespace mirovanti::test
