#pragma once

#include "core/Agent/ClaudeMCPServers.h"
#include "core/Harness/HarnessProvider.h"
#include "app/Harness/Session/RemoteSessionBinding.h"
#include "app/Models/Project.h"
#include "app/Widgets/SettingsBlocks.h"

#include <QPointer>
#include <QSet>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QComboBox;
class QVBoxLayout;

namespace mirovanti {

class EngineMCPAdapter;
class HarnessMCPModel;
class ProjectSettingsMCPCatalog;
class ProjectSettingsMCPLogin;
class ProjectSettingsMCPTokenPrompt;
class ProjectSettingsPillButton;
class SegmentedControl;
struct MCPCatalogEntry;

// The MCP servers of one engine for a project: the list with each server's
// state, switch, sign-in and removal, the catalog and the custom form that
// add servers, and the servers the app provides itself. Every change goes
// through the pane's MCP model and applies to sessions started afterwards.
class ProjectSettingsMCPServers : public SettingsForm {
public:
    ProjectSettingsMCPServers(const Project& project, HarnessProvider provider, bool loadServers, bool needsUpdate,
                              std::shared_ptr<EngineMCPAdapter> adapter = {}, QWidget* parent = nullptr);
    ~ProjectSettingsMCPServers() override;

    HarnessMCPModel& model() const { return *m_model; }
    // Shows or hides the host-update note and holds back the changes that need the daemon.
    void setNeedsUpdate(bool needsUpdate);
    bool needsUpdate() const { return m_needsUpdate; }
    // The text after a server row's scope: its state as last known.
    QString status(const QString& name) const;
    // A catalog server that signs in with OAuth on this engine.
    bool isOAuth(const QString& name) const;
    // Starts signing the server in: live through Claude, else in a terminal sheet.
    void authorize(const QString& name);

    // The custom form.
    void setAddTab(const QString& tab);
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* commandField() const { return m_command; }
    QLineEdit* urlField() const { return m_url; }
    QPlainTextEdit* environmentField() const { return m_environment; }
    QPlainTextEdit* headersField() const { return m_headers; }
    QComboBox* transportPicker() const { return m_transportPicker; }
    void clearForm();
    // Checks the form; a server that passes is added, a failure becomes the model's error.
    void add();

    ProjectSettingsMCPCatalog* catalog() const { return m_catalog; }
    ProjectSettingsMCPTokenPrompt* tokenPrompt() const { return m_tokenPrompt; }
    std::optional<QString> loginCommand() const { return m_loginCommand; }
    ProjectSettingsMCPLogin* loginSheet() const;
    // The server whose removal waits for confirmation.
    std::optional<ClaudeMCPServers::Server> removal() const { return m_removal; }
    void askRemoval(const ClaudeMCPServers::Server& server);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void rebuildRows();
    void rebuildSignIn();
    void openTokenCard(const MCPCatalogEntry& entry);
    void closeTokenCard();
    void openLogin(const QString& command);
    QWidget* serverRow(const ClaudeMCPServers::Server& server, bool last);
    QWidget* makeAddArea();
    QWidget* makeProvidedCard();

    Project m_project;
    HarnessProvider m_provider;
    bool m_loadServers;
    bool m_needsUpdate;
    bool m_profileConnectorsEnabled;
    bool m_remote;
    std::unique_ptr<HarnessMCPModel> m_model;

    QWidget* m_header = nullptr;
    QWidget* m_working = nullptr;
    QWidget* m_updateNote = nullptr;
    QLabel* m_error = nullptr;
    SettingsCard* m_tokenCard = nullptr;
    ProjectSettingsMCPTokenPrompt* m_tokenPrompt = nullptr;
    SettingsCardBox* m_serversBox = nullptr;
    SettingsCard* m_signInCard = nullptr;
    std::optional<QString> m_signInFor;
    QLineEdit* m_callback = nullptr;
    SegmentedControl* m_addTabs = nullptr;
    QWidget* m_catalogCard = nullptr;
    QWidget* m_formCard = nullptr;
    ProjectSettingsMCPCatalog* m_catalog = nullptr;
    QLineEdit* m_name = nullptr;
    QComboBox* m_scopePicker = nullptr;
    QComboBox* m_transportPicker = nullptr;
    QLineEdit* m_command = nullptr;
    QPlainTextEdit* m_environment = nullptr;
    QLineEdit* m_url = nullptr;
    QPlainTextEdit* m_headers = nullptr;
    QWidget* m_stdioFields = nullptr;
    QWidget* m_httpFields = nullptr;
    ProjectSettingsPillButton* m_addButton = nullptr;
    std::optional<ClaudeMCPServers::Server> m_removal;
    std::optional<QString> m_loginCommand;
    QPointer<ProjectSettingsMCPLogin> m_loginSheet;
};

// The MCP page of a project's settings: an engine picker over that engine's
// servers pane, and whether the project's server needs a newer daemon first.
class ProjectSettingsMCP : public QWidget {
public:
    // `capabilities`: the host daemon's, when the creator knows them.
    ProjectSettingsMCP(const Project& project, bool loadServers = true,
                       std::optional<QSet<QString>> capabilities = std::nullopt, QWidget* parent = nullptr);

    bool needsUpdate() const;
    const RemoteSessionBinding::CapabilityState& hostState() const { return m_hostState; }
    const Project& project() const { return m_project; }
    bool loadsServers() const { return m_loadServers; }
    HarnessProvider provider() const { return m_provider; }
    void setProvider(HarnessProvider provider);
    SegmentedControl* picker() const { return m_picker; }
    ProjectSettingsMCPServers* servers() const { return m_servers; }

private:
    // Asks the connected host's daemon what it offers, once per page.
    void readCapabilities();

    Project m_project;
    bool m_loadServers;
    std::optional<QSet<QString>> m_capabilities;
    RemoteSessionBinding::CapabilityState m_hostState;
    HarnessProvider m_provider = HarnessProvider::claude;
    SegmentedControl* m_picker;
    QVBoxLayout* m_column;
    ProjectSettingsMCPServers* m_servers = nullptr;
};

} // namespace mirovanti
