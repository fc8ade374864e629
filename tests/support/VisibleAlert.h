#pragma once

// The alert a view opened, found on screen as a person would see it.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTest>

namespace mirovanti::test {

// The one message box on screen, or none.
inline QMessageBox* visibleAlert()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* alert = qobject_cast<QMessageBox*>(widget); alert && alert->isVisible())
            return alert;
    return nullptr;
}

// Its button titles in the order they were given.
inline QStringList alertButtons(const QMessageBox& alert)
{
    QStringList out;
    for (QAbstractButton* button : alert.buttons())
        out << button->text();
    return out;
}

// The push button with that title; none when there is none.
inline QPushButton* alertButton(const QMessageBox& alert, const QString& title)
{
    for (QAbstractButton* button : alert.buttons())
        if (button->text() == title)
            return qobject_cast<QPushButton*>(button);
    return nullptr;
}

// Clicks the button with that title; false when there is none.
inline bool clickAlertButton(QMessageBox& alert, const QString& title)
{
    for (QAbstractButton* button : alert.buttons())
        if (button->text() == title) {
            QTest::mouseClick(button, Qt::LeftButton);
            return true;
        }
    return false;
}

} // namespace mirovanti::test
