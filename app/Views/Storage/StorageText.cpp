/*
 * A label that can cut its text to a number of lines and keeps its colour in step with the palette
 * around it. Once a line limit is set, m_whole holds the full text while the label shows a cut
 * copy with its own line breaks, remade at each resize. Measuring therefore starts from m_whole,
 * never from the text shown. Colour comes from either a level or a tint, and is worked out again
 * when the palette changes.
 */
#include "app/Views/Storage/StorageText.h"

#include "app/Style/AppFonts.h"

#include <QApplication>
#include <QEvent>
#include <QTextLayout>
#include <algorithm>

namespace mirovanti {

namespace {

// The natural width of each line the text takes, wrapped at words, at that width.
std::vector<qreal> storageTextLines(const QString& text, const QFont& font, int width)
{
    // Line breaks count as spaces, as in fitLines, so that measuring and showing wrap the same
    // string.
    QTextLayout layout(QString(text).replace(u'\n', u' '), font);
    layout.beginLayout();
    std::vector<qreal> lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, width));
        lines.push_back(line.naturalTextWidth());
    }
    layout.endLayout();
    return lines;
}

} // namespace

StorageText::StorageText(const QString& text, qreal size, QFont::Weight weight, QWidget* parent)
    : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setFont(systemFont(size, weight));
}

void StorageText::setTone(LabelLevel level, qreal opacity)
{
    m_level = level;
    m_opacity = opacity;
    // Level and tint exclude each other, so the one set last decides the colour.
    m_tint.reset();
    applyColour();
}

void StorageText::setTint(TintColor tint)
{
    m_tint = tint;
    m_level.reset();
    applyColour();
}

void StorageText::setLineLimit(int lines)
{
    m_lineLimit = lines;
    m_whole = text();
    setWordWrap(false);
    // The width is the layout's to give; the text never asks for more.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Escaped because a tooltip would read text that looks like markup as rich text.
    setToolTip(m_whole.toHtmlEscaped());
    fitLines();
}

bool StorageText::fitsWhole(int width) const
{
    const std::vector<qreal> lines = storageTextLines(m_whole, font(), width);
    // The count alone isn't enough: at width 100, a single word 130 wide takes one line and still
    // doesn't fit.
    return int(lines.size()) <= std::max(m_lineLimit, 1)
           && std::all_of(lines.begin(), lines.end(), [width](qreal line) { return line <= width; });
}

bool StorageText::hasHeightForWidth() const { return m_lineLimit > 0 || QLabel::hasHeightForWidth(); }

int StorageText::heightForWidth(int width) const
{
    if (m_lineLimit < 1)
        return QLabel::heightForWidth(width);
    const QMargins margins = contentsMargins();
    // Five wrapped lines under a limit of 2 ask for the height of 2, and there is always room for
    // at least one.
    const int lines =
        std::clamp(int(storageTextLines(m_whole, font(), width - margins.left() - margins.right()).size()), 1, m_lineLimit);
    return lines * fontMetrics().lineSpacing() + margins.top() + margins.bottom();
}

void StorageText::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    fitLines();
}

void StorageText::fitLines()
{
    if (m_lineLimit < 1)
        return;
    const QString whole = QString(m_whole).replace(u'\n', u' ');
    const int width = std::max(1, contentsRect().width());
    QStringList lines;
    QTextLayout layout(whole, font());
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // The last line allowed takes all the remaining text and is elided. With a limit of 1 that
        // is the first line, so the whole text is elided at once.
        if (lines.size() == m_lineLimit - 1) {
            lines << fontMetrics().elidedText(whole.mid(line.textStart()).trimmed(), Qt::ElideRight, width);
            break;
        }
        lines << whole.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    const QString shown = lines.join(u'\n');
    // Setting the text can ask for a new layout pass, so a resize that changes no line leaves the
    // label alone.
    if (shown != text())
        QLabel::setText(shown);
}

void StorageText::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // setPalette in applyColour sends this same event; the flag stops it from calling itself
    // again.
    if (event->type() == QEvent::PaletteChange && !m_applying)
        applyColour();
}

void StorageText::applyColour()
{
    if (!m_level && !m_tint)
        return;
    // From what it stands on: its own palette holds the colour set last.
    const QPalette base = parentWidget() ? parentWidget()->palette() : QApplication::palette();
    // The opacity applies to a level only; a tint is used as it is.
    const QColor colour = m_tint ? systemColor(*m_tint, base) : withOpacity(labelColor(*m_level, base), m_opacity);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, colour);
    m_applying = true;
    setPalette(colours);
    m_applying = false;
}

} // namespace mirovanti
