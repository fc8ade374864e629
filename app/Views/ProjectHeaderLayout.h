#pragma once

#include <QHash>
#include <QLayout>
#include <vector>

namespace mirovanti {

// The workspace header's three groups, identity, accounts and actions: on
// one row while their ideal widths and 60 points fit, identity at the left
// and the others at the right edge; else the identity on its own line and
// the accounts and actions on a second one, shrinking to the width.
class ProjectHeaderLayout : public QLayout {
public:
    struct Measurement {
        QSize size;
        QSize identity, accounts, actions;
        bool twoRows = false;
    };

    explicit ProjectHeaderLayout(QWidget* parent = nullptr);
    ~ProjectHeaderLayout() override;

    // Takes the three children in order: identity, accounts, actions.
    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    void invalidate() override;

    Measurement measure(int width) const;

private:
    std::vector<QLayoutItem*> m_items;
    mutable QHash<int, Measurement> m_measurements;
};

} // namespace mirovanti
