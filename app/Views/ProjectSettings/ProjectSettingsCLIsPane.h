#pragma once

#include "core/CLI/ProjectCLIRecord.h"
#include "app/Widgets/SettingsBlocks.h"

#include <QPointer>
#include <memory>

class QLabel;
class QMessageBox;
class QVBoxLayout;

namespace mirovanti {

class ProjectCLISignInSheet;
class ProjectCLITokenSignInSheet;
class ProjectSettingsCLIsCatalog;
class ProjectSettingsCLIsModel;

// The logo slug of a record: none for a custom tool, else the catalog's.
QString cliIcon(const ProjectCLIRecord& record);

// A project's command-line tools page: that their logins are the project's
// alone, each tool with its status and actions, and the catalog to add more.
// Everything it shows comes from its model and the logins service; every
// transient state (a removal or install to confirm, a token, a sign-in) is
// the model's, and the sheets follow it.
class ProjectSettingsCLIsPane : public SettingsForm {
public:
    explicit ProjectSettingsCLIsPane(std::unique_ptr<ProjectSettingsCLIsModel> model, QWidget* parent = nullptr);
    ~ProjectSettingsCLIsPane() override;

    ProjectSettingsCLIsModel& model() const { return *m_model; }
    ProjectSettingsCLIsCatalog* catalog() const { return m_catalog; }
    QLabel* hostWarning() const { return m_hostWarning; }
    QLabel* errorLabel() const { return m_error; }
    // The row of a tool while the list shows it.
    QWidget* row(const QString& id) const { return m_rows.value(id); }
    QWidget* toolList() const { return m_list; }
    ProjectCLISignInSheet* signInSheet() const;
    ProjectCLITokenSignInSheet* tokenSheet() const;
    QMessageBox* installAlert() const;

    // "Run this command on this computer?" (this server, for a remote project), a blank line and the command.
    QString installMessage(const QString& id) const;
    QString displayName(const ProjectCLIRecord& record) const;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* makeScope();
    void refresh();
    void rebuildRows();
    QWidget* makeRow(const ProjectCLIRecord& record, bool hostTooOld);
    QWidget* makeActions(const ProjectCLIRecord& record);
    void syncSheets();
    bool hostTooOld() const;

    std::unique_ptr<ProjectSettingsCLIsModel> m_model;
    bool m_appeared = false;
    QString m_rowsShape; // what the rows were built for
    QLabel* m_scopeText = nullptr;
    QLabel* m_hostWarning = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QHash<QString, QWidget*> m_rows;
    ProjectSettingsCLIsCatalog* m_catalog = nullptr;
    QPointer<ProjectCLISignInSheet> m_signInSheet;
    QPointer<ProjectCLITokenSignInSheet> m_tokenSheet;
    QPointer<QMessageBox> m_installAlert;
};

} // namespace mirovanti
