#include "app/Views/Storage/StorageText.h"

#include "app/Style/AppFonts.h"

#include <QApplication>
#include <QEvent>

namespace mirovanti {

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
    m_tint.reset();
    applyColour();
}

void StorageText::setTint(TintColor tint)
{
    m_tint = tint;
    m_level.reset();
    applyColour();
}

void StorageText::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !m_applying)
        applyColour();
}

void StorageText::applyColour()
{
    if (!m_level && !m_tint)
        return;
    // From what it stands on: its own palette holds the colour set last.
    const QPalette base = parentWidget() ? parentWidget()->palette() : QApplication::palette();
    const QColor colour = m_tint ? systemColor(*m_tint, base) : withOpacity(labelColor(*m_level, base), m_opacity);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, colour);
    m_applying = true;
    setPalette(colours);
    m_applying = false;
}

} // namespace mirovanti
