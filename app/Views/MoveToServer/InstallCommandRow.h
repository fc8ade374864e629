#pragma once

#include "app/Host/MoveResult.h"

#include <QWidget>
#include <memory>

class QAbstractButton;
class QLabel;
class QPlainTextEdit;

namespace mirovanti {

class HostdClient;
class ServerCommandRun;
class SignInSpinner;

// One suggested install command of a moved project: copied to the clipboard,
// or run in the copy's folder on the server with its output and exit code.
class InstallCommandRow : public QWidget {
public:
    InstallCommandRow(InstallCommand install, QString directory, std::shared_ptr<HostdClient> client,
                      QWidget* parent = nullptr);
    ~InstallCommandRow() override;

    const InstallCommand& install() const { return m_install; }
    // The server's client as it is now; none while it is not connected.
    void setClient(std::shared_ptr<HostdClient> client);
    ServerCommandRun& run() const { return *m_run; }

    QLabel* commandLabel() const { return m_command; }
    QLabel* lockfileLabel() const { return m_lockfile; }
    QAbstractButton* copyButton() const { return m_copy; }
    QAbstractButton* runButton() const { return m_runButton; }
    QWidget* outputBlock() const { return m_outputBlock; }
    QPlainTextEdit* outputBox() const { return m_output; }
    QLabel* statusLabel() const { return m_status; }
    QLabel* errorLabel() const { return m_error; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void showOutput();

    InstallCommand m_install;
    QString m_directory;
    std::shared_ptr<HostdClient> m_client;
    std::unique_ptr<ServerCommandRun> m_run;
    QString m_shown; // the output the box holds

    QLabel* m_command;
    QLabel* m_lockfile;
    QAbstractButton* m_copy;
    QAbstractButton* m_runButton;
    QWidget* m_outputBlock;
    QPlainTextEdit* m_output;
    SignInSpinner* m_spinner;
    QLabel* m_status;
    QLabel* m_error;
};

} // namespace mirovanti
