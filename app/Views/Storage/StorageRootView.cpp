/*
 * Keeps one page widget under a fixed badge and lays a confirmation sheet over both. Pages ask for
 * another page through callbacks that end in setRoute, which stores the route and swaps the widget
 * together, so the route's kind tells which class the page has. The sheet is driven by the store
 * alone: its change signal and the show event both run followPending, which compares the sheet on
 * screen with the pending cleanup by id. Closing the sheet goes the other way and clears that
 * cleanup in the store.
 */
#include "app/Views/Storage/StorageRootView.h"

#include "app/Storage/StorageStore.h"
#include "app/Style/AppPalette.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/System/AppSection.h"
#include "app/Views/Storage/StorageCleanupSheet.h"
#include "app/Views/Storage/StorageDrillDownView.h"
#include "app/Views/Storage/StorageOverviewView.h"
#include "app/Views/Storage/StorageText.h"
#include "app/Widgets/SettingsModal.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace mirovanti {

StorageRootView::StorageRootView(StorageStore& store, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
{
    setObjectName(QStringLiteral("storageRoot"));
    setWindowTitle(QStringLiteral("Storage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The section's badge: its symbol in its tint, and its name.
    auto* badge = new QWidget(this);
    badge->setObjectName(QStringLiteral("storage.badge"));
    auto* badgeRow = new QHBoxLayout(badge);
    badgeRow->setContentsMargins(13, 8, 13, 4);
    badgeRow->setSpacing(7);
    auto* mark = new SymbolView(QStringLiteral("internaldrive.fill"), 13, badge);
    mark->setTint(systemColor(AppSection::storage().tint(), palette()));
    badgeRow->addWidget(mark);
    auto* name = new StorageText(QStringLiteral("Storage"), 13, QFont::DemiBold, badge);
    name->setFixedHeight(22);
    badgeRow->addWidget(name);
    badgeRow->addStretch(1);
    layout->addWidget(badge);
    connect(&store, &StorageStore::changed, this, &StorageRootView::followPending);
    setRoute(StorageRoute::overview());
}

void StorageRootView::setRoute(StorageRoute route)
{
    // A default route already has the key "overview", so without the check on m_page the
    // constructor's call would return here and no page would be made.
    if (m_page && route.key() == m_route.key()) {
        m_route = std::move(route);
        return;
    }
    m_route = std::move(route);
    // Later: the page's own button may be what asked for another.
    if (m_page) {
        // Deletion waits for the event loop, so the old page leaves the layout and hides now;
        // otherwise it would share the space with the new one.
        layout()->removeWidget(m_page);
        m_page->hide();
        m_page->deleteLater();
    }
    if (m_route.kind == StorageRoute::Kind::overview)
        m_page = new StorageOverviewView(m_store, [this](const StorageRoute& next) { setRoute(next); }, this);
    else
        m_page = new StorageDrillDownView(m_store, m_route, [this] { setRoute(StorageRoute::overview()); }, this);
    layout()->addWidget(m_page);
    m_page->show();
}

StorageOverviewView* StorageRootView::overview() const
{
    // The cast holds because setRoute makes this class for the overview kind only; tree and
    // category routes both get a drill-down.
    return m_route.kind == StorageRoute::Kind::overview ? static_cast<StorageOverviewView*>(m_page.data()) : nullptr;
}

StorageDrillDownView* StorageRootView::drillDown() const
{
    return m_route.kind == StorageRoute::Kind::overview ? nullptr : static_cast<StorageDrillDownView*>(m_page.data());
}

StorageCleanupSheet* StorageRootView::sheet() const
{
    return m_sheet;
}

void StorageRootView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    followPending();
}

void StorageRootView::followPending()
{
    const std::optional<PendingCleanup>& pending = m_store.pending();
    // The same id keeps its sheet through repeated change signals. An outdated sheet is
    // disconnected first, so that its finished signal can't run the handler below and dismiss its
    // successor.
    if (m_sheet && (!pending || pending->id != m_sheet->cleanup().id)) {
        // Another cleanup, or none: the sheet of the old one goes.
        m_sheet->disconnect(this);
        dismissSheet();
    }
    // A cleanup that arrives while the section is hidden waits here until showEvent calls again.
    if (!pending || m_sheet || !isVisible())
        return;
    // A card over the dimmed section, whichever page is shown under it; it
    // hides and goes with the section.
    auto* sheet = new StorageCleanupSheet(*pending, m_store);
    // A QDialog is a window by default; this flag makes it a plain child that can sit inside the
    // surface.
    sheet->setWindowFlags(Qt::Widget);
    SettingsModalSurface::Panel panel;
    panel.closesBeside = false;
    panel.size = [sheet](QSize area) {
        // At most the area less 48, and never negative: in an area 400 wide, a sheet that asks for
        // 460 gets 352. The height is then worked out for that width.
        const int width = std::min(sheet->sizeHint().width(), std::max(0, area.width() - 48));
        return QSize(width, std::min(sheet->heightForWidth(width), std::max(0, area.height() - 48)));
    };
    m_surface = new SettingsModalSurface(sheet, [sheet] { sheet->reject(); }, this, panel);
    m_sheet = sheet;
    // Copied, since the handler runs later, when the store may hold another cleanup that must not
    // be cleared.
    const QUuid id = pending->id;
    connect(sheet, &QDialog::finished, this, [this, id] {
        dismissSheet();
        if (m_store.pending() && m_store.pending()->id == id)
            m_store.setPending(std::nullopt);
    });
    m_surface->show();
    m_surface->raise();
    // Space presses the focused button, so a stray key cancels and removes nothing.
    sheet->cancelButton()->setFocus();
}

void StorageRootView::dismissSheet()
{
    // Later: the sheet's own button may be what closes it.
    if (m_surface) {
        m_surface->hide();
        m_surface->deleteLater();
    }
    // The sheet may outlive this call, so the pointer is cleared by hand and followPending can put
    // up the next one at once.
    m_sheet = nullptr;
}

void StorageRootView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), appSurface(colorScheme(palette())));
}

} // namespace mirovanti
