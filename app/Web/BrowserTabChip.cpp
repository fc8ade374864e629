/*
 * Draws one tab of the strip from a single Look value, with the hover state kept beside it.
 * setLook stores a Look that differs and calls apply, which derives sizes, texts, colours and
 * child visibility from it; a palette change runs apply again. The pointer handlers touch just the
 * close button and the background that paintEvent tints. A click on the close button goes out
 * through onClose, while selection comes back in as a new Look from the owner.
 */
#include "app/Web/BrowserTabChip.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Widgets/SettingsBlocks.h"
#include "app/Widgets/SymbolButton.h"
#include "app/Widgets/WorkingRing.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace mirovanti {

namespace {

// The capsule of the driving agent's badge, in the chip's tint.
class ChipAgentBadge : public QWidget {
public:
    using QWidget::QWidget;
    QColor fill;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        // Half the height as the corner radius turns the rectangle into a capsule: a badge 18 high
        // gets corners of radius 9.
        const qreal radius = height() / 2.0;
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }
};

// Two top corners rounded, the bottom ones square.
QPainterPath chipShape(const QRectF& rect, qreal radius)
{
    // Runs clockwise from the bottom left. Each arc's box is twice the radius wide, and a sweep of
    // -90 is clockwise in Qt: the first arc goes from 180 degrees (left) to 90 (top), the second
    // from 90 to 0 (right).
    QPainterPath path;
    path.moveTo(rect.bottomLeft());
    path.lineTo(rect.left(), rect.top() + radius);
    path.arcTo(QRectF(rect.left(), rect.top(), 2 * radius, 2 * radius), 180, -90);
    path.lineTo(rect.right() - radius, rect.top());
    path.arcTo(QRectF(rect.right() - 2 * radius, rect.top(), 2 * radius, 2 * radius), 90, -90);
    path.lineTo(rect.bottomRight());
    path.closeSubpath();
    return path;
}

// Page titles and addresses are shown as they are, never as markup, line break kept.
QString chipTooltip(const QString& text)
{
    // Escaping turns a title such as "<b>" into plain characters, and the explicit paragraph makes
    // Qt treat the text as rich text, so the escapes are resolved and not shown literally.
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

QString closeTabTooltip(bool compact)
{
    if (compact)
        return QStringLiteral("Close tab");
    return QStringLiteral("Close tab (%1)").arg(QKeySequence(Qt::CTRL | Qt::Key_W).toString(QKeySequence::NativeText));
}

} // namespace

BrowserTabChip::BrowserTabChip(QWidget* parent)
    : QAbstractButton(parent)
{
    // Checkable only so that the selection can be expressed as the checked state. nextCheckState
    // is overridden to do nothing, so a click does not toggle it; apply sets it from the Look.
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(9, 0, 9, 0);

    auto* badge = new ChipAgentBadge(this);
    m_badge = badge;
    auto* badgeRow = new QHBoxLayout(badge);
    badgeRow->setContentsMargins(6, 2, 6, 2);
    badgeRow->setSpacing(3);
    m_badgeSymbol = new SymbolView(QStringLiteral("sparkle"), 9, badge);
    m_badgeSymbol->setTint(QColor(0, 0, 0, 230));
    m_badgeName = new QLabel(badge);
    m_badgeName->setTextFormat(Qt::PlainText);
    m_badgeName->setFont(systemFont(10, QFont::DemiBold));
    QPalette dark = m_badgeName->palette();
    dark.setColor(QPalette::WindowText, QColor(0, 0, 0, 230));
    m_badgeName->setPalette(dark);
    badgeRow->addWidget(m_badgeSymbol);
    badgeRow->addWidget(m_badgeName);
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(badge);

    m_spinner = new ActivityMarkView(this);
    m_spinner->setFixedSize(10, 10);
    row->addWidget(m_spinner);
    m_symbol = new SymbolView(QStringLiteral("globe"), 10, this);
    row->addWidget(m_symbol);

    m_caption = new QLabel(this);
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    row->addWidget(m_caption);

    m_close = new SymbolButton(QStringLiteral("xmark"), QStringLiteral("Close tab"), 13, 8, this);
    m_close->setFocusPolicy(Qt::NoFocus);
    QSizePolicy keepsPlace = m_close->sizePolicy();
    // The hidden button still takes its space in the row, so the chip keeps its width as the
    // pointer comes and goes.
    keepsPlace.setRetainSizeWhenHidden(true);
    m_close->setSizePolicy(keepsPlace);
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        if (onClose)
            onClose();
    });
    row->addWidget(m_close);
    // These children let mouse events through to the chip, so a press on the caption or badge
    // counts as a click on the tab. The close button is left out because it takes its own clicks.
    for (QWidget* part : {static_cast<QWidget*>(badge), static_cast<QWidget*>(m_spinner),
                          static_cast<QWidget*>(m_symbol), static_cast<QWidget*>(m_caption)})
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Brings the children in line with the default Look at once; setLook would return early for a
    // Look equal to that default.
    apply();
}

