/*
 * Lets a person walk down through a category or a folder of the scan, with a table of rows, a row
 * of crumbs above it and a note in place of an empty table. Where the view stands is the fixed
 * route plus m_trail, the folders opened since. open() and pop() change only the trail and then
 * call refresh(), which works out the current folder, gathers its rows, hands them to the model
 * and rebuilds the crumbs. The constructor ends with the same call, so every level is filled in
 * one way.
 */
#include "app/Views/Storage/StorageDrillDownView.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Storage/StorageStore.h"
#include "app/Style/AppFonts.h"
#include "app/Style/Brand.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/System/AppActions.h"
#include "app/Views/Storage/StorageDrillDownModel.h"
#include "app/Views/Storage/StorageOverviewView.h"
#include "app/Views/Storage/StorageText.h"
#include "app/Widgets/ActionButton.h"
#include "core/Foundation/ByteCountText.h"
#include "core/Storage/StorageCatalog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace mirovanti {

namespace {

// Draws the Name cells (icon, name cut in the middle, lock) and the Share bars.
class DrillDownDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Name and Share are drawn by hand over the style's own background; the other columns go to
    // the base class.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.column() != StorageDrillDownModel::name && index.column() != StorageDrillDownModel::share) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        // With the text gone, the style draws only the cell's ground and selection, and the name
        // is not painted twice.
        plain.text.clear();
        QStyle* style = option.widget ? option.widget->style() : nullptr;
        if (style)
            style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, option.widget);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF cell = QRectF(option.rect).adjusted(6, 0, -6, 0);
        const QPalette& colours = option.palette;
        if (index.column() == StorageDrillDownModel::share) {
            // In a cell 120 wide the track is 108 after the insets of 6 on either side, and a
            // share of 0.25 fills 27 of it.
            const QRectF track(cell.left(), cell.center().y() - 3, cell.width(), 6);
            painter->setPen(Qt::NoPen);
            painter->setBrush(withOpacity(labelColor(LabelLevel::primary, colours), 0.08));
            painter->drawRoundedRect(track, 3, 3);
            // Kept within 0 and 1 so that the bar cannot run out of its track.
            const double fraction = std::clamp(index.data(StorageDrillDownModel::shareRole).toDouble(), 0.0, 1.0);
            if (fraction > 0) {
                painter->setBrush(withOpacity(Brand::accent, 0.7));
                painter->drawRoundedRect(QRectF(track.topLeft(), QSizeF(track.width() * fraction, 6)), 3, 3);
            }
            // Matches the save() above, which this early return would otherwise leave open.
            painter->restore();
            return;
        }
        // The cast holds only while the view is set directly on this model; with a proxy model in
        // between, both the type and the row would be wrong.
        const auto* model = static_cast<const StorageDrillDownModel*>(index.model());
        const StorageNode& node = model->node(index.row());
        const QPixmap icon = node.isDirectory
            ? symbolPixmap(QStringLiteral("folder.fill"), withOpacity(Brand::accent, 0.8), 13, painter->device()->devicePixelRatioF())
            : symbolPixmap(QStringLiteral("doc"), withOpacity(labelColor(LabelLevel::secondary, colours), 0.65), 13,
                painter->device()->devicePixelRatioF());
        painter->drawPixmap(QRectF(cell.left(), cell.center().y() - 6.5, 13, 13), icon, QRectF(icon.rect()));
        const bool locked = index.data(StorageDrillDownModel::protectedRole).toBool();
        // The 20 on the left holds the 13 of the icon and a gap of 7. A protected row gives up 16
        // on the right, enough for the lock's gap of 6 and its width of 9.
        QRectF text = cell.adjusted(20, 0, locked ? -16 : 0, 0);
        painter->setFont(option.font);
        painter->setPen(option.state & QStyle::State_Selected ? colours.color(QPalette::HighlightedText)
                                                               : colours.color(QPalette::Text));
        // Cut in the middle, so the start of the name and its extension both stay readable.
        const QString shown = option.fontMetrics.elidedText(node.name, Qt::ElideMiddle, int(text.width()));
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, shown);
        // Where the row was drawn, for a driver from outside.
        if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget)) {
            const QPoint centre = view->viewport()->mapTo(view->window(), option.rect.center());
            Diagnostics::note(QStringLiteral("storageRow ") + node.name, QStringLiteral("%1 %2").arg(centre.x()).arg(centre.y()));
        }
        if (locked) {
            // Measured from the shortened text, so that the lock sits right behind what is drawn.
            const qreal at = text.left() + option.fontMetrics.horizontalAdvance(shown) + 6;
            const QPixmap lock = symbolPixmap(QStringLiteral("lock.fill"),
                withOpacity(labelColor(LabelLevel::secondary, colours), 0.65), 9, painter->device()->devicePixelRatioF());
            painter->drawPixmap(QRectF(at, cell.center().y() - 4.5, 9, 9), lock, QRectF(lock.rect()));
        }
        painter->restore();
    }
};

