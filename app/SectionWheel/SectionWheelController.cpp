/*
 * Drives the section wheel from the application's input to the section, project or tab that is
 * chosen. eventFilter() passes keys and clicks to the tap gate, and apply() turns the gate's
 * answers into open() and close(). While the wheel is open a timer runs trackPointer(), whose
 * hover makes setHovered() rebuild the bubbles and their slots; handleClick() tests against the
 * same ring and slots. The shown values are changed before changed() is emitted, so a listener
 * reads the new ones. The gate keeps its own idea of whether the wheel is open, and close() and a
 * refused opening both correct it through didClose().
 */
#include "app/SectionWheel/SectionWheelController.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/MacControl/X11Desktop.h"
#include "app/Models/AppSettings.h"
#include "app/SectionWheel/SectionWheelView.h"
#include "app/SectionWheel/WheelLog.h"
#include "app/SectionWheel/WorkRecency.h"
#include "app/Store/ProjectStore.h"
#include "app/System/AppLauncher.h"
#include "app/System/WebAppStore.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace mirovanti {

namespace {

// The panel reaches 379 from its centre, so at this distance 189.5 of it may lie past the screen's
// edge. The ring, 140 in radius, still fits, and the lane's bounds keep the bubbles on the visible
// part.
constexpr double centreInset = 189.5;

// Seconds on one monotonic clock, for the gate's press and release.
double uptime()
{
    // The clock starts at the first call, so only differences between two readings mean anything.
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.nsecsElapsed() / 1e9;
}

// The modifier a modifier key stands for; none for other keys.
Qt::KeyboardModifiers modifierOf(int key)
{
    switch (key) {
    case Qt::Key_Shift: return Qt::ShiftModifier;
    case Qt::Key_Control: return Qt::ControlModifier;
    case Qt::Key_Alt: return Qt::AltModifier;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R: return Qt::MetaModifier;
    case Qt::Key_AltGr:
    case Qt::Key_Mode_switch: return Qt::GroupSwitchModifier;
    default: return {};
    }
}

// Under X11 the wheel floats as a window of its own; elsewhere it lies over the host window.
bool floatsAsWindow()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

} // namespace

SectionWheelController& SectionWheelController::shared()
{
    static SectionWheelController controller;
    return controller;
}

SectionWheelController::SectionWheelController()
    : isApplicationActive([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; })
{
    // Whole-number division: a tick every 16 ms.
    m_track.setInterval(1000 / 60);
    connect(&m_track, &QTimer::timeout, this, &SectionWheelController::trackPointer);
    // The panel stays while the wheel fades out, then goes.
    m_collapse.setSingleShot(true);
    connect(&m_collapse, &QTimer::timeout, this, [this] {
        if (!m_isOpen && m_panel)
            m_panel->hide();
    });
}

// Where its sections and bubbles are in the front window, for drivers from outside the program.
void SectionWheelController::noteState()
{
    Diagnostics::note(QStringLiteral("sectionWheel"), m_isOpen ? QStringLiteral("open") : QStringLiteral("closed"));
    const auto place = [this](QPointF point) {
        if (!m_isOpen || !m_panel || !m_host)
            return QStringLiteral("off");
        // Goes by way of screen coordinates, because the panel may be a child of the host or a
        // window of its own.
        const QPoint at = m_host->mapFromGlobal(m_panel->mapToGlobal(point.toPoint()));
        return QStringLiteral("%1,%2").arg(at.x()).arg(at.y());
    };
    const double middle = (m_wheel.innerRadius + m_wheel.outerRadius) / 2;
    for (std::size_t i = 0; i < m_sections.size(); ++i) {
        const double angle = m_wheel.midAngle(int(i));
        Diagnostics::note(QStringLiteral("place.sectionWheel.") + m_sections[i].rawValue(),
            place(m_wheel.center + QPointF(middle * std::cos(angle), middle * std::sin(angle))));
    }
    QStringList titles;
    for (const NotchProject& project : m_projects)
        titles << project.title;
    Diagnostics::note(QStringLiteral("sectionWheel.bubbles"), titles.join(QStringLiteral(", ")));
    for (std::size_t i = 0; i < m_slots.size(); ++i)
        Diagnostics::note(QStringLiteral("place.sectionWheel.bubble.%1").arg(i), place(m_slots[i].center));
}

