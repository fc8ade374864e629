#include "app/Widgets/DialogCard.h"

#include "app/Widgets/SettingsModal.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

namespace mirovanti {

namespace {

// Where typing starts in the card; else its default button; else the card.
QWidget* cardFocus(QDialog& card)
{
    for (QWidget* widget = card.nextInFocusChain(); widget && widget != &card; widget = widget->nextInFocusChain()) {
        if (card.isAncestorOf(widget) && widget->isVisible() && widget->isEnabled()
            && (widget->focusPolicy() & Qt::TabFocus) && widget->testAttribute(Qt::WA_InputMethodEnabled))
            return widget;
    }
    const QList<QPushButton*> buttons = card.findChildren<QPushButton*>();
    const auto chosen =
        std::find_if(buttons.begin(), buttons.end(), [](QPushButton* button) { return button->isDefault(); });
    return chosen != buttons.end() ? *chosen : static_cast<QWidget*>(&card);
}

} // namespace

void openAsCard(QDialog& dialog, QWidget& window)
{
    QDialog* card = &dialog;
    card->setWindowFlags(Qt::Widget);
    SettingsModalSurface::Panel panel;
    panel.closesBeside = false;
    panel.size = [card](QSize area) {
        const QSize wanted = card->sizeHint().expandedTo(card->minimumSize()).boundedTo(card->maximumSize());
        const int width = std::min(wanted.width(), std::max(0, area.width() - 48));
        const int height = card->hasHeightForWidth() ? card->heightForWidth(width) : -1;
        return QSize(width, std::min(height > 0 ? height : wanted.height(), std::max(0, area.height() - 48)));
    };
    auto* surface = new SettingsModalSurface(card, [card] { card->reject(); }, &window, panel);
    QObject::connect(card, &QDialog::finished, surface, [surface] {
        surface->hide();
        // With the dialog, on the next pass of events whichever loop runs it: a deleteLater
        // waits for the loop it was called under, and a key sent straight to the dialog has none.
        QMetaObject::invokeMethod(
            qApp, [gone = QPointer<QWidget>(surface)] { delete gone.data(); }, Qt::QueuedConnection);
    });
    surface->show();
    surface->raise();
    card->show();
    // The window's focus is still on the control that opened the card.
    cardFocus(*card)->setFocus(Qt::OtherFocusReason);
}

} // namespace mirovanti
