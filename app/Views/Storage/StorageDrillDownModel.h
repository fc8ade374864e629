#pragma once

#include "core/Storage/StorageScanSummary.h"

#include <QAbstractTableModel>
#include <vector>

namespace mirovanti {

// One level of the drill-down: its rows under Name, Size, Share and
// Modified, sorted by a list of keys in turn, the first deciding and the
// next breaking its ties; rows equal under all keep their listed order.
class StorageDrillDownModel : public QAbstractTableModel {
public:
    enum Column { name, size, share, modified, columns };
    // The share of the parent a row holds, for the share bars.
    static constexpr int shareRole = Qt::UserRole + 1;
    static constexpr int protectedRole = Qt::UserRole + 2;

    struct SortKey {
        Column column;
        Qt::SortOrder order;
        bool operator==(const SortKey&) const = default;
    };

    explicit StorageDrillDownModel(QString home, QObject* parent = nullptr);

    // Rows in their listed order, and the denominator of their shares (at least 1).
    void setRows(std::vector<StorageNode> rows, int64_t parentBytes);
    const StorageNode& node(int row) const { return m_rows[m_order[std::size_t(row)]]; }
    // The row of a path, -1 when none.
    int rowOf(const QString& path) const;
    const std::vector<SortKey>& sortOrder() const { return m_sortKeys; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // That column first, in this order; the other keys after it. Share does not sort.
    void sort(int column, Qt::SortOrder order) override;

private:
    void applyOrder();

    QString m_home;
    std::vector<StorageNode> m_rows;
    std::vector<std::size_t> m_order;
    int64_t m_parentBytes = 1;
    std::vector<SortKey> m_sortKeys { { size, Qt::DescendingOrder } };
};

} // namespace mirovanti