QWidget* SectionWheelController::panel() const
{
    return m_view;
}

SectionWheelView* SectionWheelController::view() const
{
    return m_view;
}

void SectionWheelController::install()
{
    if (m_panel)
        return;
    WheelLog::trim();
    m_view = new SectionWheelView(*this);
    m_panel = m_view;
    qApp->installEventFilter(this);
    // A key released in another application does not reach this filter, so a half-seen press is
    // forgotten on leaving and again on return. Otherwise a stale Alt could be taken for a tap.
    m_appState = connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive) {
            m_gate.reset();
            close();
        } else if (!m_isOpen) {
            m_gate.reset();
        }
    });
    if (ProjectStore* store = ProjectStore::current())
        WorkRecency::shared().watch(*store);
}

void SectionWheelController::uninstall()
{
    close();
    // close() has just started the fade for a wheel that was open; here the panel goes at once,
    // because it is deleted below.
    if (m_collapse.isActive()) {
        m_collapse.stop();
        m_panel->hide();
    }
    m_gate.reset();
    qApp->removeEventFilter(this);
    disconnect(m_appState);
    delete m_panel.data();
    m_panel = nullptr;
    m_view = nullptr;
}

std::optional<AppSection> SectionWheelController::hoveredSection() const
{
    if (!m_hovered || *m_hovered < 0 || *m_hovered >= int(m_sections.size()))
        return std::nullopt;
    return m_sections[std::size_t(*m_hovered)];
}

bool SectionWheelController::canCreate() const
{
    const std::optional<AppSection> section = hoveredSection();
    return section && (*section == AppSection::work() || *section == AppSection::browser());
}

int SectionWheelController::shownProjects() const
{
    return bubbleCounts(int(m_projects.size()), int(m_slots.size()), canCreate()).shownProjects;
}

std::optional<int> SectionWheelController::overflow() const
{
    return bubbleCounts(int(m_projects.size()), int(m_slots.size()), canCreate()).overflow;
}

bool SectionWheelController::eventFilter(QObject*, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::MouseButtonPress)
        return false;
    // Input from the window system is offered to its window and then to the
    // widget, with one time stamp: it counts once. (A repeat that reaches a
    // parent changes nothing in the gate.)
    const auto* input = static_cast<const QInputEvent*>(event);
    // Events without a time stamp cannot be told apart this way, so they all go on. The type is
    // compared too, so that a press and a release with the same stamp both count.
    if (input->timestamp() != 0) {
        if (type == m_lastType && input->timestamp() == m_lastTimestamp)
            return false;
        m_lastType = type;
        m_lastTimestamp = input->timestamp();
    }
    if (type == QEvent::MouseButtonPress) {
        const auto* press = static_cast<const QMouseEvent*>(event);
        const QPoint global = press->globalPosition().toPoint();
        // A left click on the panel belongs to the wheel and is kept from the widgets. Any other
        // click closes an open wheel and still reaches its target.
        if (m_isOpen && m_panel && press->button() == Qt::LeftButton
            && QRect(m_panel->mapToGlobal(QPoint(0, 0)), m_panel->size()).contains(global)) {
            handleClick(global);
            return true;
        }
        apply(m_gate.interrupt());
        return false;
    }
    const auto* key = static_cast<const QKeyEvent*>(event);
    // The event's own modifiers may or may not count the key that caused it, so the key is added
    // on a press and taken out on a release. Alt pressed alone thus gives Alt, and its release
    // gives nothing, either way. The event is passed on, so Alt keeps its usual work in the
    // widgets.
    if (const Qt::KeyboardModifiers modifier = modifierOf(key->key())) {
        const Qt::KeyboardModifiers held
            = type == QEvent::KeyPress ? key->modifiers() | modifier : key->modifiers() & ~modifier;
        apply(m_gate.flagsChanged(held, uptime()));
        return false;
    }
    // The press of an ordinary key has already interrupted the gate; its release adds nothing.
    if (type == QEvent::KeyRelease)
        return false;
    if (m_isOpen && key->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    apply(m_gate.interrupt());
    return false;
}

