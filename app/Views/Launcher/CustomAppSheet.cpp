/*
 * Lays out a window-modal dialog with two fields and passes their texts to the confirm callback.
 * canAdd() guards this twice: on every edit of the address, to switch "Add", and again on the
 * click. The name may stay empty. Showing and hiding are noted to Diagnostics.
 */
#include "app/Views/Launcher/CustomAppSheet.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Style/AppFonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace mirovanti {

CustomAppSheet::CustomAppSheet(
    std::function<void(const QString& name, const QString& address)> confirm, QWidget* parent)
    : QDialog(parent)
    , m_name(new QLineEdit(this))
    , m_address(new QLineEdit(this))
    , m_cancel(new QPushButton(QStringLiteral("Cancel"), this))
    , m_add(new QPushButton(QStringLiteral("Add"), this))
{
    setWindowTitle(QStringLiteral("Add a Site"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(320);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto* heading = new QLabel(QStringLiteral("Add a Site"), this);
    heading->setFont(systemFont(13, QFont::DemiBold));
    column->addWidget(heading);
    m_name->setPlaceholderText(QStringLiteral("Name"));
    m_address->setPlaceholderText(QStringLiteral("Address (example.com)"));
    column->addWidget(m_name);
    column->addWidget(m_address);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // Buttons in a dialog are auto-default unless told otherwise, and a focused "Cancel" would
    // then take the Return key from "Add".
    m_cancel->setAutoDefault(false);
    m_add->setDefault(true);
    // The address starts empty and textChanged comes only with an edit, so the first state is set
    // by hand.
    m_add->setEnabled(false);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_add);
    column->addLayout(buttons);
    connect(m_address, &QLineEdit::textChanged, this, [this](const QString& text) { m_add->setEnabled(canAdd(text)); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_add, &QPushButton::clicked, this, [this, confirm = std::move(confirm)] {
        if (!canAdd(m_address->text()))
            return;
        // The callback runs before accept(), so its outcome is known by the time a listener hears
        // finished.
        confirm(m_name->text(), m_address->text());
        accept();
    });
    m_name->setFocus();
}

// True at the first character that is neither space nor tab: " a" passes, while an empty text or "
// \t" fails. It does not check that the text is an address.
bool CustomAppSheet::canAdd(const QString& address)
{
    for (const QChar c : address)
        if (c != u' ' && c != u'\t')
            return true;
    return false;
}

void CustomAppSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    Diagnostics::note(QStringLiteral("addSiteSheet"), QStringLiteral("open"));
}

void CustomAppSheet::hideEvent(QHideEvent* event)
{
    Diagnostics::note(QStringLiteral("addSiteSheet"), QStringLiteral("closed"));
    QDialog::hideEvent(event);
}

} // namespace mirovanti
