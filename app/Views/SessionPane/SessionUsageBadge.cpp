/*
 * Keeps a cost display current by polling. Each cycle() looks up the selected conversation, shows
 * or hides the badge by its provider filter, asks the feed for a snapshot, and starts a
 * single-shot timer when the answer arrives. The window's showing and hiding start and stop this
 * loop, and a generation number tells answers of an earlier run from those of the present one. A
 * changed snapshot goes through apply() to the summary or pill and to the popover if it is open.
 */
#include "app/Views/SessionPane/SessionUsageBadge.h"

#include "app/Harness/Session/HarnessSession.h"
#include "app/Style/SystemStyle.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Usage/SessionUsageFeed.h"
#include "app/Views/SessionPane/SessionUsageDetails.h"

#include <QEvent>
#include <QFrame>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

constexpr int usageRefreshInterval = 1000; // ms

// Shared by sizeHint() and paintEvent(), so the measured text is the drawn text.
QFont usageBadgeFont()
{
    return monospacedFont(12, QFont::Medium);
}

} // namespace

SessionUsageBadge::SessionUsageBadge(
    const Project& project, bool expanded, std::optional<HarnessProvider> provider, QWidget* parent)
    : QAbstractButton(parent)
    , m_project(project)
    , m_expanded(expanded)
    , m_provider(provider)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setToolTip(QStringLiteral("Session API-equivalent cost, including child threads"));
    setAccessibleName(QStringLiteral("Session API-equivalent cost"));
    // Single-shot, started again only after a read has come back: the interval is the pause
    // between reads, and a slow read delays the next one instead of piling up behind it.
    m_sleep.setSingleShot(true);
    m_sleep.setInterval(usageRefreshInterval);
    connect(&m_sleep, &QTimer::timeout, this, &SessionUsageBadge::cycle);
    connect(this, &QAbstractButton::clicked, this, &SessionUsageBadge::toggleDetails);
    if (m_expanded) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        // The summary lets mouse events through, so a click on it still reaches this button.
        m_summary = new SessionUsageSummary(m_snapshot, this);
        column->addWidget(m_summary);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    } else {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
}

// The popover is a child and would be deleted by the base class anyway, but only after this
// class's members are gone. Deleting it here lets eventFilter() still use them while the popover
// goes away.
SessionUsageBadge::~SessionUsageBadge()
{
    if (m_popover)
        delete m_popover.data();
}

bool SessionUsageBadge::matches(const std::optional<HarnessProvider>& provider, const std::optional<QUuid>& selected,
    const std::vector<SessionUsageDescriptor>& descriptors)
{
    // No filter matches everything, even with nothing selected. With a filter, a missing selection
    // or one without a descriptor does not match.
    if (!provider)
        return true;
    const auto found = std::find_if(descriptors.begin(), descriptors.end(),
        [&](const SessionUsageDescriptor& d) { return selected && d.id == *selected; });
    return found != descriptors.end() && found->provider == toString(*provider);
}

void SessionUsageBadge::setProject(const Project& project)
{
    // The project is stored either way, but only a different id restarts the loop. Stop and start
    // each raise the generation, say from 5 to 7, so a read begun at 5 for the old project is not
    // applied.
    const bool another = project.id != m_project.id;
    m_project = project;
    if (another && m_refreshing) {
        stopRefresh();
        startRefresh();
    }
}

QString SessionUsageBadge::compactText() const
{
    return QStringLiteral("API ") + m_snapshot.total.money()
        + (m_snapshot.incomplete ? QStringLiteral(" *") : QString());
}

QSize SessionUsageBadge::sizeHint() const
{
    if (m_expanded)
        return QAbstractButton::sizeHint().expandedTo(layout()->sizeHint());
    const QFontMetrics metrics(usageBadgeFont());
    // The 16 and 8 are twice the insets of 8 and 4 that paintEvent() leaves around the text;
    // change them together.
    return QSize(metrics.horizontalAdvance(compactText()) + 16, metrics.height() + 8);
}

void SessionUsageBadge::paintEvent(QPaintEvent*)
{
    if (m_expanded)
        return; // the summary draws itself; the button has no frame or fill of its own
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    painter.fillPath(shape, withOpacity(labelColor(LabelLevel::primary, palette()), isDown() ? 0.12 : 0.06));
    painter.setFont(usageBadgeFont());
    painter.setPen(labelColor(LabelLevel::primary, palette()));
    painter.drawText(rect().adjusted(8, 4, -8, -4), Qt::AlignCenter, compactText());
}

