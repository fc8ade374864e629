/*
 * Lists changed files, flat or as a folder tree, and shows the diff of one open file below its
 * row. New data, a folder click or a new open path leads through flatten() or syncDiff() to
 * placeDiff(), which sets the scroll range, places the diff widget and calls prepare() to lay out
 * the rows in view; paintEvent() then draws just those. Rows hold bare pointers into m_tree or
 * m_files, so whoever replaces either must call flatten() before the rows are used again.
 * ChangesInlineDiff loads and shows one diff, and ChangesFileStats measures and paints the counts
 * and mark at a row's right end.
 */
#include "app/Views/Changes/ChangesFileList.h"

#include "app/Style/AppFonts.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Style/Brand.h"
#include "app/Views/Changes/ChangesParts.h"
#include "app/Views/Transcript/DiffBlock.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Render/DiffText.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// prepare() measures with these three fonts and paintEvent() draws with them; using another font
// in one place would make elided text miss its space.
QFont changesNameFont()
{
    return systemFont(12.5);
}

QFont changesFolderFont()
{
    return monospacedFont(10.5);
}

QFont changesStatsFont()
{
    return monospacedFont(11);
}

// Conflicts share red with deletions; their mark symbols tell them apart. The last return serves
// values outside the listed kinds.
QColor changesKindColor(ChangeKind kind, const QWidget& widget)
{
    switch (kind) {
    case ChangeKind::added:
    case ChangeKind::untracked: return changesTint(widget, TintColor::green);
    case ChangeKind::modified:
    case ChangeKind::typeChanged: return changesTint(widget, TintColor::orange);
    case ChangeKind::deleted:
    case ChangeKind::unmerged: return changesTint(widget, TintColor::red);
    case ChangeKind::renamed:
    case ChangeKind::copied: return changesTint(widget, TintColor::blue);
    }
    return changesSecondary(widget);
}

// Renders the symbol at the widget's pixel ratio so it stays sharp on dense screens; the point is
// its top left corner.
void drawChangesSymbol(QPainter& painter, const QString& name, const QColor& color, const QPointF& at, qreal size, const QWidget& widget)
{
    painter.drawPixmap(at, symbolPixmap(name, color, size, widget.devicePixelRatioF()));
}

constexpr int kChangesMarkSize = 12;

} // namespace

// ---- ChangesInlineDiff -----------------------------------------------------------

ChangesInlineDiff::ChangesInlineDiff(const ChangedFile& file, ChangesDiffLoader load, QWidget* parent)
    : QWidget(parent)
    , m_file(file)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 2, 0, 4);
    // Must come first: it creates m_content, which heightForWidth() uses without a null check.
    // With no loader the widget stays at "Loading…".
    showText(std::nullopt);
    if (load)
        receivedBy(this, load(m_file)).then(this, [this](const QString& text) { showText(text); });
}

// Swaps the content for one of three states: no value means loading, an empty text means there is
// no diff to show, and anything else is parsed into a DiffBlock.
void ChangesInlineDiff::showText(std::optional<QString> text)
{
    m_text = std::move(text);
    // Null on the first call, which delete ignores; later, deleting the widget also takes it out
    // of the layout.
    delete m_content;
    if (!m_text) {
        m_content = new QWidget(this);
        auto* row = new QHBoxLayout(m_content);
        row->setContentsMargins(6, 4, 6, 4);
        row->setSpacing(6);
        row->addWidget(changesProgress(11, m_content));
        auto* label = new ChangesLine(QStringLiteral("Loading…"), systemFont(11.5), Qt::ElideRight, m_content);
        label->setSecondary(1);
        row->addWidget(label, 1);
    } else if (m_text->isEmpty()) {
        auto* label = new ChangesLine(QStringLiteral("No textual diff available."), systemFont(11.5), Qt::ElideRight, this);
        label->setSecondary(1);
        label->setContentsMargins(6, 4, 6, 4);
        label->setObjectName(QStringLiteral("changesNoDiff"));
        m_content = label;
    } else {
        // git ends its diff with a line break, which is no line of the diff.
        const QString text = m_text->endsWith(QLatin1Char('\n')) ? m_text->chopped(1) : *m_text;
        auto* block = new DiffBlock(DiffText::parse(text), m_file.fileName(), 420, this);
        // Hands on an offset that may have been asked for while the diff was still loading.
        block->scrollWhenReady(m_wantedScroll);
        m_content = block;
    }
    layout()->addWidget(m_content);
    m_content->show();
    // The viewport this sits in has no layout, so it receives a LayoutRequest, which
    // ChangesFileList answers by placing the diff again at its new height.
    updateGeometry();
}

