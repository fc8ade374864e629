#pragma once

#include "core/CLI/ProjectCLIRecord.h"

#include <QDialog>

class QLabel;
class QLineEdit;

namespace mirovanti {

class ProjectSettingsCLIsModel;
class ProjectSettingsPillButton;

// A tool that signs in with a pasted token: where such a token is made, a
// masked field and "Save". The field, the error and whether the sheet stays
// open all follow the pane's model.
class ProjectCLITokenSignInSheet : public QDialog {
public:
    ProjectCLITokenSignInSheet(ProjectSettingsCLIsModel& model, ProjectCLIRecord record, QWidget* parent = nullptr);

    QLineEdit* tokenField() const { return m_field; }
    ProjectSettingsPillButton* saveButton() const { return m_save; }
    // Shown only while the model has an error.
    QLabel* errorLabel() const { return m_error; }

    // Escape and "Cancel": the token is dropped and the token sign-in ends.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void save();

    ProjectSettingsCLIsModel& m_model;
    ProjectCLIRecord m_record;
    QLineEdit* m_field;
    QLabel* m_error;
    ProjectSettingsPillButton* m_save;
};

} // namespace mirovanti
