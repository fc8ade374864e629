/*
 * Decides when the agent panel is out and where it stands. install() makes the hidden panel and
 * the edge trigger, whose contacts reach open() through edgeEntered(); the approval hook calls
 * open() directly. While the panel is out, a repeating timer runs checkPointer(), which closes it
 * once the pointer has stayed away too long. open() and close() alone change m_isOpen, and both
 * then note the state and emit changed(). Closing takes two steps: the state flips at once, and
 * m_collapse hides the window later.
 */
#include "app/Views/AgentPanel/AgentPanelController.h"

#include "app/Agent/MacBridge.h"
#include "app/Diagnostics/Diagnostics.h"
#include "app/Models/AppSettings.h"
#include "app/Models/ClaudeProfiles.h"
#include "app/PanelChat/AgentChat.h"
#include "app/Views/AgentPanel/AgentPanel.h"
#include "app/Views/AgentPanel/AgentPanelView.h"
#include "app/Views/AgentPanel/EdgeTrigger.h"
#include "app/MacControl/X11Desktop.h"
#include "app/Views/AgentPanel/X11EdgeTrigger.h"
#include "core/Agent/AgentPolicy.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace mirovanti {

namespace {

constexpr int pointerCheckMs = 150;
constexpr int slideBackMs = 300;
constexpr int edgeDepth = 2;
constexpr double edgeShare = 0.55;
// Taken off the visible height as a whole, so a card on a short screen keeps 20 free above and 20
// below.
constexpr int screenInset = 40;

} // namespace

AgentPanelController::Platform AgentPanelController::desktop()
{
    Platform platform;
    platform.isX11 = [] { return QGuiApplication::platformName() == QLatin1String("xcb"); };
    platform.screens = [] {
        std::vector<Screen> screens;
        const QScreen* primary = QGuiApplication::primaryScreen();
        for (const QScreen* screen : QGuiApplication::screens())
            screens.push_back({ screen->geometry(), screen->availableGeometry(), screen == primary });
        return screens;
    };
    platform.pointer = [] { return QCursor::pos(); };
    platform.now = [] {
        // The clock starts at the first call, so readings have no meaning of their own;
        // checkPointer() uses only the difference between two of them.
        static QElapsedTimer clock = [] {
            QElapsedTimer started;
            started.start();
            return started;
        }();
        return clock.nsecsElapsed() / 1e9;
    };
    platform.makeEdgeTrigger = []() -> std::unique_ptr<EdgeTrigger> { return std::make_unique<X11EdgeTrigger>(); };
    platform.compositorRuns = [] { return X11Desktop::compositorRuns(); };
    return platform;
}

// The first call connects the settings and the bridge hooks but does not install, even if the
// setting is already on. That takes a call of install() or a later change of the setting.
AgentPanelController& AgentPanelController::shared()
{
    static AgentPanelController controller;
    return controller;
}

AgentPanelController::AgentPanelController()
    : m_platform(desktop())
{
    m_pointerTimer.setInterval(pointerCheckMs);
    connect(&m_pointerTimer, &QTimer::timeout, this, &AgentPanelController::checkPointer);
    m_collapse.setSingleShot(true);
    m_collapse.setInterval(slideBackMs);
    connect(&m_collapse, &QTimer::timeout, this, [this] {
        // The panel may be out again or gone by now; open() and uninstall() also stop this timer.
        if (m_isOpen || !m_panel)
            return;
        m_panel->hide();
        // What came up while the panel was out may cover the strips now.
        if (m_edge)
            m_edge->raise();
    });
    connect(&AppSettings::shared(), &AppSettings::changed, this, [this](const QString& key) {
        if (key != QLatin1String("macAgentEnabled"))
            return;
        if (AppSettings::shared().macAgentEnabled())
            install();
        else
            uninstall();
    });
    // An action waiting for the person's approval brings the panel out and keeps it there.
    MacBridge::setPanelHooks({ [this] { open(); }, [this] { setEngaged(true); } });
}

// Defined here because the header only forward-declares EdgeTrigger, and unique_ptr needs the
// complete type to delete it.
AgentPanelController::~AgentPanelController() = default;

void AgentPanelController::setPlatform(Platform platform)
{
    uninstall();
    m_platform = std::move(platform);
    // The new platform gets its own single warning. The panel stays uninstalled until install() is
    // called again.
    m_saidNeedsX11 = false;
}

AgentPanel* AgentPanelController::panel() const
{
    return m_panel;
}

