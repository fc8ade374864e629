#include "Harness/EngineProfileSwitch.h"

#include <QApplication>
#include <QMessageBox>

namespace mirovanti {

void EngineProfileSwitch::presentError(const QString& title, const QString& message)
{
    // The title leads, the reason follows beneath it, as desktop alerts read.
    auto* alert = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::Ok, QApplication::activeWindow());
    alert->setInformativeText(message);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
}

} // namespace mirovanti
