/*
 * Draws one launcher tile: a SectionTile child for the picture, the title painted beneath it and,
 * for sections outside the core ones, a pin badge in the corner. The cell and its badge are
 * separate buttons that run separate callbacks. The cell changes neither the store nor its own pin
 * state on a click; the owner passes the new state in through setPinned(). Hover and pin state
 * both go through refreshBadge(), which sets the badge's look and visibility.
 */
#include "app/Views/Launcher/LauncherCell.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Style/AppFonts.h"
#include "app/Style/Brand.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/System/AppLauncher.h"
#include "app/Views/SectionTile/SectionTile.h"

#include <QPainter>
#include <algorithm>

namespace mirovanti {

namespace {

// The pin badge: a 16-point disc with the pin, the accent's while pinned.
class LauncherPinBadge : public QAbstractButton {
public:
    explicit LauncherPinBadge(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFixedSize(16, 16);
        setCursor(Qt::PointingHandCursor);
    }

    void setPinned(bool pinned)
    {
        m_pinned = pinned;
        // The text names what a click will do, so it is the opposite of the present state.
        setToolTip(pinned ? QStringLiteral("Unpin from the rail") : QStringLiteral("Pin to the rail"));
        setAccessibleName(toolTip());
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(labelColor(LabelLevel::primary, palette()), 0.12));
        painter.drawEllipse(QRectF(rect()));
        const QColor ink = m_pinned ? Brand::accent : labelColor(LabelLevel::secondary, palette());
        const qreal side = 9;
        const QPixmap pin = symbolPixmap(
            m_pinned ? QStringLiteral("pin.fill") : QStringLiteral("pin"), ink, side, devicePixelRatioF());
        // Centres the 9-point pin in the 16-point disc, at (16 - 9) / 2 = 3.5 from the left and
        // top.
        painter.drawPixmap(QRectF(QPointF(width() - side, height() - side) / 2, QSizeF(side, side)), pin,
            QRectF(pin.rect()));
    }

private:
    bool m_pinned = false;
};

} // namespace

LauncherCell::LauncherCell(const AppSection& section, bool isPinned, WebAppStore& store, AppIcons& icons,
    std::function<void()> open, std::function<void()> togglePin, QWidget* parent)
    : QAbstractButton(parent)
    , m_section(section)
    , m_title(section.title())
    , m_pinned(isPinned)
    , m_tile(new SectionTile(section, 38, store, icons, this))
{
    setFixedSize(74, 72);
    setObjectName(QStringLiteral("app-launcher-") + section.rawValue());
    setAccessibleName(m_title);
    setToolTip(section.titleWithShortcut());
    setCursor(Qt::PointingHandCursor);
    const QFontMetrics title(systemFont(10.5));
    // Centres picture, gap and title as one block. With a title 13 high, top is (72 - 38 - 5 - 13)
    // / 2 = 8.
    const int top = (height() - 38 - 5 - title.height()) / 2;
    m_tile->move((width() - 38) / 2, top);
    connect(this, &QAbstractButton::clicked, this, [open = std::move(open)] { open(); });
    const auto core = AppLauncher::core();
    // For a core section m_badge stays null and togglePin is dropped, so such a cell can never ask
    // to be pinned.
    if (std::find(core.begin(), core.end(), section) == core.end()) {
        auto* badge = new LauncherPinBadge(this);
        m_badge = badge;
        badge->move(width() - badge->width() - 2, 2);
        // The badge is a child button and takes its own clicks, so pinning does not also open the
        // section.
        connect(badge, &QAbstractButton::clicked, this, [togglePin = std::move(togglePin)] { togglePin(); });
    }
    refreshBadge();
}

QString LauncherCell::badgeSymbol() const
{
    return m_pinned ? QStringLiteral("pin.fill") : QStringLiteral("pin");
}

// An unchanged state returns early, as the launcher calls this for every cell it keeps.
void LauncherCell::setPinned(bool pinned)
{
    if (pinned == m_pinned)
        return;
    m_pinned = pinned;
    refreshBadge();
}

void LauncherCell::refreshBadge()
{
    if (!m_badge)
        return;
    // The cast holds because the constructor stores nothing but a LauncherPinBadge in m_badge.
    static_cast<LauncherPinBadge*>(m_badge)->setPinned(m_pinned);
    m_badge->setVisible(m_pinned || m_hovered);
}

void LauncherCell::enterEvent(QEnterEvent* event)
{
    // Moving on to the badge, a child, sends the cell no leave event, so the badge stays visible
    // under the pointer.
    m_hovered = true;
    refreshBadge();
    update();
    QAbstractButton::enterEvent(event);
}

void LauncherCell::leaveEvent(QEvent* event)
{
    m_hovered = false;
    refreshBadge();
    update();
    QAbstractButton::leaveEvent(event);
}

void LauncherCell::showEvent(QShowEvent* event)
{
    QAbstractButton::showEvent(event);
    // The launcher is a window of its own: the place is on the screen.
    const QPoint centre = mapToGlobal(rect().center());
    Diagnostics::note(QStringLiteral("launcher.") + m_section.rawValue(),
        QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y()));
}

void LauncherCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_hovered) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(labelColor(LabelLevel::primary, palette()), 0.08));
        painter.drawRoundedRect(QRectF(rect()), 9, 9);
    }
    const QFont font = systemFont(10.5);
    painter.setFont(font);
    painter.setPen(labelColor(LabelLevel::primary, palette()));
    const QFontMetrics metrics(font);
    // QRect's bottom() is the last row inside, hence the 1 before the gap of 5. For a tile 38 high
    // at y 8, bottom() is 45 and the title starts at 51, matching the layout in the constructor.
    const QRect line(4, m_tile->geometry().bottom() + 1 + 5, width() - 8, metrics.height());
    // The line is 74 - 8 = 66 wide; a longer title ends in an ellipsis.
    painter.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter, metrics.elidedText(m_title, Qt::ElideRight, line.width()));
}

} // namespace mirovanti
