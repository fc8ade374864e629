/*
 * Shows a project folder as an indented, scrolling list of rows under a small header, and turns
 * clicks and menu choices into calls on the tree model or on the host's callbacks. The panel holds
 * the marks (tint, selected path, open paths) and builds the menus; the list inside it reads the
 * model and the marks through its reference to the panel. A change signal from the model, or new
 * marks, runs rebuild(), which flattens the open folders into the rows that painting, hit testing
 * and the size hint share. Creating, renaming and trashing leave here only as callbacks.
 */
#include "app/Views/EditorPane/FileTreeView.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Editor/CodeLanguage.h"
#include "app/Style/AppFonts.h"
#include "app/Style/AppPalette.h"
#include "app/Style/Symbols.h"
#include "app/System/AppActions.h"
#include "app/Views/EditorPane/EditorPaneParts.h"
#include "app/Widgets/BareScrollArea.h"
#include "app/Widgets/SymbolButton.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// Shared by the header's fixed height and the divider that paintEvent() fills just below it, so
// the two move together.
constexpr int treeHeaderHeight = 34;

QString treeLastComponent(const QString& path)
{
    // Trailing slashes go first, or "/home/app/" would give an empty name instead of "app". The
    // size check keeps a lone "/", for which the result is empty.
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

QString treeParentFolder(const QString& path)
{
    // "/a/b.txt" gives "/a". A slash at position 0, as in "/b.txt", or no slash at all gives "/",
    // since cutting at position 0 would leave an empty path.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QFont treeNameFont(bool selected)
{
    // cutNames() measures with this font and paintEvent() draws with it; if they differed, a
    // selected name could overrun the width it was cut for.
    return systemFont(12, selected ? QFont::DemiBold : QFont::Normal);
}

// Chevron slot, icon slot and the gaps between them, before the name.
constexpr int treeNameOffset = 10 + 4 + 14 + 4;

} // namespace

// ---- The panel ----------------------------------------------------------------------------------

FileTreeView::FileTreeView(FileTreeModel& tree, bool revealable, QWidget* parent)
    : QWidget(parent)
    , m_tree(tree)
    , m_revealable(revealable)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    header->setFixedHeight(treeHeaderHeight);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(6);
    m_title = new PaneText(QString(), systemFont(10, QFont::DemiBold), paneLabel(LabelLevel::secondary), header);
    row->addWidget(m_title, 1);
    row->addSpacing(4);
    m_newFile = new SymbolButton(QStringLiteral("doc.badge.plus"), QStringLiteral("New file in the project root"), 20,
                                 11, header);
    connect(m_newFile, &QAbstractButton::clicked, this, [this] {
        if (onPrompt)
            onPrompt(FileTreePrompt::make(FileTreePrompt::Kind::newFile, m_tree.root()));
    });
    row->addWidget(m_newFile);
    m_actions = new SymbolButton(QStringLiteral("ellipsis"), QStringLiteral("More"), 20, 11, header);
    connect(m_actions, &QAbstractButton::clicked, this, [this] {
        QMenu* menu = headerMenu();
        // headerMenu() gives the menu no parent and popup() returns before it closes, so the menu
        // has to delete itself.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_actions->mapToGlobal(QPoint(0, m_actions->height())));
    });
    row->addWidget(m_actions);
    column->addWidget(header);
    column->addSpacing(1); // the divider, drawn by the panel

    m_list = new FileTreeList(*this);
    m_scroll = bareScrollArea(m_list, this);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_scroll, 1);

    connect(&m_tree, &FileTreeModel::changed, m_list, &FileTreeList::rebuild);
    m_title->setText(title());
    // The signal reports only later changes, so what the model already holds is turned into rows
    // here.
    m_list->rebuild();
}

void FileTreeView::setMarks(TintColor tint, const std::optional<QString>& selectedPath, const QSet<QString>& openPaths)
{
    if (tint == m_tint && selectedPath == m_selected && openPaths == m_open)
        return;
    m_tint = tint;
    m_selected = selectedPath;
    m_open = openPaths;
    // A repaint alone would not do: the selected name has a heavier font, so its cut has to be
    // measured again.
    m_list->rebuild();
}

