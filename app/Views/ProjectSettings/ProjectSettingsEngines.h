#pragma once

#include "core/Harness/HarnessProvider.h"
#include "app/Widgets/SettingsBlocks.h"

#include <QDateTime>
#include <QUuid>
#include <map>
#include <optional>

class QVBoxLayout;

namespace mirovanti {

class ProjectSettingsPillButton;
class ProjectSettingsStatusText;
class ProjectSettingsView;
class RemoteEngineAccounts;
class SwitchButton;
struct EngineUsageState;
struct Project;
struct RemoteEngineSignInTarget;

// The Engines page: for each engine the account the project runs with, its
// sign-in, usage and login expiry (on this computer or as the project's
// host reports them), the engine's switch for the project, the profile
// connectors switch and the way to the Brain. It keeps no state: every
// card is read again whenever an owner publishes a change.
class ProjectSettingsEngines : public SettingsForm {
public:
    explicit ProjectSettingsEngines(ProjectSettingsView& view, QWidget* parent = nullptr);

    // "<profile> · <sign-in or "Not checked">", then " · N% used" of the fullest usage window.
    static QString engineStatus(const QString& profileName, const std::optional<QString>& signIn,
                                const std::optional<EngineUsageState>& usage);
    // "<host> · <profile or "Default"> · <account>", with the login-expiry notice where one applies.
    static QString remoteEngineStatus(const Project& project, HarnessProvider provider,
                                      const RemoteEngineAccounts& accounts, const QDateTime& now);

    struct RemoteSignInButton {
        QString title;
        bool tinted = false;
        QString help;
    };
    // The remote sign-in button of a target, given whether its account is signed in.
    static RemoteSignInButton remoteSignInButton(const RemoteEngineSignInTarget& target, bool signedIn);

    ProjectSettingsStatusText* status(HarnessProvider provider) const;
    SwitchButton* engineSwitch(HarnessProvider provider) const;
    // None for a project on this computer.
    ProjectSettingsPillButton* signInButton(HarnessProvider provider) const;
    SwitchButton* profileConnectorsSwitch() const { return m_connectors; }
    ProjectSettingsPillButton* brainButton() const { return m_brain; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Card {
        ProjectSettingsStatusText* status = nullptr;
        SwitchButton* toggle = nullptr;
        ProjectSettingsPillButton* signIn = nullptr;
        bool signedIn = false;
    };

    void rebuild();
    QWidget* engineCard(const Project& project, HarnessProvider provider);
    void flip(HarnessProvider provider, bool on);
    void refreshAccounts();
    void notePlaces();

    ProjectSettingsView& m_view;
    QUuid m_projectID;
    QVBoxLayout* m_cards = nullptr;
    std::map<HarnessProvider, Card> m_engines;
    SwitchButton* m_connectors = nullptr;
    ProjectSettingsPillButton* m_brain = nullptr;
    std::optional<QString> m_refreshedHost;
    bool m_rebuildQueued = false;
};

} // namespace mirovanti
