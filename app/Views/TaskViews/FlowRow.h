#pragma once

#include <QLayout>
#include <QList>

namespace mirovanti {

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
