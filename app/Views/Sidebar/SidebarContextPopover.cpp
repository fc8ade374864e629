/*
 * Shows a popup with a line of tint swatches above menu rows whose children unfold in place,
 * worked by pointer or keys. Painting, hit tests and scrolling all read placed, which lays the
 * entries out from m_items and m_expanded without regard to the scroll; m_scroll is applied
 * afterwards. Entries are known by id throughout, for hover, press and focus alike. A change of
 * m_expanded must be followed by relayout, so that height and scroll fit the new list. Mouse and
 * keys meet in activate, which closes the popup before it runs a choice.
 */
#include "app/Views/Sidebar/SidebarContextPopover.h"

#include "core/Foundation/EnumNames.h"
#include "app/Diagnostics/Diagnostics.h"
#include "app/Style/AppPalette.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QToolTip>

namespace mirovanti {

namespace {

constexpr qreal popoverPadding = 8;
constexpr qreal swatchCellWidth = 24;
constexpr qreal swatchCellHeight = 30;
constexpr qreal swatchSpacing = 4;
constexpr qreal popoverRowHeight = 28;
constexpr qreal popoverRowSlot = 30; // the row and the column's spacing
constexpr qreal popoverDividerHeight = 11;
constexpr qreal popoverRowsTop = popoverPadding + 2 + swatchCellHeight + 2 + popoverDividerHeight;

QString capitalisedTint(TintColor tint)
{
    QString name = toString(tint);
    name[0] = name[0].toUpper();
    return name;
}

// Turns an id made by swatchID back into its tint; other ids give none. activate tries this first,
// so an item whose id is "color-" and a tint's name would be taken for a swatch.
std::optional<TintColor> swatchTint(const QString& id)
{
    if (!id.startsWith(QLatin1String("color-")))
        return std::nullopt;
    return enumFromString<TintColor>(id.mid(6));
}

} // namespace

SidebarContextPopover::SidebarContextPopover(TintColor tint, std::function<void(TintColor)> onSelect,
                                             std::vector<SidebarMenuItem> items, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
    , m_tint(tint)
    , m_onSelect(std::move(onSelect))
    , m_items(std::move(items))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Project or area actions"));
    relayout();
    // The keys work at once.
    m_focused = focusOrder().value(0);
}

QString SidebarContextPopover::swatchID(TintColor tint)
{
    return QStringLiteral("color-") + toString(tint);
}

void SidebarContextPopover::present(const QRect& anchor)
{
    const QScreen* screen = QGuiApplication::screenAt(anchor.center());
    const QRect room = screen ? screen->availableGeometry() : QRect(anchor.topLeft(), QSize(4000, 4000));
    QPoint at(anchor.right() + 6, anchor.top() - 8);
    // No room at the right: the popup goes to the anchor's left side, though never past the
    // screen's left edge.
    if (at.x() + width() > room.right())
        at.setX(std::max(room.left(), anchor.left() - width() - 6));
    // The upper bound is never below the lower one, as std::clamp requires; a popup taller than
    // the screen starts at its top edge.
    at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - height())));
    // Qualified because this class's own move(int) hides the base method.
    QWidget::move(at);
    show();
    activateWindow();
    setFocus(Qt::PopupFocusReason);
    // Where each entry is in the main window, for the end-to-end driver.
    if (const QWidget* owner = parentWidget())
        for (const SidebarMenuItem& item : visibleItems()) {
            const QPoint centre = owner->window()->mapFromGlobal(mapToGlobal(elementRect(item.id).center().toPoint()));
            Diagnostics::note(QStringLiteral("sidebarMenu.") + item.id, QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y()));
        }
}

// The list as drawn: children directly follow their unfolded parent. m_expanded holds one id, so
// one parent is open at a time, and only a single level of children is shown.
std::vector<SidebarMenuItem> SidebarContextPopover::visibleItems() const
{
    std::vector<SidebarMenuItem> visible;
    for (const SidebarMenuItem& item : m_items) {
        visible.push_back(item);
        if (m_expanded == item.id)
            visible.insert(visible.end(), item.children.begin(), item.children.end());
    }
    return visible;
}

