/*
 * Builds warning boxes on QMessageBox and settles which button the keys press. The order matters:
 * markDestructiveButtons reads the roles and the default from the box as it stands, so buttons
 * added afterwards are not covered. Buttons made by addAlertButton are not QPushButtons, so their
 * Return handling runs through shortcuts instead of the box's default button.
 */
#include "app/Widgets/Alerts.h"

#include "app/Style/SystemStyle.h"
#include "app/Widgets/ActionButton.h"

#include <QGridLayout>
#include <QPushButton>
#include <QShortcut>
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

void markDestructiveButtons(QMessageBox* box)
{
    QPushButton* cancel = nullptr;
    // Starts true when no default was set, so such a box falls back to its cancelling button even
    // without a destructive one.
    bool destructiveDefault = box->defaultButton() == nullptr;
    for (QAbstractButton* each : box->buttons()) {
        // An ActionButton fails this cast and is skipped: it is neither turned red nor picked as
        // the cancelling button.
        auto* button = qobject_cast<QPushButton*>(each);
        if (!button)
            continue;
        const QMessageBox::ButtonRole role = box->buttonRole(button);
        if (role == QMessageBox::RejectRole && !cancel)
            cancel = button;
        if (role != QMessageBox::DestructiveRole)
            continue;
        QPalette red = button->palette();
        red.setColor(QPalette::ButtonText, systemColor(TintColor::red, red));
        button->setPalette(red);
        // An auto-default button acts as the default while it has the focus, and Return would then
        // press it.
        button->setAutoDefault(false);
        destructiveDefault = destructiveDefault || box->defaultButton() == button;
    }
    if (cancel && destructiveDefault) {
        box->setDefaultButton(cancel);
        box->setEscapeButton(cancel);
    }
}

ActionButton* addAlertButton(QMessageBox* box, const QString& title, QMessageBox::ButtonRole role, bool isDefault)
{
    auto* button = new ActionButton(title, ActionButton::Size::regular, box);
    box->addButton(button, role);
    if (!isDefault)
        return button;
    button->setAccent();
    // The box presses only a platform default button on Return.
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        // Return and the keypad's Enter are distinct keys, so each needs its own shortcut.
        auto* press = new QShortcut(QKeySequence(key), box);
        QObject::connect(press, &QShortcut::activated, button, &QAbstractButton::click);
    }
    return button;
}

} // namespace mirovanti