// The width goes on unchanged because the layout has no side margins; the 2 above and 4 below are
// added, so content of 100 gives 106.
int ChangesInlineDiff::heightForWidth(int width) const
{
    const QMargins margins = layout()->contentsMargins();
    const int inner = m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : m_content->sizeHint().height();
    return inner + margins.top() + margins.bottom();
}

// Until a DiffBlock exists this reports the wanted offset, so a position read during loading is
// not lost as 0.
int ChangesInlineDiff::scrollOffset() const
{
    const auto* block = qobject_cast<const DiffBlock*>(m_content);
    return block ? block->scrollOffset() : m_wantedScroll;
}

void ChangesInlineDiff::scrollWhenReady(int offset)
{
    // Kept even when a block exists, since showText() gives it to the next one.
    m_wantedScroll = offset;
    if (auto* block = qobject_cast<DiffBlock*>(m_content))
        block->scrollWhenReady(offset);
}

// ---- ChangesFileStats ------------------------------------------------------------

ChangesFileStats ChangesFileStats::of(const ChangedFile& file)
{
    // Unknown and zero counts both leave the text empty: 12 added and 0 removed give "+12" and
    // nothing else. A binary file gets no counts at all.
    ChangesFileStats stats;
    stats.binary = file.binary;
    stats.kind = file.kind;
    if (!file.binary) {
        if (file.added && *file.added > 0)
            stats.added = QStringLiteral("+") + QString::number(*file.added);
        if (file.removed && *file.removed > 0)
            stats.removed = QStringLiteral("\u2212") + QString::number(*file.removed);
    }
    return stats;
}

// paint() draws its own dot for modified and typeChanged, so it does not ask for their symbol. A
// value outside the list gives an empty name.
QString ChangesFileStats::symbol(ChangeKind kind)
{
    switch (kind) {
    case ChangeKind::added:
    case ChangeKind::untracked: return QStringLiteral("plus");
    case ChangeKind::modified:
    case ChangeKind::typeChanged: return QStringLiteral("circle.fill");
    case ChangeKind::deleted: return QStringLiteral("minus");
    case ChangeKind::renamed:
    case ChangeKind::copied: return QStringLiteral("arrow.right");
    case ChangeKind::unmerged: return QStringLiteral("exclamationmark");
    }
    return {};
}

QString ChangesFileStats::label(ChangeKind kind)
{
    return toString(kind);
}

// Must add up the same widths and gaps that paint() steps through. If "+12" is 21 wide and "−3" is
// 14, the total is 12 + (21 + 6) + (14 + 6) = 59.
int ChangesFileStats::width(const QFontMetrics& metrics) const
{
    int total = kChangesMarkSize;
    if (binary)
        total += metrics.horizontalAdvance(QStringLiteral("bin")) + 8 + 6;
    if (!added.isEmpty())
        total += metrics.horizontalAdvance(added) + 6;
    if (!removed.isEmpty())
        total += metrics.horizontalAdvance(removed) + 6;
    return total;
}

