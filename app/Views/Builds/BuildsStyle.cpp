/*
 * Draws the small widgets of the builds views and works out their clock text and colours. The dot
 * and the text button hold a colour function, not a colour, and call it with themselves while
 * painting, so a palette change shows at the next repaint. The text button reuses the plain
 * button's backdrop and lays its label on top. The functions at the end keep no state and work
 * from their arguments alone.
 */
#include "app/Views/Builds/BuildsStyle.h"

#include "app/Agent/MacLoadSummary.h"

#include <QFocusEvent>
#include <QPainter>

namespace mirovanti {

BuildDot::BuildDot(ComposerText::Color color, int diameter, QWidget* parent)
    : QWidget(parent)
    , m_color(std::move(color))
{
    setFixedSize(diameter, diameter);
    // Clicks and hovers on the dot reach the widget beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BuildDot::setColor(ComposerText::Color color)
{
    m_color = std::move(color);
    update();
}

void BuildDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color(this));
    painter.drawEllipse(QRectF(rect()));
}

BuildPlainButton::BuildPlainButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void BuildPlainButton::paintBackdrop(QPainter& painter, const QColor& color) const
{
    // The flag is not cleared when focus leaves, so it counts only together with hasFocus().
    const bool focused = hasFocus() && m_keyboardFocus;
    if (!isDown() && !underMouse() && !focused)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(focused ? QPen(palette().color(QPalette::Highlight), 1.5) : QPen(Qt::NoPen));
    painter.setBrush(withOpacity(color, isDown() ? 0.1 : 0.05));
    // Half the 1.5 pen lies outside the path, so a 0.75 inset keeps the focus ring within the
    // widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
}

void BuildPlainButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintBackdrop(painter, ComposerStyle::primary(this));
}

void BuildPlainButton::focusInEvent(QFocusEvent* event)
{
    // Only Tab and Shift+Tab set the flag; focus that returns with the window's activation has
    // another reason and draws no ring.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void BuildPlainButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    update();
}

void BuildPlainButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    update();
}

BuildTextButton::BuildTextButton(const QString& text, ComposerText::Color color, QWidget* parent)
    : BuildPlainButton(parent)
    , m_color(std::move(color))
{
    setText(text);
    setAccessibleName(text);
    setFont(systemFont(11, QFont::Medium));
}

QSize BuildTextButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The label is centred, so the 12 extra pixels leave 6 on each side.
    return {metrics.horizontalAdvance(text()) + 12, metrics.height() + 6};
}

void BuildTextButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor color = m_color(this);
    paintBackdrop(painter, color);
    painter.setPen(color);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

namespace BuildsStyle {

QString elapsedText(qint64 seconds)
{
    // A negative span shows as 0:00. 3723 seconds give 1 hour, 62 % 60 = 2 minutes and 3 seconds,
    // so 1:02:03; below an hour the minutes are not padded, and 67 seconds give 1:07.
    seconds = std::max<qint64>(0, seconds);
    const qint64 hours = seconds / 3600;
    const QString minutesAndSeconds = QStringLiteral("%1:%2")
                                          .arg(hours ? QStringLiteral("%1").arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                                                     : QString::number(seconds / 60))
                                          .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return hours ? QStringLiteral("%1:%2").arg(hours).arg(minutesAndSeconds) : minutesAndSeconds;
}

QColor cardColor(const QWidget* widget)
{
    return withOpacity(ComposerStyle::primary(widget), colorScheme(widget->palette()) == ColorScheme::dark ? 0.07 : 0.045);
}

QColor loadColor(double load, int cores, const QPalette& palette)
{
    switch (MacLoadSummary::loadLevel(load, cores)) {
    case MacLoadSummary::LoadLevel::red: return systemColor(TintColor::red, palette);
    case MacLoadSummary::LoadLevel::orange: return systemColor(TintColor::orange, palette);
    case MacLoadSummary::LoadLevel::green: break;
    }
    return systemColor(TintColor::green, palette);
}

} // namespace BuildsStyle

} // namespace mirovanti