void SectionWheelController::apply(OptionTapGate::Effect effect)
{
    switch (effect) {
    case OptionTapGate::Effect::none:
        return;
    case OptionTapGate::Effect::close:
        close();
        return;
    case OptionTapGate::Effect::open:
        open();
        // The gate has already marked the wheel open. Unless a refusal is reported back, the next
        // tap would answer with close instead of open.
        if (!m_isOpen)
            m_gate.didClose(QGuiApplication::queryKeyboardModifiers());
        return;
    }
}

QWidget* SectionWheelController::hostWindow()
{
    // The wheel's own panel is passed over, since it can be neither its own parent nor the window
    // it is centred on.
    for (QWidget* window : { QApplication::activeWindow(), QApplication::activeModalWidget() })
        if (window && window != shared().panel() && window->isVisible())
            return window;
    return nullptr;
}

void SectionWheelController::open()
{
    if (!m_panel) {
        WheelLog::write(QStringLiteral("open refused: no panel"));
        return;
    }
    // A widget also counts as not visible while its parent window is hidden. Without this reset,
    // an overlay whose host was hidden would leave the wheel marked open and have later openings
    // refused.
    if (m_isOpen && !m_panel->isVisible()) {
        WheelLog::write(QStringLiteral("open: was marked open with the panel hidden; resetting"));
        m_isOpen = false;
        m_track.stop();
    }
    if (m_isOpen) {
        WheelLog::write(QStringLiteral("open refused: already open"));
        return;
    }
    if (!isApplicationActive()) {
        WheelLog::write(QStringLiteral("open refused: app not active"));
        return;
    }
    QWidget* host = hostWindow();
    QScreen* screen = host && host->screen() ? host->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        WheelLog::write(QStringLiteral("open refused: no screen"));
        return;
    }
    const QRectF visible = screen->availableGeometry();
    const QRectF placed = frame(visible,
        host ? std::optional(QRectF(host->frameGeometry())) : std::nullopt);
    WebAppStore& store = WebAppStore::shared();
    m_sections = ringSections(AppLauncher::sections(store.pinned(), store.available(), false));
    const double half = panelSide / 2;
    // The count comes from the list just built, so a segment number is a valid index into
    // m_sections.
    m_wheel = { QPointF(half, half), 64, 140, int(m_sections.size()) };
    // The visible area in panel coordinates, which the slots are tested against. On an area 1920
    // wide with the host in its middle, the panel starts at 960 - 379 = 581, so the bounds run
    // from -581 to 1339.
    QRectF bounds = visible.translated(-placed.topLeft());
    // Lying over the host window, it shows only inside it.
    const bool overlay = host && !floatsAsWindow();
    // As a child the panel is clipped to the host, so the bounds shrink to the host's area and
    // bubbles are placed only where they can be seen. setParent() hides a widget; the show() below
    // brings it back.
    if (overlay) {
        if (m_panel->parentWidget() != host) {
            m_panel->setParent(host);
        }
        const QRect inside = host->rect();
        const QPoint origin = host->mapFromGlobal(placed.topLeft().toPoint());
        m_panel->setGeometry(QRect(origin, QSize(int(panelSide), int(panelSide))));
        bounds = QRectF(inside).translated(-origin).intersected(bounds);
    } else {
        if (m_panel->parentWidget())
            m_panel->setParent(nullptr);
        m_view->makeFloating(!X11Desktop::compositorRuns());
        m_panel->setGeometry(placed.toRect());
    }
    // The lane keeps its own copy of the ring, so it is set after m_wheel. The bubbles' centres
    // lie 140 + 22 + 25 = 187 from the middle, about 32 degrees apart, and at most 7 are placed.
    m_lane = { m_wheel, 25, 22, 54, bounds, 7 };
    m_hovered.reset();
    clearBubbles();
    m_isOpen = true;
    m_host = host;
    // Forgotten so that the first tick looks at the pointer even if it has not moved since the
    // last opening.
    m_lastPointer.reset();
    // The fade of an earlier close may still be running, and its end belongs to that closing.
    m_collapse.stop();
    Q_EMIT changed();
    m_panel->show();
    m_panel->raise();
    m_track.start();
    noteState();
}

