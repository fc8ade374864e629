#pragma once

// A desktop of a test's own for the agent panel: screens, pointer, clock and
// edge strips stand in for the X server's; the panel window is real.

#include "app/Views/AgentPanel/AgentPanelController.h"
#include "app/Views/AgentPanel/EdgeTrigger.h"

#include <memory>
#include <vector>

namespace mirovanti::test {

// Records what it is asked to watch; the test says when the pointer came in.
struct FakeEdge : EdgeTrigger {
    explicit FakeEdge(FakeEdge*& current)
        : current(current)
    {
        current = this;
    }
    ~FakeEdge() override
    {
        if (current == this)
            current = nullptr;
    }
    void watch(const std::vector<QRect>& watched) override { zones = watched; }
    void raise() override { ++raised; }

    FakeEdge*& current;
    std::vector<QRect> zones;
    int raised = 0;
};

struct FakeDesktop {
    // The controller reads this desktop until it is handed the real one again.
    AgentPanelController::Platform platform()
    {
        AgentPanelController::Platform platform;
        platform.isX11 = [this] { return x11; };
        platform.screens = [this] { return screens; };
        platform.pointer = [this] { return pointer; };
        platform.now = [this] { return now; };
        platform.makeEdgeTrigger = [this]() -> std::unique_ptr<EdgeTrigger> {
            ++triggersMade;
            return std::make_unique<FakeEdge>(edge);
        };
        platform.compositorRuns = [this] { return compositor; };
        return platform;
    }

    std::vector<AgentPanelController::Screen> screens { { QRect(0, 0, 1440, 900), QRect(0, 25, 1440, 875), true } };
    QPoint pointer { 100, 100 };
    double now = 0;
    bool x11 = true;
    bool compositor = false;
    FakeEdge* edge = nullptr;
    int triggersMade = 0;
};

} // namespace mirovanti::test
