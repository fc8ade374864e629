/*
 * Lays out one phone link card and redraws it from a single set of values. setValues() stores a
 * changed set and refresh() carries it into every label, icon and button, so no widget holds state
 * of its own. The static text functions work without a card, which lets others format the same
 * title and countdown. The card makes no decision itself: a click on Retry is only passed on as a
 * signal.
 */
#include "app/Views/Account/LinkApprovalView.h"

#include "app/Style/AppFonts.h"
#include "app/Style/AppPalette.h"
#include "app/Style/Brand.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Widgets/WorkingRing.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace mirovanti {

namespace {

// The icon tile beside the text: the accent at 14 % behind the symbol.
class LinkApprovalTile : public QWidget {
public:
    explicit LinkApprovalTile(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(40, 44);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = Brand::accent;
        fill.setAlphaF(0.14);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(rect(), 10, 10);
    }
};

QLabel* linkApprovalLabel(qreal size, QFont::Weight weight, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Phone names, e-mail addresses and error texts come from outside the view; as plain text, any
    // markup in them is shown literally.
    label->setTextFormat(Qt::PlainText);
    label->setFont(systemFont(size, weight));
    return label;
}

// Changes only the text colour in the label's own palette. That copy no longer follows the theme,
// which is why changeEvent() has to tint again.
void tintLabel(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

QString LinkApprovalView::title(const Values& values)
{
    // Completion is tested before the error, so a success wins over an error left from an earlier
    // attempt.
    if (values.completed)
        return values.phoneName + QStringLiteral(" connected")
            + (values.serverName ? QStringLiteral(" to ") + *values.serverName : QString());
    if (values.error)
        return QStringLiteral("Couldn’t connect ") + values.phoneName;
    return QStringLiteral("Connecting ") + values.phoneName + QStringLiteral("…");
}

QString LinkApprovalView::expiryText(int remaining)
{
    // Clamped because the remaining time turns negative after the expiry. 125 seconds give "2:05",
    // and -3 gives "0:00".
    const int left = std::max(remaining, 0);
    return QStringLiteral("Expires in %1:%2").arg(left / 60).arg(left % 60, 2, 10, QLatin1Char('0'));
}

QString LinkApprovalView::spokenExpiry(int remaining)
{
    return QStringLiteral("Expires in %1 seconds").arg(std::max(remaining, 0));
}

int LinkApprovalView::remainingSeconds(double expires, double now)
{
    // Rounding up keeps 0.2 seconds at 1, so the count reaches 0 only once the expiry has come.
    return int(std::ceil(expires - now));
}

LinkApprovalView::LinkApprovalView(QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    m_tile = new LinkApprovalTile(this);
    auto* tileLayout = new QHBoxLayout(m_tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    m_icon = new SymbolView(QStringLiteral("iphone"), 21, m_tile);
    m_icon->setTint(Brand::accent);
    tileLayout->addWidget(m_icon, 0, Qt::AlignCenter);
    header->addWidget(m_tile, 0, Qt::AlignTop);

    auto* text = new QVBoxLayout;
    text->setSpacing(5);
    m_title = linkApprovalLabel(13, QFont::DemiBold, this);
    m_title->setWordWrap(true);
    text->addWidget(m_title);
    auto* destinationRow = new QHBoxLayout;
    destinationRow->setSpacing(5);
    m_destinationIcon = new SymbolView(QStringLiteral("desktopcomputer"), 12, this);
    destinationRow->addWidget(m_destinationIcon, 0, Qt::AlignVCenter);
    m_destination = linkApprovalLabel(12, QFont::Normal, this);
    destinationRow->addWidget(m_destination, 1);
    text->addLayout(destinationRow);
    m_email = linkApprovalLabel(11, QFont::Normal, this);
    // Lets the label become narrower than its text; otherwise a long address would hold the card
    // wide and never be elided.
    m_email->setMinimumWidth(1);
    text->addWidget(m_email);
    header->addLayout(text, 1);
    column->addLayout(header);

    m_error = linkApprovalLabel(11, QFont::Normal, this);
    m_error->setWordWrap(true);
    column->addWidget(m_error);

    // The countdown, spinner and Retry share one parent, so refresh() can hide or disable them
    // together.
    m_status = new QWidget(this);
    auto* status = new QHBoxLayout(m_status);
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(8);
    m_expiry = new QLabel(m_status);
    m_expiry->setTextFormat(Qt::PlainText);
    m_expiry->setFont(monospacedFont(10));
    status->addWidget(m_expiry);
    status->addStretch(1);
    m_spinner = new WorkingRing(Brand::accent, 12, 1.5, m_status);
    status->addWidget(m_spinner);
    auto* retry = new QPushButton(QStringLiteral("Retry"), m_status);
    // Keeps Return in a surrounding dialog from pressing Retry.
    retry->setAutoDefault(false);
    connect(retry, &QAbstractButton::clicked, this, &LinkApprovalView::retryClicked);
    m_retry = retry;
    status->addWidget(m_retry);
    column->addWidget(m_status);

    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 26));
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 4);
    setGraphicsEffect(shadow);
    // Fills the card from the default values; it touches every child widget, so it must come after
    // all of them are created.
    refresh();
}

