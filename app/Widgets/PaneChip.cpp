/*
 * Draws a small capsule with a symbol and a label, split into two layers. PaneChip measures and
 * draws only the symbol and the text, while paintPaneChipShell draws the capsule behind them.
 * PaneChipButton joins the two: it paints the shell and the hover wash itself and keeps a PaneChip
 * child on top, stretched to its own size. The symbol, label and on state live in that child
 * alone, so the button reads them back from it.
 */
#include "app/Widgets/PaneChip.h"

#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"

#include <QEnterEvent>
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
    // The label decides the width, so the parent layout has to ask for the hint again.
    updateGeometry();
    update();
}

QColor PaneChip::ink() const
{
    return m_isOn ? m_tint : labelColor(LabelLevel::secondary, palette());
}

// Has to agree with the offsets in paintEvent, or the label is cut off. A label 40 wide gives 20 +
// 11 + 5 + 40 = 76; no label gives 31.
QSize PaneChip::sizeHint() const
{
    // Without a label the symbol sits alone between the paddings.
    const qreal text = m_label.isEmpty() ? 0 : 5 + QFontMetricsF(paneChipFont()).horizontalAdvance(m_label);
    return {int(std::ceil(2 * paneChipPadding + paneChipSymbolSize + text)), 28};
}

// Disabling a parent disables its children, so the chip inside a disabled PaneChipButton fades as
// well.
void PaneChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A disabled chip fades.
    const QColor color = isEnabled() ? ink() : withOpacity(ink(), 0.45);
    // At the hinted height of 28 the symbol starts at 8.5, which centres it.
    const qreal symbolTop = (height() - paneChipSymbolSize) / 2;
    painter.drawPixmap(QPointF(paneChipPadding, symbolTop),
                       symbolPixmap(m_symbol, color, paneChipSymbolSize, devicePixelRatioF()));
    painter.setFont(paneChipFont());
    painter.setPen(color);
    const qreal x = paneChipPadding + paneChipSymbolSize + 5;
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, m_label);
}

void paintPaneChipShell(QPainter& painter, const QRectF& rect, const QColor& tint, bool isOn, const QPalette& palette)
{
    const QColor primary = labelColor(LabelLevel::primary, palette);
    // Inset by half the pen's width of 1, so the whole edge falls inside the rectangle instead of
    // being clipped.
    const QRectF capsule = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = capsule.height() / 2;
    // The painter is the caller's, so its pen, brush and hints are put back afterwards.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(isOn ? withOpacity(tint, 0.4) : withOpacity(primary, 0.05), 1));
    painter.setBrush(withOpacity(primary, 0.035));
    painter.drawRoundedRect(capsule, radius, radius);
    painter.restore();
}

// ---- The chip as a button -----------------------------------------------------------------------------

PaneChipButton::PaneChipButton(const QString& symbol, const QString& label, QColor tint, QWidget* parent)
    : QAbstractButton(parent)
    , m_chip(new PaneChip(symbol, label, tint, false, this))
    , m_tint(std::move(tint))
{
    setAccessibleName(label);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Mouse events go straight to the button rather than to the child covering it.
    m_chip->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_chip->move(0, 0);
    m_chip->resize(m_chip->sizeHint());
}

void PaneChipButton::set(const QString& symbol, const QString& label, bool isOn)
{
    // Setting the same values again costs no layout pass and no repaint.
    if (m_chip->symbol() == symbol && m_chip->label() == label && m_chip->isOn() == isOn)
        return;
    m_chip->set(symbol, label, isOn);
    setAccessibleName(label);
    updateGeometry();
    update();
}

QSize PaneChipButton::sizeHint() const
{
    return m_chip->sizeHint();
}

void PaneChipButton::resizeEvent(QResizeEvent*)
{
    // When the button is given more room than its hint, the chip grows along: its content stays at
    // the left and centred vertically.
    m_chip->resize(size());
}

void PaneChipButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintPaneChipShell(painter, QRectF(rect()), m_tint, m_chip->isOn(), palette());
    // A wash over the shell, stronger while pressed than on hover, and none when disabled. The
    // child paints after its parent, so the symbol and label stay unwashed.
    if ((m_hovered || isDown()) && isEnabled()) {
        const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(labelColor(LabelLevel::primary, palette()), isDown() ? 0.08 : 0.04));
        painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    }
}

void PaneChipButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    m_hovered = true;
    update();
}

void PaneChipButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    update();
}

} // namespace mirovanti
