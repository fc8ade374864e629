/*
 * Draws the rounded card around a side panel and lays out a header row, a divider and a body that
 * its owner fills. The owner builds the header with the add functions from left to right, and
 * empties it with clearHeader() before building another. A refusal to widen is remembered in the
 * frame, so it also holds for a toggle added later. Painting gives the card its fill and outline,
 * while a mask set on each resize cuts the contents to the same corners.
 */
#include "app/Views/TerminalCard/SideCardFrame.h"

#include "app/Style/SystemStyle.h"
#include "app/Widgets/SymbolButton.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// The line under the header: the primary colour faintly, at 45 %.
class SideCardDivider : public QWidget {
public:
    explicit SideCardDivider(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), withOpacity(labelColor(LabelLevel::primary, palette()), 0.1 * 0.45));
    }
};

} // namespace

SideCardFrame::SideCardFrame(QWidget* parent)
    : QWidget(parent)
    , m_headerWidget(new QWidget(this))
    , m_header(new QHBoxLayout(m_headerWidget))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header->setContentsMargins(10, 7, 10, 7);
    m_header->setSpacing(6);
    column->addWidget(m_headerWidget);
    column->addWidget(new SideCardDivider(this));
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(0);
    // The body takes all the height that the header and the divider leave.
    column->addLayout(m_body, 1);
}

void SideCardFrame::clearHeader()
{
    // takeAt() hands over the layout item but not its widget, so both are disposed of, and spacers
    // have no widget. The widget may be the button whose click led here, so it is hidden now and
    // deleted later.
    while (QLayoutItem* item = m_header->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

void SideCardFrame::addGap()
{
    m_header->addSpacing(4);
    // The stretch pushes whatever is added afterwards to the right end.
    m_header->addStretch(1);
}

SymbolButton* SideCardFrame::addGlyphButton(const QString& symbol, const QString& help, std::function<void()> action,
                                            int symbolSize)
{
    auto* button = new SymbolButton(symbol, help, 20, symbolSize, m_headerWidget);
    // An empty action is allowed, for callers that connect the returned button themselves.
    connect(button, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
    m_header->addWidget(button);
    return button;
}

SymbolButton* SideCardFrame::addWidenToggle(bool wide, const QString& narrowHelp, QColor tint,
                                            std::function<void(bool)> setWide)
{
    // The state is fixed when the button is made: one made while wide asks for narrow, and the
    // other way round. A new state needs a new button.
    SymbolButton* button = addGlyphButton(
        wide ? QStringLiteral("arrow.down.right.and.arrow.up.left") : QStringLiteral("arrow.left.and.right.square"),
        wide ? QStringLiteral("Give the width back to the conversation") : narrowHelp,
        [wide, setWide = std::move(setWide)] { setWide(!wide); });
    if (wide) {
        button->setTint(tint);
    } else {
        // Only the button that would widen is remembered, as a refusal must not block the way back
        // to narrow.
        m_narrowToggle = button;
        if (!m_wideningRefusal.isEmpty())
            refuseWidening(m_wideningRefusal);
    }
    return button;
}

void SideCardFrame::refuseWidening(const QString& why)
{
    // Stored before the check, so a refusal that comes before there is a toggle is applied when
    // one is added.
    m_wideningRefusal = why;
    if (!m_narrowToggle)
        return;
    m_narrowToggle->setEnabled(false);
    m_narrowToggle->setToolTip(why);
}

SymbolButton* SideCardFrame::addFoldButton(const QString& accessibleName, std::function<void()> fold)
{
    SymbolButton* button = addGlyphButton(QStringLiteral("chevron.down"), QStringLiteral("Fold away"), std::move(fold),
                                          10);
    // The tooltip is the same on every fold button; the accessible name tells which card it folds.
    button->setAccessibleName(accessibleName);
    return button;
}

void SideCardFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // At a width of 200 the outline runs from 0.5 to 199.5, so its 1-wide stroke stays within the
    // widget.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    shape.addRoundedRect(card, cornerRadius, cornerRadius);
    const QColor primary = labelColor(LabelLevel::primary, palette());
    painter.fillPath(shape, withOpacity(primary, 0.035));
    painter.setPen(QPen(withOpacity(primary, 0.05), 1));
    painter.drawPath(shape);
}

void SideCardFrame::resizeEvent(QResizeEvent* event)
{
    // The body (a live terminal too) ends at the card's rounded edge.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    // The mask is in widget coordinates and does not scale, so it is made again for each size.
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
    QWidget::resizeEvent(event);
}

} // namespace mirovanti
