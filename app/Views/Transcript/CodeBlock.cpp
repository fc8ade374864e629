/*
 * Draws code or a diff in a rounded box with a header, sideways scrolling and a copy button that
 * exists only while the pointer is over the box. The constructor splits the text and decides once
 * whether it is a diff; measure() then finds the widest line, on which the size hint, the scroll
 * range and the diff washes depend. heightForWidth() and paintEvent() both build on headerHeight()
 * and lineHeight(), so the space asked for matches the rows painted. copyButtonRect() serves
 * painting, cursor, click and tooltip alike.
 */
#include "app/Views/Transcript/CodeBlock.h"

#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"

#include <QApplication>
#include <QClipboard>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>
#include <cmath>

namespace mirovanti {

namespace {

constexpr int codeSidePadding = 9;
constexpr int codeBodyPadding = 7;

} // namespace

CodeBlock::CodeBlock(const QString& content, const QString& language, qreal size, QWidget* parent)
    : QWidget(parent),
      m_content(content),
      m_lines(content.split(QLatin1Char('\n'))),
      m_language(language),
      m_size(size),
      m_diff(isDiff(content, language))
{
    // Move events must arrive without a pressed button, or the cursor could not change over the
    // copy button.
    setMouseTracking(true);
    measure();
}

// A "diff" tag in any letter case decides at once, and any other tag rules a diff out. Untagged
// text counts if each non-blank line starts with '+', '-', '@' or a space, there are at least two
// such lines and one has a sign: "@@ -1 +1 @@", "-a", "+b" passes, while purely indented code does
// not.
bool CodeBlock::isDiff(const QString& content, const QString& language)
{
    if (language.toLower() == QLatin1String("diff"))
        return true;
    if (!language.isEmpty())
        return false;
    int lines = 0;
    bool signed_ = false;
    for (const QStringView line : QStringView(content).split(QLatin1Char('\n'))) {
        // Blank lines say nothing either way; skipping them also guarantees that front() has a
        // character to read.
        if (line.trimmed().isEmpty())
            continue;
        ++lines;
        const QChar first = line.front();
        if (first == QLatin1Char('+') || first == QLatin1Char('-'))
            signed_ = true;
        else if (first != QLatin1Char(' ') && first != QLatin1Char('@'))
            return false;
    }
    return lines >= 2 && signed_;
}

QColor CodeBlock::tint(QStringView line, const QPalette& palette)
{
    // An empty line yields the null character, which matches no marker and so falls through to the
    // primary colour.
    const QChar first = line.isEmpty() ? QChar() : line.front();
    if (first == QLatin1Char('+'))
        return systemColor(TintColor::green, palette);
    if (first == QLatin1Char('-'))
        return systemColor(TintColor::red, palette);
    if (first == QLatin1Char('@'))
        return systemColor(TintColor::purple, palette);
    return labelColor(LabelLevel::primary, palette);
}

QColor CodeBlock::wash(QStringView line, const QPalette& palette)
{
    const QChar first = line.isEmpty() ? QChar() : line.front();
    if (first == QLatin1Char('+'))
        return withOpacity(systemColor(TintColor::green, palette), 0.1);
    if (first == QLatin1Char('-'))
        return withOpacity(systemColor(TintColor::red, palette), 0.1);
    // An invalid colour means no wash; paintEvent() tests isValid() before filling. Hunk lines
    // starting with '@' are tinted but get no wash.
    return {};
}

QString CodeBlock::headerLabel() const
{
    if (!headerShown())
        return {};
    return !m_language.isEmpty() ? m_language : m_diff ? QStringLiteral("diff") : QStringLiteral("code");
}

QRect CodeBlock::copyButtonRect() const
{
    // An empty rectangle contains no point, so without hover the cursor, click and tooltip checks
    // fail by themselves.
    if (!m_hovering)
        return {};
    // The symbol's side plus 3 points on each edge: for size 12 that is 11 + 6 = 17. The + 3 below
    // pushes this margin into the side padding, so the symbol itself ends flush with it.
    // Vertically the button is centred in the header's content band, which is headerHeight() minus
    // its 6 points above and 2 below.
    const int side = int(std::round(m_size - 1.5)) + 6;
    return {width() - codeSidePadding - side + 3, 6 + (headerHeight() - 8 - side) / 2, side, side};
}

void CodeBlock::copy()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    // Takes the text as it was passed in, not the split lines or anything scrolled out of view.
    clipboard->setText(m_content);
    m_didCopy = true;
    update();
}

