/*
 * Lays out a warning triangle beside selectable, wrapping text and retints the triangle whenever
 * the palette changes.
 */
#include "app/Views/MoveToServer/MoveWarningLine.h"

#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/Settings/HostStatusParts.h"

#include <QEvent>
#include <QHBoxLayout>

namespace mirovanti {

MoveWarningLine::MoveWarningLine(const QString& text, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_icon = new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 12, this);
    // Aligned to the top so that the triangle stays beside the first line when the text wraps.
    row->addWidget(m_icon, 0, Qt::AlignTop);
    m_label = new TintedLabel(text, TintColor::orange, 11, this);
    m_label->setWordWrap(true);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_label, 1);
    colour();
}

// The icon holds a fixed colour taken from the palette, so it must be set again when the palette
// changes, as on a switch to dark mode.
void MoveWarningLine::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        colour();
}

void MoveWarningLine::colour() { m_icon->setTint(systemColor(TintColor::orange, palette())); }

} // namespace mirovanti
