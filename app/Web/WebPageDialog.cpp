/*
 * Builds one sheet for all three kinds of script dialog, runs it to its end and folds the outcome
 * into an optional string. The kind decides two things on the way: a prompt gains a text field,
 * and an alert loses its Cancel button.
 */
#include "app/Web/WebPageDialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace mirovanti {

std::optional<QString> WebPageDialog::ask(QWidget* window, Kind kind, const QString& host, const QString& message,
                                          const QString& defaultText)
{
    // The sheet is the parent of each widget made below, so they are all destroyed with it when
    // the function returns, whichever button was used.
    QDialog sheet(window);
    sheet.setObjectName(QStringLiteral("webPageDialog"));
    sheet.setWindowModality(Qt::WindowModal);
    sheet.setWindowTitle(host);
    auto* layout = new QVBoxLayout(&sheet);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(8);
    auto* title = new QLabel(host, &sheet);
    title->setObjectName(QStringLiteral("webPageDialogHost"));
    // A QLabel left to itself guesses whether its text is rich text, so the format is fixed for
    // the host as well.
    title->setTextFormat(Qt::PlainText);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    // A hidden label takes no room in the layout, so an empty host leaves no gap above the
    // message.
    title->setVisible(!host.isEmpty());
    layout->addWidget(title);
    auto* text = new QLabel(message, &sheet);
    text->setObjectName(QStringLiteral("webPageDialogMessage"));
    // A page's text is never read as markup.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setMinimumWidth(260);
    text->setMaximumWidth(420);
    layout->addWidget(text);
    // Stays null for alert and confirm, and is tested below to tell a prompt from them.
    QLineEdit* field = nullptr;
    if (kind == Kind::prompt) {
        field = new QLineEdit(defaultText, &sheet);
        field->setFixedSize(260, 22);
        layout->addWidget(field);
    }
    auto* buttons = new QDialogButtonBox(&sheet);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    if (kind != Kind::alert)
        buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &sheet, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &sheet, &QDialog::reject);
    layout->addSpacing(4);
    layout->addWidget(buttons);
    if (field)
        field->setFocus();
    // Escape rejects the sheet too, so even an alert without a Cancel button can end with no
    // value.
    if (sheet.exec() != QDialog::Accepted)
        return std::nullopt;
    // An accepted alert or confirm returns a present but empty string, as does a prompt left
    // blank. Callers must test whether there is a value, not whether the text is empty.
    return field ? field->text() : QString();
}

} // namespace mirovanti
