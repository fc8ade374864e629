#pragma once

// The frame of the Claude and Codex sign-in sheets: the account's badge,
// name and home, one block per phase of the flow (starting, waiting for the
// browser with the link buttons and a field for a code or key, confirming,
// signed in, failed) and the footer's buttons. The flow starts when the sheet
// is shown and is cancelled when it goes away; a confirmation under way ends
// on its own.

#include "app/Models/BrowserSignIn.h"

#include <QDialog>
#include <chrono>
#include <memory>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace mirovanti {

class ActionButton;
class SignInBadge;
class SignInElidedLabel;
class SignInField;
class SymbolView;

class BrowserSignInSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 430;
    static constexpr int fixedContentHeight = 118;

    // The texts that differ between the engines' sheets.
    struct Texts {
        QString starting;
        QString accountHint;
        QString disclosure;
        QString placeholder;
        QString confirm;
        QString successNote;
    };

    // A sheet destroyed while shown gets no hide event of its own: its flow is cancelled here.
    ~BrowserSignInSheet() override;

    BrowserSignIn& flow() const { return *m_flow; }
    const std::shared_ptr<BrowserSignIn>& sharedFlow() const { return m_flow; }

    // What the sheet shows, for tests and for the windows that present it.
    ActionButton* openButton() const { return m_open; }
    ActionButton* copyButton() const { return m_copy; }
    QAbstractButton* disclosureButton() const { return m_disclosure; }
    QLineEdit* field() const;
    SignInField* fieldBox() const { return m_field; }
    ActionButton* cancelButton() const { return m_cancel; }
    ActionButton* confirmButton() const { return m_confirm; }
    ActionButton* tryAgainButton() const { return m_tryAgain; }
    ActionButton* closeButton() const { return m_close; }
    ActionButton* doneButton() const { return m_done; }
    QLabel* failureText() const { return m_failureText; }
    QLabel* successText() const { return m_successText; }
    SignInBadge* badge() const { return m_badge; }
    QWidget* content() const { return m_content; }
    bool showsField() const { return m_showsField; }
    void setShowsField(bool shows);

protected:
    BrowserSignInSheet(std::shared_ptr<BrowserSignIn> flow, const QString& directory, Texts texts, bool secretField,
                       QWidget* parent);

    // A new run when shown with none running, and the Try Again button's.
    virtual void startFlow() = 0;
    virtual void tryAgain() = 0;
    // The field's text reached the flow, or the flow's the field.
    virtual void fieldEdited(const QString& text) = 0;
    virtual bool canConfirm() const = 0;
    virtual void confirmField() = 0;
    // Rows between the phase's block and the footer (the Codex sheet's).
    QVBoxLayout* extras() const { return m_extras; }
    // Shows the flow's state; subclasses add theirs and call this.
    virtual void refresh();

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* makeBrowserBlock(const Texts& texts, bool secretField);
    QWidget* makeResultBlock(bool success, const Texts& texts);

    std::shared_ptr<BrowserSignIn> m_flow;
    TintColor m_tint;
    bool m_showsField = false;
    SignInBadge* m_badge;
    QWidget* m_content;
    QWidget* m_startingBlock;
    QWidget* m_browserBlock;
    QWidget* m_verifyingBlock;
    QWidget* m_successBlock;
    QWidget* m_failureBlock;
    SymbolView* m_successSymbol = nullptr;
    SymbolView* m_failureSymbol = nullptr;
    QLabel* m_successText = nullptr;
    QLabel* m_failureText = nullptr;
    ActionButton* m_open = nullptr;
    ActionButton* m_copy = nullptr;
    // How long "Copy Link" reads "Copied" after a click, and the clicks so far.
    static constexpr std::chrono::milliseconds copiedFor {1400};
    quint64 m_copies = 0;
    QAbstractButton* m_disclosure = nullptr;
    SignInField* m_field = nullptr;
    QVBoxLayout* m_extras;
    ActionButton* m_cancel;
    ActionButton* m_confirm;
    ActionButton* m_tryAgain;
    ActionButton* m_close;
    ActionButton* m_done;
};

} // namespace mirovanti
