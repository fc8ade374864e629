/*
 * Paints a safety level as a small capsule whose size is fixed at construction. Three static
 * lookups turn the level into a word, a tint and a sentence, and they work without a chip. The
 * constructor takes the tooltip and the size from them, and painting looks up the word and tint
 * again, so a palette change shows at the next paint.
 */
#include "app/Views/Storage/StorageSafetyChip.h"

#include "app/Style/AppFonts.h"
#include "app/Style/SystemStyle.h"

#include <QPainter>

namespace mirovanti {

StorageSafetyChip::StorageSafetyChip(StorageSafety safety, QWidget* parent)
    : QWidget(parent)
    , m_safety(safety)
{
    setToolTip(explanation(safety));
    setFixedSize(sizeHint());
}

QString StorageSafetyChip::label(StorageSafety safety)
{
    // With no default case, a compiler can warn when a level is added. Read-only, and a value
    // outside the enumeration, reach the return at the end; the two lookups below work alike.
    switch (safety) {
    case StorageSafety::safe:
        return QStringLiteral("Safe");
    case StorageSafety::regenerates:
        return QStringLiteral("Regenerates");
    case StorageSafety::risky:
        return QStringLiteral("Risky");
    case StorageSafety::readOnly:
        break;
    }
    return QStringLiteral("Read-only");
}

TintColor StorageSafetyChip::tint(StorageSafety safety)
{
    switch (safety) {
    case StorageSafety::safe:
        return TintColor::green;
    case StorageSafety::regenerates:
        return TintColor::blue;
    case StorageSafety::risky:
        return TintColor::orange;
    case StorageSafety::readOnly:
        break;
    }
    return TintColor::gray;
}

QString StorageSafetyChip::explanation(StorageSafety safety)
{
    switch (safety) {
    case StorageSafety::safe:
        return QStringLiteral("A cache the owning app rebuilds on its own; removing it costs nothing you would notice.");
    case StorageSafety::regenerates:
        return QStringLiteral("Recreated the next time it is needed, at the cost of build time or a re-download.");
    case StorageSafety::risky:
        return QStringLiteral("May hold data you want to keep. Review what is inside before removing anything.");
    case StorageSafety::readOnly:
        break;
    }
    return QStringLiteral("Owned by Linux. Shown so the space is accounted for; Mirovanti never acts on it.");
}

QSize StorageSafetyChip::sizeHint() const
{
    const QFontMetrics metrics(systemFont(10.5, QFont::DemiBold));
    // Measured in the font paintEvent uses; the two must stay the same or the word may not fit. A
    // word 30 wide in a font 13 high gives 45 by 17.
    return { metrics.horizontalAdvance(label(m_safety)) + 14 + 1, metrics.height() + 4 };
}

void StorageSafetyChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = systemColor(tint(m_safety), palette());
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(colour, 0.14));
    // A radius of half the height rounds the ends fully: 8.5 for a chip 17 high.
    painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    painter.setFont(systemFont(10.5, QFont::DemiBold));
    painter.setPen(colour);
    painter.drawText(rect(), Qt::AlignCenter, label(m_safety));
}

} // namespace mirovanti
