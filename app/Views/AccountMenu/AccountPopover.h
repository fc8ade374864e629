#pragma once

#include <QWidget>
#include <functional>

class QAbstractButton;
class QLabel;

namespace mirovanti {

class AccountAvatar;
class GoogleAccount;

// The account menu's popover: who is signed in, signing in and out, the
// Account pane and the settings. Signing in or out leaves it open and it
// follows the account; the two settings entries close it.
class AccountPopover : public QWidget {
public:
    static constexpr int popoverWidth = 300;

    AccountPopover(GoogleAccount& account, std::function<void()> manageAccount, std::function<void()> openAppSettings,
                   QWidget* parent = nullptr);

    AccountAvatar* avatar() const { return m_avatar; }
    QLabel* nameLabel() const { return m_name; }
    QLabel* emailLabel() const { return m_email; }
    QAbstractButton* signInButton() const { return m_signIn; }
    QAbstractButton* accountSettingsButton() const { return m_accountSettings; }
    QAbstractButton* signOutButton() const { return m_signOut; }
    QLabel* errorLabel() const { return m_error; }
    QAbstractButton* copyLinkButton() const { return m_copyLink; }
    QAbstractButton* settingsButton() const { return m_settings; }
    // The shortcut shown in the Settings row.
    QString settingsShortcutText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    GoogleAccount& m_account;
    AccountAvatar* m_avatar;
    QLabel* m_name;
    QLabel* m_email;
    QAbstractButton* m_signIn;
    QAbstractButton* m_accountSettings;
    QAbstractButton* m_signOut;
    QLabel* m_error;
    QAbstractButton* m_copyLink;
    QAbstractButton* m_settings;
};

} // namespace mirovanti
