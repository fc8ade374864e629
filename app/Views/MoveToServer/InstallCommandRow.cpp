/*
 * Shows one install command with buttons to copy it or to start it through a ServerCommandRun. The
 * run holds the state of an execution, and its changed signal leads to refresh, which derives the
 * buttons, spinner, status and error from it afresh. The constructor, setClient and palette
 * changes call refresh too, so it has to give the same result however often it runs. Output text
 * goes on to showOutput, which compares it with m_shown, the text already in the box, so that
 * growing output is appended instead of reloaded.
 */
#include "app/Views/MoveToServer/InstallCommandRow.h"

#include "app/Host/ServerCommandRun.h"
#include "app/Style/AppFonts.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/SignIn/SignInSheetParts.h"
#include "app/Widgets/ActionButton.h"
#include "app/Widgets/SettingsBlocks.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

constexpr int kInstallOutputHeight = 140;

// The output's box: black at 6 % in a rounded rectangle, under a bare text view.
class InstallOutputFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 6, 6);
        // 0.06 * 255 is 15.3, which int() cuts to an alpha of 15.
        painter.fillPath(shape, QColor(0, 0, 0, int(0.06 * 255)));
    }
};

// Changes one role in a copy of the label's palette, so its other colours stay. The palette is set
// on the label, not the row, so it does not come back through the row's changeEvent.
void tintLabel(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

} // namespace

InstallCommandRow::InstallCommandRow(InstallCommand install, QString directory, std::shared_ptr<HostdClient> client,
                                     QWidget* parent)
    : QWidget(parent)
    , m_install(std::move(install))
    , m_directory(std::move(directory))
    , m_client(std::move(client))
    , m_run(std::make_unique<ServerCommandRun>())
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_command = new QLabel(m_install.command, this);
    m_command->setTextFormat(Qt::PlainText);
    m_command->setFont(monospacedFont(12));
    m_command->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_command->setWordWrap(true);
    // A wrapped command longer than two lines is cut off on screen, while Copy and Run still take
    // the full text from m_install.
    m_command->setMaximumHeight(2 * m_command->fontMetrics().lineSpacing());
    // One line while it fits beside the buttons, two at most when it does not.
    m_command->setMinimumWidth(std::min(m_command->fontMetrics().horizontalAdvance(m_install.command) + 2, 260));
    header->addWidget(m_command, 0, Qt::AlignVCenter);
    m_lockfile = settingsLabel(m_install.lockfile, 11, QFont::Normal, true, this);
    header->addWidget(m_lockfile, 0, Qt::AlignVCenter);
    header->addStretch(1);
    m_copy = new ActionButton(QStringLiteral("Copy"), ActionButton::Size::small, this);
    connect(m_copy, &QAbstractButton::clicked, this, [this] {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(m_install.command);
    });
    header->addWidget(m_copy, 0, Qt::AlignVCenter);
    m_runButton = new ActionButton(QStringLiteral("Run on server"), ActionButton::Size::small, this);
    // The client is read at the click, so a run uses the one set last. The check repeats the
    // condition that refresh puts on the button.
    connect(m_runButton, &QAbstractButton::clicked, this, [this] {
        if (m_client)
            m_run->start(m_install.command, m_directory, m_client);
    });
    header->addWidget(m_runButton, 0, Qt::AlignVCenter);
    column->addLayout(header);

    // The output, spinner, status and error share this parent, so refresh can hide them all with
    // one call.
    m_outputBlock = new QWidget(this);
    auto* block = new QVBoxLayout(m_outputBlock);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(6);
    auto* frame = new InstallOutputFrame(m_outputBlock);
    frame->setFixedHeight(kInstallOutputHeight);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    m_output = new QPlainTextEdit(frame);
    m_output->setReadOnly(true);
    m_output->setFrameShape(QFrame::NoFrame);
    m_output->setFont(monospacedFont(11));
    m_output->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_output->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_output->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_output->document()->setDocumentMargin(6);
    // The viewport must not fill itself, or it would cover the wash painted by the frame; refresh
    // makes the Base colour transparent for the same reason.
    m_output->viewport()->setAutoFillBackground(false);
    m_output->setAccessibleName(QStringLiteral("Output"));
    frameLayout->addWidget(m_output);
    block->addWidget(frame);

    auto* status = new QHBoxLayout;
    status->setSpacing(6);
    m_spinner = new SignInSpinner(m_outputBlock);
    status->addWidget(m_spinner, 0, Qt::AlignVCenter);
    m_status = settingsLabel({}, 11, QFont::Normal, false, m_outputBlock);
    status->addWidget(m_status, 0, Qt::AlignVCenter);
    m_error = settingsLabel({}, 11, QFont::Normal, false, m_outputBlock);
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status->addWidget(m_error, 1, Qt::AlignVCenter);
    status->addStretch(0);
    block->addLayout(status);
    column->addWidget(m_outputBlock);

    connect(m_run.get(), &ServerCommandRun::changed, this, &InstallCommandRow::refresh);
    // Sets the first state by hand, since changed has not fired yet: the block is hidden and the
    // run button follows the client.
    refresh();
}

