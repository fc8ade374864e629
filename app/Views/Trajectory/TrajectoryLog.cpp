/*
 * Turns a list of trajectory events into a flat, painted list with turn dividers. The model holds
 * the events, one entry per row that is either a divider or an index into those events, and a hash
 * from event id to row. The delegate asks the model for a row's event and takes a missing one to
 * mean a divider. The view owns the model and hands clicked ids to its callback without marking
 * the row itself; the highlight moves when setSelectedID is called. The selection is kept by id,
 * so it outlasts rows being inserted or reset.
 */
#include "app/Views/Trajectory/TrajectoryLog.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/Trajectory/SourceTag.h"
#include "app/Views/Trajectory/TrajectoryInspector.h"

#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QVariantAnimation>
#include <cmath>

namespace mirovanti {

namespace {

// Durations below this are not worth a badge on the row.
constexpr double logBadgeThreshold = 0.05;
constexpr int logBadgeWidth = 56;
constexpr int logSidePadding = 12;

QFont logRowFont() { return monospacedFont(11); }
QFont logToolFont() { return monospacedFont(11, QFont::DemiBold); }

} // namespace

// Rebuilds the entries and the hash in full, then picks how to tell the view. Turns 0, 1, 1 give
// divider, event, divider, event, event, so the events land on rows 1, 3 and 4.
void TrajectoryLogModel::setEvents(std::vector<TrajectoryEvent> events)
{
    // A tail read appends: the rows shown stay and only new ones are inserted.
    const std::size_t kept = m_events.size();
    // Counts as appended when the new list is no shorter and the first and last of the old events
    // keep their ids and positions; the events between are not compared. Anything else, an empty
    // old list included, takes the full reset below.
    const bool appended = kept > 0 && events.size() >= kept && events[kept - 1].id == m_events[kept - 1].id
        && events.front().id == m_events.front().id;
    std::vector<Entry> entries;
    entries.reserve(events.size() + events.size() / 4);
    QHash<QString, int> rows;
    rows.reserve(qsizetype(events.size()));
    for (std::size_t i = 0; i < events.size(); ++i) {
        // Only neighbours are compared, so a turn that comes back after another one gets a second
        // divider.
        if (i == 0 || events[i - 1].turn != events[i].turn)
            entries.push_back({ true, events[i].turn, -1 });
        rows.insert(events[i].id, int(entries.size()));
        entries.push_back({ false, events[i].turn, int(i) });
    }
    if (appended) {
        const int before = int(m_entries.size());
        // The old entries hold indexes, not pointers, so they still fit the new vector until they
        // are replaced.
        m_events = std::move(events);
        if (entries.size() > m_entries.size()) {
            // rowCount reads m_entries, and Qt expects the old count up to beginInsertRows and the
            // new one by endInsertRows, so the swap sits between the two. With 5 old and 8 new
            // entries the range is rows 5 to 7.
            beginInsertRows({}, before, int(entries.size()) - 1);
            m_entries = std::move(entries);
            m_rows = std::move(rows);
            endInsertRows();
        } else {
            m_entries = std::move(entries);
            m_rows = std::move(rows);
        }
        // Durations of the rows shown may have been filled in.
        if (before > 0)
            Q_EMIT dataChanged(index(0), index(before - 1));
        return;
    }
    beginResetModel();
    m_events = std::move(events);
    m_entries = std::move(entries);
    m_rows = std::move(rows);
    endResetModel();
}

void TrajectoryLogModel::setSelectedID(const std::optional<QString>& id)
{
    // Copied before it is overwritten, because the row that loses the highlight must be repainted
    // as well as the one that gains it.
    const std::optional<QString> before = m_selectedID;
    m_selectedID = id;
    for (const std::optional<QString>& changed : { before, id })
        if (changed)
            if (const int row = rowOf(*changed); row >= 0)
                Q_EMIT dataChanged(index(row), index(row));
}

// Null for rows out of range as well as for dividers. The pointer goes into m_events and must not
// be kept across a setEvents.
const TrajectoryEvent* TrajectoryLogModel::eventAt(int row) const
{
    if (row < 0 || row >= int(m_entries.size()) || m_entries[std::size_t(row)].isDivider)
        return nullptr;
    return &m_events[std::size_t(m_entries[std::size_t(row)].event)];
}

int TrajectoryLogModel::rowOf(const QString& id) const { return m_rows.value(id, -1); }

int TrajectoryLogModel::rowCount(const QModelIndex& parent) const
{
    // A flat list has no rows below a row.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant TrajectoryLogModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_entries.size()))
        return {};
    const Entry& entry = m_entries[std::size_t(index.row())];
    switch (role) {
    case isDividerRole: return entry.isDivider;
    case turnRole: return entry.turn;
    case eventIDRole: return entry.isDivider ? QVariant() : QVariant(m_events[std::size_t(entry.event)].id);
    case Qt::DisplayRole:
        return entry.isDivider ? QVariant(entry.turn < 1 ? QStringLiteral("SETUP") : QStringLiteral("TURN %1").arg(entry.turn))
                               : QVariant(m_events[std::size_t(entry.event)].preview);
    default: return {};
    }
}

TrajectoryLogDelegate::TrajectoryLogDelegate(const TrajectoryLogModel& model, TintColor tint, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
    , m_tint(tint)
{
}

QString TrajectoryLogDelegate::durationBadge(const TrajectoryEvent& event)
{
    // No duration and one of 0.04 s both give an empty string, for which paintRow keeps no space;
    // 0.25 s gives "250 ms".
    return event.duration && *event.duration >= logBadgeThreshold ? TrajectoryInspector::format(*event.duration) : QString();
}

QSize TrajectoryLogDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // The two heights differ, so the view must leave uniform item sizes off.
    return { 200, index.data(TrajectoryLogModel::isDividerRole).toBool() ? dividerHeight : rowHeight };
}

void TrajectoryLogDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (const TrajectoryEvent* event = m_model.eventAt(index.row()))
        paintRow(*painter, option, *event);
    else
        paintDivider(*painter, option.rect, index.data(TrajectoryLogModel::turnRole).toInt(), option.palette);
}

