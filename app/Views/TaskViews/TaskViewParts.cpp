/*
 * Measures and paints small text and symbol pieces directly with QPainter, without child widgets.
 * The pieces with text compute their size hints from the same paddings and font metrics that their
 * paint code uses, so the two must change together. TaskText keeps a length-capped full text and
 * the string it shows on one line, which elide() derives again after a change of text, width or
 * wrapping. Colours are taken from the palette at paint time, so no resolved colour is stored.
 */
#include "app/Views/TaskViews/TaskViewParts.h"

#include "app/Style/SystemStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextDocument>
#include <QTextLayout>
#include <cmath>

namespace mirovanti {

QString plainToolTip(const QString& text)
{
    // The conversion returns paragraph tags even for an empty text, while Qt shows no tooltip only
    // for an empty string, so the empty case is kept apart.
    return text.isEmpty() ? QString() : Qt::convertFromPlainText(text);
}

qreal wrappedTextHeight(const QFont& font, const QString& text, qreal width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    qreal height = 0;
    layout.beginLayout();
    // createLine() returns an invalid line once the text is used up. A line's width must be set
    // before the next line is made, since it decides where the text breaks. The floor of 1 keeps a
    // zero or negative width out of the layout. The lines get no positions because only the sum of
    // their heights is wanted.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1.0, width));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

void retireWidget(QWidget* widget)
{
    widget->hide();
    // Without a parent nothing else would free the widget, so the deleteLater() below is what ends
    // its life, once control is back in the event loop.
    widget->setParent(nullptr);
    widget->deleteLater();
}

QString menuTitle(const QString& title)
{
    // A single ampersand in a Qt menu marks the next letter as its shortcut, and a doubled one is
    // drawn: "Q&A" becomes "Q&&A".
    return QString(title).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Eliding or wrapping lays the text out whole: text from a board file edited
// by hand is cut first.
TaskText::TaskText(const QString& text, const QFont& font, TaskColor color, QWidget* parent)
    : QWidget(parent)
    , m_text(shownTaskText(text, ProjectTask::titleLimit))
    , m_shown(m_text)
    , m_color(std::move(color))
{
    // m_shown starts as the whole text. Fitting it waits for resizeEvent(), which Qt delivers
    // before the widget is first shown.
    setFont(font);
    setAccessibleName(m_text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_wrapOption.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
}

void TaskText::setText(const QString& text)
{
    // Compared after the cut, so a change beyond the title limit causes no new layout or repaint.
    const QString shown = shownTaskText(text, ProjectTask::titleLimit);
    if (shown == m_text)
        return;
    m_text = shown;
    setAccessibleName(m_text);
    elide();
    updateGeometry();
    update();
}

void TaskText::setCentred(bool centred)
{
    m_wrapOption.setAlignment(centred ? Qt::AlignHCenter : Qt::AlignLeft);
    update();
}

void TaskText::setColor(TaskColor color)
{
    m_color = std::move(color);
    update();
}

void TaskText::setStruck(bool struck)
{
    if (struck == isStruck())
        return;
    // The strike is kept in the font itself, which is where isStruck() reads it, so there is no
    // second flag to keep in step.
    QFont struckFont = font();
    struckFont.setStrikeOut(struck);
    setFont(struckFont);
    update();
}

void TaskText::setWrapping(bool wraps)
{
    m_wraps = wraps;
    // m_wraps is set first because elide() and the size hints read it. The height-for-width flag
    // makes a layout ask heightForWidth() for the width it hands out; without it a narrow column
    // would not give the extra lines room.
    QSizePolicy policy(QSizePolicy::Preferred, wraps ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    policy.setHeightForWidth(wraps);
    setSizePolicy(policy);
    elide();
    updateGeometry();
}

QSize TaskText::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // The spare pixel keeps rounding from eliding a text that gets exactly its hint: an advance of
    // 80.2 becomes 81 + 1 = 82.
    const int width = int(std::ceil(metrics.horizontalAdvance(m_text))) + 1;
    // The wished width stops at 320 px and the height follows from it: a text 500 px long asks for
    // 320 px and the lines it needs there.
    if (m_wraps)
        return { std::min(width, 320), heightForWidth(std::min(width, 320)) };
    return { width, int(std::ceil(metrics.height())) };
}

QSize TaskText::minimumSizeHint() const
{
    const QFontMetricsF metrics(font());
    // A single line may shrink to 24 px, or to its own width if that is less, and elides. Wrapped
    // text keeps at least 40 px.
    return { m_wraps ? 40 : std::min(sizeHint().width(), 24), int(std::ceil(metrics.height())) };
}

int TaskText::heightForWidth(int width) const
{
    const QFontMetricsF metrics(font());
    // An empty text still takes the height of one line.
    if (!m_wraps || m_text.isEmpty())
        return int(std::ceil(metrics.height()));
    return int(std::ceil(wrappedTextHeight(font(), m_text, width)));
}

void TaskText::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    elide();
}

void TaskText::elide()
{
    if (m_wraps) {
        m_shown = m_text;
        setToolTip({});
        return;
    }
    // Breaks become spaces for the single line. The fit is judged against this string and not
    // m_text, so a text with a break that fits gets no tooltip.
    const QString line = QString(m_text).replace(QLatin1Char('\n'), QLatin1Char(' '));
    m_shown = QFontMetricsF(font()).elidedText(line, Qt::ElideRight, width());
    // The whole text, escaped, where it does not fit.
    setToolTip(m_shown == line ? QString() : plainToolTip(m_text));
}

void TaskText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // An empty colour function is allowed here and falls back to the palette's text colour. The
    // symbol widgets and the capsule call theirs directly, so they need one that is set.
    painter.setPen(m_color ? m_color(palette()) : palette().color(QPalette::WindowText));
    if (m_wraps)
        painter.drawText(QRectF(rect()), m_text, m_wrapOption);
    else
        painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_shown);
}

TaskSymbol::TaskSymbol(const QString& name, qreal size, TaskColor color, QWidget* parent)
    : QWidget(parent)
    , m_name(name)
    , m_size(size)
    , m_color(std::move(color))
{
    // Rounded up so that a fractional size still fits: 10.5 gives a box of 11 px.
    const int side = int(std::ceil(size));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TaskSymbol::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    TaskPaint::paintSymbol(painter, QRectF(rect()), m_name, m_size, m_color(palette()), devicePixelRatioF());
}

TaskSymbolButton::TaskSymbolButton(const QString& name, qreal size, TaskColor color, QSize box, QWidget* parent)
    : PlainButton(parent)
    , m_name(name)
    , m_size(size)
    , m_color(std::move(color))
    , m_box(box)
{
    setFixedSize(box);
}

void TaskSymbolButton::setSymbol(const QString& name, TaskColor color)
{
    m_name = name;
    m_color = std::move(color);
    update();
}

void TaskSymbolButton::setTurned(bool turned)
{
    if (turned == m_turned)
        return;
    m_turned = turned;
    update();
}

void TaskSymbolButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_turned) {
        // The painter rotates about its origin, so the centre is moved there first and moved back
        // afterwards. With y pointing down, 90 degrees is a clockwise turn.
        painter.translate(width() / 2.0, height() / 2.0);
        painter.rotate(90);
        painter.translate(-width() / 2.0, -height() / 2.0);
    }
    TaskPaint::paintSymbol(painter, QRectF(rect()), m_name, m_size, m_color(palette()), devicePixelRatioF());
}

