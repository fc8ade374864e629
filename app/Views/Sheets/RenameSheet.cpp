/*
 * Asks for a name in a small dialog and hands the text to a callback on saving. Every change of
 * the field runs checkText, which asks the optional refusal function and sets the message line and
 * the Save button from its answer. The button's enabled state is the only record of that verdict,
 * and save relies on it.
 */
#include "app/Views/Sheets/RenameSheet.h"

#include "app/Style/AppFonts.h"
#include "app/Style/SystemStyle.h"
#include "app/Widgets/SettingsModal.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace mirovanti {

RenameSheet::RenameSheet(const QString& title, const QString& text, std::function<void(const QString&)> onSave,
                         QWidget* parent)
    : QDialog(parent)
    , m_onSave(std::move(onSave))
    , m_field(new QLineEdit(text))
    , m_refusalLine(new QLabel)
    , m_saveButton(new QPushButton(QStringLiteral("Save")))
{
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);
    // Ties the dialog to its size hint, so it grows and shrinks as the refusal line appears and
    // disappears.
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto* heading = new QLabel(title);
    heading->setFont(systemFont(13, QFont::DemiBold));
    column->addWidget(heading);

    m_field->setPlaceholderText(QStringLiteral("Name"));
    m_field->setFixedWidth(260);
    // textEdited fires only for the person's typing, while textChanged also fires for setText, so
    // the check covers text set by code too.
    connect(m_field, &QLineEdit::textEdited, this, &RenameSheet::textEdited);
    connect(m_field, &QLineEdit::textChanged, this, &RenameSheet::checkText);
    column->addWidget(m_field);
    m_refusalLine->setTextFormat(Qt::PlainText);
    m_refusalLine->setWordWrap(true);
    m_refusalLine->setFixedWidth(260);
    m_refusalLine->setFont(systemFont(11));
    QPalette red = m_refusalLine->palette();
    red.setColor(QPalette::WindowText, systemColor(TintColor::red, palette()));
    m_refusalLine->setPalette(red);
    m_refusalLine->hide();
    column->addWidget(m_refusalLine);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    // Without this, Cancel would take over as the default button while focused and Return would
    // reject.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_saveButton->setDefault(true);
    connect(m_saveButton, &QPushButton::clicked, this, &RenameSheet::save);
    buttons->addWidget(cancel);
    buttons->addWidget(m_saveButton);
    column->addLayout(buttons);
    m_field->setFocus();
}

void RenameSheet::paintEvent(QPaintEvent* event)
{
    // Over a window it is a card of its own; alone, a dialog's ground.
    if (isWindow())
        QDialog::paintEvent(event);
    else
        paintPanelCard(*this);
}

// Checks at once, so the text already in the field is judged before any edit.
void RenameSheet::setRefusal(std::function<std::optional<QString>(const QString&)> refusal)
{
    m_refusal = std::move(refusal);
    checkText();
}

void RenameSheet::checkText()
{
    // With no refusal function there is no reason, so the line hides and Save is enabled.
    const std::optional<QString> reason = m_refusal ? m_refusal(m_field->text()) : std::nullopt;
    m_refusalLine->setText(reason.value_or(QString()));
    m_refusalLine->setVisible(reason.has_value());
    m_saveButton->setEnabled(!reason);
}

void RenameSheet::save()
{
    // save is public and can be called without the button, so a refused text is stopped here as
    // well.
    if (!m_saveButton->isEnabled())
        return;
    if (m_onSave)
        m_onSave(m_field->text());
    accept();
}

} // namespace mirovanti
