#include "Harness/EngineProfileSwitch.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>

namespace mirovanti {

void EngineProfileSwitch::presentError(const QString& title, const QString& message)
{
    // The title leads in bold, the reason follows beneath it, as desktop alerts read.
    auto* alert = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::Ok, QApplication::activeWindow());
    alert->setTextFormat(Qt::PlainText);
    alert->setInformativeText(message);
    if (auto* heading = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
    }
    // Names in the reason come from the person's settings: never read as markup.
    if (auto* reason = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        reason->setTextFormat(Qt::PlainText);
        reason->setMinimumWidth(300);
    }
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
}

} // namespace mirovanti
