#include "app/Views/Launcher/AppLauncherButton.h"

#include "app/Models/AppSettings.h"
#include "app/Style/BrandMarks.h"
#include "app/Style/SystemStyle.h"
#include "app/System/AppSection.h"

#include <QPainter>

namespace mirovanti {

AppLauncherButton::AppLauncherButton(int size, AppSettings& settings, QWidget* parent)
    : QAbstractButton(parent)
    , m_size(size)
{
    setFixedSize(size, size);
    setToolTip(QStringLiteral("Mirovanti"));
    setAccessibleName(QStringLiteral("Mirovanti"));
    setObjectName(QStringLiteral("app-launcher-button"));
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, [&settings] { AppSection::select(AppSection::work(), settings); });
}

void AppLauncherButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void AppLauncherButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void AppLauncherButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF square(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(labelColor(LabelLevel::secondary, palette()), m_hovered ? 0.14 : 0.08));
    painter.drawRoundedRect(square, m_size * 0.26, m_size * 0.26);
    const QImage& mark = m_size * 0.72 <= 32 ? BrandImages::markSmall() : BrandImages::mark();
    const qreal side = m_size * 0.72;
    painter.drawImage(QRectF(square.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), mark);
}

} // namespace mirovanti
