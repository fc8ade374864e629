#include "app/Widgets/PaneChip.h"

#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace mirovanti {

namespace {

constexpr qreal paneChipSymbolSize = 11;
constexpr qreal paneChipPadding = 10;

QFont paneChipFont()
{
    return systemFont(11, QFont::Medium);
}

} // namespace

PaneChip::PaneChip(QString symbol, QString label, QColor tint, bool isOn, QWidget* parent)
    : QWidget(parent)
    , m_symbol(std::move(symbol))
    , m_label(std::move(label))
    , m_tint(std::move(tint))
    , m_isOn(isOn)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PaneChip::set(QString symbol, QString label, bool isOn)
{
    m_symbol = std::move(symbol);
    m_label = std::move(label);
    m_isOn = isOn;
    updateGeometry();
    update();
}

QColor PaneChip::ink() const
{
    return m_isOn ? m_tint : labelColor(LabelLevel::secondary, palette());
}

QSize PaneChip::sizeHint() const
{
    const qreal text = QFontMetricsF(paneChipFont()).horizontalAdvance(m_label);
    return {int(std::ceil(2 * paneChipPadding + paneChipSymbolSize + 5 + text)), 28};
}

void PaneChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A disabled chip fades.
    const QColor color = isEnabled() ? ink() : withOpacity(ink(), 0.45);
    const qreal symbolTop = (height() - paneChipSymbolSize) / 2;
    painter.drawPixmap(QPointF(paneChipPadding, symbolTop),
                       symbolPixmap(m_symbol, color, paneChipSymbolSize, devicePixelRatioF()));
    painter.setFont(paneChipFont());
    painter.setPen(color);
    const qreal x = paneChipPadding + paneChipSymbolSize + 5;
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, m_label);
}

} // namespace mirovanti