QString FileTreeView::title() const
{
    return treeLastComponent(m_tree.root()).toUpper();
}

void FileTreeView::setChangesFiles(bool changes)
{
    // The menus read this flag while they are built, so one that is already open keeps its items.
    m_changesFiles = changes;
    m_newFile->setVisible(changes);
}

void FileTreeView::addNewItems(QMenu& menu, const QString& folder)
{
    if (!m_changesFiles)
        return;
    // The menu has no parent and may outlive this panel, so its actions check a guarded pointer
    // before they touch the callback.
    QPointer<FileTreeView> view(this);
    menu.addAction(QStringLiteral("New File…"), &menu, [view, folder] {
        if (view && view->onPrompt)
            view->onPrompt(FileTreePrompt::make(FileTreePrompt::Kind::newFile, folder));
    });
    menu.addAction(QStringLiteral("New Folder…"), &menu, [view, folder] {
        if (view && view->onPrompt)
            view->onPrompt(FileTreePrompt::make(FileTreePrompt::Kind::newFolder, folder));
    });
}

void FileTreeView::addReveal(QMenu& menu, const QString& path)
{
    // A server's path names nothing on this machine.
    if (m_revealable)
        menu.addAction(QStringLiteral("Show in File Manager"), &menu, [path] { AppActions::revealInFileManager(path); });
}

QMenu* FileTreeView::headerMenu()
{
    auto* menu = new QMenu;
    addNewItems(*menu, m_tree.root());
    if (m_changesFiles)
        menu->addSeparator();
    QAction* hidden = menu->addAction(QStringLiteral("Show Hidden Files"));
    hidden->setCheckable(true);
    // Set before the connection below, so that showing the current state does not fire toggled and
    // write it back to the model.
    hidden->setChecked(m_tree.showsHidden());
    QPointer<FileTreeModel> tree(&m_tree);
    connect(hidden, &QAction::toggled, menu, [tree](bool shows) {
        if (tree)
            tree->setShowsHidden(shows);
    });
    menu->addAction(QStringLiteral("Refresh"), menu, [tree] {
        if (tree)
            tree->reload();
    });
    if (m_revealable) {
        menu->addSeparator();
        addReveal(*menu, m_tree.root());
    }
    return menu;
}

QMenu* FileTreeView::rowMenu(const FileNode& node)
{
    auto* menu = new QMenu;
    QPointer<FileTreeView> view(this);
    if (node.isDirectory) {
        addNewItems(*menu, node.path);
    } else {
        menu->addAction(QStringLiteral("Open"), menu, [view, path = node.path] {
            if (view && view->onOpen)
                view->onOpen(path);
        });
        // A file cannot hold entries, so the new file goes beside it: for "/a/b.txt" the prompt
        // gets "/a".
        if (m_changesFiles)
            menu->addAction(QStringLiteral("New File…"), menu, [view, folder = treeParentFolder(node.path)] {
                if (view && view->onPrompt)
                    view->onPrompt(FileTreePrompt::make(FileTreePrompt::Kind::newFile, folder));
            });
    }
    // A folder's menu is still empty here when changes are off, and then needs no separator.
    if (!menu->isEmpty())
        menu->addSeparator();
    if (m_changesFiles)
        menu->addAction(QStringLiteral("Rename…"), menu, [view, path = node.path] {
            if (view && view->onPrompt)
                view->onPrompt(FileTreePrompt::make(FileTreePrompt::Kind::rename, path));
        });
    menu->addAction(QStringLiteral("Copy Path"), menu,
                    [path = node.path] { QGuiApplication::clipboard()->setText(path); });
    addReveal(*menu, node.path);
    if (!m_changesFiles)
        return menu;
    menu->addSeparator();
    // The node is captured by value, as a rebuild while the menu is open replaces the row it came
    // from.
    QAction* trash = menu->addAction(QStringLiteral("Move to Trash"), menu, [view, node] {
        if (view && view->onDelete)
            view->onDelete(node);
    });
    trash->setIcon(symbolIcon(QStringLiteral("trash")));
    return menu;
}

