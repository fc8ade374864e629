#include "app/Views/ThreadPanels/ElidedLabel.h"

#include "core/Foundation/PathText.h"
#include "core/Harness/HarnessText.h"

#include <QFontMetricsF>
#include <cmath>

namespace mirovanti {

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget* parent)
    : QLabel(parent)
    , m_mode(mode)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ElidedLabel::setFullText(const QString& text)
{
    if (text == m_full && !this->text().isEmpty())
        return;
    m_full = text;
    m_measured = text::cutForEliding(text, m_mode, measuredLimit);
    // Qt word-wraps all of a tooltip's text each time it shows.
    setToolTip(text::cutForEliding(text, m_mode, toolTipLimit));
    cut();
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {0, fontMetrics().height()};
}

QSize ElidedLabel::sizeHint() const
{
    // The measure cut() decides by, rounded up: given this width, the text fits whole.
    return {int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_measured))), fontMetrics().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    cut();
}

void ElidedLabel::setCutsPathAtSeparators(bool cuts)
{
    m_cutsPath = cuts;
    cut();
}

void ElidedLabel::cut()
{
    const int room = std::max(0, width());
    const QFontMetrics metrics = fontMetrics();
    if (!m_cutsPath) {
        setText(metrics.elidedText(m_measured, m_mode, room));
        return;
    }
    // One measure decides whether the path fits and where it is cut: a path
    // found to fit is shown whole, never cut again by another rounding.
    const QFontMetricsF measure(font());
    const auto advance = [&](const QString& text) { return measure.horizontalAdvance(text); };
    QString path = m_mode == Qt::ElideLeft ? headCutPath(m_measured, room, advance) : middleCutPath(m_measured, room, advance);
    if (advance(path) > room) {
        // Even "…/" and the last folder are too wide: the line is cut at its head.
        const QString ellipsis = QStringLiteral("\u2026");
        qsizetype low = 0;
        qsizetype high = path.size();
        while (low < high) {
            const qsizetype middle = (low + high) / 2;
            if (advance(ellipsis + path.mid(middle)) <= room)
                high = middle;
            else
                low = middle + 1;
        }
        if (low < path.size() && path.at(low).isLowSurrogate())
            ++low;
        path = ellipsis + path.mid(low);
    }
    setText(path);
}

} // namespace mirovanti