void SessionUsageBadge::showEvent(QShowEvent* event)
{
    QAbstractButton::showEvent(event);
    // The window's showing and hiding start and stop the refresh, also while
    // the badge itself is hidden.
    if (QWidget* shownIn = window(); shownIn != m_watchedWindow) {
        // Reached when the badge was moved to another window; the old one must no longer drive the
        // refresh.
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = shownIn;
        shownIn->installEventFilter(this);
    }
    startRefresh();
}

bool SessionUsageBadge::eventFilter(QObject* watched, QEvent* event)
{
    // However the popover closes, it hides first. The details view is deleted with it, so the
    // plain pointer is cleared here, before apply() could use it again.
    if (watched == m_popover && event->type() == QEvent::Hide) {
        m_details = nullptr;
        m_showingDetails = false;
    }
    if (watched == m_watchedWindow) {
        if (event->type() == QEvent::Show)
            startRefresh();
        else if (event->type() == QEvent::Hide)
            stopRefresh();
    }
    return QAbstractButton::eventFilter(watched, event);
}

void SessionUsageBadge::startRefresh()
{
    // Both the badge's own show event and the window's lead here, so a second call must not begin
    // a second loop.
    if (m_refreshing)
        return;
    m_refreshing = true;
    ++m_generation;
    // A read still under way for the previous refresh goes on into this one.
    if (!m_readInFlight)
        cycle();
}

// A read under way cannot be called back; its handler finds the refresh stopped and ends without
// starting the timer.
void SessionUsageBadge::stopRefresh()
{
    m_refreshing = false;
    ++m_generation;
    m_sleep.stop();
}

void SessionUsageBadge::cycle()
{
    if (!m_refreshing)
        return;
    const std::optional<QUuid> selected = HarnessSession::currentSessionID(m_project.id);
    std::vector<SessionUsageDescriptor> descriptors;
    for (const HarnessSession* conversation : HarnessSession::conversations(m_project.id))
        descriptors.push_back(conversation->usageDescriptor());
    // Acts only on a change. Becoming visible calls showEvent() and so startRefresh(), which
    // returns at once because the loop is already running. A hidden badge goes on reading.
    if (const bool matching = matches(m_provider, selected, descriptors); matching != m_matches) {
        m_matches = matching;
        setVisible(matching);
        Q_EMIT matchesProviderChanged(matching);
    }
    const auto family = SessionUsageSnapshot::members(selected.value_or(QUuid()), descriptors);
    m_readInFlight = true;
    const quint64 generation = m_generation;
    receivedBy(this, SessionUsageFeed::shared().reader().snapshot(family)).then(
        this, [this, generation](const SessionUsageSnapshot& read) {
            // Cleared before any return: startRefresh() leaves the next cycle to this handler
            // while the flag is set, so a flag left on would keep a later start from reading.
            m_readInFlight = false;
            if (!m_refreshing)
                return;
            // If the window is hidden and shown during a read begun at generation 3, stop makes it
            // 4 and start 5. The answer is then dropped and cycle() runs at once instead of after
            // the pause.
            if (generation == m_generation)
                apply(read);
            // A refresh restarted meanwhile (another project) begins its own read now.
            if (generation == m_generation)
                m_sleep.start();
            else
                cycle();
        });
}

void SessionUsageBadge::apply(const SessionUsageSnapshot& snapshot)
{
    // Most of the update work hangs on this test: an equal snapshot causes no relayout, repaint or
    // signal.
    if (snapshot == m_snapshot)
        return;
    m_snapshot = snapshot;
    if (m_summary)
        m_summary->setSnapshot(snapshot);
    if (m_details)
        m_details->setSnapshot(snapshot);
    // The pill's width follows its text, so a new amount can change the size hint.
    updateGeometry();
    update();
    Q_EMIT snapshotChanged();
}

void SessionUsageBadge::toggleDetails()
{
    if (m_showingDetails && m_popover) {
        m_popover->close();
        return;
    }
    auto* popover = new QFrame(this, Qt::Popup);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(popover);
    column->setContentsMargins(1, 1, 1, 1);
    m_details = new SessionUsageDetails(m_snapshot, popover);
    column->addWidget(m_details);
    m_popover = popover;
    m_showingDetails = true;
    popover->installEventFilter(this); // its closing clears the state
    // Sized before it is placed, as centring needs its width: under a badge 100 wide, a popover
    // 400 wide starts 150 to the left of the badge.
    popover->adjustSize();
    // Under the badge, centred on it.
    const QPoint below = mapToGlobal(QPoint(width() / 2, height() + 4));
    popover->move(below.x() - popover->width() / 2, below.y());
    popover->show();
}

} // namespace mirovanti
