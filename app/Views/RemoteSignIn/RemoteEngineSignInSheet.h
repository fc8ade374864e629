#pragma once

// The sheet that signs one engine account in on a server: the engine's own
// login runs on the host (RemoteEngineSignIn) and the sheet shows, phase by
// phase, what the person has to do (open the page, enter a device code,
// paste a code, answer the engine in its terminal) and how it ended. It
// starts the sign-in when shown, stops it when it goes away, and closes
// itself 1.5 s after a success.

#include "app/Harness/Remote/RemoteEngineSignIn.h"

#include <QDialog>
#include <QTimer>
#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QScrollArea;

namespace mirovanti {

class ActivityMarkView;
class ProjectSettingsPillButton;
class SymbolView;

class RemoteEngineSignInSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 580;
    static constexpr int successDelayMs = 1500;

    // The model gets the host's daemon client from the remote engine
    // accounts (none offline) and runs `onSucceeded` after a success.
    explicit RemoteEngineSignInSheet(const RemoteEngineSignInTarget& target, QWidget* parent = nullptr,
                                     std::function<void()> onSucceeded = {});
    ~RemoteEngineSignInSheet() override;

    RemoteEngineSignIn& model() const { return *m_model; }
    // "Claude", "Codex" or "agy".
    static QString engineName(HarnessProvider provider);
    bool copied() const { return m_copied; }

    // What the sheet shows, for tests.
    QLabel* titleLabel() const { return m_title; }
    QLabel* profileLabel() const { return m_profile; }
    QLabel* statusText() const { return m_statusText; }
    QLabel* headline() const { return m_headline; }
    QLabel* detail() const { return m_detail; }
    QLabel* deviceCodeLabel() const { return m_deviceCode; }
    QLabel* addressLabel() const { return m_address; }
    QLineEdit* codeField() const { return m_codeField; }
    QLineEdit* typedField() const { return m_typed; }
    QAbstractButton* outputToggle() const { return m_outputToggle; }
    QLabel* outputText() const { return m_outputText; }
    ProjectSettingsPillButton* copyCommandButton() const { return m_copyCommand; }
    ProjectSettingsPillButton* copyCodeButton() const { return m_copyCode; }
    ProjectSettingsPillButton* openPageButton() const { return m_openPage; }
    ProjectSettingsPillButton* copyLinkButton() const { return m_copyLink; }
    ProjectSettingsPillButton* continueButton() const { return m_continue; }
    ProjectSettingsPillButton* tryAgainButton() const { return m_tryAgain; }
    // "Done" in a finished phase, "Cancel" while the sign-in is under way.
    ProjectSettingsPillButton* closeButton() const { return m_close; }
    // "↑", "↓", "Enter", "Esc".
    const std::vector<ProjectSettingsPillButton*>& keyButtons() const { return m_keys; }

public Q_SLOTS:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeCard();
    QWidget* makeOutput();
    ProjectSettingsPillButton* keyButton(const QString& title, const QByteArray& bytes);
    // Shows what the model holds now.
    void refresh();
    void copy(const QString& text, bool marks);
    void dismiss();

    RemoteEngineSignIn* m_model;
    bool m_copied = false;
    std::optional<QString> m_copiedCode;
    std::optional<RemoteEngineSignIn::Phase::Kind> m_shownPhase;
    bool m_started = false;
    QTimer m_successClose;

    QLabel* m_title = nullptr;
    QLabel* m_profile = nullptr;
    QWidget* m_status = nullptr;
    ActivityMarkView* m_spinner = nullptr;
    QLabel* m_statusText = nullptr;
    SymbolView* m_icon = nullptr;
    QLabel* m_headline = nullptr;
    QLabel* m_detail = nullptr;
    ProjectSettingsPillButton* m_copyCommand = nullptr;
    QWidget* m_deviceBlock = nullptr;
    QLabel* m_deviceCode = nullptr;
    ProjectSettingsPillButton* m_copyCode = nullptr;
    QWidget* m_pageRow = nullptr;
    ProjectSettingsPillButton* m_openPage = nullptr;
    ProjectSettingsPillButton* m_copyLink = nullptr;
    QLabel* m_address = nullptr;
    QWidget* m_codeEntry = nullptr;
    QLineEdit* m_codeField = nullptr;
    ProjectSettingsPillButton* m_continue = nullptr;
    QWidget* m_output = nullptr;
    QAbstractButton* m_outputToggle = nullptr;
    QWidget* m_terminal = nullptr;
    QScrollArea* m_terminalScroll = nullptr;
    QLabel* m_outputText = nullptr;
    QWidget* m_keysRow = nullptr;
    QLabel* m_keysHint = nullptr;
    QLineEdit* m_typed = nullptr;
    std::vector<ProjectSettingsPillButton*> m_keys;
    ProjectSettingsPillButton* m_tryAgain = nullptr;
    ProjectSettingsPillButton* m_close = nullptr;
};

} // namespace mirovanti
