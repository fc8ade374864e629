/*
 * Paints two flat buttons by hand: a pill-shaped chip with a round mark, a label and a chevron,
 * and a menu row with a symbol, a title and an optional check mark and shortcut. Neither has child
 * widgets or a layout here, so each sizeHint adds up the widths that its paintEvent steps through,
 * and the two have to change together.
 */
#include "app/Views/Composer/HarnessChip.h"

#include "app/Style/Brand.h"
#include "app/Style/ProviderChipLogo.h"
#include "app/Style/ComposerStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace mirovanti {

using namespace ComposerStyle;

namespace {

// chipLead equals chipVertical, which centres the mark in the 25-pixel square of a compact chip.
constexpr qreal chipMark = 18, chipSpacing = 6, chipLead = 3.5, chipTrail = 9, chipVertical = 3.5;

} // namespace

HarnessChip::HarnessChip(QString symbol, QString label, QColor tint, bool isEnabled,
                         std::optional<HarnessProvider> logo, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(std::move(symbol))
    , m_label(std::move(label))
    , m_tint(std::move(tint))
    , m_chipEnabled(isEnabled)
    , m_logo(logo)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(m_label);
}

// Sets only the flag that dims the painting. QWidget::setEnabled() isn't called, so the chip still
// takes clicks while dimmed.
void HarnessChip::setChipEnabled(bool enabled)
{
    m_chipEnabled = enabled;
    update();
}

void HarnessChip::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    // Both size hints depend on m_compact, so the parent layout must be told to ask for them
    // again.
    updateGeometry();
    update();
}

int HarnessChip::labelledWidth() const
{
    const int text = QFontMetrics(systemFont(11.5, QFont::DemiBold)).horizontalAdvance(m_label);
    // A 60-pixel label gives 114.5, cut to 114, of which paintEvent leaves 63 whole pixels for the
    // text. Without the last 4 it would get 59 and the label would be elided.
    return int(chipLead + chipMark + chipSpacing + text + chipSpacing + 8 + chipTrail + 4);
}

int HarnessChip::compactWidth() const
{
    return int(chipMark + 2 * chipVertical);
}

QSize HarnessChip::sizeHint() const
{
    return {m_compact ? compactWidth() : labelledWidth(), compactWidth()};
}

QSize HarnessChip::minimumSizeHint() const
{
    if (m_compact)
        return sizeHint();
    // Keeps 24 pixels for the text, so a tight layout can squeeze the chip to 74 pixels and let
    // paintEvent elide the label.
    return {int(chipLead + chipMark + chipSpacing + 24 + chipSpacing + 8 + chipTrail), sizeHint().height()};
}

void HarnessChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_chipEnabled)
        painter.setOpacity(0.55);
    // The half-pixel inset puts the 1-pixel outline on whole pixels and inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = box.height() / 2;
    painter.setPen(QPen(withOpacity(primary(this), 0.05), 1));
    painter.setBrush(withOpacity(primary(this), 0.05));
    painter.drawRoundedRect(box, radius, radius);

    const QRectF mark(chipLead, (height() - chipMark) / 2, chipMark, chipMark);
    if (m_logo) {
        ProviderChipLogo::paint(painter, mark, *m_logo, palette());
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(m_tint, 0.4));
        // A slightly larger, fainter disc one pixel lower; drawn first, it shows only as a soft
        // edge under the mark.
        painter.drawEllipse(mark.translated(0, 1).adjusted(-0.8, -0.8, 0.8, 0.8));
        QLinearGradient fill(mark.topLeft(), mark.bottomLeft());
        fill.setColorAt(0, m_tint);
        fill.setColorAt(1, withOpacity(m_tint, 0.72));
        painter.setBrush(fill);
        painter.drawEllipse(mark);
        drawSymbol(painter, mark, m_symbol, 9, Qt::white, this);
    }
    if (m_compact)
        return;

    const qreal chevronWidth = 8;
    const qreal textLeft = mark.right() + chipSpacing;
    const qreal chevronLeft = width() - chipTrail - chevronWidth;
    // The width is clamped because a chip narrower than its fixed parts would make it negative.
    const QRectF textRect(textLeft, 0, std::max(0.0, chevronLeft - chipSpacing - textLeft), height());
    painter.setFont(systemFont(11.5, QFont::DemiBold));
    painter.setPen(primary(this));
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(m_label, Qt::ElideRight, int(textRect.width())));
    drawSymbol(painter, QRectF(chevronLeft, 0, chevronWidth, height()), QStringLiteral("chevron.down"), 8,
               withOpacity(secondary(this), 0.65), this);
}

ComposerMenuRow::ComposerMenuRow(QString symbol, QString title, std::optional<QString> shortcut,
                                 std::optional<bool> isOn, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(std::move(symbol))
    , m_shortcut(std::move(shortcut))
    , m_isOn(isOn)
{
    setText(title);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title);
}

QSize ComposerMenuRow::sizeHint() const
{
    // The fixed steps match x and right in paintEvent: a 40-pixel title gives 92 here and 100 with
    // the spare 8 added at the end.
    int width = 8 + 18 + 9 + QFontMetrics(systemFont(12.5)).horizontalAdvance(text()) + 9 + 8;
    // An unset m_isOn counts as false: no check mark and no room for one.
    if (m_isOn.value_or(false))
        width += 10 + 9;
    if (m_shortcut)
        width += QFontMetrics(systemFont(11)).horizontalAdvance(*m_shortcut) + 9;
    return {width + 8, 6 + 18 + 6};
}

void ComposerMenuRow::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ComposerMenuRow::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ComposerMenuRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_hovering) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(primary(this), 0.07));
        painter.drawRoundedRect(QRectF(rect()), 4, 4);
    }
    qreal x = 8;
    drawSymbol(painter, QRectF(x, 0, 18, height()), m_symbol, 12, secondary(this), this);
    x += 18 + 9;
    // Moves left past each item drawn, and the title gets what remains. In a 200-pixel row it
    // starts at 192; a 30-pixel shortcut takes it to 153 and a check mark to 134, leaving the
    // title 35 to 134.
    qreal right = width() - 8;
    // Set before the shortcut is measured, since the painter's metrics follow its current font.
    painter.setFont(systemFont(11));
    if (m_shortcut) {
        const int w = painter.fontMetrics().horizontalAdvance(*m_shortcut);
        painter.setPen(withOpacity(secondary(this), 0.65));
        painter.drawText(QRectF(right - w, 0, w, height()), Qt::AlignVCenter, *m_shortcut);
        right -= w + 9;
    }
    if (m_isOn.value_or(false)) {
        drawSymbol(painter, QRectF(right - 10, 0, 10, height()), QStringLiteral("checkmark"), 10, Brand::accent,
                   this);
        right -= 10 + 9;
    }
    painter.setFont(systemFont(12.5));
    painter.setPen(primary(this));
    painter.drawText(QRectF(x, 0, right - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace mirovanti
