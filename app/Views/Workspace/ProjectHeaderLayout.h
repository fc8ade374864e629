#pragma once

#include <QLayout>
#include <QSize>
#include <map>
#include <vector>

namespace mirovanti {

// The header of a project's workspace: identity, accounts and actions on one
// row while they fit (identity at the left, the other two at the right
// edge), else accounts and actions on a second row and identity and
// accounts narrowed to the width. Actions wider than the width wrap to it,
// and accounts with no room beside them take a row of their own above
// them: every control stays inside. Measurements are kept per width.
class ProjectHeaderLayout : public QLayout {
public:
    struct Measurement {
        QSize size;
        QSize identity;
        QSize accounts;
        QSize actions;
        bool twoRows = false;
        // The accounts on a row of their own between the identity and the actions.
        bool accountsAbove = false;
    };

    using QLayout::QLayout;
    ~ProjectHeaderLayout() override;

    // Exactly three: identity, accounts, actions, in this order.
    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    // As wide as the widest child can get.
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    void invalidate() override;

    Measurement measure(std::optional<double> width) const;
    size_t cachedMeasurements() const { return m_measurements.size(); }

private:
    std::vector<QSize> idealSizes() const;
    // A child's size when offered the width and no height.
    static QSize offered(QLayoutItem* item, int width);
    // The size narrowed to the least width at which the child keeps that height.
    static QSize narrowest(QLayoutItem* item, QSize size);

    std::vector<QLayoutItem*> m_items;
    mutable std::vector<QSize> m_ideal;
    mutable std::map<double, Measurement> m_measurements;
};

} // namespace mirovanti
