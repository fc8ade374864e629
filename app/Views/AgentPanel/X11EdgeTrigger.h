#pragma once

#include "app/Views/AgentPanel/EdgeTrigger.h"

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <cstdint>

namespace mirovanti {

// The strips as input-only, override-redirect windows over everything on the
// X server: they take no focus, draw nothing and cost nothing until the
// pointer crosses them. X11 sessions only.
class X11EdgeTrigger : public EdgeTrigger, private QAbstractNativeEventFilter {
public:
    X11EdgeTrigger();
    ~X11EdgeTrigger() override;

    void watch(const std::vector<QRect>& zones) override;
    void raise() override;

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    void destroyWindows();

    std::vector<std::uint32_t> m_windows;
    bool m_enteredQueued = false;
    // Holds the queued call, which goes with the trigger.
    QObject m_context;
};

} // namespace mirovanti