QStringList SidebarContextPopover::focusOrder() const
{
    QStringList order;
    for (TintColor tint : allCases<TintColor>())
        order << swatchID(tint);
    for (const SidebarMenuItem& item : visibleItems())
        if (!item.isDisabled)
            order << item.id;
    return order;
}

// The closed form of what placed lays out: 61 is 53 above the rows and 8 below. Before the cap,
// five rows with one separator give 150 + 61 + 11 = 222, and contentHeight reaches the same: the
// last row runs from 184 to 212, then come 2 and 8. Change the constants and these numbers
// together, or the list scrolls without need or leaves a gap.
int SidebarContextPopover::heightFor(const std::vector<SidebarMenuItem>& visible)
{
    const int separators = int(std::count_if(visible.begin(), visible.end(),
                                             [](const SidebarMenuItem& item) { return item.separatorBefore; }));
    return std::min(maximumHeight, 30 * int(visible.size()) + 61 + 11 * separators);
}

int SidebarContextPopover::contentHeight() const
{
    const std::vector<Placed> all = placed();
    return all.empty() ? 0 : int(all.back().rect.bottom() + (popoverRowSlot - popoverRowHeight) + popoverPadding);
}

// The one source of positions, in coordinates of the unscrolled list. It is worked out anew at
// each call, so it follows m_expanded without a cache to reset.
std::vector<SidebarContextPopover::Placed> SidebarContextPopover::placed() const
{
    std::vector<Placed> out;
    const qreal inner = popoverWidth - 2 * popoverPadding;
    const std::vector<TintColor> tints = allCases<TintColor>();
    const qreal rowWidth = tints.size() * swatchCellWidth + (tints.size() - 1) * swatchSpacing;
    qreal x = popoverPadding + (inner - rowWidth) / 2;
    for (TintColor tint : tints) {
        out.push_back({swatchID(tint), QRectF(x, popoverPadding + 2, swatchCellWidth, swatchCellHeight)});
        x += swatchCellWidth + swatchSpacing;
    }
    QSet<QString> topLevel;
    for (const SidebarMenuItem& item : m_items)
        topLevel.insert(item.id);
    qreal y = popoverRowsTop;
    for (const SidebarMenuItem& item : visibleItems()) {
        std::optional<qreal> divider;
        if (item.separatorBefore) {
            divider = y + popoverDividerHeight / 2;
            y += popoverDividerHeight;
        }
        out.push_back({item.id, QRectF(popoverPadding, y, inner, popoverRowHeight), item, topLevel.contains(item.id), divider});
        y += popoverRowSlot;
    }
    // The first listed wins where ids repeat; ids are unique by contract.
    return out;
}

QRectF SidebarContextPopover::elementRect(const QString& id) const
{
    for (const Placed& p : placed())
        if (p.id == id)
            return p.rect.translated(0, -m_scroll);
    return {};
}

// Adds the scroll that elementRect takes off. A point in the 2 between rows or beside the swatches
// hits nothing.
std::optional<QString> SidebarContextPopover::idAt(const QPointF& point) const
{
    const QPointF content = point + QPointF(0, m_scroll);
    for (const Placed& p : placed())
        if (p.rect.contains(content))
            return p.id;
    return std::nullopt;
}

// Searches m_items itself and not the copies of visibleItems, so the returned pointer stays good
// as long as m_items is unchanged.
const SidebarMenuItem* SidebarContextPopover::findVisible(const QString& id) const
{
    for (const SidebarMenuItem& item : m_items) {
        if (item.id == id)
            return &item;
        if (m_expanded == item.id)
            for (const SidebarMenuItem& child : item.children)
                if (child.id == id)
                    return &child;
    }
    return nullptr;
}

void SidebarContextPopover::relayout()
{
    // The height comes first, since scrollTo limits the offset by it; folding a parent can leave
    // the old offset too large.
    setFixedSize(popoverWidth, heightFor(visibleItems()));
    scrollTo(m_scroll);
    update();
}

