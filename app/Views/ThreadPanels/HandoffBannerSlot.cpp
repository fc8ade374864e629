/*
 * Holds a column with at most one visible banner, tied to the inbox found for the project and
 * account. refresh() looks the inbox up and replaces the banner when needed, then follow() shows
 * or hides it by whether hand-offs are pending; the inbox's change signal runs follow() alone.
 * Showing the widget starts a lookup of the repository's id if none is cached, and its end runs
 * refresh() again.
 */
#include "app/Views/ThreadPanels/HandoffBannerSlot.h"

#include "app/Handoff/HandoffInbox.h"
#include "app/Style/SystemStyle.h"
#include "app/Team/RepoIdentity.h"
#include "app/Views/Handoff/HandoffBanner.h"
#include "core/Foundation/ReceivedFuture.h"

#include <QPainter>
#include <QVBoxLayout>

namespace mirovanti {

HandoffBannerSlot::HandoffBannerSlot(Project project, BrisentaCloud& account, QWidget* parent)
    : QWidget(parent)
    , m_project(std::move(project))
    , m_account(account)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    refresh();
}

HandoffInbox* HandoffBannerSlot::inbox() const
{
    return m_inbox;
}

HandoffBanner* HandoffBannerSlot::banner() const
{
    return m_banner && !m_banner->isHidden() ? m_banner.data() : nullptr;
}

void HandoffBannerSlot::refresh()
{
    HandoffInbox* inbox = HandoffInbox::inbox(m_project, m_account);
    // A banner is built on one inbox, so another inbox, or an inbox whose banner is gone, calls
    // for a new one. Otherwise the banner stays as it is.
    if (inbox != m_inbox || (inbox && !m_banner)) {
        if (m_banner) {
            // deleteLater() waits for the event loop, so the old banner is hidden first to leave
            // the column at once.
            m_banner->hide();
            m_banner->deleteLater();
        }
        m_inbox = inbox;
        if (inbox) {
            m_banner = new HandoffBanner(*inbox, this);
            m_banner->hide();
            layout()->addWidget(m_banner);
            // Only the banner follows the inbox; the panel around it is not redrawn.
            connect(inbox, &HandoffInbox::changed, this, &HandoffBannerSlot::follow);
        }
    }
    follow();
}

void HandoffBannerSlot::follow()
{
    const bool shown = m_banner && m_inbox && !m_inbox->pending().isEmpty();
    if (m_banner)
        m_banner->setVisible(shown);
    // Room for the rule that sets the banner off from the cards.
    layout()->setContentsMargins(0, 0, 0, shown ? 1 : 0);
}

void HandoffBannerSlot::paintEvent(QPaintEvent*)
{
    if (banner())
        QPainter(this).fillRect(QRect(0, height() - 1, width(), 1), withOpacity(palette().color(QPalette::Mid), 0.3));
}

void HandoffBannerSlot::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    resolve();
}

void HandoffBannerSlot::resolve()
{
    // A project without a team needs no id here, and the flag keeps a second showing from starting
    // another lookup while one runs.
    if (!m_project.teamID || m_resolving || RepoIdentity::cached(m_project.path, m_project.hostID))
        return;
    m_resolving = true;
    receivedBy(this, RepoIdentity::resolve(m_project.path, m_project.hostID))
        .then(this, [this](QFuture<std::optional<QString>>) {
            // The flag is cleared whatever the lookup found, so a later showing can try again if
            // the id is still not cached.
            m_resolving = false;
            refresh();
        });
}

} // namespace mirovanti