void TrajectoryLogDelegate::paintDivider(QPainter& painter, const QRect& rect, int turn, const QPalette& palette) const
{
    const QColor secondary = labelColor(LabelLevel::secondary, palette);
    const QString text = turn < 1 ? QStringLiteral("SETUP") : QStringLiteral("TURN %1").arg(turn);
    // More room above than below: the text sits low in the divider.
    const QRectF line(rect.left() + logSidePadding, rect.top() + 10, rect.width() - 2 * logSidePadding, rect.height() - 12);
    painter.save();
    painter.setFont(monospacedFont(9, QFont::Bold));
    painter.setPen(withOpacity(secondary, 0.6));
    QRectF drawn;
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, text, &drawn);
    // For a divider 26 high at top 0 the text box runs from 10 to 24, its centre is 17 and the
    // rule lies at 17.5, the middle of a pixel row, which a pen one wide then fills.
    const qreal y = std::round(line.center().y()) + 0.5;
    painter.setPen(QPen(withOpacity(labelColor(LabelLevel::primary, palette), 0.08), 1));
    painter.drawLine(QPointF(drawn.right() + 8, y), QPointF(line.right(), y));
    painter.restore();
}

// Lays the row out from both ends: the tag, the sidechain arrow and the tool name push x to the
// right, the badge fixes the right limit, and the preview gets what is left between.
void TrajectoryLogDelegate::paintRow(QPainter& painter, const QStyleOptionViewItem& option, const TrajectoryEvent& event) const
{
    const QPalette& pal = option.palette;
    const QColor primary = labelColor(LabelLevel::primary, pal);
    const QColor secondary = labelColor(LabelLevel::secondary, pal);
    const QRect rect = option.rect;
    const bool selected = m_model.selectedID() == event.id;
    painter.save();
    if (selected || option.state & QStyle::State_MouseOver) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(primary, selected ? 0.10 : 0.07));
        painter.drawRoundedRect(QRectF(rect).adjusted(4, 1, -4, -1), 5, 5);
    }

    const QSizeF tagSize = SourceTag::size(event.source);
    const QRectF tag(QPointF(rect.left() + logSidePadding, rect.top() + (rect.height() - tagSize.height()) / 2), tagSize);
    SourceTag::paint(painter, tag, event.source, pal);

    qreal x = rect.left() + logSidePadding + tagWidth;
    const QString badge = durationBadge(event);
    // QRect::right is left plus width minus one, so a row 400 wide at 0 gives 399 - 12 - 56 = 331
    // with a badge and 387 without.
    const qreal right = rect.right() - logSidePadding - (badge.isEmpty() ? 0 : logBadgeWidth);
    if (event.isSidechain) {
        const qreal side = 11;
        painter.drawPixmap(QPointF(x, rect.top() + (rect.height() - side) / 2),
                           symbolPixmap(QStringLiteral("arrow.turn.down.right"), systemColor(TintColor::blue, pal), side,
                                        painter.device()->devicePixelRatioF()));
        x += side + 6;
    }
    if (!event.toolName.isEmpty()) {
        painter.setFont(logToolFont());
        painter.setPen(event.isError ? systemColor(TintColor::red, pal) : systemColor(m_tint, pal));
        QRectF drawn;
        painter.drawText(QRectF(x, rect.top(), std::max(0.0, right - x), rect.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, event.toolName, &drawn);
        x = drawn.right() + 8;
    }
    painter.setFont(logRowFont());
    painter.setPen(event.source == TrajectoryEvent::Source::thinking ? secondary : primary);
    // Six pixels keep the preview off the badge. When the tool name has used up the room, the
    // preview is left out.
    if (right - 6 > x)
        painter.drawText(QRectF(x, rect.top(), right - 6 - x, rect.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, event.preview);
    if (!badge.isEmpty()) {
        painter.setFont(monospacedFont(9.5));
        painter.setPen(withOpacity(secondary, 0.7));
        painter.drawText(QRectF(right, rect.top(), logBadgeWidth, rect.height()), Qt::AlignRight | Qt::AlignVCenter, badge);
    }
    painter.restore();
}

TrajectoryLogView::TrajectoryLogView(TintColor tint, std::function<void(const QString&)> onSelect, QWidget* parent)
    : QListView(parent)
    , m_model(this)
    , m_scroll(new QVariantAnimation(this))
{
    setModel(&m_model);
    setItemDelegate(new TrajectoryLogDelegate(m_model, tint, this));
    setFrameShape(QFrame::NoFrame);
    // Qt's own selection stays off because the model marks the selected row by id; clicked is
    // emitted all the same.
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    // setSelectedID works out its scroll target in pixels, so the bar must count in pixels too.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    setUniformItemSizes(false);
    setViewportMargins(0, 4, 0, 4);
    setMinimumWidth(320);
    m_scroll->setDuration(150);
    m_scroll->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_scroll, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { verticalScrollBar()->setValue(value.toInt()); });
    // A click on a divider finds no event and is dropped.
    connect(this, &QAbstractItemView::clicked, this, [this, onSelect = std::move(onSelect)](const QModelIndex& index) {
        if (const TrajectoryEvent* event = m_model.eventAt(index.row()); event && onSelect)
            onSelect(event->id);
    });
}