void SidebarContextPopover::scrollTo(int offset)
{
    m_scroll = std::clamp(offset, 0, std::max(0, contentHeight() - height()));
    update();
}

void SidebarContextPopover::setFocusedID(const QString& id)
{
    m_focused = id;
    // The smallest scroll that shows it.
    const QRectF rect = elementRect(id);
    // A top at -10 scrolls back by 14, so 4 stay free above the row; scrollTo stops at the list's
    // ends.
    if (rect.top() < 0)
        scrollTo(m_scroll + int(std::floor(rect.top())) - 4);
    else if (rect.bottom() > height())
        scrollTo(m_scroll + int(std::ceil(rect.bottom() - height())) + 4);
    update();
}

void SidebarContextPopover::move(int step)
{
    const QStringList order = focusOrder();
    if (order.isEmpty())
        return;
    const int count = int(order.size());
    const int at = m_focused ? int(order.indexOf(*m_focused)) : -1;
    // Without a known place, as when the focused child was folded away, a step down starts at the
    // first entry and a step up at the last.
    const int target = at >= 0 ? at + step : (step > 0 ? step - 1 : step);
    // % keeps the sign in C++, so count is added before the second one: of 10 entries, -1 gives 9
    // and 10 gives 0.
    setFocusedID(order[((target % count) + count) % count]);
}

void SidebarContextPopover::activateFocused()
{
    if (!m_focused)
        return;
    // The focused id can outlive its row when the parent is folded; Return then does nothing.
    if (findVisible(*m_focused) || swatchTint(*m_focused))
        activate(*m_focused);
}

void SidebarContextPopover::activate(const QString& id)
{
    if (const auto tint = swatchTint(id)) {
        // Copied before close, which also gives up the object (WA_DeleteOnClose): the popup may be
        // gone while the callback still runs, and m_onSelect with it. The item's action below is
        // copied for the same reason.
        const auto onSelect = m_onSelect;
        close();
        if (onSelect)
            onSelect(*tint);
        return;
    }
    const SidebarMenuItem* item = findVisible(id);
    if (!item || item->isDisabled)
        return;
    // A parent only folds or unfolds and leaves the popup open; its own action is not run.
    if (!item->children.empty()) {
        m_expanded = m_expanded == item->id ? std::nullopt : std::optional(item->id);
        relayout();
        return;
    }
    const auto action = item->action;
    close();
    if (action)
        action();
}

