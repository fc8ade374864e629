#pragma once

#include <QMetaObject>
#include <QObject>
#include <QRect>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace mirovanti {

class AgentPanel;
class EdgeTrigger;

// The desktop agent panel: pushing the pointer against the middle of a
// screen's right edge slides it out over any application; it goes back once
// the pointer has stayed away (longer after the person acted in it), when it
// loses activation, or on Escape, and stays while the chat is busy. It
// follows the "macAgentEnabled" setting, whoever changes it. Only an X11
// session gives the global pointer, placement and stacking it needs.
// Nothing runs while it is closed but the edge strips. Main thread.
class AgentPanelController : public QObject {
    Q_OBJECT
public:
    struct Screen {
        QRect frame;
        QRect visible; // without panels and docks
        bool primary = false;
    };
    // What the controller reads of the desktop; tests stand in for it.
    struct Platform {
        std::function<bool()> isX11;
        // In the platform's order.
        std::function<std::vector<Screen>()> screens;
        std::function<QPoint()> pointer;
        // Seconds on a monotonic clock.
        std::function<double()> now;
        std::function<std::unique_ptr<EdgeTrigger>()> makeEdgeTrigger;
        std::function<bool()> compositorRuns;
    };
    static Platform desktop();

    static AgentPanelController& shared();
    ~AgentPanelController() override;
    // Tests: uninstalls, then reads the desktop through `platform`.
    void setPlatform(Platform platform);

    // Makes the panel (hidden) and arms the edge strips; nothing when
    // installed, without a screen, or outside X11 (said once in the log).
    void install();
    // Closes by force and drops the panel and the strips; harmless when not installed.
    void uninstall();
    // Slides the panel out on the screen under the pointer; nothing when not
    // installed or already open. Stops a slide-back under way.
    void open();
    // Slides it back; without `force` not while the person is engaged.
    void close(bool force);

    bool isInstalled() const { return m_panel != nullptr; }
    bool isOpen() const { return m_isOpen; }
    bool isEngaged() const { return m_isEngaged; }
    // The person acted in the panel, or an approval brought it out; only while open.
    void setEngaged(bool engaged);
    AgentPanel* panel() const;

    // One look at the pointer; the timer runs it every 0.15 s while open.
    void checkPointer();
    // The screens changed: the panel and the strips take their places again, open or closed.
    void reframe();
    // Timers, for tests: the pointer check and the order-out after a close.
    bool isWatchingPointer() const { return m_pointerTimer.isActive(); }
    bool isSlidingBack() const { return m_collapse.isActive(); }

    static constexpr int cardWidth = 400;
    static constexpr int tallestCard = 580;
    static constexpr int pointerSlack = 6;
    static constexpr double idleGrace = 0.35;
    static constexpr double engagedGrace = 6;
    static constexpr const char* needsX11 = "Mirovanti: the Computer Agent panel needs an X11 session";
    // The panel window's frame on a screen: the card centred in the visible
    // area, the window's right side on the screen's right edge.
    static QRect panelFrame(const Screen& screen);
    // The strip of a screen's right edge that opens the panel: the middle 55 %, 2 deep.
    static QRect edgeZone(const QRect& frame);

Q_SIGNALS:
    // Open or engaged changed.
    void changed();

private:
    AgentPanelController();
    std::optional<Screen> targetScreen() const;
    void edgeEntered();
    void escape();
    void lostActivation();
    bool busy() const;
    std::vector<QRect> edgeZones() const;
    void watchScreens();
    void noteState();

    Platform m_platform;
    // Owned while installed; a panel still out at exit is left to the process's end.
    AgentPanel* m_panel = nullptr;
    std::unique_ptr<EdgeTrigger> m_edge;
    bool m_isOpen = false;
    bool m_isEngaged = false;
    bool m_saidNeedsX11 = false;
    std::optional<double> m_outsideSince;
    QTimer m_pointerTimer;
    QTimer m_collapse;
    std::vector<QMetaObject::Connection> m_screenWatch;
};

} // namespace mirovanti
