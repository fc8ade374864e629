#pragma once

#include "app/SectionWheel/NotchProjects.h"
#include "app/SectionWheel/OptionTapGate.h"
#include "app/SectionWheel/SectionWheel.h"
#include "app/System/AppSection.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace mirovanti {

class SectionWheelView;

// The section wheel: a lone Alt tap while the app is active opens a ring of
// the app's sections over the front window; pointing at a section shows its
// projects or tabs as bubbles, a click switches section, opens a bubble's
// project or tab, or starts a new one. It watches this application's input
// while installed and polls the pointer only while open. Main thread.
class SectionWheelController : public QObject {
    Q_OBJECT
public:
    static SectionWheelController& shared();

    // Starts watching the keys (and records work recency); nothing when installed.
    void install();
    // Closes the wheel at once and stops watching.
    void uninstall();
    bool isInstalled() const { return m_panel != nullptr; }

    // ---- What the view shows -------------------------------------------------
    bool isOpen() const { return m_isOpen; }
    const std::vector<AppSection>& sections() const { return m_sections; }
    std::optional<int> hovered() const { return m_hovered; }
    const SectionWheel& wheel() const { return m_wheel; }
    const WheelBubbleLane& lane() const { return m_lane; }
    const std::vector<NotchProject>& projects() const { return m_projects; }
    const std::vector<WheelBubbleLane::Slot>& slots() const { return m_slots; }
    std::optional<int> hoveredBubble() const { return m_hoveredBubble; }
    std::optional<AppSection> hoveredSection() const;
    // The hovered section offers a bubble that starts a new project or tab.
    bool canCreate() const;
    int shownProjects() const;
    std::optional<int> overflow() const;
    QWidget* panel() const;
    SectionWheelView* view() const;
    // Whether the pointer timer runs (only while open).
    bool isTracking() const { return m_track.isActive(); }
    // Closed and fading out: the panel is still shown until its order-out.
    bool isClosing() const { return m_collapse.isActive(); }

    // One tick of pointer tracking: the hover follows the pointer.
    void trackPointer();
    // Whether the application counts as active; tests may stand in for it.
    std::function<bool()> isApplicationActive;

    // The wheel's panel is this many points square, its ring centred in it.
    static constexpr double panelSide = 758;
    // The panel's frame in screen coordinates (y downwards): centred on the
    // host window, else on the visible area, its centre kept 189.5 points
    // inside the visible area (the top edge winning on a short screen).
    static QRectF frame(const QRectF& visible, const std::optional<QRectF>& host);
    // The ring never holds the Storage section.
    static std::vector<AppSection> ringSections(std::vector<AppSection> sections);

    // How a hovered section's items share its bubble slots: the items shown,
    // and when not all fit, how many the overflow bubble stands for.
    struct BubbleCounts {
        int shownProjects = 0;
        std::optional<int> overflow;
        bool operator==(const BubbleCounts&) const = default;
    };
    static BubbleCounts bubbleCounts(int projects, int slots, bool canCreate);

Q_SIGNALS:
    // Any of the shown values changed.
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SectionWheelController();
    void open();
    void close();
    void apply(OptionTapGate::Effect effect);
    void handleClick(QPoint global);
    void setHovered(std::optional<int> index);
    void choose(int index);
    void chooseBubble(int index);
    void clearBubbles();
    QPointF panelPoint(QPoint global) const;
    void noteState();
    static QWidget* hostWindow();

    QPointer<QWidget> m_panel;
    QPointer<SectionWheelView> m_view;
    QPointer<QWidget> m_host;
    OptionTapGate m_gate;
    QTimer m_track;
    QTimer m_collapse;
    std::optional<QPoint> m_lastPointer;
    int m_lastType = 0;
    quint64 m_lastTimestamp = 0;
    QMetaObject::Connection m_appState;
    bool m_isOpen = false;
    std::vector<AppSection> m_sections;
    std::optional<int> m_hovered;
    SectionWheel m_wheel { {}, 64, 140, 0 };
    WheelBubbleLane m_lane { m_wheel, 25, 22, 54, QRectF(-1e6, -1e6, 2e6, 2e6), 7 };
    std::vector<NotchProject> m_projects;
    std::vector<WheelBubbleLane::Slot> m_slots;
    std::optional<int> m_hoveredBubble;
};

} // namespace mirovanti
