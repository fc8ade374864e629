#pragma once

#include "app/Remote/AccountLinks.h"

#include <QTimer>
#include <QWidget>

class QAbstractButton;

namespace mirovanti {

class LinkApprovalView;
class PhoneLinkApprovals;

// The link card of one pending request of this computer in the Account
// pane: its spinner follows the account links' decisions, its error the
// card model's card of this computer, and "Retry" decides it again there.
// The countdown ticks once a second while it is shown.
class AccountLinkApproval : public QWidget {
    Q_OBJECT
public:
    AccountLinkApproval(AccountLinks& links, const LinkRequest& link, PhoneLinkApprovals& model,
        QWidget* parent = nullptr, std::function<double()> now = {});

    QString title() const;
    QString expiryText() const;
    QAbstractButton* retryButton() const;
    LinkApprovalView* card() const { return m_card; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();

    AccountLinks& m_links;
    LinkRequest m_link;
    PhoneLinkApprovals& m_model;
    std::function<double()> m_now;
    LinkApprovalView* m_card;
    QTimer m_tick;
};

} // namespace mirovanti
