#pragma once

#include "core/Agent/AgentProcessPolicy.h"
#include "core/Agent/MCPCatalog.h"
#include "app/Models/Project.h"

#include <QDialog>
#include <QFuture>
#include <QPointer>
#include <functional>

class QLabel;
class QLineEdit;

namespace mirovanti {

class AppTerminalView;
class ProjectSettingsPillButton;

// A catalog server that needs a pasted token or values: the catalog's help
// and links, the fields, and the server built from them handed to `submit`.
class ProjectSettingsMCPTokenPrompt : public QWidget {
public:
    using Submit = std::function<QFuture<bool>(const ClaudeMCPServers::Server&)>;

    ProjectSettingsMCPTokenPrompt(MCPCatalogEntry entry, HarnessProvider provider, bool remote,
                                  std::function<void()> cancel, Submit submit, QWidget* parent = nullptr);

    // The hint under the token field: where the token goes for this engine.
    static QString tokenHint(HarnessProvider provider, bool remote);

    QLineEdit* tokenField() const { return m_token; }
    QLineEdit* valueField(const QString& placeholderID) const;
    ProjectSettingsPillButton* continueButton() const { return m_continue; }
    std::optional<QString> error() const;
    bool isWorking() const { return m_working; }
    void submitNow();

private:
    void refresh();

    MCPCatalogEntry m_entry;
    HarnessProvider m_provider;
    MCPCatalogAuth m_auth;
    Submit m_submit;
    QLineEdit* m_token = nullptr;
    std::vector<std::pair<QString, QLineEdit*>> m_values;
    QLabel* m_error;
    ProjectSettingsPillButton* m_continue;
    bool m_working = false;
};

// The engine's own MCP login command for one server, run in a terminal under
// the project's engine account and its MCP tokens; the sheet closes when the
// command ends or is cancelled. However it closes, every process the login
// started goes with it: no login program or callback listener outlives it.
class ProjectSettingsMCPLogin : public QDialog {
public:
    ProjectSettingsMCPLogin(const Project& project, HarnessProvider provider, const QString& command,
                            QWidget* parent = nullptr);
    ~ProjectSettingsMCPLogin() override;

    // The environment the command runs in (the app's own, the login shell's
    // search path, the account and the project's MCP tokens).
    static Environment loginEnvironment(const Project& project, HarnessProvider provider);

    void start();
    // Ends the login: its whole process group is hung up, then terminated
    // (SIGKILL 2 s later to what is left), and the terminal is closed.
    void cancel();
    bool hasEnded() const { return m_ended; }
    AppTerminalView* terminal() const { return m_terminal; }

    // How long the login's processes have between SIGTERM and SIGKILL.
    static constexpr double killGraceSeconds = 2.0;

    void done(int result) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void end();
    void endProcessGroup();
    void styleTerminal();

    Project m_project;
    HarnessProvider m_provider;
    QString m_command;
    AppTerminalView* m_terminal;
    bool m_started = false;
    bool m_ended = false;
    // The terminal's program, which leads the login's process group.
    std::optional<AgentProcessPolicy::Identity> m_leader;
};

} // namespace mirovanti