QWidget* crumbSeparator(QWidget* parent)
{
    auto* mark = new SymbolView(QStringLiteral("chevron.right"), 9, parent);
    return mark;
}

} // namespace

StorageDrillDownView::StorageDrillDownView(
    StorageStore& store, StorageRoute route, std::function<void()> back, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_route(std::move(route))
    , m_back(std::move(back))
    , m_home(store.home())
    , m_model(new StorageDrillDownModel(store.home(), this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget(this);
    m_crumbRow = new QHBoxLayout(bar);
    m_crumbRow->setContentsMargins(14, 8, 14, 8);
    m_crumbRow->setSpacing(4);
    // Made once and not yet placed: rebuildCrumbs() puts it at the end of the row each time and
    // spares it when the crumbs go.
    m_summary = new StorageText(QString(), 11, QFont::Normal, bar);
    m_summary->setTone(LabelLevel::secondary, 0.65);
    column->addWidget(bar);
    auto* rule = new QWidget(this);
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    QPalette ruleColours = rule->palette();
    ruleColours.setColor(QPalette::Window, withOpacity(labelColor(LabelLevel::primary, ruleColours), 0.1));
    rule->setPalette(ruleColours);
    column->addWidget(rule);

    auto* pages = new QWidget(this);
    m_pages = new QStackedLayout(pages);
    m_table = new QTableView(pages);
    m_table->setModel(m_model);
    m_table->setItemDelegate(new DrillDownDelegate(m_table));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setShowGrid(false);
    m_table->setAlternatingRowColors(true);
    m_table->verticalHeader()->hide();
    m_table->setSortingEnabled(true);
    // Turning sorting on sorts at once by whatever section the header has. Setting the indicator
    // afterwards passes through the model's sort() and brings size, largest first, to the front of
    // its keys.
    m_table->horizontalHeader()->setSortIndicator(StorageDrillDownModel::size, Qt::DescendingOrder);
    m_table->horizontalHeader()->setSectionResizeMode(StorageDrillDownModel::name, QHeaderView::Stretch);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->setColumnWidth(StorageDrillDownModel::size, 90);
    m_table->setColumnWidth(StorageDrillDownModel::share, 120);
    m_table->setColumnWidth(StorageDrillDownModel::modified, 110);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    m_table->setFrameShape(QFrame::NoFrame);
    // Passes the path and not the row, since open() looks the row up again.
    connect(m_table, &QTableView::activated, this,
        [this](const QModelIndex& index) { open(m_model->node(index.row()).path); });
    connect(m_table, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The position comes in the viewport's coordinates, which indexAt() expects and which the
        // menu below has to map to the screen.
        const QModelIndex index = m_table->indexAt(at);
        if (!index.isValid())
            return;
        // Marks the row the menu is about before it opens.
        m_table->selectRow(index.row());
        // exec() blocks until the menu is closed, so the local pointer keeps it alive long enough
        // and frees it after.
        if (std::unique_ptr<QMenu> menu = menuFor(m_model->node(index.row()).path); menu && !menu->isEmpty())
            menu->exec(m_table->viewport()->mapToGlobal(at));
    });
    m_pages->addWidget(m_table);

    m_emptyNote = new QWidget(pages);
    auto* note = new QVBoxLayout(m_emptyNote);
    note->setSpacing(6);
    note->addStretch(1);
    note->addWidget(new SymbolView(QStringLiteral("folder"), 22, m_emptyNote), 0, Qt::AlignHCenter);
    auto* first = new StorageText(QStringLiteral("Nothing here above the scan's 50 MB threshold."), 12, QFont::Normal, m_emptyNote);
    first->setTone(LabelLevel::secondary);
    note->addWidget(first, 0, Qt::AlignHCenter);
    auto* second = new StorageText(QStringLiteral("Smaller items still count toward the sizes above."), 11, QFont::Normal, m_emptyNote);
    second->setTone(LabelLevel::secondary, 0.65);
    note->addWidget(second, 0, Qt::AlignHCenter);
    auto* reveal = new ActionButton(QStringLiteral("Show in File Manager"), ActionButton::Size::regular, m_emptyNote);
    connect(reveal, &QAbstractButton::clicked, this, [this] {
        // At a category's top level there is no single folder to reveal, and refresh() hides the
        // button there.
        if (const std::optional<StorageNode> here = current())
            AppActions::revealInFileManager(here->path);
    });
    m_emptyReveal = reveal;
    note->addSpacing(4);
    note->addWidget(reveal, 0, Qt::AlignHCenter);
    note->addStretch(1);
    m_pages->addWidget(m_emptyNote);
    column->addWidget(pages, 1);

    // A category's top level follows a new scan at once.
    connect(&store, &StorageStore::changed, this, [this] {
        // Below the top level, and on a tree route, the view shows nodes held in the trail or the
        // route, which a new scan does not replace.
        if (m_route.kind == StorageRoute::Kind::category && m_trail.empty())
            refresh();
    });
    refresh();
}

StorageDrillDownView::~StorageDrillDownView() = default;

// Looks for a path in a node and everything below it, entering only branches whose path leads
// towards it; nothing comes back when the tree does not hold it.
std::optional<StorageNode> StorageDrillDownView::find(const QString& path, const StorageNode& node)
{
    if (node.path == path)
        return node;
    // The closing slash keeps names that merely begin alike apart: "/data/app/" does not match
    // "/data/apple". The root already ends in one and gets no second.
    const QString prefix = node.path == QLatin1String("/") ? node.path : node.path + u'/';
    if (!path.startsWith(prefix))
        return std::nullopt;
    for (const StorageNode& child : node.children)
        if (std::optional<StorageNode> found = find(path, child))
            return found;
    return std::nullopt;
}

// Lists the folders that get a crumb of their own behind the base. A tree route's first node is
// the base crumb itself and is left out: a route of Home, Library with Caches opened gives
// Library, Caches.
std::vector<StorageNode> StorageDrillDownView::fullTrail() const
{
    std::vector<StorageNode> nodes;
    if (m_route.kind == StorageRoute::Kind::tree && m_route.nodes.size() > 1)
        nodes.assign(m_route.nodes.begin() + 1, m_route.nodes.end());
    nodes.insert(nodes.end(), m_trail.begin(), m_trail.end());
    return nodes;
}

// The folder on show: the last of the full trail, or the base of a tree route when nothing lies
// beyond it. It is empty at a category's top level, which stands for several places and not for
// one folder.
std::optional<StorageNode> StorageDrillDownView::current() const
{
    const std::vector<StorageNode> nodes = fullTrail();
    if (!nodes.empty())
        return nodes.back();
    if (m_route.kind == StorageRoute::Kind::tree && !m_route.nodes.empty())
        return m_route.nodes.front();
    return std::nullopt;
}

QString StorageDrillDownView::baseTitle() const
{
    switch (m_route.kind) {
    case StorageRoute::Kind::category:
        // A category route has to carry its category; it is read here without a check.
        return m_route.category->title;
    case StorageRoute::Kind::tree:
        return m_route.nodes.empty() ? QStringLiteral("Home")
                                     : StorageOverviewView::abbreviated(m_route.nodes.front().path, m_home);
    case StorageRoute::Kind::overview:
        break;
    }
    return QStringLiteral("Storage");
}

// Rebuilds the whole display from the route and the trail. With a current folder its children are
// the rows; at a category's top level there is one row per location, in the category's order.
void StorageDrillDownView::refresh()
{
    std::vector<StorageNode> rows;
    const std::optional<StorageNode> here = current();
    if (here) {
        rows = here->children;
    } else if (m_route.kind == StorageRoute::Kind::category) {
        const StorageCategory& category = *m_route.category;
        const auto& summary = m_store.summary();
        for (const QString& location : category.locations) {
            std::optional<StorageNode> found;
            // Before a scan has delivered a tree, every location falls through to the placeholder
            // below.
            if (summary && summary->tree)
                found = find(location, *summary->tree);
            if (!found) {
                // What the scan did not keep: a folder without children.
                StorageNode placeholder;
                placeholder.path = location;
                placeholder.name = StorageOverviewView::abbreviated(location, m_home);
                // The measured size belongs to the category as a whole, so it can be given to a
                // row only when there is a single location. With two or more, each placeholder
                // gets 0 and its size shows as a dash.
                placeholder.allocatedBytes = category.locations.size() == 1 ? category.measuredBytes : 0;
                placeholder.isDirectory = true;
                found = placeholder;
            }
            rows.push_back(*found);
        }
    }
    // What the share bars are measured against. A folder uses its own size, which also counts
    // items too small to be listed, so its bars need not add up to a full one; a category's top
    // level uses the sum of its rows.
    int64_t parentBytes = 0;
    if (here) {
        parentBytes = here->allocatedBytes;
    } else {
        for (const StorageNode& row : rows)
            parentBytes += row.allocatedBytes;
    }
    // Read now, because the next line moves the rows away.
    const bool empty = rows.empty();
    m_model->setRows(std::move(rows), parentBytes);
    m_pages->setCurrentWidget(empty ? m_emptyNote : static_cast<QWidget*>(m_table));
    m_emptyReveal->setVisible(here.has_value());
    // Size and file count are known for a folder only; at a category's top level the text is
    // cleared.
    m_summary->setText(here ? byteCountText(here->allocatedBytes) + QStringLiteral(" · ")
                                 + QString::number(here->fileCount) + QStringLiteral(" files")
                            : QString());
    rebuildCrumbs();
    Diagnostics::note(QStringLiteral("storageDrillDown"), baseTitle() + QStringLiteral(" | ") + (here ? here->path : QString()));
}

void StorageDrillDownView::rebuildCrumbs()
{
    // Each item is taken out and deleted, which does not delete its widget; the summary is the one
    // widget that survives to be placed again.
    while (QLayoutItem* item = m_crumbRow->takeAt(0)) {
        if (item->widget() && item->widget() != m_summary) {
            // Later: a crumb's own click may be what rebuilds them.
            item->widget()->hide();
            item->widget()->deleteLater();
        }
        delete item;
    }
    // The list points at buttons that are on their way out, so it is emptied before new ones are
    // added.
    m_crumbs.clear();
    QWidget* bar = m_crumbRow->parentWidget();
    const auto crumb = [bar](const QString& text) {
        auto* button = new QToolButton(bar);
        button->setAutoRaise(true);
        button->setText(text);
        button->setFont(systemFont(12));
        return button;
    };
    QToolButton* overview = crumb(QStringLiteral("Overview"));
    overview->setIcon(QIcon(symbolPixmap(QStringLiteral("chevron.left"), labelColor(LabelLevel::primary, bar->palette()),
        12, devicePixelRatioF())));
    overview->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(overview, &QToolButton::clicked, this, [this] {
        if (m_back)
            m_back();
    });
    m_crumbRow->addWidget(overview);
    // Renewed each time, as the button it pointed to before is being deleted.
    m_backButton = overview;
    const std::vector<StorageNode> nodes = fullTrail();
    m_crumbRow->addWidget(crumbSeparator(bar));
    QToolButton* base = crumb(baseTitle());
    // Disabled when no folder lies beyond the base, as there is then nowhere to go back to.
    base->setEnabled(!nodes.empty());
    connect(base, &QToolButton::clicked, this, [this] {
        m_trail.clear();
        refresh();
    });
    m_crumbRow->addWidget(base);
    // The list begins with the base crumb; "Overview" is kept apart as the back button.
    m_crumbs << base;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        m_crumbRow->addWidget(crumbSeparator(bar));
        QToolButton* button = crumb(nodes[i].name);
        // The last crumb is the folder on show and cannot be clicked.
        button->setEnabled(i + 1 < nodes.size());
        // The index counts along fullTrail(), which is what pop() expects.
        connect(button, &QToolButton::clicked, this, [this, i] { pop(int(i)); });
        m_crumbRow->addWidget(button);
        m_crumbs << button;
    }
    // Pushes the summary to the right edge.
    m_crumbRow->addStretch(1);
    m_crumbRow->addWidget(m_summary);
}