QMenu* FileTreeView::listMenu()
{
    // Stays empty when changes are off; contextMenuEvent() then deletes it without showing it.
    auto* menu = new QMenu;
    addNewItems(*menu, m_tree.root());
    return menu;
}

void FileTreeView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), appSurface(colorScheme(palette())));
    // Fills the one-pixel gap that the constructor left in the column, at y = 34.
    painter.fillRect(QRect(0, treeHeaderHeight, width(), 1),
                     withOpacity(labelColor(LabelLevel::primary, palette()), 0.06));
}

// ---- The rows -----------------------------------------------------------------------------------

FileTreeList::FileTreeList(FileTreeView& view)
    : QWidget(&view)
    , m_view(view)
{
    // Without tracking, move events come only while a button is held, and the hover mark would not
    // follow the pointer.
    setMouseTracking(true);
    // Long names must not widen the list, so the width hint is ignored and names are cut instead.
    // Vertically the hint is a lower bound, which keeps the rows from being squeezed.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Minimum);
}

// Flattens the open part of the tree into m_rows, then refreshes what depends on it: cut names,
// height, picture and noted places. An open folder src holding a.cpp, followed by a file README,
// gives src at depth 0, a.cpp at 1 and README at 0.
void FileTreeList::rebuild()
{
    const FileTreeModel& tree = m_view.tree();
    std::vector<Row> rows;
    // Depth first, a folder's rows under it while it is open.
    const std::function<void(const QString&, int)> add = [&](const QString& folder, int depth) {
        const auto children = tree.childrenByPath().find(folder);
        // An open folder may have no entry in the model's map; it then shows no rows below it
        // until a later rebuild finds one.
        if (children == tree.childrenByPath().end())
            return;
        for (const FileNode& node : *children) {
            rows.push_back({node, depth, QString()});
            if (node.isDirectory && tree.expanded().contains(node.path))
                add(node.path, depth + 1);
        }
    };
    add(tree.root(), 0);
    m_rows = std::move(rows);
    // The hover mark is an index, not a path, so it is dropped once it points past the end of a
    // shorter list.
    if (m_hovered >= int(m_rows.size()))
        m_hovered = -1;
    cutNames();
    updateGeometry();
    update();
    notePlaces();
}

void FileTreeList::cutNames()
{
    for (Row& row : m_rows) {
        const bool selected = m_view.selectedPath() == row.node.path;
        // At width 200 and depth 1 this is 200 - 20 - 32 - 8 = 140. The offset of 32 has to match
        // the steps of x in paintEvent(). A very narrow list makes the result negative, which is
        // raised to 0 below.
        const int room = width() - leading(row.depth) - treeNameOffset - 8;
        row.shownName = QFontMetrics(treeNameFont(selected)).elidedText(row.node.name, Qt::ElideMiddle, std::max(room, 0));
    }
}

// Called after a rebuild and after a resize, since both can change the row rectangles. Depth 0 is
// the root's own entries, depth 1 those inside its open folders.
void FileTreeList::notePlaces()
{
    // Where a driver from outside finds the top-level entries.
    if (!window()->isVisible())
        return;
    for (int index = 0; index < int(m_rows.size()); ++index)
        if (m_rows[index].depth <= 1)
            Diagnostics::notePlace(QStringLiteral("place.editorTree.") + m_rows[index].node.name, *this, rowRect(index));
}

QSize FileTreeList::sizeHint() const
{
    // Three rows give 3 * 22 + 2 * 4 = 74. The width plays no part, as the size policy ignores it.
    return { 0, int(m_rows.size()) * rowHeight + 2 * padding };
}

int FileTreeList::rowIndex(const QString& path) const
{
    // Only rows now in the list are found: a path inside a closed folder gives -1, like an unknown
    // one.
    for (int index = 0; index < int(m_rows.size()); ++index)
        if (m_rows[index].node.path == path)
            return index;
    return -1;
}

QRect FileTreeList::rowRect(int index) const
{
    return { 0, padding + index * rowHeight, width(), rowHeight };
}

