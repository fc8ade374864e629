#pragma once

// The trajectory's log: one row per visible event with a divider before the
// first row of every turn, in a list view whose delegate paints the rows (a
// long session builds no widget per row). Rows appended by a tail read are
// inserted, so the scroll position and the rows already shown stay.

#include "core/Models/TintColor.h"
#include "core/Trajectory/TrajectoryEvent.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>

class QVariantAnimation;

namespace mirovanti {

class TrajectoryLogModel : public QAbstractListModel {
public:
    enum Role { isDividerRole = Qt::UserRole + 1, turnRole, eventIDRole };
    struct Entry {
        bool isDivider;
        int turn;
        int event; // index into the events; -1 for a divider
    };

    using QAbstractListModel::QAbstractListModel;

    void setEvents(std::vector<TrajectoryEvent> events);
    void setSelectedID(const std::optional<QString>& id);
    const std::optional<QString>& selectedID() const { return m_selectedID; }
    // The event of a row; none for a divider.
    const TrajectoryEvent* eventAt(int row) const;
    // The row of the event with that id, or -1.
    int rowOf(const QString& id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<TrajectoryEvent> m_events;
    std::vector<Entry> m_entries;
    QHash<QString, int> m_rows;
    std::optional<QString> m_selectedID;
};

class TrajectoryLogDelegate : public QStyledItemDelegate {
public:
    static constexpr int rowHeight = 22;
    static constexpr int dividerHeight = 26;
    static constexpr int tagWidth = 66;

    TrajectoryLogDelegate(const TrajectoryLogModel& model, TintColor tint, QObject* parent);

    // The duration a row shows at its end: none below 0.05 s.
    static QString durationBadge(const TrajectoryEvent& event);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void paintDivider(QPainter& painter, const QRect& rect, int turn, const QPalette& palette) const;
    void paintRow(QPainter& painter, const QStyleOptionViewItem& option, const TrajectoryEvent& event) const;

    const TrajectoryLogModel& m_model;
    TintColor m_tint;
};

class TrajectoryLogView : public QListView {
public:
    TrajectoryLogView(TintColor tint, std::function<void(const QString&)> onSelect, QWidget* parent = nullptr);

    TrajectoryLogModel& logModel() { return m_model; }
    void setEvents(std::vector<TrajectoryEvent> events);
    // Marks the row; `scroll` centres it, easing out over 0.15 s.
    void setSelectedID(const std::optional<QString>& id, bool scroll);
    // The visual rectangle of the event's row, empty when it has none.
    QRect rowRect(const QString& id) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TrajectoryLogModel m_model;
    QVariantAnimation* m_scroll;
};

} // namespace mirovanti
