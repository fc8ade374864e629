#pragma once

#include "app/Remote/PhoneLinkApprovals.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace mirovanti {

class AccountLinks;
class LinkApprovalView;

// The phone link cards in the bottom-trailing corner of the window. Besides
// drawing them it drives the model: this computer's pending requests are fed
// in as they change, the connected servers are asked every 10 s while the
// window is active, and finished and stale cards are pruned each second
// while a card shows. With no card it is hidden and nothing repaints.
class PhoneLinkApprovalOverlay : public QWidget {
    Q_OBJECT
public:
    // `refreshServers` asks the connected servers; none: the model's own, of the shared registry.
    PhoneLinkApprovalOverlay(PhoneLinkApprovals& model, AccountLinks& links, QWidget* host,
        std::function<double()> now = {}, std::function<void()> refreshServers = {});

    const std::vector<LinkApprovalView*>& cardViews() const { return m_views; }
    QScrollArea* scrollArea() const { return m_scroll; }
    bool polling() const { return m_poll.isActive(); }
    bool ticking() const { return m_tick.isActive(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void place();
    void activityChanged();

    PhoneLinkApprovals& m_model;
    AccountLinks& m_links;
    QPointer<QWidget> m_host;
    std::function<double()> m_now;
    std::function<void()> m_refreshServers;
    QWidget* m_column;
    QVBoxLayout* m_cards;
    QScrollArea* m_scroll;
    std::vector<LinkApprovalView*> m_views;
    std::vector<PhoneLinkApprovals::Card::ID> m_ids;
    QTimer m_tick;
    QTimer m_poll;
    bool m_active = false;
};

} // namespace mirovanti
