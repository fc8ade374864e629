#pragma once

#include <QLayout>
#include <optional>
#include <vector>

namespace mirovanti {

// Children in rows at their ideal size, wrapping to a new row when the next
// one would pass the right edge; a child wider than the row sits alone at
// its start and overflows. Nothing is shrunk or reordered.
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(int spacing, QWidget* parent = nullptr);
    ~FlowLayout() override;

    // The size asked for a proposed width; with none, one row as wide as
    // the children plus one spacing each.
    QSize sizeFor(std::optional<int> width) const;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override { return sizeFor(std::nullopt); }
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return sizeFor(width).height(); }
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return {}; }

private:
    int m_gap;
    std::vector<QLayoutItem*> m_items;
};

} // namespace mirovanti
