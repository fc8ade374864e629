/*
 * Presents the sender's pending hand-off for editing and turns the person's input into calls on
 * that sender. Typing and ticking write to the sender, its changed signal runs refresh(), and
 * refresh() writes the sender's values back into the widgets. Send and Cancel are requests too:
 * while the sheet is the sender's panel, neither closes it directly.
 */
#include "app/Views/Handoff/HandoffSheet.h"

#include "app/Handoff/HandoffSender.h"
#include "app/Handoff/HandoffSummaryText.h"
#include "app/Harness/Commands/HandoffStart.h"
#include "app/Views/Handoff/HandoffFilesQuestion.h"
#include "app/Style/AppFonts.h"
#include "app/Views/Handoff/HandoffPlacement.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace mirovanti {

HandoffSheet::HandoffSheet(HandoffSender& sender, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_sender(sender)
{
    setWindowTitle(QStringLiteral("Hand off thread"));
    setFixedSize(600, 490);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(14);

    m_title = new QLabel(this);
    m_title->setFont(systemFont(15, QFont::DemiBold));
    layout->addWidget(m_title);
    m_branch = new QLabel(this);
    m_branch->setFont(monospacedFont(10));
    m_branch->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(m_branch);
    auto* review = new QLabel(QStringLiteral("Review the summary before sending it."), this);
    review->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(review);

    m_editor = new QPlainTextEdit(this);
    m_editor->setFont(systemFont(13));
    m_editor->setMinimumHeight(220);
    m_editor->setTabChangesFocus(true);
    layout->addWidget(m_editor, 1);
    m_counter = new QLabel(this);
    m_counter->setFont(captionFont());
    m_counter->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_counter);
    m_transcript = new QCheckBox(QStringLiteral("Also send the full transcript (it contains code and tool output)"), this);
    layout->addWidget(m_transcript);
    m_failure = new QLabel(this);
    m_failure->setFont(captionFont());
    m_failure->setWordWrap(true);
    QPalette red = m_failure->palette();
    red.setColor(QPalette::WindowText, QColor(0xff, 0x3b, 0x30));
    m_failure->setPalette(red);
    layout->addWidget(m_failure);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Otherwise Cancel would become the default button while focused, in place of Send.
    m_cancel->setAutoDefault(false);
    buttons->addWidget(m_cancel);
    m_send = new QPushButton(QStringLiteral("Send"), this);
    m_send->setDefault(true);
    buttons->addWidget(m_send);
    layout->addLayout(buttons);

    // textChanged also fires when refresh() fills the editor; the comparison stops that text from
    // being sent back to the sender and starting another round.
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        if (m_editor->toPlainText() != m_sender.summary())
            m_sender.setSummary(m_editor->toPlainText());
    });
    connect(m_transcript, &QCheckBox::toggled, this, [this](bool on) { m_sender.setIncludeTranscript(on); });
    connect(m_cancel, &QPushButton::clicked, this, &HandoffSheet::reject);
    connect(m_send, &QPushButton::clicked, this, &HandoffSheet::accept);
    connect(&m_sender, &HandoffSender::changed, this, &HandoffSheet::refresh);
    refresh();
}

void HandoffSheet::refresh()
{
    const QString& summary = m_sender.summary();
    m_title->setText(QStringLiteral("Hand off to ") + m_sender.recipient());
    m_branch->setText(m_sender.branch());
    // setPlainText resets the cursor and the undo history, so it is skipped when the text came
    // from typing here.
    if (m_editor->toPlainText() != summary)
        m_editor->setPlainText(summary);
    m_counter->setText(HandoffSummaryText::counter(summary));
    m_transcript->setChecked(m_sender.includeTranscript());
    const bool locked = m_sender.createdID().has_value();
    const bool sending = m_sender.sending();
    m_failure->setVisible(m_sender.failure().has_value());
    m_failure->setText(m_sender.failure().value_or(QString()));
    m_send->setText(sending ? QStringLiteral("Sending…") : QStringLiteral("Send"));
    // The whole sheet, buttons included, waits while a send runs.
    for (QWidget* part : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        part->setEnabled(!sending);
    // These come after the loop, which would otherwise enable them again. With a hand-off already
    // created and no send running, the text and the transcript choice stay locked while Send can
    // still be used.
    m_editor->setEnabled(!sending && !locked);
    m_transcript->setEnabled(!sending && !locked);
    // The length is counted in UTF-16 units, from 1 up to and including the limit.
    m_send->setEnabled(!sending && !summary.isEmpty() && summary.size() <= HandoffSummaryText::limit);
}

// Escape and the window's close request arrive here as well. While this is the sender's panel the
// request goes to the sender, and during a send it is ignored; QDialog::reject runs only once the
// sender has let go.
void HandoffSheet::reject()
{
    // The sender closing its panel comes back here.
    if (m_sender.panel() != this)
        QDialog::reject();
    else if (!m_sender.sending())
        m_sender.cancel();
}

// QDialog::accept is not called, so the sheet stays up to show progress or a failure.
void HandoffSheet::accept()
{
    if (m_sender.sending() || !m_send->isEnabled())
        return;
    m_sender.send();
}

HandoffSheet* HandoffSheet::present(HandoffSender& sender)
{
    auto* sheet = new HandoffSheet(sender, QApplication::activeWindow());
    // The modality must be set before show() to take effect. Centring uses the fixed size from the
    // constructor: over a centre of (800, 500) the corner goes to (500, 255).
    placeHandoffDialog(*sheet);
    sheet->show();
    sheet->raise();
    sheet->activateWindow();
    return sheet;
}

void HandoffSheet::install()
{
    HandoffSender::shared().hooks.approveNewFiles = &HandoffFilesQuestion::ask;
    HandoffSender::shared().hooks.present = [](HandoffSender& sender) -> QWidget* { return present(sender); };
    HandoffStart::install([](HarnessSession& thread, const QString& to, const Project& project) {
        HandoffSender::shared().start(thread, to, project);
    });
}

} // namespace mirovanti