// Height and vertical place come from the visible area, the right side from the full frame. With a
// visible area that starts at 30 and is 1050 tall, the card is min(1010, 580) = 580 tall and
// begins at 30 + 235 = 265; the window reaches shadowMargin further on each side.
QRect AgentPanelController::panelFrame(const Screen& screen)
{
    const int height = std::min(screen.visible.height() - screenInset, tallestCard);
    const int margin = AgentPanel::shadowMargin;
    const int windowWidth = cardWidth + 2 * margin;
    const int top = screen.visible.top() + (screen.visible.height() - height) / 2 - margin;
    return { screen.frame.x() + screen.frame.width() - windowWidth, top, windowWidth, height + 2 * margin };
}

// Rounded inwards, so the strip stays within its share. For a 1920 by 1080 frame at the origin the
// middle is 540 and the reach 297, which gives rows 243 to 837 and columns 1918 and 1919.
QRect AgentPanelController::edgeZone(const QRect& frame)
{
    const double middle = frame.y() + frame.height() / 2.0;
    const double reach = edgeShare * frame.height() * 0.5;
    const int top = int(std::ceil(middle - reach));
    const int bottom = int(std::floor(middle + reach));
    return { frame.x() + frame.width() - edgeDepth, top, edgeDepth, bottom - top + 1 };
}

// The pointer can be on no screen, for instance in the gap beside screens of unequal height; the
// primary screen serves then. Empty means there is neither.
std::optional<AgentPanelController::Screen> AgentPanelController::targetScreen() const
{
    const std::vector<Screen> screens = m_platform.screens();
    const QPoint pointer = m_platform.pointer();
    const auto under
        = std::find_if(screens.begin(), screens.end(), [&](const Screen& s) { return s.frame.contains(pointer); });
    if (under != screens.end())
        return *under;
    const auto primary = std::find_if(screens.begin(), screens.end(), [](const Screen& s) { return s.primary; });
    if (primary != screens.end())
        return *primary;
    return std::nullopt;
}

std::vector<QRect> AgentPanelController::edgeZones() const
{
    std::vector<QRect> zones;
    for (const Screen& screen : m_platform.screens())
        zones.push_back(edgeZone(screen.frame));
    return zones;
}

void AgentPanelController::install()
{
    if (m_panel)
        return;
    if (!m_platform.isX11()) {
        if (!m_saidNeedsX11)
            qWarning("%s", needsX11);
        m_saidNeedsX11 = true;
        return;
    }
    const std::optional<Screen> screen = targetScreen();
    if (!screen)
        return;
    auto* panel = new AgentPanel(m_platform.compositorRuns());
    panel->setCard(new AgentPanelView(*this, AgentChat::chat(AgentChat::Context::computer()), AgentPolicy::shared(),
        AppSettings::shared(), ClaudeProfiles::shared()));
    panel->setGeometry(panelFrame(*screen));
    panel->escaped = [this] { escape(); };
    panel->deactivated = [this] { lostActivation(); };
    panel->pressedBesideCard = [this] { close(true); };
    m_panel = panel;
    m_edge = m_platform.makeEdgeTrigger();
    m_edge->entered = [this] { edgeEntered(); };
    m_edge->watch(edgeZones());
    watchScreens();
    noteState();
}

void AgentPanelController::uninstall()
{
    // Closing starts m_collapse, so this comes before the stop below. It also emits changed()
    // while the panel still exists.
    close(true);
    m_collapse.stop();
    m_edge.reset();
    for (const QMetaObject::Connection& connection : m_screenWatch)
        disconnect(connection);
    m_screenWatch.clear();
    delete m_panel;
    m_panel = nullptr;
    noteState();
}

// Connects afresh each time, so that screens added since the last call are watched too. Adding or
// removing a screen runs this from inside one of the connections it drops; Qt keeps the running
// functor alive until it returns.
void AgentPanelController::watchScreens()
{
    for (const QMetaObject::Connection& connection : m_screenWatch)
        disconnect(connection);
    m_screenWatch.clear();
    const auto changedScreens = [this] {
        watchScreens();
        reframe();
    };
    m_screenWatch.push_back(connect(qGuiApp, &QGuiApplication::screenAdded, this, changedScreens));
    m_screenWatch.push_back(connect(qGuiApp, &QGuiApplication::screenRemoved, this, changedScreens));
    m_screenWatch.push_back(
        connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &AgentPanelController::reframe));
    for (const QScreen* screen : QGuiApplication::screens()) {
        m_screenWatch.push_back(connect(screen, &QScreen::geometryChanged, this, &AgentPanelController::reframe));
        m_screenWatch.push_back(
            connect(screen, &QScreen::availableGeometryChanged, this, &AgentPanelController::reframe));
    }
}