TaskCapsuleButton::TaskCapsuleButton(const QString& symbolName, const QString& title, TaskColor color, QWidget* parent)
    : PlainButton(parent)
    , m_symbol(symbolName)
    , m_color(std::move(color))
{
    setText(title);
    setFont(systemFont(10.5, QFont::Medium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TaskCapsuleButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // Padding 8, symbol 10, gap 4, text, padding 8: a title 40 px wide gives 70 px. paintEvent()
    // repeats these numbers and starts the text at x = 22.
    return { int(std::ceil(8 + 10 + 4 + metrics.horizontalAdvance(text()) + 8)), int(std::ceil(metrics.height() + 8)) };
}

void TaskCapsuleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = m_color(palette());
    const QRectF box(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(color, underMouse() ? 0.22 : 0.14));
    // A radius of half the height makes both ends half circles.
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    TaskPaint::paintSymbol(painter, QRectF(8, 0, 10, box.height()), m_symbol, 10, color, devicePixelRatioF());
    painter.setPen(color);
    painter.drawText(box.adjusted(8 + 10 + 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
}

TaskPlainAction::TaskPlainAction(const QString& symbolName, qreal symbolSize, const QString& title, const QFont& font,
    QMargins padding, QWidget* parent)
    : PlainButton(parent)
    , m_symbol(symbolName)
    , m_symbolSize(symbolSize)
    , m_padding(padding)
{
    setText(title);
    setFont(font);
}

QSize TaskPlainAction::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // The 5 px gap between symbol and text appears again in paintEvent(), which takes off the same
    // padding before it places the two.
    return { int(std::ceil(
                 m_padding.left() + m_symbolSize + 5 + metrics.horizontalAdvance(text()) + m_padding.right())),
        int(std::ceil(metrics.height())) + m_padding.top() + m_padding.bottom() };
}

void TaskPlainAction::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor color = underMouse() ? labelColor(LabelLevel::secondary, palette()) : taskMutedColor(palette());
    const QRectF box = QRectF(rect()).marginsRemoved(QMarginsF(m_padding));
    TaskPaint::paintSymbol(painter, QRectF(box.left(), box.top(), m_symbolSize, box.height()), m_symbol, m_symbolSize,
        color, devicePixelRatioF());
    painter.setPen(color);
    painter.drawText(box.adjusted(m_symbolSize + 5, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace mirovanti
