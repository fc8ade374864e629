/*
 * Feeds one level of storage nodes to a table view and keeps the sorting apart from the data. The
 * rows stay as they were listed, m_order holds indexes into them, and node() reads through it, so
 * a sort moves only indexes. Both setRows() and sort() go through applyOrder(), each between the
 * signals that tell the view of the change. Any row number is therefore good only until the next
 * of these calls; a path, looked up with rowOf(), lasts longer.
 */
#include "app/Views/Storage/StorageDrillDownModel.h"

#include "core/Foundation/ByteCountText.h"
#include "core/Storage/StorageCatalog.h"

#include <QLocale>
#include <algorithm>
#include <limits>
#include <numeric>

namespace mirovanti {

StorageDrillDownModel::StorageDrillDownModel(QString home, QObject* parent)
    : QAbstractTableModel(parent)
    , m_home(std::move(home))
{
}

// The sort keys are left alone, so a new level opens in the order chosen for the last one.
void StorageDrillDownModel::setRows(std::vector<StorageNode> rows, int64_t parentBytes)
{
    beginResetModel();
    m_rows = std::move(rows);
    // Keeps the division for the share away from zero: a level of 0 bytes yields shares of 0.
    m_parentBytes = std::max<int64_t>(parentBytes, 1);
    m_order.resize(m_rows.size());
    std::iota(m_order.begin(), m_order.end(), 0);
    applyOrder();
    endResetModel();
}

// Searches in the displayed order and returns a displayed row, the one that node() accepts.
int StorageDrillDownModel::rowOf(const QString& path) const
{
    for (std::size_t i = 0; i < m_order.size(); ++i)
        if (m_rows[m_order[i]].path == path)
            return int(i);
    return -1;
}

int StorageDrillDownModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat, so a valid parent has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int StorageDrillDownModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columns;
}

QVariant StorageDrillDownModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    // node() does not check its range; the index has to belong to the rows now held.
    const StorageNode& row = node(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (Column(index.column())) {
        case name:
            return row.name;
        case size:
            return row.allocatedBytes > 0 ? byteCountText(row.allocatedBytes) : QStringLiteral("—");
        case modified:
            return row.modified ? QLocale().toString(row.modified->toLocalTime().date(), QLocale::ShortFormat) : QString();
        // No text here, since the view's delegate draws this column as a bar from shareRole.
        case share:
        case columns:
            break;
        }
        return {};
    case Qt::TextAlignmentRole:
        return index.column() == size ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case shareRole:
        // Both sides become doubles first, as whole numbers would cut 25 of 100 down to 0 instead
        // of 0.25.
        return double(row.allocatedBytes) / double(m_parentBytes);
    case protectedRole:
        return StorageCatalog::isProtected(row.path, m_home);
    case Qt::ToolTipRole:
        if (index.column() == name && StorageCatalog::isProtected(row.path, m_home))
            return QStringLiteral("Protected — Mirovanti never removes this");
        return {};
    default:
        return {};
    }
}

QVariant StorageDrillDownModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (Column(section)) {
    case name:
        return QStringLiteral("Name");
    case size:
        return QStringLiteral("Size");
    case share:
        return QStringLiteral("Share");
    case modified:
        return QStringLiteral("Modified");
    case columns:
        break;
    }
    return {};
}

void StorageDrillDownModel::sort(int column, Qt::SortOrder order)
{
    // A request for a column that cannot sort, or for -1, leaves the order and the keys as they
    // are.
    if (column == share || column < 0 || column >= columns)
        return;
    // Removing the old key first keeps one key per column. From size descending, sorting by name
    // ascending gives name, size; sorting by size ascending then gives size, name.
    std::erase_if(m_sortKeys, [column](const SortKey& key) { return key.column == column; });
    m_sortKeys.insert(m_sortKeys.begin(), SortKey { Column(column), order });
    Q_EMIT layoutAboutToBeChanged();
    // Persistent indexes, such as the selection, must follow their rows. Their paths are noted
    // while the old order still holds and looked up again once the new one is in place.
    const QModelIndexList before = persistentIndexList();
    std::vector<QString> paths;
    for (const QModelIndex& index : before)
        paths.push_back(node(index.row()).path);
    applyOrder();
    for (qsizetype i = 0; i < before.size(); ++i)
        changePersistentIndex(before[i], index(rowOf(paths[std::size_t(i)]), before[i].column()));
    Q_EMIT layoutChanged();
}

void StorageDrillDownModel::applyOrder()
{
    // The first key that tells two rows apart decides, and descending turns its sign round. Full
    // equality returns false for either order of the pair, as the sort requires.
    const auto compare = [this](std::size_t a, std::size_t b) {
        const StorageNode& left = m_rows[a];
        const StorageNode& right = m_rows[b];
        for (const SortKey& key : m_sortKeys) {
            int c = 0;
            switch (key.column) {
            case name:
                // Plain string order, upper case before lower.
                c = left.name < right.name ? -1 : right.name < left.name ? 1 : 0;
                break;
            case size:
                c = left.allocatedBytes < right.allocatedBytes ? -1 : left.allocatedBytes > right.allocatedBytes ? 1 : 0;
                break;
            case modified: {
                // Undated rows lie in the distant past.
                static const QDateTime distantPast(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
                const QDateTime& l = left.modified ? *left.modified : distantPast;
                const QDateTime& r = right.modified ? *right.modified : distantPast;
                c = l < r ? -1 : r < l ? 1 : 0;
                break;
            }
            case share:
            case columns:
                break;
            }
            if (c != 0)
                return key.order == Qt::AscendingOrder ? c < 0 : c > 0;
        }
        return false;
    };
    // Starts again from the listed order each time, so that the stable sort settles ties by
    // listing and not by whatever sort came before.
    std::iota(m_order.begin(), m_order.end(), 0);
    std::stable_sort(m_order.begin(), m_order.end(), compare);
}

} // namespace mirovanti
