/*
 * Provides the small labels, initials tile and flat text buttons that the canvas views are put
 * together from. The label keeps its whole text apart from the cut one and cuts again at each
 * resize. Colours are taken from the palette while painting or through a palette role, so the
 * pieces follow a change of theme.
 */
#include "app/Views/CanvasHome/CanvasHomeParts.h"

#include "app/Brisenta/BrisentaProjects.h"
#include "app/Style/AppFonts.h"
#include "app/Style/Brand.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"

#include <QPainter>
#include <QAbstractButton>

namespace mirovanti {

CanvasElidedLabel::CanvasElidedLabel(Qt::TextElideMode mode, QWidget* parent)
    : QLabel(parent)
    , m_mode(mode)
{
    // With an ignored width the layout disregards the hint's width, so a long path or link can't
    // widen its row; the label gets what is left.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setTextFormat(Qt::PlainText);
}

void CanvasElidedLabel::setFullText(const QString& text)
{
    m_full = text;
    setToolTip(text);
    cut();
}

QSize CanvasElidedLabel::minimumSizeHint() const
{
    return {0, fontMetrics().height()};
}

QSize CanvasElidedLabel::sizeHint() const
{
    // Measured on the whole text and not the cut one, so cutting does not make the hint shrink.
    return {fontMetrics().horizontalAdvance(m_full), fontMetrics().height()};
}

void CanvasElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    cut();
}

void CanvasElidedLabel::cut()
{
    const QString shown = fontMetrics().elidedText(m_full, m_mode, std::max(0, width()));
    // Setting the text makes the layout run again, which can resize the label and lead back here;
    // skipping an unchanged text avoids that extra round.
    if (shown != text())
        setText(shown);
}

CanvasInitialsTile::CanvasInitialsTile(int side, QWidget* parent)
    : QWidget(parent)
    , m_side(side)
{
    setFixedSize(side, side);
}

void CanvasInitialsTile::setInitials(const QString& initials)
{
    if (initials == m_initials)
        return;
    m_initials = initials;
    update();
}

void CanvasInitialsTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = labelColor(LabelLevel::primary, palette());
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(primary, 0.07));
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
    painter.setPen(labelColor(LabelLevel::secondary, palette()));
    // The letters scale with the tile: a side of 30 gives a size of 11.4.
    painter.setFont(systemFont(m_side * 0.38, QFont::DemiBold));
    painter.drawText(rect(), Qt::AlignCenter, m_initials);
}

QString canvasInitials(const QString& text)
{
    // Borrows the project's own rule for initials through a throwaway project with just this text
    // filled in, so both give the same letters.
    return BrisentaProject {{}, text, {}, 0, 0, {}}.initials();
}

namespace {

class CanvasTextButton : public QAbstractButton {
public:
    CanvasTextButton(const QString& title, CanvasTextTone tone, const QString& symbol, QWidget* parent)
        : QAbstractButton(parent)
        , m_tone(tone)
        , m_symbol(symbol)
    {
        setText(title);
        setFont(systemFont(12, QFont::Medium));
        setCursor(Qt::PointingHandCursor);
        // Tab reaches the button, but a click leaves the focus where it was, for example in a
        // field beside it.
        setFocusPolicy(Qt::TabFocus);
    }

    QSize sizeHint() const override
    {
        // Must match paintEvent: 19 is the symbol's 14 and a gap of 5, and the 12 below is 6 at
        // each side. A title 30 wide with a symbol asks for 30 + 19 + 12 = 61.
        const int symbolWidth = m_symbol.isEmpty() ? 0 : 19;
        return {fontMetrics().horizontalAdvance(text()) + symbolWidth + 12, fontMetrics().height() + 8};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor color = m_tone == CanvasTextTone::accent   ? Brand::accent
                       : m_tone == CanvasTextTone::danger ? systemColor(TintColor::red, palette())
                                                          : labelColor(LabelLevel::secondary, palette());
        // Disabled is tested first, so it wins over the tone and the pressed look.
        if (!isEnabled())
            color = labelColor(LabelLevel::tertiary, palette());
        else if (isDown())
            color = withOpacity(color, 0.6);
        int x = 6;
        if (!m_symbol.isEmpty()) {
            const QPixmap symbol = symbolPixmap(m_symbol, color, 14, devicePixelRatioF());
            painter.drawPixmap(QPointF(x, (height() - 14) / 2.0), symbol);
            x += 19;
        }
        painter.setPen(color);
        painter.setFont(font());
        painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    CanvasTextTone m_tone;
    QString m_symbol;
};

} // namespace

QAbstractButton* canvasTextButton(const QString& title, CanvasTextTone tone, QWidget* parent, const QString& symbol)
{
    return new CanvasTextButton(title, tone, symbol, parent);
}

QLabel* canvasCaption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = systemFont(10, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    label->setFont(font);
    dimLabel(label);
    return label;
}

void dimLabel(QLabel* label)
{
    // A role rather than a fixed colour, so the label follows later palette changes.
    label->setForegroundRole(QPalette::PlaceholderText);
}

} // namespace mirovanti
