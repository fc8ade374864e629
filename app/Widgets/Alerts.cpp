#include "app/Widgets/Alerts.h"

#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace mirovanti {

QMessageBox* makeWarningAlert(const QString& message, const QString& informative, QWidget* parent)
{
    auto* box = new QMessageBox(parent);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Mirovanti"));
    box->setText(message);
    box->setInformativeText(informative);
    // The box sizes itself to its longest word otherwise.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addItem(new QSpacerItem(380, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
            grid->columnCount());
    return box;
}

} // namespace mirovanti
