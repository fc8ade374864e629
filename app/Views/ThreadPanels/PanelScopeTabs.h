#pragma once

#include <QAbstractButton>
#include <QColor>
#include <functional>

namespace mirovanti {

// One of the "Active" / "Done" tabs: its title, then its count from 1 up,
// on a tinted capsule while selected.
class PanelScopeTab : public QAbstractButton {
    Q_OBJECT
public:
    PanelScopeTab(const QString& title, QColor tint, QWidget* parent = nullptr);

    void setCount(int count);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // The count as drawn; empty below 1.
    QString countText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QColor m_tint;
    int m_count = 0;
    bool m_selected = false;
};

// The two scope tabs of the thread lists: "Active" with the live count,
// "Done" with the done count. Choosing one calls `choose` with whether Done
// is shown; the change is immediate.
class PanelScopeTabs : public QWidget {
    Q_OBJECT
public:
    PanelScopeTabs(QColor tint, std::function<void(bool showingDone)> choose, QWidget* parent = nullptr);

    void set(bool showingDone, int liveCount, int doneCount);
    PanelScopeTab* active() const { return m_active; }
    PanelScopeTab* done() const { return m_done; }

private:
    PanelScopeTab* m_active;
    PanelScopeTab* m_done;
};

} // namespace mirovanti
