/*
 * Turns the account avatar into a button that opens and closes a popover above itself. Account
 * changes refresh the avatar, tooltip and accessible name together. toggle() builds a popover for
 * each opening and watches it with an event filter, so that a change of its size places it again.
 * Both settings entries of the popover end in openSettings(), which closes it first and then
 * brings the main window forward.
 */
#include "app/Views/AccountMenu/AccountMenuButton.h"

#include "app/Remote/GoogleAccount.h"
#include "app/Views/Account/AccountAvatar.h"
#include "app/Views/AccountMenu/AccountPopover.h"
#include "app/Views/Settings/SettingsPresentation.h"
#include "app/Widgets/SettingsBlocks.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>

namespace mirovanti {

AccountMenuButton::AccountMenuButton(GoogleAccount& account, int size, QWidget* parent)
    : QAbstractButton(parent)
    , m_account(account)
    , m_size(size)
{
    setFixedSize(size, size);
    setCursor(Qt::PointingHandCursor);
    m_avatar = new AccountAvatar(account.profile(), size, this);
    // The avatar covers the whole button, so without this it would receive the clicks in the
    // button's place.
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(this, &QAbstractButton::clicked, this, &AccountMenuButton::toggle);
    connect(&m_account, &GoogleAccount::changed, this, &AccountMenuButton::refresh);
    refresh();
}

bool AccountMenuButton::showingAccount() const { return !m_popover.isNull(); }
AccountPopover* AccountMenuButton::popover() const { return dynamic_cast<AccountPopover*>(m_popover.data()); }

QSize AccountMenuButton::sizeHint() const
{
    return {m_size, m_size};
}

// Left empty because the child avatar draws everything; the base class requires an override.
void AccountMenuButton::paintEvent(QPaintEvent*) {}

void AccountMenuButton::refresh()
{
    const std::optional<GoogleAccount::Profile>& profile = m_account.profile();
    m_avatar->setProfile(profile);
    setToolTip(profile ? plainTooltip(profile->email) : QStringLiteral("Account and Settings"));
    setAccessibleName(profile ? QStringLiteral("Google account and Settings") : QStringLiteral("Account and Settings"));
}

void AccountMenuButton::toggle()
{
    if (m_popover) {
        m_popover->close();
        return;
    }
    m_popover = new AccountPopover(
        m_account, [this] { openSettings(SettingsPane::account); },
        [this] { openSettings(SettingsPane::appearance); }, this);
    m_popover->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    m_popover->setAttribute(Qt::WA_DeleteOnClose);
    // The click on the avatar that closes the popover does not open it again.
    m_popover->setAttribute(Qt::WA_NoMouseReplay);
    // Gives the popover its real height, which placePopover() needs to put it above the avatar.
    m_popover->adjustSize();
    // Placed again whenever it changes size (a notice appearing): it grows away from the avatar, never over it.
    m_popover->installEventFilter(this);
    placePopover();
    m_popover->show();
}

bool AccountMenuButton::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_popover && event->type() == QEvent::Resize)
        placePopover();
    return QAbstractButton::eventFilter(watched, event);
}

void AccountMenuButton::placePopover()
{
    // Above the avatar, its leading edge on the avatar's, kept on the screen.
    QPoint at = mapToGlobal(QPoint(0, -m_popover->height() - 6));
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // With no room above, it goes below instead. For a 32 pixel avatar at y = 200 and a
        // popover of 300, 200 - 300 - 6 = -106 lies above a screen starting at 0, so it lands at
        // 200 + 32 + 6 = 238.
        if (at.y() < area.top())
            at.setY(mapToGlobal(QPoint(0, height() + 6)).y());
        // std::clamp needs an upper bound not below the lower one; the inner maximum ensures that
        // for a popover wider than the screen, which then starts at the left edge.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - m_popover->width())));
    }
    m_popover->move(at);
}

void AccountMenuButton::openSettings(SettingsPane pane)
{
    // Settings can also be opened with no popover showing, hence the test.
    if (m_popover)
        m_popover->close();
    if (QWidget* main = window()) {
        main->raise();
        main->activateWindow();
    }
    SettingsPresentation::shared().show(pane);
}

} // namespace mirovanti
