/*
 * Paints a flat icon button by hand and fades its hover highlight in and out. Enter and leave
 * events start the fade, whose steps write the hover strength and ask for a repaint, and painting
 * turns that strength into the highlight's opacity. The caption is fixed at construction, while
 * symbol, selection and menu can change later.
 */
#include "app/Views/Workspace/InlineActionIcon.h"

#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Style/Brand.h"
#include "app/Widgets/WorkingRing.h"

#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QVariantAnimation>

namespace mirovanti {

namespace {

constexpr qreal inlineIconGlyph = 13;

QFont inlineIconFont() { return systemFont(12, QFont::Medium); }

} // namespace

InlineActionIcon::InlineActionIcon(const QString& symbol, bool selected, const std::optional<QString>& title,
                                   QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_selected(selected)
    , m_title(title)
    , m_hoverFade(new QVariantAnimation(this))
{
    setCursor(Qt::PointingHandCursor);
    // Tab can focus the button but a click does not, so clicking leaves the keyboard focus where
    // it was.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Painting uses m_title; the base class's text is set too, as Qt's accessibility support reads
    // a button's name from it.
    if (title)
        setText(*title);
    m_hoverFade->setDuration(120);
    m_hoverFade->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_hoverFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_hover = value.toReal();
        update();
    });
    // The menu is looked up at the click, so it can be set or replaced after construction.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_menu)
            m_menu->popup(mapToGlobal(QPoint(0, height() + 4)));
    });
}

void InlineActionIcon::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    update();
}

void InlineActionIcon::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

// Only the pointer is kept and no ownership is taken, so the menu must outlive its use here.
void InlineActionIcon::setMenu(QMenu* menu)
{
    m_menu = menu;
}

QSize InlineActionIcon::sizeHint() const
{
    if (!m_title)
        return {28, 26};
    // The paddings, glyph and gap come to 8 + 13 + 5 + 8 = 34, so a caption 40 wide gives a width
    // of 74.
    const qreal width = 8 + inlineIconGlyph + 5 + QFontMetricsF(inlineIconFont()).horizontalAdvance(*m_title) + 8;
    return {std::max(28, int(std::ceil(width))), 26};
}

void InlineActionIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = labelColor(LabelLevel::primary, palette());
    // Half a pixel in on each side keeps the one-wide outline inside the widget.
    const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_selected) {
        painter.setPen(QPen(withOpacity(Brand::accent, 0.22), 1));
        painter.setBrush(withOpacity(Brand::accent, 0.16));
        painter.drawRoundedRect(face, 7, 7);
    } else if (isEnabled() && m_hover > 0) {
        painter.setPen(Qt::NoPen);
        // Halfway through a fade m_hover is 0.5 and the opacity 0.04.
        painter.setBrush(withOpacity(primary, 0.08 * m_hover));
        painter.drawRoundedRect(face, 7, 7);
    }
    const QColor ink = m_selected ? Brand::accent : withOpacity(primary, isEnabled() ? 0.8 : 0.3);
    const QFontMetricsF metrics(inlineIconFont());
    const qreal content = inlineIconGlyph + (m_title ? 5 + metrics.horizontalAdvance(*m_title) : 0);
    // Glyph and caption are centred as one block: without a caption in a 28 wide button, x is (28
    // - 13) / 2 = 7.5.
    qreal x = (width() - content) / 2;
    painter.drawPixmap(QPointF(x, (height() - inlineIconGlyph) / 2),
                       symbolPixmap(m_symbol, ink, inlineIconGlyph, devicePixelRatioF()));
    if (m_title) {
        x += inlineIconGlyph + 5;
        painter.setFont(inlineIconFont());
        painter.setPen(ink);
        painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, *m_title);
    }
}

void InlineActionIcon::fadeHover(bool in)
{
    m_hoverFade->stop();
    if (reduceMotion()) {
        m_hover = in ? 1 : 0;
        update();
        return;
    }
    // The fade starts from the current strength, so a pointer that leaves at 0.6 fades from 0.6 to
    // 0 without a jump.
    m_hoverFade->setStartValue(m_hover);
    m_hoverFade->setEndValue(in ? 1.0 : 0.0);
    m_hoverFade->start();
}

void InlineActionIcon::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    fadeHover(true);
}

void InlineActionIcon::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    fadeHover(false);
}

} // namespace mirovanti