// An open panel moves to the screen the pointer is on now, which need not be the one it opened on.
// Without a screen it keeps its place.
void AgentPanelController::reframe()
{
    if (!m_panel)
        return;
    if (const std::optional<Screen> screen = targetScreen())
        m_panel->setGeometry(panelFrame(*screen));
    if (m_edge)
        m_edge->watch(edgeZones());
}

// The trigger's report is checked against the pointer's present position. There is no upper limit
// on x, while y must lie within the strip's rows.
void AgentPanelController::edgeEntered()
{
    if (m_isOpen)
        return;
    const std::optional<Screen> screen = targetScreen();
    if (!screen)
        return;
    // Against the edge, or past it when the pointer is on no screen.
    const QPoint pointer = m_platform.pointer();
    const QRect zone = edgeZone(screen->frame);
    if (pointer.x() >= zone.left() && pointer.y() >= zone.top() && pointer.y() <= zone.bottom())
        open();
}

void AgentPanelController::open()
{
    // Comes before the early returns: a panel reopened during its slide-back would otherwise be
    // hidden by the timer.
    m_collapse.stop();
    if (!m_panel || m_isOpen)
        return;
    const std::optional<Screen> screen = targetScreen();
    if (!screen)
        return;
    m_panel->setGeometry(panelFrame(*screen));
    m_isOpen = true;
    m_panel->show();
    m_panel->raise();
    X11Desktop::joinAllDesktops(*m_panel);
    // Time away counts from the first check that finds the pointer outside, so a panel opened far
    // from the pointer still gets its full grace.
    m_outsideSince.reset();
    m_pointerTimer.start();
    noteState();
    Q_EMIT changed();
}

void AgentPanelController::close(bool force)
{
    if (!m_isOpen || (!force && m_isEngaged))
        return;
    m_isOpen = false;
    // Engaged never outlasts open; setEngaged() keeps the same rule by refusing to engage a closed
    // panel, so open() has to come first.
    m_isEngaged = false;
    m_pointerTimer.stop();
    m_outsideSince.reset();
    // The window stays while the card slides back.
    m_collapse.start();
    noteState();
    Q_EMIT changed();
}

void AgentPanelController::setEngaged(bool engaged)
{
    // A panel that is not out has nobody acting in it.
    if (m_isEngaged == engaged || (engaged && !m_isOpen))
        return;
    m_isEngaged = engaged;
    Q_EMIT changed();
}

// An unsent draft or a pending approval counts as busy, just like a running chat. This holds off
// the pointer check only, not the other ways to close.
bool AgentPanelController::busy() const
{
    const AgentChat& chat = AgentChat::chat(AgentChat::Context::computer());
    return chat.isRunning() || !chat.draft().isEmpty() || AgentPolicy::shared().pending().has_value();
}

void AgentPanelController::checkPointer()
{
    if (!m_isOpen || !m_panel)
        return;
    if (m_panel->geometry()
            .adjusted(-pointerSlack, -pointerSlack, pointerSlack, pointerSlack)
            .contains(m_platform.pointer())) {
        m_outsideSince.reset();
        return;
    }
    const double now = m_platform.now();
    if (!m_outsideSince)
        m_outsideSince = now;
    // Time keeps adding up while busy() holds the panel, so it can close at the first check after
    // the work ends. When idle, checks about 0.15 s apart give 0, 0.15, 0.30 and 0.45, and the
    // fourth exceeds 0.35.
    const double away = now - *m_outsideSince;
    if (!busy() && away > (m_isEngaged ? engagedGrace : idleGrace))
        close(true);
}

// Narrower than busy(): a running chat or a draft does not keep the panel out here, only a pending
// approval does.
void AgentPanelController::lostActivation()
{
    if (!AgentPolicy::shared().pending())
        close(true);
}

// With an approval pending, Escape denies it and leaves the panel out; without one it closes the
// panel.
void AgentPanelController::escape()
{
    AgentPolicy& policy = AgentPolicy::shared();
    if (const std::optional<AgentPolicy::ApprovalRequest> request = policy.pending())
        policy.resolve(request->id, false);
    else
        close(true);
}

// Whether the panel is out, for drivers from outside the program.
void AgentPanelController::noteState()
{
    // Reads "closed" as soon as close() runs, although the window stays up for slideBackMs more.
    Diagnostics::note(QStringLiteral("agentPanel"),
        !m_panel       ? QStringLiteral("off")
            : m_isOpen ? QStringLiteral("open")
                       : QStringLiteral("closed"));
}

} // namespace mirovanti
