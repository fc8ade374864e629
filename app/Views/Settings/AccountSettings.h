#pragma once

#include "app/Remote/AccountLinks.h"
#include "app/Widgets/SettingsBlocks.h"

#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;
class QLineEdit;

namespace mirovanti {

class AccountAvatar;
class ActionButton;
class GoogleAccount;
class PhoneAuth;
class PhoneLinkApprovals;
class SettingsCard;
class SymbolView;

// The Account pane: where the agent engines' own sign-ins are kept, the
// desktop's Google account, this computer's name and registration, the
// account's other computers, phones waiting to be linked and the paired
// phones. It owns no account logic; the only work of its own is loading the
// other computers, again each time it is shown and whenever the signed-in
// account changes, never showing a list that came for another account.
class AccountSettings : public SettingsForm {
public:
    AccountSettings(GoogleAccount& account, AccountLinks& links, PhoneAuth& auth, PhoneLinkApprovals& approvals,
                    QWidget* parent = nullptr);

    const std::vector<AccountLinks::Computer>& computers() const { return m_computers; }
    const std::optional<QString>& directoryError() const { return m_directoryError; }
    bool loading() const { return m_loading; }
    // Lists the other computers of the signed-in account.
    void loadComputers();

    ActionButton* googleButton() const { return m_googleButton; }
    QLabel* googleName() const { return m_name; }
    QLabel* googleEmail() const { return m_email; }
    AccountAvatar* avatar() const { return m_avatar; }
    QLabel* errorLine() const { return m_error; }
    ActionButton* copyLinkButton() const { return m_copyLink; }
    QLineEdit* computerNameField() const { return m_computerName; }
    QLabel* registration() const { return m_registration; }
    QWidget* thisComputerCard() const;
    QWidget* otherComputersCard() const;
    QWidget* phoneRequests() const { return m_phoneRequests; }
    QWidget* allowedPhones() const;
    // That the paired phones could not be read, above them; null when they could.
    QLabel* phonesNotice() const { return m_phonesNotice; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void showComputers();
    void showRequests();
    void showPhones();
    std::optional<QString> signedInSub() const;

    GoogleAccount& m_account;
    AccountLinks& m_links;
    PhoneAuth& m_auth;
    PhoneLinkApprovals& m_approvals;

    std::vector<AccountLinks::Computer> m_computers;
    std::optional<QString> m_directoryError;
    bool m_loading = false;
    // Each load's number; only the newest load, for the account still signed in, is shown.
    quint64 m_loadSerial = 0;
    // The account the pane's own load was started for; none while hidden or signed out.
    std::optional<std::optional<QString>> m_loadedFor;

    AccountAvatar* m_avatar = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_email = nullptr;
    ActionButton* m_googleButton = nullptr;
    QWidget* m_notice = nullptr;
    QLabel* m_error = nullptr;
    ActionButton* m_copyLink = nullptr;
    SettingsCard* m_thisComputer = nullptr;
    QLineEdit* m_computerName = nullptr;
    QLabel* m_registration = nullptr;
    SymbolView* m_registrationSymbol = nullptr;
    SettingsCard* m_otherComputers = nullptr;
    QWidget* m_phoneRequests = nullptr;
    std::vector<QString> m_shownRequests;
    SettingsCard* m_phones = nullptr;
    QLabel* m_phonesNotice = nullptr;
};

} // namespace mirovanti
