/*
 * Two clickable capsules that measure their text once, at construction, and paint themselves. The
 * citation chip selects its tab in the shared browser and repaints when that browser changes; the
 * skill chip runs the callback it was given. Each sizeHint adds up the same insets, gaps and fonts
 * that the matching paintEvent steps through, so a change to one must be repeated in the other or
 * the text no longer fits.
 */
#include "app/Views/BrowserActivity/BrowserChips.h"

#include "app/Style/Brand.h"
#include "app/Style/ComposerStyle.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/BrowserActivity/BrowserTabDot.h"
#include "app/Web/GlobalBrowser.h"
#include "app/Widgets/SettingsBlocks.h"

#include <QPainter>
#include <cmath>

namespace mirovanti {

namespace {

constexpr int citeChipHeight = 18;
constexpr int citeChipInset = 6;
constexpr int citeChipGap = 4;
constexpr int skillChipInsetX = 8;
constexpr int skillChipInsetY = 3;
constexpr int skillChipGap = 6;

QFont citeNumberFont() { return systemFont(10, QFont::DemiBold); }

// The soft accent reads on a dark ground only; on a light one its deeper form.
QColor skillChipText(const QPalette& palette)
{
    return colorScheme(palette) == ColorScheme::dark ? Brand::accentSoft : QColor(20, 133, 96);
}

void paintCapsule(QPainter& painter, const QRectF& rect, const QColor& fill)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    // A radius of half the height makes the ends full half circles: 9 for a chip 18 high.
    painter.drawRoundedRect(rect, rect.height() / 2, rect.height() / 2);
}

} // namespace

BrowserCiteChip::BrowserCiteChip(int n, const QUuid& tabID, const QString& host, QWidget* parent)
    : QAbstractButton(parent)
    , m_tabID(tabID)
    , m_browser(GlobalBrowser::shared())
{
    setCursor(Qt::PointingHandCursor);
    // Hover tracking makes Qt repaint on enter and leave; without it the underMouse test in
    // paintEvent would not show at once.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    // Must come before the fixed size is set, because sizeHint measures this text.
    setText(QString::number(n));
    setToolTip(plainTooltip(host));
    setAccessibleName(QStringLiteral("Open source ") + QString::number(n));
    setFixedSize(sizeHint());
    connect(this, &QAbstractButton::clicked, this, [this] { m_browser.select(m_tabID); });
    // The dot's colour is worked out from the browser at paint time, so a change there needs a
    // repaint but no new size.
    connect(&m_browser, &GlobalBrowser::changed, this, qOverload<>(&QWidget::update));
}

QSize BrowserCiteChip::sizeHint() const
{
    const qreal number = QFontMetricsF(citeNumberFont()).horizontalAdvance(text());
    // The bare 6 is the room for the dot. With a number 7 wide the chip is 2 * 6 + 6 + 4 + 7 = 29.
    return {int(std::ceil(2 * citeChipInset + 6 + citeChipGap + number)), citeChipHeight};
}

void BrowserCiteChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal hovered = underMouse() || isDown() ? 0.12 : 0.07;
    paintCapsule(painter, QRectF(rect()), withOpacity(labelColor(LabelLevel::primary, palette()), hovered));
    // The dot's point lies in the middle of its 6-point slot, at x = 6 + 3 = 9; the number starts
    // at 6 + 6 + 4 = 16.
    BrowserTabDot::paint(painter, QPointF(citeChipInset + 3, height() / 2.0),
                         BrowserTabDot::shownColor(m_tabID, TintColor::blue, m_browser, palette()), palette(), false);
    painter.setFont(citeNumberFont());
    painter.setPen(labelColor(LabelLevel::secondary, palette()));
    painter.drawText(QRectF(citeChipInset + 6 + citeChipGap, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft,
                     text());
}

BrowserSkillChip::BrowserSkillChip(const QString& name, std::function<void()> onOpen, QWidget* parent)
    : QAbstractButton(parent)
    , m_name(name)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    // This string is not what gets painted: paintEvent draws the lead-in and the name separately,
    // in two weights.
    setText(QStringLiteral("Using skill ") + name);
    setAccessibleName(QStringLiteral("Using skill ") + name);
    setFixedSize(sizeHint());
    connect(this, &QAbstractButton::clicked, this, [onOpen = std::move(onOpen)] {
        // An empty callback is accepted, and a click then does nothing; calling it unchecked would
        // throw.
        if (onOpen)
            onOpen();
    });
}

QSize BrowserSkillChip::sizeHint() const
{
    const QFontMetricsF regular(systemFont(12));
    const QFontMetricsF bold(systemFont(12, QFont::DemiBold));
    // The 13 is the symbol's box. With a lead-in 60 wide and a name 40 wide this gives 16 + 13 + 6
    // + 60 + 6 + 40 = 141.
    const qreal width = 2 * skillChipInsetX + 13 + skillChipGap + regular.horizontalAdvance(QStringLiteral("Using skill"))
                        + skillChipGap + bold.horizontalAdvance(m_name);
    return {int(std::ceil(width)), int(std::ceil(regular.height())) + 2 * skillChipInsetY};
}

void BrowserSkillChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintCapsule(painter, QRectF(rect()), withOpacity(Brand::accent, underMouse() || isDown() ? 0.16 : 0.10));
    const QColor color = skillChipText(palette());
    qreal x = skillChipInsetX;
    ComposerStyle::drawSymbol(painter, QRectF(x, 0, 13, height()), QStringLiteral("wand.and.stars"), 12, color, this);
    x += 13 + skillChipGap;
    const QFont regular = systemFont(12);
    painter.setFont(regular);
    painter.setPen(color);
    const QString lead = QStringLiteral("Using skill");
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, lead);
    // The lead-in must be measured in the regular font, as in sizeHint. In the example there, x
    // goes from 27 to 27 + 60 + 6 = 93, leaving 48: the name's 40 and the right inset of 8.
    x += QFontMetricsF(regular).horizontalAdvance(lead) + skillChipGap;
    painter.setFont(systemFont(12, QFont::DemiBold));
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, m_name);
}

} // namespace mirovanti
