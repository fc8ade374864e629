/*
 * Draws one round button that is either Send or Stop. The owner passes the running state and the
 * draft to setState, which derives enabling, tooltip and accessible name and asks for a repaint;
 * paintEvent then picks colours and symbol from that state and the look fixed at construction.
 */
#include "app/Widgets/SendStopButton.h"

#include "app/Style/Symbols.h"

#include <QPainter>
#include <algorithm>

namespace mirovanti {

SendStopButton::SendStopButton(Look look, QWidget* parent)
    : QAbstractButton(parent)
    , m_look(std::move(look))
{
    setFixedSize(m_look.diameter, m_look.diameter);
    setCursor(Qt::PointingHandCursor);
    // A click leaves the keyboard focus where it was, for instance in the draft.
    setFocusPolicy(Qt::NoFocus);
}

void SendStopButton::setState(bool running, const QString& draft)
{
    // An empty draft, or one of spaces and tabs alone, leaves Send disabled; "a" enables it.
    const bool canSend = !running && std::any_of(draft.begin(), draft.end(), [](QChar c) {
        return c != QLatin1Char(' ') && c != QLatin1Char('\t');
    });
    const QString help = running ? m_look.stopHelp : QStringLiteral("Send");
    // Skips the repaint if nothing would change. The tooltip starts out empty, so the first call
    // for Send always gets through and sets the help text.
    if (running == m_running && (running || canSend) == isEnabled() && help == toolTip())
        return;
    m_running = running;
    setEnabled(running || canSend);
    setToolTip(help);
    setAccessibleName(help);
    update();
}

void SendStopButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QPalette& palette = this->palette();
    // While running, the button keeps its full colours even if it is disabled, for instance
    // through its parent.
    const bool lit = m_running || isEnabled();
    painter.setBrush(m_running ? systemColor(TintColor::orange, palette)
                     : lit     ? m_look.tint
                               : withOpacity(labelColor(m_look.idleLevel, palette), m_look.idleOpacity));
    const qreal margin = m_look.margin;
    painter.drawEllipse(QRectF(rect()).adjusted(margin, margin, -margin, -margin));
    const qreal size = m_running ? m_look.stopSize : 12;
    const QColor arrow = lit ? QColor(Qt::white)
                             : withOpacity(labelColor(LabelLevel::secondary, palette), m_look.idleArrowOpacity);
    painter.drawPixmap(QPointF((width() - size) / 2, (height() - size) / 2),
                       symbolPixmap(m_running ? QStringLiteral("stop.fill") : QStringLiteral("arrow.up"), arrow, size,
                                    devicePixelRatioF()));
}

} // namespace mirovanti