// isHidden asks whether the badge itself was hidden, so the answer holds even while the chip or
// its window is not on screen. statusSymbol relies on the same test.
QWidget* BrowserTabChip::agentBadge() const { return m_badge->isHidden() ? nullptr : m_badge; }

QString BrowserTabChip::statusSymbol() const
{
    if (!m_spinner->isHidden())
        return QStringLiteral("spinner");
    return m_symbol->isHidden() ? QString() : m_symbol->name();
}

void BrowserTabChip::setLook(const Look& look)
{
    // An unchanged Look costs no relayout or repaint, so the owner may call this as often as it
    // likes.
    if (look == m_look)
        return;
    m_look = look;
    apply();
}

void BrowserTabChip::apply()
{
    const Look& look = m_look;
    const bool compact = look.isCompact;
    auto* row = static_cast<QHBoxLayout*>(layout());
    row->setContentsMargins(compact ? 4 : 9, 0, compact ? 4 : 9, 0);
    row->setSpacing(compact ? 4 : 6);
    setFixedHeight(compact ? 24 : 30);
    setChecked(look.isSelected);
    setToolTip(chipTooltip(look.tooltip));
    setAccessibleName(look.title);

    // A compact chip has room for the badge only when selected.
    const bool showsBadge = look.agent && (!compact || look.isSelected);
    m_badge->setVisible(showsBadge);
    if (look.agent) {
        static_cast<ChipAgentBadge*>(m_badge)->fill = look.tint;
        m_badgeName->setText(*look.agent);
        m_badge->setToolTip(look.agent->isEmpty() ? QStringLiteral("The agent is working in this tab")
                                                  : plainTooltip(*look.agent + QStringLiteral(" is working in this tab")));
        m_badge->update();
    }

    m_spinner->setVisible(look.isLoading);
    if (look.isLoading)
        m_spinner->setMark(labelColor(look.isSelected ? LabelLevel::primary : LabelLevel::secondary, palette()), 1.5,
                           0.7, ActivityRotation {1});
    // Loading replaces the symbol with the spinner. Otherwise a private tab keeps its symbol even
    // with an agent, while an ordinary tab with an agent has none. A compact, unselected agent tab
    // that is neither loading nor private thus shows just its caption.
    const bool symbol = !look.isLoading && (look.isPrivate || !look.agent);
    m_symbol->setVisible(symbol);
    if (look.isPrivate) {
        m_symbol->setName(QStringLiteral("eyeglasses"));
        m_symbol->setTint(systemColor(TintColor::purple, palette()));
    } else {
        m_symbol->setName(QStringLiteral("globe"));
        m_symbol->setTint(look.isSelected ? std::optional(labelColor(LabelLevel::primary, palette())) : std::nullopt);
    }

    const QFont font = systemFont(compact ? 11 : 12, look.isSelected ? QFont::DemiBold : QFont::Normal);
    m_caption->setFont(font);
    const int maxWidth = compact ? 100 : 160;
    const QFontMetrics metrics(font);
    const QString shown = metrics.elidedText(look.title, Qt::ElideRight, maxWidth);
    m_caption->setText(shown);
    // The label is as wide as its elided text plus one pixel of slack, up to the limit: text 70
    // wide gives 71, and text 160 wide stays at 160 in the regular size.
    m_caption->setFixedWidth(std::min(maxWidth, metrics.horizontalAdvance(shown) + 1));
    QPalette text = m_caption->palette();
    text.setColor(QPalette::WindowText, labelColor(look.isSelected ? LabelLevel::primary : LabelLevel::secondary, palette()));
    m_caption->setPalette(text);

    const int closeSide = compact ? 22 : 13;
    m_close->setFixedSize(closeSide, closeSide);
    m_close->setToolTip(closeTabTooltip(compact));
    // Hover is read here too, so a new Look arriving while the pointer is over the chip does not
    // hide the button.
    m_close->setVisible(m_hovering || look.isSelected);
    update();
}

void BrowserTabChip::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    m_close->setVisible(true);
    update();
    QAbstractButton::enterEvent(event);
}

void BrowserTabChip::leaveEvent(QEvent* event)
{
    m_hovering = false;
    m_close->setVisible(m_look.isSelected);
    update();
    QAbstractButton::leaveEvent(event);
}

void BrowserTabChip::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    // Colours are computed from the palette and stored in the children, so they must be worked out
    // again when it changes. apply sets palettes on children only and so does not bring this event
    // back to the chip.
    if (event->type() == QEvent::PaletteChange)
        apply();
}

void BrowserTabChip::paintEvent(QPaintEvent*)
{
    // Noted before the early return below, so a chip with no background to paint still reports its
    // place.
    Diagnostics::notePlace(QStringLiteral("place.browserTab.") + m_look.title, *this);
    // Selection wins over hover: a selected chip stays at 0.035 under the pointer, and an
    // unselected one goes from nothing to 0.07.
    const qreal opacity = m_look.isSelected ? 0.035 : m_hovering ? 0.07 : 0;
    if (opacity == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(chipShape(QRectF(rect()), 9), withOpacity(labelColor(LabelLevel::primary, palette()), opacity));
}

} // namespace mirovanti
