/*
 * Shows a small dialog that takes one command line and hands it, trimmed, to a callback. Each edit
 * by the user goes out through textEdited, so the owner can keep the text, while the field's
 * textChanged decides whether Run is enabled. run() calls the callback first, then empties the
 * field, reports the empty text and accepts the dialog.
 */
#include "app/Views/TerminalCard/CommandPromptSheet.h"

#include "app/Style/AppFonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace mirovanti {

QString CommandPromptSheet::trimmedCommand(const QString& text)
{
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype begin = 0;
    qsizetype end = text.size();
    // For a space, a tab, "ls -l" and a space (8 characters), begin stops at 2 and end at 7, which
    // leaves 5 characters. In text that is all blank begin reaches end, the second loop does not
    // start and the result is empty.
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

CommandPromptSheet::CommandPromptSheet(const QString& text, std::function<void(const QString&)> onRun, QWidget* parent)
    : QDialog(parent)
    , m_onRun(std::move(onRun))
    , m_field(new QLineEdit(text))
    , m_run(new QPushButton(QStringLiteral("Run")))
{
    setWindowTitle(QStringLiteral("Run Command"));
    setWindowModality(Qt::WindowModal);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto* heading = new QLabel(QStringLiteral("Run Command"));
    heading->setFont(systemFont(13, QFont::DemiBold));
    column->addWidget(heading);
    auto* note = new QLabel(QStringLiteral("Runs in the project folder. When it exits you drop into a shell."));
    note->setFont(captionFont());
    note->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(note);

    m_field->setPlaceholderText(QStringLiteral("npm run dev"));
    m_field->setFont(monospacedFont(13));
    m_field->setFixedWidth(340);
    column->addWidget(m_field);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_run->setDefault(true);
    connect(m_run, &QPushButton::clicked, this, &CommandPromptSheet::run);
    buttons->addWidget(cancel);
    buttons->addWidget(m_run);
    column->addLayout(buttons);

    const auto updateRun = [this] { m_run->setEnabled(!trimmedCommand(m_field->text()).isEmpty()); };
    connect(m_field, &QLineEdit::textChanged, this, updateRun);
    connect(m_field, &QLineEdit::textEdited, this, &CommandPromptSheet::textEdited);
    // The text given to the constructor set off no signal here, so the button's first state is
    // worked out by hand.
    updateRun();
    m_field->setFocus();
}

void CommandPromptSheet::run()
{
    const QString command = trimmedCommand(m_field->text());
    if (command.isEmpty())
        return;
    if (m_onRun)
        m_onRun(command);
    m_field->clear();
    // clear() makes the field emit textChanged but not textEdited, so the empty text is sent by
    // hand; otherwise the owner would keep the command that has just run.
    Q_EMIT textEdited(QString());
    accept();
}

} // namespace mirovanti
