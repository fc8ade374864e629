#include "app/Views/ThreadPanels/ElidedLabel.h"

#include "core/Foundation/PathText.h"
#include "core/Harness/HarnessText.h"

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
    return {fontMetrics().horizontalAdvance(m_measured), fontMetrics().height()};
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
    const QString path = middleCutPath(m_measured, room, [&](const QString& text) { return metrics.horizontalAdvance(text); });
    setText(metrics.elidedText(path, Qt::ElideRight, room));
}

} // namespace mirovanti
