#pragma once

#include "app/Harness/Session/EngineProfileSwitch.h"
#include "app/Models/Project.h"
#include "app/Views/Accounts/AccountsEngine.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <vector>

class QDialog;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace mirovanti {

class AccountCard;
class ActionButton;
class ClaudeProfiles;
class CodexProfiles;
class GeminiProfiles;
class ProjectStore;

// The content of an engine's accounts window: a header, one card per
// account in the store's order, and a footer that adds accounts and
// re-checks them all. Shown, it re-checks every account's sign-in and
// folder size; the Claude window also re-reads loaded limits every ten
// minutes until it is hidden.
class AccountsView : public QWidget {
    Q_OBJECT
public:
    struct Services {
        // Gives a project an account of the engine (none: the Default); a
        // conversation that must move is asked about first unless confirmed.
        std::function<void(const std::optional<QUuid>& profileID, const QUuid& projectID, bool confirmed,
                           EngineProfileSwitch::Scope scope)>
            setProjectProfile;
        // The sign-in sheet of an account, parented to `parent`, not yet open.
        std::function<QDialog*(const QUuid& profileID, QWidget* parent)> signInSheet;
        std::chrono::milliseconds limitPollInterval {std::chrono::minutes(10)};
    };

    AccountsView(AccountsEngine engine, ProjectStore& projects, Services services, QWidget* parent = nullptr);

    const AccountsEngine& engine() const { return m_engine; }
    QLineEdit* nameField() const { return m_nameField; }
    ActionButton* addButton() const { return m_add; }
    // Why the name typed cannot be added, under the field; hidden when it can.
    QLabel* addRefusal() const { return m_addRefusal; }
    ActionButton* refreshAllButton() const { return m_refreshAll; }
    QLabel* explanation() const { return m_explanation; }
    // That the stored accounts could not be read, under the explanation; null when they could.
    QLabel* unreadableNotice() const { return m_unreadableNotice; }
    std::vector<AccountCard*> cards() const;
    AccountCard* card(const QUuid& profileID) const;
    // The sheet shown over the window and what it is for ("signIn-<id>",
    // "rename-<id>"); none and empty without one.
    QDialog* sheet() const;
    const QString& route() const { return m_route; }
    bool isPollingLimits() const { return m_poll.isActive(); }

    // The projects whose account for the engine is that profile (an unknown
    // one counting as the Default), in the store's order.
    std::vector<Project> projectsUsing(const QUuid& profileID) const;
    void addProfile();
    void refreshAll();
    // Moves the profile's projects to the Default account, then forgets it.
    void remove(const QUuid& profileID);
    // Reads the limits of every account that shows them again.
    void pollLimits();
    void openSignIn(const QUuid& profileID);
    void openRename(const QUuid& profileID);
    void confirmRemoval(const QUuid& profileID);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void syncCards();
    void syncProjects();
    // What the window lists, in the program's notes for the end-to-end runs.
    void noteShown() const;
    void showSheet(const QString& route, QDialog* sheet);
    void checkNewName();
    void colour();

    AccountsEngine m_engine;
    // The application's store; a window can outlive it when the application object goes first.
    QPointer<ProjectStore> m_projects;
    Services m_services;
    QString m_renameText;
    QString m_route;
    QPointer<QDialog> m_sheet;
    QTimer m_poll;

    QLabel* m_title;
    QLabel* m_explanation;
    QLabel* m_unreadableNotice = nullptr;
    QVBoxLayout* m_cardColumn;
    std::vector<AccountCard*> m_cards;
    QLineEdit* m_nameField;
    ActionButton* m_add;
    QLabel* m_addRefusal;
    ActionButton* m_refreshAll;
};

// The windows' roots, over the engines' shared stores unless given others.
class ClaudeAccountsView : public AccountsView {
public:
    explicit ClaudeAccountsView(ProjectStore& projects, Services services = {}, ClaudeProfiles* store = nullptr);
};

class CodexAccountsView : public AccountsView {
public:
    explicit CodexAccountsView(ProjectStore& projects, Services services = {}, CodexProfiles* store = nullptr);
};

class GeminiAccountsView : public AccountsView {
public:
    explicit GeminiAccountsView(ProjectStore& projects, Services services = {}, GeminiProfiles* store = nullptr);
};

} // namespace mirovanti