void ChangesFileStats::paint(QPainter& painter, const QRect& rect, const QFontMetrics& metrics, const QWidget& widget) const
{
    // Starts so that the mark ends at the right edge; the 1 is there because QRect::right() is the
    // last pixel inside. With right() at 199 and a width of 59, x is 141, the counts start at 141
    // and 168, and the mark fills 188 to 199.
    int x = rect.right() + 1 - width(metrics);
    const int middle = rect.center().y();
    const auto text = [&](const QString& value, const QColor& color) {
        const int w = metrics.horizontalAdvance(value);
        painter.setPen(color);
        painter.drawText(QRect(x, rect.top(), w, rect.height()), Qt::AlignVCenter | Qt::AlignLeft, value);
        x += w + 6;
    };
    if (binary) {
        const int w = metrics.horizontalAdvance(QStringLiteral("bin")) + 8;
        QPainterPath backing;
        backing.addRoundedRect(QRectF(x, middle - 8, w, 16), 4, 4);
        painter.fillPath(backing, changesPrimary(widget, 0.035));
        painter.setPen(changesSecondary(widget, 0.65));
        painter.drawText(QRect(x, rect.top(), w, rect.height()), Qt::AlignCenter, QStringLiteral("bin"));
        x += w + 6;
    }
    if (!added.isEmpty())
        text(added, changesTint(widget, TintColor::green));
    if (!removed.isEmpty())
        text(removed, changesTint(widget, TintColor::red));
    const QColor color = changesKindColor(kind, widget);
    // The half pixel puts the one pixel wide pen in the middle of pixels, so the outline is crisp
    // and the 11 wide rectangle covers the full 12.
    const QRectF mark(x + 0.5, middle - kChangesMarkSize / 2.0 + 0.5, kChangesMarkSize - 1, kChangesMarkSize - 1);
    painter.setPen(QPen(color, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(mark, 2.5, 2.5);
    // These two get a plain dot; the other kinds get a symbol 7 in size, moved by 3.5 so it is
    // centred.
    if (kind == ChangeKind::modified || kind == ChangeKind::typeChanged) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(mark.center(), 1.5, 1.5);
        painter.setBrush(Qt::NoBrush);
    } else {
        drawChangesSymbol(painter, symbol(kind), color, mark.center() - QPointF(3.5, 3.5), 7, widget);
    }
}

// ---- ChangesFileList ---------------------------------------------------------------

ChangesFileList::ChangesFileList(Mode mode, ChangesDiffLoader load, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_mode(mode)
    , m_load(std::move(load))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAttribute(Qt::WA_Hover);
    // Without tracking, moves would arrive only while a button is held, and the hovered row would
    // not follow the pointer.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(rowHeight);
}

ChangesFileList::~ChangesFileList() = default;

// The shared pointer keeps the nodes alive as long as rows point at them. The old rows are stale
// once it is replaced, so flatten() follows at once. A null tree gives no rows.
void ChangesFileList::setTree(std::shared_ptr<const std::vector<FileTreeNode>> tree)
{
    m_tree = std::move(tree);
    flatten();
}

// Replaces the storage that flat rows point into, so the rows are rebuilt right away. An open diff
// has its own copy of its file and can still be compared.
void ChangesFileList::setFiles(std::vector<ChangedFile> files)
{
    m_files = std::move(files);
    flatten();
}

// Emits no signal, unlike a click. A path without a row is kept, and its diff opens when a later
// flatten() brings that row.
void ChangesFileList::setExpandedFile(const std::optional<QString>& path)
{
    if (path == m_expanded)
        return;
    m_expanded = path;
    syncDiff();
}

int ChangesFileList::scrollOffset() const
{
    return verticalScrollBar()->value();
}

int ChangesFileList::diffScrollOffset() const
{
    return m_diff ? m_diff->scrollOffset() : 0;
}

// The list offset waits in m_wantedScroll until the range is long enough. The diff offset reaches
// only a diff that already exists, so set the rows and the open file first.
void ChangesFileList::scrollWhenReady(int offset, int diffOffset)
{
    m_wantedScroll = offset;
    if (m_diff)
        m_diff->scrollWhenReady(diffOffset);
    placeDiff();
}

// Adds each node before its children, so rows come out in display order. Folders are open unless
// their path is in m_closedFolders; a closed one adds its own row and skips everything below it.
void ChangesFileList::flattenNodes(const std::vector<FileTreeNode>& nodes, int depth)
{
    for (const FileTreeNode& node : nodes) {
        m_rows.push_back({&node, node.change ? &*node.change : nullptr, depth});
        if (node.isDirectory && !m_closedFolders.contains(node.path))
            flattenNodes(node.children, depth + 1);
    }
}

void ChangesFileList::flatten()
{
    m_rows.clear();
    if (m_mode == Mode::tree) {
        if (m_tree)
            flattenNodes(*m_tree, 0);
    } else {
        m_rows.reserve(m_files.size());
        for (const ChangedFile& file : m_files)
            m_rows.push_back({nullptr, &file, 0});
    }
    // The old index may now belong to another row or to none.
    m_hover = -1;
    syncDiff();
}

int ChangesFileList::expandedRow() const
{
    return m_openRow;
}

// Makes the diff widget agree with m_expanded. The whole file value is compared, not just the
// path, so a file whose data changed loads again, while an unchanged one keeps its text and scroll
// position across a refresh. If the path has no row, for instance inside a closed folder, the
// widget goes but m_expanded stays.
void ChangesFileList::syncDiff()
{
    const ChangedFile* open = nullptr;
    if (m_expanded)
        for (const Row& row : m_rows)
            if (row.file && row.file->path == *m_expanded) {
                open = row.file;
                break;
            }
    if (!open) {
        // m_diff is a QPointer and turns null by itself, so placeDiff() below sees that there is
        // no diff.
        delete m_diff;
    } else if (!m_diff || !(m_diff->file() == *open)) {
        delete m_diff;
        m_diff = new ChangesInlineDiff(*open, m_load, viewport());
        m_diff->show();
    }
    placeDiff();
}

int ChangesFileList::diffHeight() const
{
    return m_diffHeight;
}

// Ten rows and a diff 100 high give 10 * 24 + 100 + 4 = 344, the 4 being space below the last row.
int ChangesFileList::contentHeight() const
{
    return int(m_rows.size()) * rowHeight + m_diffHeight + 4;
}

// The order matters: the open row and diff height decide the scroll range, the range decides the
// scroll value, and both the diff's position and the prepared rows depend on that value. Call it
// after any change of rows, size, scroll position or diff content.
void ChangesFileList::placeDiff()
{
    // Cleared first, so that without a diff no row counts as open and no height is added.
    m_openRow = -1;
    m_diffHeight = 0;
    int x = 8;
    if (m_diff) {
        for (int i = 0; i < int(m_rows.size()); ++i)
            if (m_rows[std::size_t(i)].file && m_rows[std::size_t(i)].file->path == m_diff->file().path) {
                m_openRow = i;
                break;
            }
        x += m_openRow >= 0 ? m_rows[std::size_t(m_openRow)].depth * indentStep : 0;
        // The diff is indented with its row and keeps 8 free at the right: at depth 2 in a
        // viewport 300 wide, x is 8 + 28 = 36 and the width 256. setGeometry() below must use the
        // same width, or the height would not fit.
        m_diffHeight = m_diff->heightForWidth(std::max(40, viewport()->width() - x - 8));
    }
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    // Content of 344 in a viewport 200 high can scroll by 144; content that fits gives 0.
    bar->setRange(0, std::max(0, contentHeight() - viewport()->height()));
    // Waits while the range is too short, as before a diff has loaded. std::exchange empties the
    // wish before setValue() runs, because that call comes back here through scrollContentsBy()
    // and must not apply it again.
    if (m_wantedScroll && bar->maximum() >= *m_wantedScroll)
        bar->setValue(*std::exchange(m_wantedScroll, std::nullopt));
    if (m_diff)
        m_diff->setGeometry(x, (m_openRow + 1) * rowHeight - bar->value(), std::max(40, viewport()->width() - x - 8), m_diffHeight);
    prepare();
    viewport()->update();
}

// Rows after the open one move down by the diff's height. With row 3 open, a diff 100 high and 50
// scrolled, row 5 lies at 5 * 24 + 100 - 50 = 170.
QRect ChangesFileList::rowRect(int row) const
{
    const int open = expandedRow();
    const int y = row * rowHeight + (open >= 0 && row > open ? diffHeight() : 0) - verticalScrollBar()->value();
    return {0, y, viewport()->width(), rowHeight};
}

// Tree rows are matched by node path and flat rows by file path. Gives -1 when nothing matches,
// which includes entries inside a closed folder.
int ChangesFileList::rowOf(const QString& path) const
{
    for (int i = 0; i < int(m_rows.size()); ++i) {
        const Row& row = m_rows[std::size_t(i)];
        if ((row.node && row.node->path == path) || (!row.node && row.file && row.file->path == path))
            return i;
    }
    return -1;
}

// The reverse of rowRect(), with -1 for a point on the diff or outside the rows. In the same
// example y = 170 is content position 220, past the diff's end at 96 + 100 = 196, so 100 comes off
// and 120 / 24 gives row 5.
int ChangesFileList::rowAt(int y) const
{
    int content = y + verticalScrollBar()->value();
    const int open = expandedRow();
    if (open >= 0 && content >= (open + 1) * rowHeight) {
        const int diff = diffHeight();
        if (content < (open + 1) * rowHeight + diff)
            return -1;
        content -= diff;
    }
    const int row = content / rowHeight;
    // The test for a negative position is needed because integer division rounds towards zero, so
    // -5 / 24 would pass as row 0.
    return content >= 0 && row < int(m_rows.size()) ? row : -1;
}

// The index must be a valid row, as it is not checked. A closed changed file in flat mode reads
// like "▸ src/main.cpp +12 −3" followed by its kind.
QString ChangesFileList::rowText(int index) const
{
    const Row& row = m_rows[std::size_t(index)];
    const QString indent(row.depth * 2, QLatin1Char(' '));
    if (row.node && row.node->isDirectory)
        return indent + (m_closedFolders.contains(row.node->path) ? QStringLiteral("▸ ") : QStringLiteral("▾ "))
            + row.node->name + QLatin1Char('/') + (row.node->containsChanges ? QStringLiteral(" •") : QString());
    // An unchanged file in the tree has nothing to open, so it gets no arrow and no counts.
    if (!row.file)
        return indent + row.node->name;
    const ChangesFileStats stats = ChangesFileStats::of(*row.file);
    QString text = indent + (m_expanded == row.file->path ? QStringLiteral("▾ ") : QStringLiteral("▸ "));
    if (m_mode == Mode::flat && !row.file->directory().isEmpty())
        text += row.file->directory() + QLatin1Char('/');
    text += row.file->fileName();
    for (const QString& part : {stats.binary ? QStringLiteral("bin") : QString(), stats.added, stats.removed, ChangesFileStats::label(stats.kind)})
        if (!part.isEmpty())
            text += QLatin1Char(' ') + part;
    return text;
}

// Measures and shortens text for the rows in view only, which keeps the cost apart from the number
// of files and leaves paintEvent() little to measure. The entries hold indexes into m_rows, so
// they must be renewed whenever the rows change.
void ChangesFileList::prepare()
{
    m_prepared.clear();
    if (m_rows.empty())
        return;
    const QFontMetrics names(changesNameFont());
    const QFontMetrics folders(changesFolderFont());
    const QFontMetrics stats(changesStatsFont());
    const int width = viewport()->width();
    // When the top edge falls on the open diff, rowAt() gives -1; the search then starts at the
    // open row, and rows above the edge are skipped below.
    int first = rowAt(0);
    if (first < 0)
        first = std::max(0, expandedRow());
    for (int i = first; i < int(m_rows.size()); ++i) {
        const QRect box = rowRect(i);
        if (box.top() > viewport()->height())
            break;
        if (box.bottom() < 0)
            continue;
        const Row& row = m_rows[std::size_t(i)];
        Prepared prepared;
        prepared.row = i;
        // The 32 is what paintEvent() uses before a name in the tree: 14 for the chevron and 18
        // for the icon. Flat rows have no icon, so 18 is given back below.
        const int x = 8 + row.depth * indentStep + 32;
        if (row.file) {
            prepared.stats = ChangesFileStats::of(*row.file);
            prepared.statsWidth = prepared.stats.width(stats);
            // The 8 is the right margin and the 4 a gap before the counts. A flat row 300 wide
            // with counts of 59 leaves 300 - 22 - 59 - 4 - 8 = 207.
            int room = width - (m_mode == Mode::flat ? x - 18 : x) - prepared.statsWidth - 4 - 8;
            const QString name = row.file->fileName();
            prepared.name = names.elidedText(name, Qt::ElideRight, std::max(0, room));
            const int nameWidth = names.horizontalAdvance(prepared.name);
            const QString folder = row.file->directory();
            if (m_mode == Mode::flat && !folder.isEmpty()) {
                // The name is served first and the folder gets what is left: 207 with a name of 80
                // leaves 123. Too little room for more than a shortened stub drops the folder
                // altogether.
                const int folderRoom = room - nameWidth - 4;
                if (folderRoom > folders.horizontalAdvance(QStringLiteral("…/")) * 2)
                    prepared.directory = folders.elidedText(folder + QLatin1Char('/'), Qt::ElideMiddle, folderRoom);
            }
        } else {
            // The 20 leaves space for the dot that paintEvent() puts after the name of a folder
            // with changes.
            prepared.name = names.elidedText(row.node->name, Qt::ElideMiddle, std::max(0, width - x - 20));
        }
        m_prepared.push_back(std::move(prepared));
    }
}

void ChangesFileList::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont nameFont = changesNameFont();
    const QFont folderFont = changesFolderFont();
    const QFont statsFont = changesStatsFont();
    const QFontMetrics names(nameFont);
    const QFontMetrics folders(folderFont);
    const QFontMetrics stats(statsFont);
    const QColor faint = changesSecondary(*this, 0.65);
    for (const Prepared& prepared : m_prepared) {
        const Row& row = m_rows[std::size_t(prepared.row)];
        // Worked out anew from the current scroll value; it agrees with the prepared rows because
        // scrolling prepares them again.
        const QRect box = rowRect(prepared.row);
        const int x0 = 8 + row.depth * indentStep;
        const int middle = box.center().y();
        // m_hover can also be a folder or an unchanged file, but the highlight is for rows with a
        // diff to open.
        if (row.file && prepared.row == m_hover) {
            QPainterPath hover;
            hover.addRoundedRect(QRectF(box.adjusted(x0 - 4, 1, -4, -1)), 6, 6);
            painter.fillPath(hover, changesPrimary(*this, 0.07));
        }
        const bool folder = row.node && row.node->isDirectory;
        if (folder || row.file) {
            const bool open = folder ? !m_closedFolders.contains(row.node->path) : m_expanded == row.file->path;
            drawChangesSymbol(painter, open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), faint,
                QPointF(x0, middle - 5), 10, *this);
        }
        int x = x0 + 14;
        if (folder) {
            drawChangesSymbol(painter, QStringLiteral("folder"), faint, QPointF(x, middle - 6.5), 13, *this);
            x += 18;
            painter.setFont(nameFont);
            painter.setPen(changesSecondary(*this));
            painter.drawText(QRect(x, box.top(), box.width() - x, box.height()), Qt::AlignVCenter | Qt::AlignLeft, prepared.name);
            if (row.node->containsChanges) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(Brand::accent);
                // Sits just after the text as drawn, so it is measured from the shortened name.
                painter.drawEllipse(QPointF(x + names.horizontalAdvance(prepared.name) + 7, middle), 2.5, 2.5);
                painter.setBrush(Qt::NoBrush);
            }
            continue;
        }
        if (m_mode == Mode::tree) {
            drawChangesSymbol(painter, QStringLiteral("doc"), faint, QPointF(x, middle - 6.5), 13, *this);
            x += 18;
        } else if (!prepared.directory.isEmpty()) {
            painter.setFont(folderFont);
            painter.setPen(faint);
            const int w = folders.horizontalAdvance(prepared.directory);
            painter.drawText(QRect(x, box.top(), w, box.height()), Qt::AlignVCenter | Qt::AlignLeft, prepared.directory);
            x += w + 2;
        }
        painter.setFont(nameFont);
        // In the tree, unchanged files are drawn fainter than changed ones and have no counts.
        painter.setPen(row.file ? changesPrimary(*this) : changesSecondary(*this));
        painter.drawText(QRect(x, box.top(), box.width() - x, box.height()), Qt::AlignVCenter | Qt::AlignLeft, prepared.name);
        if (row.file) {
            painter.setFont(statsFont);
            // The 8 taken off matches the right margin that prepare() allowed for.
            prepared.stats.paint(painter, box.adjusted(0, 0, -8, 0), stats, *this);
        }
    }
}