void SectionWheelController::close()
{
    // Comes before the early return, so the gate is corrected even when no wheel is open. It gets
    // the keys held right now: an Alt still down stays cancelled until it is released.
    m_gate.didClose(QGuiApplication::queryKeyboardModifiers());
    if (!m_isOpen)
        return;
    m_isOpen = false;
    m_hovered.reset();
    clearBubbles();
    m_track.stop();
    m_lastPointer.reset();
    // A wheel that cannot fade goes at once.
    m_collapse.start(m_view && !m_view->fades() ? 0 : 250);
    Q_EMIT changed();
    noteState();
}

QPointF SectionWheelController::panelPoint(QPoint global) const
{
    // Without a panel this is the corner (0, 0). Once the ring is centred at (379, 379) that is
    // about 536 away, beyond ring and bubbles, so it hits nothing.
    return m_panel ? QPointF(m_panel->mapFromGlobal(global)) : QPointF();
}

void SectionWheelController::trackPointer()
{
    if (!m_isOpen || !m_panel)
        return;
    const QPoint global = QCursor::pos();
    // A pointer that has not moved changes nothing and draws nothing.
    if (m_lastPointer == global)
        return;
    m_lastPointer = global;
    const QPointF point = panelPoint(global);
    const double distance = std::hypot(point.x() - m_wheel.center.x(), point.y() - m_wheel.center.y());
    // Three zones by distance from the centre. From 64 to 140 the ring picks the section; beyond
    // that up to 226 the section stays hovered, so the pointer can cross the gap to its bubbles;
    // in the hub or farther out both hovers are cleared.
    if (const std::optional<int> segment = m_wheel.index(point)) {
        setHovered(segment);
        if (m_hoveredBubble) {
            m_hoveredBubble.reset();
            Q_EMIT changed();
        }
    } else if (m_lane.covers(distance)) {
        const std::optional<int> bubble = m_lane.bubble(point, m_slots);
        if (bubble != m_hoveredBubble) {
            m_hoveredBubble = bubble;
            Q_EMIT changed();
        }
    } else {
        const bool hadBubble = m_hoveredBubble.has_value();
        m_hoveredBubble.reset();
        // setHovered() emits changed() itself, so the signal below is sent only when the bubble
        // alone changed.
        if (m_hovered)
            setHovered(std::nullopt);
        else if (hadBubble)
            Q_EMIT changed();
    }
}

void SectionWheelController::setHovered(std::optional<int> index)
{
    // While the hover stays on one segment its list is not fetched again, so bubble indices keep
    // matching what is shown.
    if (index == m_hovered)
        return;
    m_hovered = index;
    if (const std::optional<AppSection> section = hoveredSection()) {
        m_projects = *section == AppSection::work() ? NotchProjects::work()
            : *section == AppSection::browser()     ? NotchProjects::tabs()
                                                    : std::vector<NotchProject> {};
        // One more slot is asked for when the section can create something: 3 projects ask for 4
        // slots. The lane may return fewer, which bubbleCounts() then shares out.
        m_slots = m_lane.slots(m_wheel.midAngle(*m_hovered), int(m_projects.size()) + (canCreate() ? 1 : 0));
        m_hoveredBubble.reset();
    } else {
        clearBubbles();
    }
    Q_EMIT changed();
    noteState();
}