void LinkApprovalView::setValues(const Values& values)
{
    // Callers send values every second, and an unchanged set costs no relayout or repaint.
    if (values == m_values)
        return;
    m_values = values;
    refresh();
}

void LinkApprovalView::refresh()
{
    const QPalette& colors = palette();
    m_icon->setName(m_values.completed ? QStringLiteral("checkmark") : QStringLiteral("iphone"));
    m_title->setText(title(m_values));
    tintLabel(m_title, labelColor(LabelLevel::primary, colors));
    m_destinationIcon->setName(m_values.serverName ? QStringLiteral("server.rack") : QStringLiteral("desktopcomputer"));
    m_destinationIcon->setTint(labelColor(LabelLevel::secondary, colors));
    m_destination->setText(m_values.serverName ? QStringLiteral("to ") + *m_values.serverName
                                               : QStringLiteral("to this computer"));
    tintLabel(m_destination, labelColor(LabelLevel::secondary, colors));
    m_email->setToolTip(m_values.email);
    tintLabel(m_email, labelColor(LabelLevel::secondary, colors));
    // Needs the new address in m_values, which is set before refresh() runs.
    elideEmail();
    m_error->setText(m_values.error.value_or(QString()));
    tintLabel(m_error, systemColor(TintColor::red, colors));
    // An error that is still set stays hidden once the link is completed.
    m_error->setVisible(!m_values.completed && m_values.error.has_value());
    m_status->setVisible(!m_values.completed);
    QColor faint = labelColor(LabelLevel::secondary, colors);
    // Multiplies the colour's own alpha instead of replacing it, so a label colour that is already
    // translucent gets fainter still.
    faint.setAlphaF(faint.alphaF() * 0.65);
    tintLabel(m_expiry, faint);
    m_expiry->setText(expiryText(m_values.remaining));
    m_expiry->setAccessibleName(spokenExpiry(m_values.remaining));
    m_spinner->setVisible(m_values.isWorking);
    // Retry stays visible during a new attempt while the error is still set; the disabled row
    // below keeps it from being clicked twice.
    m_retry->setVisible(m_values.error.has_value());
    // Disabling the row also disables Retry, both while a decision runs and once less than a whole
    // second count of 1 is left.
    m_status->setEnabled(!m_values.isWorking && m_values.remaining >= 1);
}

void LinkApprovalView::elideEmail()
{
    // Elides from the stored address, not from the label's current text, so characters return when
    // the card grows. The floor of 40 covers the time before the first layout, when the width may
    // be tiny.
    m_email->setText(m_email->fontMetrics().elidedText(m_values.email, Qt::ElideMiddle, std::max(m_email->width(), 40)));
}

void LinkApprovalView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    elideEmail();
}

void LinkApprovalView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The tints were copied into the labels and icons from the old palette and must be set again.
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

void LinkApprovalView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 1 pixel pen is centred on its path, so half a pixel of inset keeps the outline inside
    // the widget.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor outline = labelColor(LabelLevel::primary, palette());
    outline.setAlphaF(0.09);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(appSurface(colorScheme(palette())));
    painter.drawRoundedRect(card, 14, 14);
}

} // namespace mirovanti