void StorageDrillDownView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The chevron of "Overview" is drawn in the appearance's colour.
    if (event->type() == QEvent::PaletteChange)
        rebuildCrumbs();
}

QList<QAbstractButton*> StorageDrillDownView::crumbs() const
{
    return m_crumbs;
}

QString StorageDrillDownView::summaryText() const
{
    return m_summary->text();
}

bool StorageDrillDownView::showsEmptyNote() const
{
    return m_pages->currentWidget() == m_emptyNote;
}

// Goes one level down into a folder among the rows on show. A path that is not shown, or that
// names a file, changes nothing.
void StorageDrillDownView::open(const QString& path)
{
    const int row = m_model->rowOf(path);
    if (row < 0 || !m_model->node(row).isDirectory)
        return;
    // Added to the trail before refresh(), which replaces the model's rows and with them the node
    // read here.
    m_trail.push_back(m_model->node(row));
    m_table->clearSelection();
    refresh();
}

// Goes back to a crumb by shortening the trail. With a route of Home, A and a trail of B, C the
// crumbs count A, B, C: one is fixed, so index 1 keeps 1 + 1 - 1 = 1 folder, B, and index 0 keeps
// none.
void StorageDrillDownView::pop(int index)
{
    const int fixed = int(fullTrail().size() - m_trail.size());
    const int keep = index + 1 - fixed;
    // The clamp is needed because a crumb that belongs to the route can give a count below zero.
    m_trail.resize(std::size_t(std::clamp(keep, 0, int(m_trail.size()))));
    refresh();
}

// Builds the menu for a row without showing it. A path that is no longer listed gives a menu with
// no actions, which the caller checks before it opens one.
std::unique_ptr<QMenu> StorageDrillDownView::menuFor(const QString& path)
{
    auto menu = std::make_unique<QMenu>(this);
    const int row = m_model->rowOf(path);
    if (row < 0)
        return menu;
    // A copy, because the action keeps it and the model's rows may be replaced before it runs.
    const StorageNode node = m_model->node(row);
    menu->addAction(QStringLiteral("Show in File Manager"), this, [path] { AppActions::revealInFileManager(path); });
    QAction* trash = menu->addAction(QStringLiteral("Move to Trash…"), this, [this, node] { m_store.reviewTrash(node); });
    // The same test that draws the lock: a protected path keeps the entry in its menu, but greyed
    // out.
    trash->setEnabled(!StorageCatalog::isProtected(path, m_home));
    return menu;
}

} // namespace mirovanti