void TrajectoryLogView::setEvents(std::vector<TrajectoryEvent> events) { m_model.setEvents(std::move(events)); }

void TrajectoryLogView::setSelectedID(const std::optional<QString>& id, bool scroll)
{
    m_model.setSelectedID(id);
    if (!scroll || !id)
        return;
    const int row = m_model.rowOf(*id);
    if (row < 0)
        return;
    // QListView puts off its layout after rows change; without this, visualRect could give stale
    // places for rows just inserted.
    executeDelayedItemsLayout();
    const QRect rect = visualRect(m_model.index(row));
    QScrollBar* bar = verticalScrollBar();
    // visualRect is relative to the viewport, so the scroll value is added back. With the bar at
    // 300, the row's centre at 500 and a viewport 400 high, the target is 300 + 500 - 200 = 600,
    // held to the bar's range.
    const int target
        = std::clamp(bar->value() + rect.center().y() - viewport()->height() / 2, bar->minimum(), bar->maximum());
    m_scroll->stop();
    if (isVisible()) {
        m_scroll->setStartValue(bar->value());
        m_scroll->setEndValue(target);
        m_scroll->start();
    } else {
        bar->setValue(target);
    }
}

void TrajectoryLogView::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    // Where the first row is, for drivers from outside the program.
    const QModelIndex first = m_model.rowCount() > 1 ? m_model.index(1) : QModelIndex();
    // Row 0 is a divider whenever there are events, so the first event sits at row 1.
    const QRect row = first.isValid() ? visualRect(first) : QRect();
    if (row.isEmpty() || !viewport()->rect().contains(row.center())) {
        Diagnostics::note(QStringLiteral("trajectory row"), QStringLiteral("off"));
        return;
    }
    const QPoint centre = viewport()->mapTo(window(), row.center());
    Diagnostics::note(QStringLiteral("trajectory row"), QStringLiteral("%1 %2").arg(centre.x()).arg(centre.y()));
}

QRect TrajectoryLogView::rowRect(const QString& id) const
{
    const int row = m_model.rowOf(id);
    return row < 0 ? QRect() : visualRect(m_model.index(row));
}

} // namespace mirovanti
