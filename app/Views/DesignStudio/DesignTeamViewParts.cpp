/*
 * Supplies the shared look of the design views: palette, label and button factories, an empty
 * state, path menu entries, and two widgets that paint themselves. The factories return widgets
 * owned by the parent they are given, so callers place them in a layout and don't delete them.
 * Colours are set through palettes, except for the borderless button's style sheet. OneLine and
 * Card draw from their current text, size and colours on each paint, so a resize needs no extra
 * handling.
 */
#include "app/Views/DesignStudio/DesignTeamViewParts.h"

#include "app/Style/AppFonts.h"
#include "app/Style/AppPalette.h"
#include "app/Style/Brand.h"
#include "app/Style/Symbols.h"
#include "app/Views/DesignStudio/DesignTeamImage.h"
#include "app/Widgets/LayoutClearing.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace mirovanti::DesignTeamLook {

void applyDarkPalette(QWidget& view)
{
    QPalette palette = view.palette();
    palette.setColor(QPalette::Window, Brand::base);
    palette.setColor(QPalette::WindowText, primary);
    palette.setColor(QPalette::Text, primary);
    palette.setColor(QPalette::Button, Brand::line);
    palette.setColor(QPalette::ButtonText, primary);
    palette.setColor(QPalette::Base, Brand::base);
    view.setPalette(palette);
    view.setAutoFillBackground(true);
}

QLabel* label(const QString& text, qreal points, QFont::Weight weight, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(systemFont(points, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// Escapes first, then wraps in a paragraph, so Qt sees rich text whose only tag is ours: "a<b" is
// passed on as "a&lt;b" and shown as "a<b". The pre-wrap style keeps line breaks and runs of
// spaces.
QString plainToolTip(const QString& text)
{
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

void wrapLines(QLabel& label, int lines)
{
    label.setWordWrap(true);
    label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The line height is read once, so the font must be set before this call. With a line spacing
    // of 15, two lines give a maximum height of 30.
    label.setMaximumHeight(label.fontMetrics().lineSpacing() * lines);
}

QPushButton* borderless(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 2px 4px; }"
                                         "QPushButton:disabled { color: %2; }")
                              .arg(Brand::accent.name(), Brand::line.name()));
    return button;
}

QWidget* emptyState(const QString& symbol, const QString& title, const QString& explanation, QWidget* parent)
{
    auto* view = new QWidget(parent);
    auto* outer = new QVBoxLayout(view);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch(1);
    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    column->addWidget(symbolLabel(symbol, Brand::accent, 26, view), 0, Qt::AlignHCenter);
    // On the view's own background: its text takes the appearance's colour.
    auto* heading = new QLabel(title, view);
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(systemFont(14, QFont::DemiBold));
    column->addWidget(heading, 0, Qt::AlignHCenter);
    QLabel* text = label(explanation, 12, QFont::Normal, Brand::textSecondary, view);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignHCenter);
    text->setMaximumWidth(360);
    text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Centred by stretches rather than by alignment, which would hold it to
    // its one-line hint: so it wraps to the width it gets, as many lines as it needs.
    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    // A factor of 1000 against 1 on either side gives the text nearly all the width until it
    // reaches its maximum of 360; the stretches then share what is left equally.
    centred->addWidget(text, 1000);
    centred->addStretch(1);
    column->addLayout(centred);
    outer->addLayout(column);
    outer->addStretch(1);
    return view;
}

void clear(QVBoxLayout& layout)
{
    clearLayout(&layout);
}

void addPathActions(QMenu& menu, const QString& root, const QString& path, bool refused)
{
    // Both actions capture the path by value, because they are triggered after this function's
    // reference parameters may be gone.
    QAction* copy = menu.addAction(QStringLiteral("Copy path"), [path] { DesignTeamFiles::copyPath(path); });
    QAction* show = menu.addAction(QStringLiteral("Show in File Manager"),
                                   [root, path] { DesignTeamFiles::reveal(root, {path}); });
    copy->setEnabled(!refused);
    show->setEnabled(!refused);
}

QSize OneLine::minimumSizeHint() const
{
    // A minimum width of zero lets a layout make the label narrower than its text, which is when
    // the cut in paintEvent() applies. The height stays that of a normal label.
    return QSize(0, QLabel::minimumSizeHint().height());
}

void OneLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    const QRect inside = contentsRect();
    painter.drawText(inside, Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text(), Qt::ElideRight, inside.width()));
}

Card::Card(qreal radius, QWidget* parent, QColor fill, std::optional<QColor> stroke)
    : QWidget(parent)
    , m_radius(radius)
    , m_fill(fill)
    , m_stroke(stroke)
{
    // What lies on the card (spinners, symbols, frames) is drawn as on any dark surface.
    setPalette(appPalette(ColorScheme::dark));
}

void Card::setStroke(const std::optional<QColor>& stroke)
{
    // The outline is read only while painting, so a change needs a repaint but no new layout.
    m_stroke = stroke;
    update();
}

void Card::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen 1 wide is centred on its path, so the half-pixel inset keeps the outline inside the
    // widget: at width 100 the path runs from 0.5 to 99.5 and the stroke covers 0 to 100.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(m_stroke ? QPen(*m_stroke, 1) : Qt::NoPen);
    painter.setBrush(m_fill);
    painter.drawRoundedRect(shape, m_radius, m_radius);
}

} // namespace mirovanti::DesignTeamLook