// Must run again whenever the font's metrics change, since sizeHint(), wheelEvent() and
// paintEvent() use the stored width.
void CodeBlock::measure()
{
    // Monospaced lines: the widest is found from the advances, measured once.
    const QFontMetricsF metrics(monospacedFont(m_size));
    qreal widest = 0;
    for (const QString& line : std::as_const(m_lines))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    m_codeWidth = std::ceil(widest);
}

int CodeBlock::lineHeight() const
{
    // Rounded up to whole points, so the integer height from heightForWidth() equals the sum of
    // the painted rows.
    const int height = int(std::ceil(QFontMetricsF(monospacedFont(m_size)).height()));
    return m_diff ? height + 1 : height; // diff rows carry half a point above and below
}

int CodeBlock::headerHeight() const
{
    if (!headerShown())
        return 0;
    const int label = int(std::ceil(QFontMetricsF(systemFont(m_size - 1.5, QFont::Medium)).height()));
    // The taller of label and button sets the band. At size 12 the button needs 17, so a label no
    // taller than that gives 6 + 17 + 2 = 25.
    return 6 + std::max(label, int(std::round(m_size - 1.5)) + 6) + 2;
}

// Lines are not wrapped, so the width plays no part. Three lines of 15 points without a header
// need 7 + 45 + 7 = 59. A trailing newline in the content counts as one more, empty line.
int CodeBlock::heightForWidth(int) const
{
    return headerHeight() + codeBodyPadding + lineHeight() * int(m_lines.size()) + codeBodyPadding;
}

QSize CodeBlock::sizeHint() const
{
    // The extra 8 points of a diff are the 4 on either side of the text within its wash, as
    // paintEvent() draws it.
    return {int(m_codeWidth) + 2 * codeSidePadding + (m_diff ? 8 : 0), heightForWidth(0)};
}

void CodeBlock::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    update();
    // The header of an untagged block comes and goes with the pointer.
    if (m_language.isEmpty())
        updateGeometry();
}

void CodeBlock::enterEvent(QEnterEvent* event)
{
    setHovering(true);
    QWidget::enterEvent(event);
}

void CodeBlock::leaveEvent(QEvent* event)
{
    setHovering(false);
    // No move events follow once the pointer is outside, so the hand cursor is dropped here.
    unsetCursor();
    QWidget::leaveEvent(event);
}

void CodeBlock::mouseMoveEvent(QMouseEvent* event)
{
    if (copyButtonRect().contains(event->position().toPoint()))
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

void CodeBlock::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && copyButtonRect().contains(event->position().toPoint())) {
        copy();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

bool CodeBlock::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (copyButtonRect().contains(help->pos()))
            QToolTip::showText(help->globalPos(), QStringLiteral("Copy"), this, copyButtonRect());
        else
            QToolTip::hideText();
        // Tooltip events end here whether or not the pointer is on the button; the base class does
        // not see them.
        return true;
    }
    return QWidget::event(event);
}

