#pragma once

#include "app/Views/Settings/SettingsPane.h"

#include <QAbstractButton>
#include <QPointer>

namespace mirovanti {

class AccountAvatar;
class AccountPopover;
class GoogleAccount;

// The account's avatar as a button in the rail and the sidebar: it opens and
// closes the account popover above it.
class AccountMenuButton : public QAbstractButton {
public:
    AccountMenuButton(GoogleAccount& account, int size, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    bool showingAccount() const;
    AccountPopover* popover() const;
    AccountAvatar* avatar() const { return m_avatar; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void toggle();
    void placePopover();
    void refresh();
    // Closes the popover, brings the app forward and opens the settings on the pane.
    void openSettings(SettingsPane pane);

    GoogleAccount& m_account;
    int m_size;
    AccountAvatar* m_avatar;
    // Held as a widget: the filter reads it while it is being destroyed, when it is one no longer.
    QPointer<QWidget> m_popover;
};

} // namespace mirovanti