// A new width changes the diff's height and where names are cut, so everything is placed again.
void ChangesFileList::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    placeDiff();
}

// Moves the diff widget and prepares the rows that came into view, then repaints the viewport
// instead of shifting its pixels.
void ChangesFileList::scrollContentsBy(int, int)
{
    placeDiff();
}

void ChangesFileList::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        placeDiff();
}

// A negative index, from a click on the diff or below the rows, does nothing. A folder opens or
// closes, and a changed file toggles its diff.
void ChangesFileList::click(int index)
{
    if (index < 0)
        return;
    const Row& row = m_rows[std::size_t(index)];
    if (row.node && row.node->isDirectory) {
        if (!m_closedFolders.remove(row.node->path))
            m_closedFolders.insert(row.node->path);
        // Empties m_rows, so the row reference above must not be used after this; hence the
        // return.
        flatten();
        return;
    }
    if (!row.file)
        return;
    // There is one open path, so opening a file closes the one before it, and a click on the open
    // file clears it.
    m_expanded = m_expanded == row.file->path ? std::nullopt : std::optional(row.file->path);
    syncDiff();
    // Sent last, so that listeners already find the new diff widget in place.
    Q_EMIT expandedFileChanged(m_expanded);
}

bool ChangesFileList::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Wheel:
        // Turning the wheel gives up a pending offset, or a diff that finishes loading later would
        // pull the list away from where the person went.
        m_wantedScroll.reset();
        break;
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton)
            click(rowAt(mouse->position().toPoint().y()));
        // Handled here in full, so the base class does not see the release.
        return true;
    }
    case QEvent::MouseMove:
    case QEvent::HoverMove: {
        const int y = event->type() == QEvent::MouseMove ? static_cast<QMouseEvent*>(event)->position().toPoint().y()
                                                          : static_cast<QHoverEvent*>(event)->position().toPoint().y();
        const int row = rowAt(y);
        // Cursor and repaint are needed just when the pointer crosses into another row, not at
        // every move.
        if (row != m_hover) {
            m_hover = row;
            // A row without a file always has a node, as flat rows all carry a file, so the second
            // test never meets a null pointer.
            viewport()->setCursor(row >= 0 && (m_rows[std::size_t(row)].file || m_rows[std::size_t(row)].node->isDirectory)
                    ? Qt::PointingHandCursor
                    : Qt::ArrowCursor);
            viewport()->update();
        }
        break;
    }
    case QEvent::HoverLeave:
    case QEvent::Leave:
        if (m_hover >= 0) {
            m_hover = -1;
            viewport()->update();
        }
        break;
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        const int row = rowAt(help->pos().y());
        // Shows the full path, since the painted name or folder may be shortened.
        if (row >= 0 && m_rows[std::size_t(row)].file)
            QToolTip::showText(help->globalPos(), m_rows[std::size_t(row)].file->path, viewport());
        else if (row >= 0)
            QToolTip::showText(help->globalPos(), m_rows[std::size_t(row)].node->path, viewport());
        else
            QToolTip::hideText();
        return true;
    }
    case QEvent::LayoutRequest:
        // Comes from the diff's updateGeometry(), for instance when its text has arrived and its
        // height is new.
        placeDiff();
        break;
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace mirovanti
