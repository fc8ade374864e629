#pragma once

#include "app/Models/Project.h"

#include <QPointer>
#include <QWidget>

namespace mirovanti {

class BrisentaCloud;
class HandoffBanner;
class HandoffInbox;

// The place above a project's side threads where the hand-offs teammates
// sent appear: the project's inbox, asked for at every refresh, shown as its
// banner while it has pending hand-offs. Works out the repository's id when
// it is not known yet, so that the inbox can be made.
class HandoffBannerSlot : public QWidget {
public:
    explicit HandoffBannerSlot(Project project, BrisentaCloud& account, QWidget* parent = nullptr);

    // Asks for the inbox again; cheap, so the panel calls it at each of its refreshes.
    void refresh();

    HandoffInbox* inbox() const;
    // The banner while one shows; none otherwise.
    HandoffBanner* banner() const;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void resolve();
    void follow();

    Project m_project;
    BrisentaCloud& m_account;
    QPointer<HandoffInbox> m_inbox;
    QPointer<HandoffBanner> m_banner;
    bool m_resolving = false;
};

} // namespace mirovanti
