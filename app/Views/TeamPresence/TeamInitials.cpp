/*
 * Paints a teammate's initials over a faint disc, both in one accent colour chosen from the
 * palette at paint time. The initials are derived once, in the constructor, so a changed name
 * needs a new widget.
 */
#include "app/Views/TeamPresence/TeamInitials.h"

#include "app/Style/AppFonts.h"
#include "app/Style/AppPalette.h"
#include "app/Style/Brand.h"
#include "app/Team/TeamPresencePresentation.h"

#include <QPainter>

namespace mirovanti {

QColor presenceAccent(const QPalette& palette)
{
    // The brand's accent is too light to read on a light background.
    return colorScheme(palette) == ColorScheme::dark ? Brand::accent : QColor(4, 120, 87);
}

TeamInitials::TeamInitials(const PresenceUser& user, QWidget* parent)
    : QWidget(parent)
    , m_text(TeamPresencePresentation::initials(user.name))
{
    setFixedSize(23, 23);
    setAccessibleName(user.name);
}

void TeamInitials::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = presenceAccent(palette());
    QColor fill = accent;
    // Only this copy fades to 12 %; the letters are drawn in the accent itself.
    fill.setAlphaF(0.12);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(rect()));
    painter.setPen(accent);
    painter.setFont(systemFont(9, QFont::DemiBold));
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}

} // namespace mirovanti