bool SidebarContextPopover::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const auto id = idAt(help->pos());
        const auto tint = id ? swatchTint(*id) : std::nullopt;
        // Swatches show no text, so the tooltip names the tint; over a row an earlier one is taken
        // away.
        if (tint)
            QToolTip::showText(help->globalPos(), capitalisedTint(*tint), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void SidebarContextPopover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const QColor primary = labelColor(LabelLevel::primary, pal);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(withOpacity(primary, colorScheme(pal) == ColorScheme::dark ? 0.16 : 0.12), 1));
    painter.setBrush(appSurface(colorScheme(pal)));
    painter.drawRoundedRect(frame, 10, 10);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(primary, 0.035));
    painter.drawRoundedRect(frame, 10, 10);

    // Set before the translation, so the clip stays with the window and scrolled rows do not run
    // over the border.
    painter.setClipRect(rect().adjusted(1, 1, -1, -1));
    painter.translate(0, -m_scroll);
    const qreal dpr = devicePixelRatioF();
    const auto divider = [&](qreal y) {
        painter.fillRect(QRectF(popoverPadding, y, width() - 2 * popoverPadding, 1), withOpacity(primary, 0.1));
    };
    divider(popoverPadding + 2 + swatchCellHeight + 2 + popoverDividerHeight / 2);

    const QColor red = systemColor(TintColor::red, pal);
    for (const Placed& p : placed()) {
        if (p.dividerAbove)
            divider(*p.dividerAbove);
        if (m_hovered == p.id || m_focused == p.id) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(primary, 0.07));
            painter.drawRoundedRect(p.rect, 4, 4);
        }
        if (!p.item) {
            const TintColor tint = *swatchTint(p.id);
            painter.setPen(Qt::NoPen);
            painter.setBrush(systemColor(tint, pal));
            painter.drawEllipse(p.rect.center(), 9.5, 9.5);
            if (tint == m_tint) {
                const QPointF at = p.rect.center() - QPointF(4.5, 4.5);
                painter.setOpacity(0.5);
                painter.drawPixmap(at + QPointF(0, 0.75), symbolPixmap(QStringLiteral("checkmark"), Qt::black, 9, dpr));
                painter.setOpacity(1);
                painter.drawPixmap(at, symbolPixmap(QStringLiteral("checkmark"), Qt::white, 9, dpr));
            }
            continue;
        }
        const SidebarMenuItem& item = *p.item;
        painter.setOpacity(item.isDisabled ? 0.4 : 1);
        const QColor ink = item.isDestructive ? red : primary;
        const qreal middle = p.rect.center().y();
        qreal x = p.rect.left() + (p.topLevel ? 8 : 22);
        painter.drawPixmap(QPointF(x + 2.5, middle - 6.5), symbolPixmap(item.symbol, ink, 13, dpr));
        x += 18 + 9;
        // right moves in for each mark drawn, and the title gets what is left. With chevron and
        // checkmark it ends 8 + 18 + 19 = 45 before the row's edge.
        qreal right = p.rect.right() - 8;
        if (!item.children.empty()) {
            right -= 9;
            painter.drawPixmap(QPointF(right, middle - 4.5),
                               symbolPixmap(m_expanded == item.id ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                                            ink, 9, dpr));
            right -= 9;
        }
        if (item.isSelected) {
            right -= 10;
            painter.drawPixmap(QPointF(right, middle - 5), symbolPixmap(QStringLiteral("checkmark"), ink, 10, dpr));
            right -= 9;
        }
        const QFont font = systemFont(12.5);
        painter.setFont(font);
        painter.setPen(ink);
        const qreal room = std::max<qreal>(0, right - x);
        painter.drawText(QRectF(x, p.rect.top(), room, p.rect.height()), Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetricsF(font).elidedText(item.title, Qt::ElideRight, room));
        // The painter serves all entries, so a disabled row's 0.4 must not reach the next one.
        painter.setOpacity(1);
    }
}

void SidebarContextPopover::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Down: move(+1); break;
    case Qt::Key_Up: move(-1); break;
    case Qt::Key_Return:
    case Qt::Key_Enter: activateFocused(); break;
    case Qt::Key_Escape: close(); break;
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

void SidebarContextPopover::mouseMoveEvent(QMouseEvent* event)
{
    auto id = idAt(event->position());
    if (id) {
        const SidebarMenuItem* item = findVisible(*id);
        if (item && item->isDisabled)
            id.reset();
    }
    if (id != m_hovered) {
        m_hovered = id;
        update();
    }
}

void SidebarContextPopover::mousePressEvent(QMouseEvent* event)
{
    // A click outside a popup closes it, as the platform does.
    if (!rect().contains(event->position().toPoint())) {
        close();
        return;
    }
    m_pressed = event->button() == Qt::LeftButton ? idAt(event->position()) : std::nullopt;
}

void SidebarContextPopover::mouseReleaseEvent(QMouseEvent* event)
{
    const auto id = idAt(event->position());
    // Press and release must meet on the same entry, so dragging off it before letting go cancels
    // the click.
    if (event->button() == Qt::LeftButton && id && id == m_pressed)
        activate(*id);
    m_pressed.reset();
}

void SidebarContextPopover::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hovered.reset();
    update();
}

void SidebarContextPopover::wheelEvent(QWheelEvent* event)
{
    // A usual wheel notch of 120 moves 30, one row with its spacing.
    scrollTo(m_scroll - event->angleDelta().y() / 4);
}

void SidebarContextPopover::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A choice, Escape and a click outside all hide the popup and so come through here; after a
    // choice, closed is sent before the chosen action runs.
    Q_EMIT closed();
}

} // namespace mirovanti