// Defined here because the header only forward-declares ServerCommandRun, and unique_ptr needs the
// complete type to delete it.
InstallCommandRow::~InstallCommandRow() = default;

// Affects the button and later starts; a run already under way is not told. A null client turns
// the button off.
void InstallCommandRow::setClient(std::shared_ptr<HostdClient> client)
{
    m_client = std::move(client);
    refresh();
}

void InstallCommandRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

void InstallCommandRow::refresh()
{
    // The box's own wash shows through; the text follows light and dark.
    QPalette outputColours = m_output->palette();
    outputColours.setColor(QPalette::Base, Qt::transparent);
    outputColours.setColor(QPalette::Text, labelColor(LabelLevel::primary, palette()));
    m_output->setPalette(outputColours);

    const ServerCommandRun& run = *m_run;
    // One run at a time, and none without a client.
    m_runButton->setEnabled(m_client && !run.isRunning());
    // The exit code is optional, so a command that ended with 0 and printed nothing still shows
    // the block.
    const bool shows = run.isRunning() || !run.output().isEmpty() || run.exitCode() || run.error();
    m_outputBlock->setVisible(shows);
    if (!shows)
        return;
    // Skipped while the block is hidden; the box and m_shown change together, so they stay in
    // step.
    showOutput();
    m_spinner->setVisible(run.isRunning());
    if (run.isRunning())
        m_status->setText(QStringLiteral("Running…"));
    else if (run.exitCode())
        m_status->setText(QStringLiteral("Exited with code %1").arg(*run.exitCode()));
    m_status->setVisible(run.isRunning() || run.exitCode());
    const QPalette& colours = palette();
    // Code 0 is green and others orange: 127 reads "Exited with code 127" in orange. With neither
    // a run nor a code the label is hidden, so its old tint does not matter.
    if (run.isRunning())
        tintLabel(m_status, labelColor(LabelLevel::secondary, colours));
    else if (run.exitCode())
        tintLabel(m_status, systemColor(*run.exitCode() == 0 ? TintColor::green : TintColor::orange, colours));
    m_error->setText(run.error().value_or(QString()));
    m_error->setVisible(!run.isRunning() && run.error());
    tintLabel(m_error, systemColor(TintColor::orange, colours));
}

// The newest output stays in view: appended where it grew, whole where it was cut.
void InstallCommandRow::showOutput()
{
    const QString& output = m_run->output();
    // Leaves the scroll position alone when refresh was called for a new client or palette and not
    // for new output.
    if (output == m_shown)
        return;
    // With "ab" shown and "abcd" arriving, just "cd" is inserted. If the front was dropped and
    // "bcd" arrives, the prefix no longer matches and the whole text is set again.
    if (!m_shown.isEmpty() && output.startsWith(m_shown)) {
        // A separate cursor leaves the reader's selection out of the edit. Inserting at the end
        // also continues an unfinished line, where appendPlainText would start a new paragraph.
        QTextCursor end(m_output->document());
        end.movePosition(QTextCursor::End);
        end.insertText(output.mid(m_shown.size()));
    } else {
        m_output->setPlainText(output);
    }
    // Must follow both branches, or the next comparison would add the same tail twice.
    m_shown = output;
    m_output->verticalScrollBar()->setValue(m_output->verticalScrollBar()->maximum());
}

} // namespace mirovanti