void CodeBlock::wheelEvent(QWheelEvent* event)
{
    // Sideways scrolling only; vertical wheel turns go on to the transcript.
    const qreal room = std::max<qreal>(0, m_codeWidth + 2 * codeSidePadding + (m_diff ? 8 : 0) - width());
    // Pixel deltas are used as they are when the device reports them. Otherwise a usual wheel
    // notch of 120 becomes 30 points.
    const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() / 4 : event->pixelDelta();
    // With Shift held, a vertical turn counts as sideways, which lets a plain mouse wheel scroll
    // the code.
    const int sideways = delta.x() != 0 ? delta.x() : (event->modifiers() & Qt::ShiftModifier ? delta.y() : 0);
    if (sideways == 0 || room == 0) {
        // An ignored wheel event is passed to the parent widget, so the transcript keeps scrolling
        // with the pointer over a block.
        event->ignore();
        return;
    }
    // With room for 118, an offset of 100 and a delta of -30 gives 130, which is held at 118.
    m_offset = std::clamp(m_offset - sideways, 0.0, room);
    update();
    event->accept();
}

void CodeBlock::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        // Measuring comes first, because the layout that updateGeometry() triggers asks sizeHint()
        // for the new width.
        measure();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

void CodeBlock::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& palette = this->palette();
    const QColor primary = labelColor(LabelLevel::primary, palette);
    // The half-point inset keeps the one-point border wholly inside the widget instead of cutting
    // off its outer half.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(withOpacity(primary, 0.08), 1));
    painter.setBrush(withOpacity(primary, 0.055));
    painter.drawRoundedRect(box, 8, 8);

    const int header = headerHeight();
    if (header > 0) {
        painter.setFont(systemFont(m_size - 1.5, QFont::Medium));
        painter.setPen(labelColor(LabelLevel::tertiary, palette));
        painter.drawText(QRectF(codeSidePadding, 6, width() - 2 * codeSidePadding, header - 8), Qt::AlignLeft | Qt::AlignVCenter,
                         headerLabel());
        if (m_hovering) {
            const QRect button = copyButtonRect();
            const qreal side = std::round(m_size - 1.5);
            const QColor color = m_didCopy ? systemColor(TintColor::green, palette) : labelColor(LabelLevel::secondary, palette);
            // QRect::center() is computed from whole-number edges and falls half a point short of
            // the true middle for an odd side; the 0.5 makes up for it.
            painter.drawPixmap(QPointF(button.center().x() - side / 2 + 0.5, button.center().y() - side / 2 + 0.5),
                               symbolPixmap(m_didCopy ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"), color, side,
                                            devicePixelRatioF()));
        }
    }

    // The code, scrolled sideways inside the box; diff rows keep their washes
    // across the wider of the box and the widest line.
    painter.setClipRect(QRectF(1, header, width() - 2, height() - header - 1));
    painter.setFont(monospacedFont(m_size));
    const QFontMetricsF metrics(painter.font());
    const int line = lineHeight();
    const qreal left = codeSidePadding - m_offset;
    // Has to cover the longest line plus its 4-point indents even when that exceeds the box, or
    // the wash would end early after scrolling.
    const qreal rowWidth = std::max<qreal>(m_codeWidth + 8, width() - 2 * codeSidePadding);
    qreal y = header + codeBodyPadding;
    for (const QString& text : std::as_const(m_lines)) {
        // Rows outside the area to repaint are skipped, but y still advances below so that later
        // rows keep their place.
        if (y + line >= event->rect().top() && y <= event->rect().bottom()) {
            if (m_diff) {
                // The variable hides the function of the same name, hence the qualified call.
                if (const QColor wash = CodeBlock::wash(text, palette); wash.isValid())
                    painter.fillRect(QRectF(left, y, rowWidth, line), wash);
                painter.setPen(tint(text, palette));
                // drawText() takes the baseline, so the ascent is added to the row's top; the 0.5
                // is the upper half of the extra point lineHeight() gives diff rows.
                painter.drawText(QPointF(left + 4, y + 0.5 + metrics.ascent()), text);
            } else {
                painter.setPen(primary);
                painter.drawText(QPointF(left, y + metrics.ascent()), text);
            }
        }
        y += line;
    }
}

} // namespace mirovanti
