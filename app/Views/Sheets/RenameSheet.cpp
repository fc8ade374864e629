#include "app/Views/Sheets/RenameSheet.h"

#include "app/Style/AppFonts.h"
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
{
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto* heading = new QLabel(title);
    heading->setFont(systemFont(13, QFont::DemiBold));
    column->addWidget(heading);

    m_field->setPlaceholderText(QStringLiteral("Name"));
    m_field->setFixedWidth(260);
    connect(m_field, &QLineEdit::textEdited, this, &RenameSheet::textEdited);
    column->addWidget(m_field);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* saveButton = new QPushButton(QStringLiteral("Save"));
    saveButton->setDefault(true);
    connect(saveButton, &QPushButton::clicked, this, &RenameSheet::save);
    buttons->addWidget(cancel);
    buttons->addWidget(saveButton);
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

void RenameSheet::save()
{
    if (m_onSave)
        m_onSave(m_field->text());
    accept();
}

} // namespace mirovanti
