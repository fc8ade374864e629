/*
 * Paints a rounded notice with a fixed text and ties its visibility to the mirror's stale flag:
 * read once on construction, then followed through the mirror's signal.
 */
#include "app/Views/DesignStudio/RemoteDesignMirrorStatus.h"

#include "app/Host/RemoteDesignMirror.h"
#include "app/Style/Material.h"
#include "app/Style/SystemStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace mirovanti {

RemoteDesignMirrorStatus::RemoteDesignMirrorStatus(RemoteDesignMirror& mirror, QWidget* parent)
    : QWidget(parent)
    , m_label(new QLabel(QStringLiteral("Preview is stale — waiting for the server"), this))
{
    setObjectName(QStringLiteral("design-mirror-status"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 6, 6, 6);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(captionFont());
    row->addWidget(m_label);
    // The signal reports changes only, so a mirror that is already stale has to be read here.
    setVisible(mirror.stale());
    connect(&mirror, &RemoteDesignMirror::staleChanged, this, &QWidget::setVisible);
}

void RemoteDesignMirrorStatus::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset keeps the outline, 1 wide and centred on the path, within the widget's
    // edges.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.fillPath(shape, regularMaterial(palette()));
    painter.setPen(QPen(withOpacity(labelColor(LabelLevel::primary, palette()), 0.12), 1));
    painter.drawPath(shape);
}

} // namespace mirovanti
