#pragma once

#include "app/CLI/ProjectCLISignIn.h"
#include "app/Models/Project.h"
#include "core/CLI/ProjectCLIStatus.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

namespace mirovanti {

class ProjectCLIs;
struct CLICatalogEntry;

// The state and the actions behind a project's command-line tools pane: what
// the pane is in the middle of (a removal or install waiting for its
// confirmation, a token being typed, a running sign-in, the custom-tool form)
// and the texts it shows. Logins, statuses and errors stay in the logins
// service. While the project's host daemon is too old for tool logins, no
// action changes anything. Main thread only; every change is announced by
// `changed`, also those of the service.
class ProjectSettingsCLIsModel : public QObject {
    Q_OBJECT
public:
    using Statuses = QHash<QString, ProjectCLIStatus>;

    // `clis` defaults to the shared service. With `fixtureStatuses`, statuses
    // come from them first and no action probes the tools again.
    explicit ProjectSettingsCLIsModel(Project project, ProjectCLIs* clis = nullptr,
                                      std::optional<Statuses> fixtureStatuses = std::nullopt, bool adding = false,
                                      QObject* parent = nullptr);
    ~ProjectSettingsCLIsModel() override;

    // Makes the terminal each sign-in runs in; the views give one that shows it.
    std::function<ProjectCLISignIn::Terminal()> makeTerminal = ProjectCLISignIn::bareTerminal;

    // The project as it was when the pane opened.
    const Project& project() const { return m_project; }
    ProjectCLIs& clis() const { return m_clis; }

    ProjectCLIStatus status(const QString& id) const;
    QString statusText(const ProjectCLIRecord& record) const;
    // What the tool printed instead of telling its sign-in; empty when it told.
    QString statusWarning(const ProjectCLIRecord& record) const;
    bool canAdd(const CLICatalogEntry& entry) const;

    // ---- Actions ---------------------------------------------------------------------

    // A catalog tool (no `custom`) or a custom one; a recorded add resets the add view.
    void add(const QString& id, const std::optional<CustomCLI>& custom);
    // All four form fields filled, a valid variable, and a command and sign-in
    // command that cannot pass for an option or an assignment.
    bool validCustom() const;
    void addCustom();
    void setAgents(bool on, const QString& id);
    void confirmRemoval();
    void signOut(const QString& id);
    void installConfirmed();
    // Opens the token sheet for a tool that signs in with a pasted token,
    // else makes a sign-in flow (its sheet starts it).
    void startSignIn(const ProjectCLIRecord& record);
    void saveToken();

    // ---- What the pane is in the middle of --------------------------------------------

    bool adding() const { return m_adding; }
    const QString& query() const { return m_query; }
    void setQuery(const QString& query) { assign(m_query, query); }
    bool custom() const { return m_custom; }
    void setCustom(bool custom) { assign(m_custom, custom); }
    const std::optional<QString>& removal() const { return m_removal; }
    void setRemoval(const std::optional<QString>& id) { assign(m_removal, id); }
    const std::optional<QString>& installing() const { return m_installing; }
    const std::optional<QString>& installConfirmation() const { return m_installConfirmation; }
    void setInstallConfirmation(const std::optional<QString>& id) { assign(m_installConfirmation, id); }
    // While set, the token sheet is open; closing it (none) clears the token.
    const std::optional<QString>& tokenCLI() const { return m_tokenCLI; }
    void setTokenCLI(const std::optional<QString>& id);
    // In memory only, never logged.
    const QString& token() const { return m_token; }
    void setToken(const QString& token) { assign(m_token, token); }
    // While set, the sign-in sheet is open.
    ProjectCLISignIn* signIn() const { return m_signIn; }
    // Closes the sign-in: a running one is cancelled.
    void endSignIn();
    const std::optional<QString>& error() const { return m_error; }
    // The closing step of the pane and its sheets: announces a change and,
    // without fixtures, probes the tools again.
    void settle();

    // The custom-tool form.
    const QString& name() const { return m_name; }
    void setName(const QString& name) { assign(m_name, name); }
    const QString& command() const { return m_command; }
    void setCommand(const QString& command) { assign(m_command, command); }
    const QString& signInCommand() const { return m_signInCommand; }
    void setSignInCommand(const QString& command) { assign(m_signInCommand, command); }
    const QString& configEnvVar() const { return m_configEnvVar; }
    void setConfigEnvVar(const QString& name) { assign(m_configEnvVar, name); }

Q_SIGNALS:
    void changed();

private:
    template <typename T>
    void assign(T& field, const T& value)
    {
        if (field == value)
            return;
        field = value;
        Q_EMIT changed();
    }
    // The project's host daemon is too old for tool logins.
    bool hostNeedsUpdate() const;
    bool recorded(const QString& id) const;
    // Runs the work from the event loop, the caller never waiting for any of it.
    void later(std::function<void()> work);

    const Project m_project;
    ProjectCLIs& m_clis;
    const std::optional<Statuses> m_fixtureStatuses;

    bool m_adding;
    QString m_query;
    bool m_custom = false;
    std::optional<QString> m_removal;
    std::optional<QString> m_installing;
    std::optional<QString> m_installConfirmation;
    std::optional<QString> m_tokenCLI;
    QString m_token;
    QPointer<ProjectCLISignIn> m_signIn;
    std::optional<QString> m_error;
    QString m_name;
    QString m_command;
    QString m_signInCommand;
    QString m_configEnvVar;
};

} // namespace mirovanti
