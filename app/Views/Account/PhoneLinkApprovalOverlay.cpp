/*
 * Keeps a stack of link cards in the corner of a host widget in step with the model. Model changes
 * and a one-second timer lead to refresh(), which matches views to cards by position, moves the
 * column into a scroll area when there are many, and then places or hides the overlay. An event
 * filter on the host reports resizes and window activation, and the latter starts and stops the
 * polling of servers. Polling does not depend on a card being visible, since it is what can bring
 * the first one.
 */
#include "app/Views/Account/PhoneLinkApprovalOverlay.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Remote/AccountLinks.h"
#include "app/Views/Account/LinkApprovalView.h"

#include <QDateTime>
#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

constexpr int overlayPadding = 20;
constexpr int plainWidth = 360;
constexpr int scrollingWidth = 380;
constexpr int scrollingHeight = 420;

} // namespace

PhoneLinkApprovalOverlay::PhoneLinkApprovalOverlay(PhoneLinkApprovals& model, AccountLinks& links, QWidget* host,
    std::function<double()> now, std::function<void()> refreshServers)
    : QWidget(host)
    , m_model(model)
    , m_links(links)
    , m_host(host)
    , m_now(now ? std::move(now) : [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; })
    , m_refreshServers(refreshServers ? std::move(refreshServers) : [&model] { model.refreshServers(); })
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(overlayPadding, overlayPadding, overlayPadding, overlayPadding);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setFixedSize(scrollingWidth, scrollingHeight);
    m_column = new QWidget;
    m_column->setAutoFillBackground(false);
    m_cards = new QVBoxLayout(m_column);
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_cards->setSpacing(10);
    // Cards keep their own height and gather at the bottom, where the overlay sits.
    m_cards->addStretch(1);
    outer->addWidget(m_column);
    outer->addWidget(m_scroll);
    m_scroll->hide();

    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, [this] {
        m_model.prune();
        refresh();
    });
    m_poll.setInterval(10000);
    connect(&m_poll, &QTimer::timeout, this, [this] { m_refreshServers(); });
    connect(&m_model, &PhoneLinkApprovals::changed, this, &PhoneLinkApprovalOverlay::refresh);
    // After the change is stored, so the model reads the new list.
    connect(&m_links, &AccountLinks::pendingChanged, this, [this] {
        QTimer::singleShot(0, this, [this] { m_model.syncLocal(m_links); });
    });
    host->installEventFilter(this);
    m_model.syncLocal(m_links);
    // A window that is already active sends no activation event, so the state is read once here.
    activityChanged();
    refresh();
}

void PhoneLinkApprovalOverlay::refresh()
{
    const std::vector<PhoneLinkApprovals::Card>& cards = m_model.cards();
    const bool scrolling = cards.size() >= 3;
    // Compares with where the column is now, so it moves only when the count crosses between two
    // and three cards, not at each refresh.
    if (scrolling && m_scroll->widget() != m_column) {
        layout()->removeWidget(m_column);
        m_cards->setContentsMargins(10, 10, 10, 10);
        m_scroll->setWidget(m_column);
        m_scroll->show();
    } else if (!scrolling && m_scroll->widget() == m_column) {
        // takeWidget() gives the column back without deleting it; it then needs a parent and a
        // place in the layout again.
        m_scroll->takeWidget();
        m_cards->setContentsMargins(0, 0, 0, 0);
        m_column->setParent(this);
        static_cast<QVBoxLayout*>(layout())->insertWidget(0, m_column);
        // Changing the parent hides a widget, so the column has to be shown explicitly.
        m_column->show();
        m_scroll->hide();
    }
    // Scrolling gives 380 - 20 = 360, and the column's margins of 10 on each side leave 340 for a
    // card; without scrolling a card gets the full 360.
    m_column->setFixedWidth(scrolling ? scrollingWidth - 20 : plainWidth);
    while (m_views.size() < cards.size()) {
        auto* view = new LinkApprovalView(m_column);
        const size_t index = m_views.size();
        // A view belongs to a position, not to a request, so the id is looked up at the time of
        // the click and the captured index is checked against the current list.
        connect(view, &LinkApprovalView::retryClicked, this, [this, index] {
            if (index < m_ids.size())
                m_model.decide(m_ids[index], true);
        });
        m_cards->addWidget(view);
        m_views.push_back(view);
    }
    // Surplus views go from the end whichever card has vanished, because the loop below assigns
    // all values anew.
    while (m_views.size() > cards.size()) {
        delete m_views.back();
        m_views.pop_back();
    }
    m_ids.clear();
    // Read once so that all cards count down from the same moment.
    const double now = m_now();
    QStringList shown;
    for (size_t i = 0; i < cards.size(); ++i) {
        const PhoneLinkApprovals::Card& card = cards[i];
        m_ids.push_back(card.id);
        m_views[i]->setValues({ card.link.phoneName, card.link.email, card.serverName,
            LinkApprovalView::remainingSeconds(card.link.expires, now), card.working, card.error,
            card.completedAt.has_value() });
        shown << m_views[i]->titleLabel()->text() + QStringLiteral(" | ") + m_views[i]->destinationLabel()->text();
    }
    Diagnostics::note(QStringLiteral("phoneLinkCards"), shown.join(QStringLiteral(" ; ")));
    if (cards.empty()) {
        // Only the tick stops; the server poll goes on while the window is active.
        m_tick.stop();
        hide();
        return;
    }
    // Starting a running timer would begin its second again, and frequent model changes could then
    // hold back the pruning.
    if (!m_tick.isActive())
        m_tick.start();
    place();
    show();
    raise();
}

void PhoneLinkApprovalOverlay::place()
{
    if (!m_host)
        return;
    // The size must follow the current cards before the corner is computed from it. The layout's
    // margin of 20 keeps the cards off the host's edges.
    adjustSize();
    move(m_host->width() - width(), m_host->height() - height());
}

void PhoneLinkApprovalOverlay::activityChanged()
{
    const bool active = m_host && m_host->window()->isActiveWindow();
    // Repeated reports of the same state end here, so the servers are not asked again for them.
    if (active == m_active)
        return;
    m_active = active;
    if (!active) {
        m_poll.stop();
        return;
    }
    m_model.syncLocal(m_links);
    // Asks at once, as the timer first fires after 10 seconds.
    m_refreshServers();
    m_poll.start();
}

bool PhoneLinkApprovalOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_host && event->type() == QEvent::Resize && isVisible())
        place();
    // The host hears its window's activation even while no card shows.
    if (watched == m_host && (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate))
        activityChanged();
    return QWidget::eventFilter(watched, event);
}

} // namespace mirovanti
