#pragma once

#include "app/Models/Project.h"
#include "app/Views/Accounts/AccountsEngine.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QMenu;
class QMessageBox;
class QVBoxLayout;

namespace mirovanti {

class ActionButton;
class ActivityMarkView;
struct EngineProfile;
class FlowRow;
class LimitBar;
class SymbolButton;

// One account of an engine as a card: who it is signed in as, Claude's
// usage-limit bars, its folder with the size on disk, the projects that use
// it, and every action on it. It keeps nothing of the account: it shows the
// store's published state and follows each change.
class AccountCard : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onSignIn;
        std::function<void()> onRename;
        std::function<void()> onRemove;
    };

    AccountCard(AccountsEngine engine, const QUuid& profileID, Actions actions, QWidget* parent = nullptr);

    const QUuid& profileID() const { return m_id; }
    bool isDefault() const;
    // The projects listed under "Used by", in the store's order.
    void setProjects(std::vector<Project> projects);

    // What the card shows, as a person reads it.
    QString nameText() const;
    QString initial() const;
    QStringList badges() const;
    QString statusText() const;
    bool showsSpinner() const;
    QString folderText() const;
    QString sizeText() const;
    QStringList limitTexts() const; // the limits row's texts and link titles
    std::vector<LimitBar*> limitBars() const;
    QStringList chipTexts() const;  // the chips, or "No projects"
    QWidget* chipArea() const { return m_chips; }
    QStringList actionTitles() const; // the buttons shown under the details
    ActionButton* actionButton(const QString& title) const;
    // The link of the limits row ("Check limits", "Retry"), when shown.
    QWidget* limitsLink() const { return m_limitsLink; }
    SymbolButton* menuButton() const { return m_menuButton; }
    // The card's menu as it stands; the caller owns it.
    QMenu* makeMenu();
    // The folder panel for a new home, then a check of the account there.
    void pickDirectory();
    // The file size as the cards write it: KB, MB or GB, in thousands.
    static QString byteCountText(qint64 bytes);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    EngineProfile profile() const;
    AccountSignIn signIn() const;
    void refresh();
    void refreshLimits();
    void refreshChips();
    void signOutPressed();
    void switchPressed();
    void stateChanged();
    // Replaces the card's alert; window-modal over the accounts window.
    QMessageBox* raiseAlert(const QString& title, const QString& message);

    AccountsEngine m_engine;
    QUuid m_id;
    Actions m_actions;
    std::vector<Project> m_projects;
    bool m_awaitingSignOut = false;
    // How the frame is drawn, as of the last refresh.
    bool m_signedIn = false;
    QColor m_tint;
    QPointer<QMessageBox> m_alert;

    QWidget* m_avatar;
    QLabel* m_name;
    QLabel* m_planBadge;
    QLabel* m_defaultBadge;
    ActivityMarkView* m_spinner;
    QWidget* m_dot;
    QLabel* m_status;
    QLabel* m_folder;
    QLabel* m_size;
    SymbolButton* m_reveal;
    QWidget* m_limits = nullptr;
    QVBoxLayout* m_limitsColumn = nullptr;
    QWidget* m_limitsLink = nullptr;
    QWidget* m_chips;
    FlowRow* m_chipFlow;
    QLabel* m_noProjects;
    ActionButton* m_signIn;
    ActionButton* m_signOut;
    ActionButton* m_switch;
    SymbolButton* m_menuButton;
};

} // namespace mirovanti
