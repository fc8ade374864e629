#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <optional>

class QLabel;
class QTimer;
class QVBoxLayout;

namespace mirovanti {

class AppTerminalView;
class ProjectCLISignIn;
class ProjectSettingsCLIsModel;
class ProjectSettingsPillButton;
class SignInDisclosure;

// The tool's logo, "Sign in to <name>" and that the login is the project's alone.
QWidget* projectCLISignInHeader(const QString& cliID, const QString& name, const QString& projectName);

// Opens a sign-in address in the default browser; anything but http(s) is refused.
void openProjectCLIAddress(const QUrl& url);

// Puts the code on the clipboard as plain text, replacing whatever it held.
void copyProjectCLICode(const QString& code);

// The terminals sign-ins run in: an app terminal in the 12-point monospaced face.
void useProjectCLITerminals(ProjectSettingsCLIsModel& model);

// Holds the flow's terminal at 512 × 220 while shown. The terminal moves in
// with its screen and child, and leaves again (never deleted here) when the
// holder goes, so the flow keeps it.
class ProjectCLITerminalHost : public QWidget {
public:
    explicit ProjectCLITerminalHost(ProjectCLISignIn& flow, QWidget* parent = nullptr);
    ~ProjectCLITerminalHost() override;
    AppTerminalView* terminal() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    QPointer<AppTerminalView> m_terminal;
};

// A modal sheet that runs one sign-in: the code to type and the address to
// open, what happens, and the tool's terminal. Opening it starts the flow,
// closing it cancels a running attempt; a success closes it a second later.
class ProjectCLISignInSheet : public QDialog {
public:
    explicit ProjectCLISignInSheet(ProjectCLISignIn& flow, QWidget* parent = nullptr);
    ~ProjectCLISignInSheet() override;

    ProjectCLISignIn* flow() const;
    bool copied() const { return m_copied; }
    ProjectCLITerminalHost* terminalHost() const { return m_terminalHost; }
    // How long a success stays on screen; tests shorten it.
    int successDelayMs = 1000;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void rebuildStatus();

    QPointer<ProjectCLISignIn> m_flow;
    bool m_copied = false;
    bool m_wasSucceeded = false;
    std::optional<QString> m_shownCode;
    QString m_statusShape;
    QVBoxLayout* m_status;
    QWidget* m_terminalSection;
    SignInDisclosure* m_hideTerminal;
    SignInDisclosure* m_showTerminal;
    QWidget* m_terminalArea;
    ProjectCLITerminalHost* m_terminalHost;
    ProjectSettingsPillButton* m_close;
    QTimer* m_successTimer;
};

// Follows a running sign-in inside the tool's row: what to do, the code to
// copy, the address to open again, and "Cancel".
class ProjectCLIWaitingPanel : public QWidget {
public:
    ProjectCLIWaitingPanel(ProjectCLISignIn& flow, std::function<void()> cancel, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    QPointer<ProjectCLISignIn> m_flow;
    std::function<void()> m_cancel;
    QVBoxLayout* m_rows;
};

} // namespace mirovanti
