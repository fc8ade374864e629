#pragma once

#include "app/Remote/AccountLinks.h"

#include <QWidget>

class QAbstractButton;
class QLabel;
class QTimer;

namespace mirovanti {

class PhoneLinkApprovals;

// One phone's link request waiting on this computer: which phone, for which
// account, how long it has left, and, when allowing it failed, the error and
// "Retry". The countdown ticks once a second while the card is shown.
class AccountLinkApproval : public QWidget {
    Q_OBJECT
public:
    AccountLinkApproval(AccountLinks& links, const LinkRequest& link, PhoneLinkApprovals& model,
                        QWidget* parent = nullptr);

    QString title() const;
    // "Expires in m:ss", never below zero.
    QString expiryText() const;
    QAbstractButton* retryButton() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    double secondsLeft() const;
    // The error of this computer's card for the request.
    std::optional<QString> error() const;

    AccountLinks& m_links;
    LinkRequest m_link;
    PhoneLinkApprovals& m_model;
    QLabel* m_title;
    QLabel* m_email;
    QLabel* m_expiry;
    QWidget* m_progress;
    QLabel* m_error;
    QAbstractButton* m_retry;
    QTimer* m_tick;
};

} // namespace mirovanti
