#pragma once

#include <QLayout>
#include <QList>

namespace mirovanti {

// Adaptive columns: as many as fit at the least width, stretched up to the
// most, the rest of the row left empty at the trailing edge (or shared on
// both sides when centred). Each row is as high as its tallest item, the
// items aligned to its top.
class DesignTeamGrid : public QLayout {
public:
    DesignTeamGrid(int leastWidth, int mostWidth, int spacing, bool centred = false);
    ~DesignTeamGrid() override;

    int columns(int width) const;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
    int m_least;
    int m_most;
    int m_spacing;
    bool m_centred;
};

} // namespace mirovanti
