/*
 * Joins two sources into one link card: the account links tell whether the request is being
 * decided, the card model holds the error of the last attempt. Changes in either, and a timer for
 * the countdown, all lead to refresh(), which builds the card's values anew. Retry goes to the
 * model, and its outcome comes back through the same signals.
 */
#include "app/Views/Account/AccountLinkApproval.h"

#include "app/Remote/PhoneLinkApprovals.h"
#include "app/Views/Account/LinkApprovalView.h"

#include <QDateTime>
#include <QVBoxLayout>

namespace mirovanti {

AccountLinkApproval::AccountLinkApproval(AccountLinks& links, const LinkRequest& link, PhoneLinkApprovals& model,
    QWidget* parent, std::function<double()> now)
    : QWidget(parent)
    , m_links(links)
    , m_link(link)
    , m_model(model)
    , m_now(now ? std::move(now) : [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; })
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_card = new LinkApprovalView(this);
    layout->addWidget(m_card);
    connect(m_card, &LinkApprovalView::retryClicked, this,
        [this] { m_model.decide({ PhoneLinkApprovals::localSource, m_link.id }, true); });
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, &AccountLinkApproval::refresh);
    connect(&m_model, &PhoneLinkApprovals::changed, this, &AccountLinkApproval::refresh);
    connect(&m_links, &AccountLinks::changed, this, &AccountLinkApproval::refresh);
    refresh();
}

QString AccountLinkApproval::title() const
{
    return LinkApprovalView::title(m_card->values());
}

QString AccountLinkApproval::expiryText() const
{
    return LinkApprovalView::expiryText(m_card->values().remaining);
}

QAbstractButton* AccountLinkApproval::retryButton() const
{
    return m_card->retryButton();
}

void AccountLinkApproval::refresh()
{
    // The model may have no card for this request; the error then stays empty.
    const PhoneLinkApprovals::Card* card = m_model.card({ PhoneLinkApprovals::localSource, m_link.id });
    // No server name makes the card read "to this computer", and it is never shown as completed
    // here.
    m_card->setValues({ m_link.phoneName, m_link.email, std::nullopt,
        LinkApprovalView::remainingSeconds(m_link.expires, m_now()), m_links.deciding().contains(m_link.id),
        card ? card->error : std::nullopt, false });
}

void AccountLinkApproval::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The timer rests while hidden, so the countdown is brought up to date before the first tick a
    // second later.
    refresh();
    m_tick.start();
}

void AccountLinkApproval::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_tick.stop();
}

} // namespace mirovanti
