#pragma once

#include "core/Harness/HarnessProvider.h"

#include <QDialog>
#include <QFrame>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>
#include <functional>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QPlainTextEdit;

namespace mirovanti {

class EngineInstaller;
class SymbolView;

// One engine in the chooser: its tick, name and status, the action its
// installer's state calls for, a failure, the install's progress and output,
// and the manual installation and accounts behind the footer.
class EngineSetupCard : public QWidget {
    Q_OBJECT
public:
    // `selected` reads whether the engine is ticked; `select` writes it.
    EngineSetupCard(EngineInstaller& engine, std::function<bool()> selected, std::function<void(bool)> select,
        bool settings, QWidget* parent = nullptr);

    // Makes an engine's sign-in sheet for an account (`makeSignInSheet` unless replaced).
    using SheetMaker = std::function<QDialog*(
        HarnessProvider engine, const QUuid& profileID, QWidget* parent, std::function<void()> onSuccess)>;
    static SheetMaker& sheetMaker();

    EngineInstaller& engine() const { return m_engine; }
    // Reads the tick from the selection again.
    void syncSelection();

    // The engine's display name and manual npm command (none for agy).
    static QString displayName(HarnessProvider provider);
    static QString npmCommand(HarnessProvider provider);
    static QString accountsWindow(HarnessProvider provider);
    // Installer output as shown: only line breaks and tabs of the control characters.
    static QString shownOutput(const QString& output);

    QCheckBox* checkBox() const { return m_box; }
    QLabel* statusLine() const { return m_status; }
    // The header's action shown now: "Retry", "Install", "Ready" or "Login"; empty while busy.
    QString action() const;
    QAbstractButton* actionButton() const;
    QLabel* authLine() const { return m_auth; }
    QLabel* failureLine() const { return m_failure; }
    QWidget* progressRow() const { return m_progress; }
    QLabel* progressText() const { return m_progressText; }
    QAbstractButton* cancelButton() const { return m_cancel; }
    QAbstractButton* outputToggle() const { return m_outputToggle; }
    QPlainTextEdit* outputView() const { return m_output; }
    QAbstractButton* advancedButton() const { return m_advanced; }
    QAbstractButton* manageButton() const { return m_manage; }
    QFrame* advancedPopover() const { return m_popover; }
    QDialog* signInSheet() const { return m_sheet; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    // The failure in the appearance's orange.
    void applyColours();
    void toggleAdvanced();
    void openSignIn();

    EngineInstaller& m_engine;
    std::function<bool()> m_selected;
    std::function<void(bool)> m_select;
    QCheckBox* m_box;
    QLabel* m_status;
    QAbstractButton* m_retry;
    QAbstractButton* m_install;
    QAbstractButton* m_login;
    QWidget* m_ready;
    QLabel* m_auth;
    QLabel* m_failure;
    QWidget* m_progress;
    QLabel* m_progressText;
    QAbstractButton* m_cancel;
    QWidget* m_outputGroup;
    QAbstractButton* m_outputToggle;
    QPlainTextEdit* m_output;
    QAbstractButton* m_advanced = nullptr;
    QAbstractButton* m_manage = nullptr;
    QPointer<QFrame> m_popover;
    QPointer<QDialog> m_sheet;
};

} // namespace mirovanti
