/*
 * A search row that passes its text to the tab's controller and shows whether anything was found.
 * Typing, Return and the two arrows all go through one lambda that calls find() with a direction.
 * The result isn't kept here: refresh() reads it from the controller. The controller is held
 * through a QPointer, so the bar can outlast it and then finds nothing.
 */
#include "app/Views/BrowserPane/FindBar.h"

#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/BrowserPane/PaneParts.h"
#include "app/Web/WebController.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

namespace mirovanti {

FindBar::FindBar(WebController* controller, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(6);
    auto* symbol = new SymbolView(QStringLiteral("magnifyingglass"), 11, this);
    symbol->setTint(labelColor(LabelLevel::tertiary, palette()));
    row->addWidget(symbol);
    m_field = new QLineEdit(this);
    m_field->setFrame(false);
    m_field->setPlaceholderText(QStringLiteral("Find on page"));
    m_field->setFont(systemFont(12));
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    // A transparent base lets the bar's own background show through the field.
    QPalette clear = m_field->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(clear);
    row->addWidget(m_field, 1);
    m_notFound = new PlainLabel(QStringLiteral("Not found"), systemFont(10), this);
    QPalette orange = m_notFound->palette();
    orange.setColor(QPalette::WindowText, systemColor(TintColor::orange, palette()));
    m_notFound->setPalette(orange);
    row->addWidget(m_notFound);
    m_previous = new NavButton(QStringLiteral("chevron.up"), this);
    m_previous->setAccessibleName(QStringLiteral("Previous"));
    m_next = new NavButton(QStringLiteral("chevron.down"), this);
    m_next->setAccessibleName(QStringLiteral("Next"));
    auto* close = new NavButton(QStringLiteral("xmark"), this);
    close->setAccessibleName(QStringLiteral("Close"));
    row->addWidget(m_previous);
    row->addWidget(m_next);
    row->addWidget(close);

    auto find = [this](bool forward) {
        if (m_controller)
            m_controller->find(m_field->text(), forward);
    };
    // Runs for every edit, including the one that empties the field. refresh() reads the
    // controller's answer as it stands right after find(); nothing here listens for a later one,
    // so refresh() has to be called again to show it.
    connect(m_field, &QLineEdit::textChanged, this, [this, find] {
        find(true);
        refresh();
    });
    connect(m_field, &QLineEdit::returnPressed, this, [find] { find(true); });
    connect(m_previous, &QAbstractButton::clicked, this, [find] { find(false); });
    connect(m_next, &QAbstractButton::clicked, this, [find] { find(true); });
    connect(close, &QAbstractButton::clicked, this, [onClose] { onClose(); });
    // Sets the starting state: the field is empty, so both arrows are disabled and the message is
    // hidden.
    refresh();
}

void FindBar::refresh()
{
    const bool empty = m_field->text().isEmpty();
    // An empty field never shows the message, and neither does a bar whose controller has gone.
    m_notFound->setVisible(!empty && m_controller && m_controller->findMatched() == false);
    m_previous->setEnabled(!empty);
    m_next->setEnabled(!empty);
}

void FindBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), appSurface(colorScheme(palette())));
}

} // namespace mirovanti