void SectionWheelController::clearBubbles()
{
    m_projects.clear();
    m_slots.clear();
    m_hoveredBubble.reset();
}

void SectionWheelController::handleClick(QPoint global)
{
    // The click's own position decides, not the last tick's hover, as the pointer may have moved
    // since. A click that hits neither a segment nor a bubble closes the wheel.
    const QPointF point = panelPoint(global);
    if (const std::optional<int> segment = m_wheel.index(point)) {
        setHovered(segment);
        choose(*segment);
    } else if (const std::optional<int> bubble = m_lane.bubble(point, m_slots)) {
        chooseBubble(*bubble);
    } else {
        close();
    }
}

void SectionWheelController::choose(int index)
{
    if (index < 0 || index >= int(m_sections.size()))
        return;
    AppSection::select(m_sections[std::size_t(index)], AppSettings::shared());
    close();
}

void SectionWheelController::chooseBubble(int index)
{
    if (index < 0 || index >= int(m_slots.size()))
        return;
    const int shown = shownProjects();
    // Taken before close(), which clears the hover and the lists that this and the shown count are
    // worked out from.
    const std::optional<AppSection> section = hoveredSection();
    // The bubble that creates comes right after the shown projects. With 10 projects and 7 slots,
    // 0 to 4 are projects, 5 creates and 6 stands for the rest.
    if (canCreate() && shown < int(m_slots.size()) && index == shown && section) {
        close();
        NotchProjects::create(*section);
    } else if (index < shown) {
        // A copy, so it does not depend on m_projects, which close() empties.
        const NotchProject chosen = m_projects[std::size_t(index)];
        NotchProjects::open(chosen);
        close();
    } else if (m_hovered) {
        // The overflow bubble opens the section itself, where the remaining items are.
        choose(*m_hovered);
    }
}

QRectF SectionWheelController::frame(const QRectF& visible, const std::optional<QRectF>& host)
{
    QPointF centre = host ? host->center() : visible.center();
    // The limit applied last wins when the area is too small for both: the right one here, the top
    // one below. In an area starting at 0, a host centred at 100 is moved to 189.5, and the
    // panel's left edge rounds to -190.
    centre.setX(std::min(std::max(centre.x(), visible.left() + centreInset), visible.right() - centreInset));
    centre.setY(std::max(std::min(centre.y(), visible.bottom() - centreInset), visible.top() + centreInset));
    const double half = panelSide / 2;
    return QRectF(std::round(centre.x() - half), std::round(centre.y() - half), panelSide, panelSide);
}

std::vector<AppSection> SectionWheelController::ringSections(std::vector<AppSection> sections)
{
    std::erase(sections, AppSection::storage());
    return sections;
}

SectionWheelController::BubbleCounts SectionWheelController::bubbleCounts(int projects, int slots, bool canCreate)
{
    // When not everything fits, one slot is given up for the overflow bubble and the creating
    // bubble keeps its own. 10 projects, 7 slots and creating: 11 needed, 6 usable, 5 shown,
    // overflow 5.
    const int needed = projects + (canCreate ? 1 : 0);
    const bool short_ = slots < needed;
    const int usable = short_ ? std::max(slots - 1, 0) : needed;
    const int shown = std::max(usable - (canCreate ? 1 : 0), 0);
    // With no slot at all there is no bubble to carry the number, so no overflow is reported.
    return { shown, short_ && slots >= 1 ? std::optional(projects - shown) : std::nullopt };
}

} // namespace mirovanti
