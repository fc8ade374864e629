#pragma once

// Where the person reviews a prepared hand-off: to whom and on which branch
// it goes, the summary to edit, whether the transcript goes along, and Send
// or Cancel. Holds no state of its own: it shows and edits the sender's.

#include <QDialog>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace mirovanti {

class HandoffSender;

class HandoffSheet : public QDialog {
    Q_OBJECT
public:
    explicit HandoffSheet(HandoffSender& sender, QWidget* parent = nullptr);

    // The window-modal sheet over the active window, or centred on the
    // screen when there is none; shown at once.
    static HandoffSheet* present(HandoffSender& sender);
    // Makes the shared sender open this sheet and lets the agents' manager
    // command start hand-offs.
    static void install();

    QLabel* titleLabel() const { return m_title; }
    QLabel* branchLabel() const { return m_branch; }
    QPlainTextEdit* editor() const { return m_editor; }
    QLabel* counterLabel() const { return m_counter; }
    QCheckBox* transcriptBox() const { return m_transcript; }
    QLabel* failureLabel() const { return m_failure; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* sendButton() const { return m_send; }

    void reject() override;
    void accept() override;

private:
    void refresh();

    HandoffSender& m_sender;
    QLabel* m_title;
    QLabel* m_branch;
    QPlainTextEdit* m_editor;
    QLabel* m_counter;
    QCheckBox* m_transcript;
    QLabel* m_failure;
    QPushButton* m_cancel;
    QPushButton* m_send;
};

} // namespace mirovanti
