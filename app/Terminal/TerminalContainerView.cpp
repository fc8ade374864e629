/*
 * Shows a terminal widget it does not own, laid out inside a rounded background. embed() moves the
 * widget in, making this container its parent and its event filter, and release() undoes both.
 * Clicks and edit keys meant for the terminal thus pass through eventFilter() first, while clicks
 * on the margin arrive in mousePressEvent(). m_hosted can outlast the parent link when a widget is
 * moved elsewhere, so the destructor and resizeEvent() check the parent before touching it.
 */
#include "app/Terminal/TerminalContainerView.h"

#include "app/Models/AppSettings.h"
#include "app/Style/TerminalTheme.h"

#include <QKeyEvent>
#include <QMetaMethod>
#include <QPainter>

namespace mirovanti {

TerminalContainerView::TerminalContainerView(QWidget* parent)
    : QWidget(parent)
    , m_backgroundColor(TerminalTheme::midnight().background)
{
}

TerminalContainerView::~TerminalContainerView()
{
    // A child still parented here would be deleted with this widget, so it is detached first.
    if (m_hosted && m_hosted->parentWidget() == this)
        release(m_hosted);
}

void TerminalContainerView::release(QWidget* terminal)
{
    terminal->removeEventFilter(this);
    terminal->hide();
    terminal->setParent(nullptr);
}

void TerminalContainerView::embed(QWidget* terminal)
{
    if (!terminal || (terminal == m_hosted && terminal->parentWidget() == this))
        return;
    if (m_hosted && m_hosted != terminal && m_hosted->parentWidget() == this)
        release(m_hosted);
    // A container that showed it before lets it go; its clicks now reach this one.
    if (auto* previous = qobject_cast<TerminalContainerView*>(terminal->parentWidget()); previous && previous != this) {
        terminal->removeEventFilter(previous);
        previous->m_hosted = nullptr;
    }
    terminal->setParent(this);
    terminal->installEventFilter(this);
    // An 800 by 480 container gives the terminal 780 by 460 at (10, 10).
    terminal->setGeometry(rect().adjusted(inset, inset, -inset, -inset));
    terminal->show();
    m_hosted = terminal;
}

void TerminalContainerView::setBackgroundColor(const QColor& color)
{
    if (color == m_backgroundColor)
        return;
    m_backgroundColor = color;
    update();
}

void TerminalContainerView::takeFocus()
{
    if (!m_hosted)
        return;
    m_hosted->setFocus(Qt::MouseFocusReason);
    if (onFocus)
        onFocus();
}

const char* TerminalContainerView::editAction(const QKeyEvent* event) const
{
    // The modifiers must match exactly, so Control-Shift-Alt-V is not caught. m_hosted must be
    // set, which eventFilter() ensures by passing only events of the hosted widget.
    if (event->modifiers() != (Qt::ControlModifier | Qt::ShiftModifier))
        return nullptr;
    const char* action = event->key() == Qt::Key_V ? "paste()"
        : event->key() == Qt::Key_C               ? "copy()"
        : event->key() == Qt::Key_A               ? "selectAll()"
                                                  : nullptr;
    if (!action || m_hosted->metaObject()->indexOfMethod(action) < 0)
        return nullptr;
    return action;
}

bool TerminalContainerView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_hosted)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // The click goes on to the terminal for selection and mouse reporting.
        takeFocus();
        break;
    // Accepting the override makes Qt send the key on as a KeyPress instead of triggering a window
    // shortcut on the same keys.
    case QEvent::ShortcutOverride:
        if (editAction(static_cast<QKeyEvent*>(event))) {
            event->accept();
            return true;
        }
        break;
    case QEvent::KeyPress:
        if (const char* action = editAction(static_cast<QKeyEvent*>(event))) {
            // m_hosted is a plain QWidget here, so the method is found by name; returning true
            // keeps the key from also reaching the terminal.
            const QMetaMethod method = m_hosted->metaObject()->method(m_hosted->metaObject()->indexOfMethod(action));
            method.invoke(m_hosted.data());
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TerminalContainerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_backgroundColor);
    // With radius and inset both 10, the terminal's square corners lie at the centres of the arcs
    // and stay inside the rounding.
    painter.drawRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
}

void TerminalContainerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_hosted && m_hosted->parentWidget() == this)
        m_hosted->setGeometry(rect().adjusted(inset, inset, -inset, -inset));
}

void TerminalContainerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The pending terminal is not cleared, so each later show takes it back from another
    // container; embed() does nothing if it is still here.
    if (m_pendingTerminal)
        embed(m_pendingTerminal);
}

void TerminalContainerView::mousePressEvent(QMouseEvent* event)
{
    takeFocus();
    QWidget::mousePressEvent(event);
}

void TerminalContainerView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Light and dark switch with the palette: the background follows the setting.
    if (event->type() == QEvent::PaletteChange)
        setBackgroundColor(AppSettings::shared().terminalBackground());
}

} // namespace mirovanti
