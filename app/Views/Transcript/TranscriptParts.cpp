/*
 * Building blocks shared by the transcript's views: painters for cards and badges, a height
 * helper, buttons that paint themselves, a selectable label and a text block of limited height.
 * PlainButton supplies cursor, focus and hover behaviour, and its subclasses add size and
 * painting. The text block puts a SelectableText into a scroll area without bars and takes its own
 * height from that label. The buttons look up colours while painting, but SelectableText stores
 * its colour in its palette and so has to renew it when palettes change.
 */
#include "app/Views/Transcript/TranscriptParts.h"
#include "app/Style/SystemStyle.h"

#include "core/Transcript/FoldedLineModel.h"

#include <QEvent>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>

namespace mirovanti {

void paintRoundedCard(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill, const QColor& border,
                      qreal borderWidth)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect, radius, radius);
    if (borderWidth > 0) {
        const qreal inset = borderWidth / 2;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(border, borderWidth));
        const QRectF edge = rect.adjusted(inset, inset, -inset, -inset);
        painter.drawRoundedRect(edge, std::max(radius - inset, 0.0), std::max(radius - inset, 0.0));
    }
    painter.restore();
}

// A negative result means that the layout's height does not depend on its width; the height of its
// size hint is used then.
int layoutHeightForWidth(const QLayout& layout, int width)
{
    const int height = layout.totalHeightForWidth(width);
    return height >= 0 ? height : layout.totalSizeHint().height();
}

// The 10 extra pixels leave 5 on either side, as paintBadge centres the text.
qreal badgeWidth(const QFont& font, const QString& text)
{
    return QFontMetricsF(font).horizontalAdvance(text) + 10;
}

void paintBadge(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor fill = color;
    // Scales the colour's own alpha instead of replacing it: an opaque colour gets a fill of 0.16,
    // a half transparent one 0.08.
    fill.setAlphaF(color.alphaF() * 0.16f);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    painter.setPen(color);
    painter.setFont(font);
    painter.drawText(rect, Qt::AlignCenter, text);
    painter.restore();
}

PlainButton::PlainButton(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

// WA_Hover makes Qt send these events. Repainting on both lets a subclass simply ask underMouse()
// in its paintEvent, as PlainTextButton does.
bool PlainButton::event(QEvent* event)
{
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
        update();
    return QAbstractButton::event(event);
}

PlainTextButton::PlainTextButton(const QString& title, QMargins padding, bool highlights, QWidget* parent)
    : PlainButton(parent), m_padding(padding), m_highlights(highlights)
{
    setText(title);
    setFont(systemFont(11));
}

// One spare pixel is added to the width: a text of 40.2 px with 6 px padding on each side gives 41
// + 12 + 1 = 54.
QSize PlainTextButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return {int(std::ceil(metrics.horizontalAdvance(text()))) + m_padding.left() + m_padding.right() + 1,
            int(std::ceil(metrics.height())) + m_padding.top() + m_padding.bottom()};
}

void PlainTextButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(labelColor(m_highlights && underMouse() ? LabelLevel::primary : LabelLevel::secondary, palette()));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

TintCapsuleButton::TintCapsuleButton(TintColor tint, QWidget* parent) : PlainButton(parent), m_tint(tint)
{
    setFont(systemFont(11, QFont::Medium));
}

void TintCapsuleButton::setTint(TintColor tint)
{
    m_tint = tint;
    update();
}

QSize TintCapsuleButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return {int(std::ceil(metrics.horizontalAdvance(text()))) + 21, int(std::ceil(metrics.height())) + 8};
}

void TintCapsuleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    const bool enabled = isEnabled();
    painter.setPen(Qt::NoPen);
    painter.setBrush(enabled ? systemColor(m_tint, palette()) : withOpacity(labelColor(LabelLevel::primary, palette()), 0.05));
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.setPen(enabled ? QColor(Qt::white) : withOpacity(labelColor(LabelLevel::secondary, palette()), 0.65));
    painter.drawText(box, Qt::AlignCenter, text());
}