int FileTreeList::rowAt(QPoint point) const
{
    // Integer division rounds towards zero, so without this check y = 1 would give -3 / 22 = 0 and
    // hit the first row from the padding above it.
    if (point.y() < padding)
        return -1;
    // The inverse of rowRect(): y = 50 gives 46 / 22 = 2, the row that spans 48 to 69. Below the
    // last row the result is -1.
    const int index = (point.y() - padding) / rowHeight;
    return index < int(m_rows.size()) ? index : -1;
}

void FileTreeList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Each cut name fits one width only; the rows themselves stay as they are.
    cutNames();
    notePlaces();
}

void FileTreeList::mouseMoveEvent(QMouseEvent* event)
{
    const int index = rowAt(event->position().toPoint());
    if (index != m_hovered) {
        m_hovered = index;
        update();
    }
}

void FileTreeList::leaveEvent(QEvent*)
{
    m_hovered = -1;
    update();
}

void FileTreeList::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int index = rowAt(event->position().toPoint());
    if (index < 0)
        return;
    // A copy, because toggling or opening can lead to a rebuild that replaces m_rows while the
    // path is still in use.
    const FileNode node = m_rows[index].node;
    if (node.isDirectory)
        m_view.tree().toggle(node.path);
    else if (m_view.onOpen)
        m_view.onOpen(node.path);
}

void FileTreeList::contextMenuEvent(QContextMenuEvent* event)
{
    const int index = rowAt(event->pos());
    QMenu* menu = index >= 0 ? m_view.rowMenu(m_rows[index].node) : m_view.listMenu();
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void FileTreeList::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = palette();
    const QColor tint = systemColor(m_view.tint(), colours);
    const QColor primary = labelColor(LabelLevel::primary, colours);
    const QColor secondary = labelColor(LabelLevel::secondary, colours);
    const QColor tertiary = labelColor(LabelLevel::tertiary, colours);
    const qreal ratio = devicePixelRatioF();
    // Limits the work to rows touching the exposed area: from 100 to 199 this gives rows 4 to 8.
    // With no rows, last is -1 and the loop does not run.
    const int first = std::max(0, (event->rect().top() - padding) / rowHeight);
    const int last = std::min(int(m_rows.size()) - 1, (event->rect().bottom() - padding) / rowHeight);
    for (int index = first; index <= last; ++index) {
        const Row& row = m_rows[index];
        const QRect line = rowRect(index);
        const bool selected = m_view.selectedPath() == row.node.path;
        const bool expanded = row.node.isDirectory && m_view.tree().expanded().contains(row.node.path);
        const bool open = m_view.openPaths().contains(row.node.path);
        if (selected)
            painter.fillRect(line, withOpacity(tint, 0.16));
        else if (index == m_hovered)
            painter.fillRect(line, withOpacity(primary, 0.06));
        int x = leading(row.depth);
        const qreal middle = line.center().y() + 0.5;
        if (row.node.isDirectory) {
            const QPixmap chevron = symbolPixmap(QStringLiteral("chevron.right"), tertiary, 8, ratio);
            painter.save();
            // The origin moves to the middle of the chevron slot, so that the quarter turn for an
            // open folder happens in place and points the chevron down.
            painter.translate(x + 5, middle);
            if (expanded)
                painter.rotate(90);
            painter.drawPixmap(QPointF(-4, -4), chevron);
            painter.restore();
        }
        // Added for files too, so that their icons line up with those of folders at the same
        // depth.
        x += 10 + 4;
        const QString icon = row.node.isDirectory ? QStringLiteral("folder")
                                                  : codeLanguageSymbol(detectCodeLanguage(row.node.path));
        // The tint marks an expanded folder but a selected file.
        const QColor iconColour = (row.node.isDirectory ? expanded : selected) ? tint : secondary;
        painter.drawPixmap(QPointF(x + 2, middle - 5), symbolPixmap(icon, iconColour, 10, ratio));
        x += 14 + 4;
        painter.setFont(treeNameFont(selected));
        painter.setPen(open ? primary : secondary);
        painter.drawText(QRect(x, line.top(), std::max(0, line.right() - 8 - x), line.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, row.shownName);
    }
}

} // namespace mirovanti
