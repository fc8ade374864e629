#pragma once

#include <QLayout>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <optional>
#include <vector>

namespace mirovanti {

// The arithmetic of a flow row: children side by side in their ideal sizes,
// wrapping onto a new line when the next one would cross the right edge.
// The size the row needs: the proposed width when there is one (children
// wrap against it), else one line's width with a gap after every child.
QSizeF flowMeasure(const std::vector<QSizeF>& sizes, qreal spacing, std::optional<qreal> width);
// The top-leading corner of each child, wrapping against the bounds' right edge.
std::vector<QPointF> flowPlace(const std::vector<QSizeF>& sizes, qreal spacing, const QRectF& bounds);

// Children side by side in their ideal sizes, wrapping like words; never
// shrunk or stretched. The arithmetic is flowMeasure/flowPlace.
class FlowRow : public QLayout {
public:
    explicit FlowRow(qreal spacing, QWidget* parent = nullptr);
    ~FlowRow() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    std::vector<QSizeF> idealSizes() const;
    qreal m_spacing;
    QList<QLayoutItem*> m_items;
};

} // namespace mirovanti