SelectableText::SelectableText(const QString& text, const QFont& font, Color color, QWidget* parent)
    : QLabel(parent), m_color(std::move(color))
{
    // QLabel would otherwise guess the format, and text that looks like HTML would be rendered
    // instead of shown as written.
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(font);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setCursor(Qt::IBeamCursor);
    // Inside a scroll area the role would follow the viewport's base
    // background and draw in the text colour instead of ours.
    setForegroundRole(QPalette::WindowText);
    applyColor();
}

void SelectableText::setColor(Color color)
{
    m_color = std::move(color);
    applyColor();
}

// The colour function gets the parent's palette, because this label's own WindowText is already
// the colour set here last; a label without a parent has only its own. setPalette sends a
// PaletteChange before it returns, and m_applying lets changeEvent tell it from an outside change.
// Without the flag each run would queue the next one. With no colour function the palette stays as
// it is.
void SelectableText::applyColor()
{
    if (!m_color)
        return;
    m_applying = true;
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, m_color(parentWidget() ? parentWidget()->palette() : palette));
    setPalette(palette);
    m_applying = false;
}

// Remembers the height for each width asked, since layouts ask repeatedly and each answer means
// wrapping the whole text again. Only a new text or font empties the cache, so contents margins
// have to be set before the first measurement, as TranscriptTextBlock does.
int SelectableText::heightForWidth(int width) const
{
    if (m_measuredText != text() || m_measuredFont != font()) {
        m_heights.clear();
        m_measuredText = text();
        m_measuredFont = font();
    }
    if (const auto known = m_heights.constFind(width); known != m_heights.cend())
        return *known;
    const int height = QLabel::heightForWidth(width);
    m_heights.insert(width, height);
    return height;
}

void SelectableText::changeEvent(QEvent* event)
{
    // Palettes change widget by widget in no set order: take the parent's
    // once every widget has its new one.
    if (event->type() == QEvent::ParentChange || (event->type() == QEvent::PaletteChange && !m_applying))
        QMetaObject::invokeMethod(this, &SelectableText::applyColor, Qt::QueuedConnection);
    QLabel::changeEvent(event);
}

TranscriptTextBlock::TranscriptTextBlock(const QString& text, SelectableText::Color tone, QWidget* parent)
    : QWidget(parent)
    , m_scroll(new QScrollArea(this))
    , m_label(new SelectableText(FoldedLineModel::blockText(text), monospacedFont(10.5), std::move(tone)))
{
    m_label->setContentsMargins(8, 8, 8, 8);
    m_label->setAutoFillBackground(false);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The label's size is set by resizeEvent, so the scroll area must not fit it to the viewport.
    m_scroll->setWidgetResizable(false);
    m_scroll->setWidget(m_label);
    // The card shows through the scroll area.
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget turns the label's background fill on, so it has to be switched off
    // again after that call.
    m_label->setAutoFillBackground(false);
    m_label->adjustSize();
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QString TranscriptTextBlock::text() const
{
    return m_label->text();
}

// With a block 300 px wide and a longest word that needs 420, the label becomes 420 wide, and its
// other lines wrap at 420 too.
int TranscriptTextBlock::labelWidth(int width) const
{
    // Lines wrap at the block's width; only a word longer than that takes the text sideways.
    return std::max(width, m_label->minimumSizeHint().width());
}

// Measured at the label's width, not the block's, so that the lines wrap as they will after
// resizeEvent. Text taller than maxHeight is cut there.
int TranscriptTextBlock::heightForWidth(int width) const
{
    return std::min(maxHeight, m_label->heightForWidth(labelWidth(width)));
}

QSize TranscriptTextBlock::sizeHint() const
{
    const int width = m_label->sizeHint().width();
    return {width, heightForWidth(width)};
}

void TranscriptTextBlock::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // No layout holds the scroll area, so it follows the block's size only through this call.
    m_scroll->setGeometry(rect());
    // Only sideways: a taller text is cut at the block's height, so a
    // wheel turned over it scrolls the transcript.
    m_label->resize(labelWidth(width()), height());
}

void TranscriptTextBlock::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintRoundedCard(painter, QRectF(rect()), 6, withOpacity(labelColor(LabelLevel::primary, palette()), 0.035), withOpacity(labelColor(LabelLevel::primary, palette()), 0.05));
}

} // namespace mirovanti
