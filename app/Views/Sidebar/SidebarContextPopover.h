#pragma once

#include "core/Models/TintColor.h"
#include "app/Views/Sidebar/SidebarMenuItem.h"

#include <QRectF>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace mirovanti {

// The popover of a project row or area header, in place of a context menu:
// nine colour swatches over the element's entries. The keyboard drives it
// from the moment it opens (the blue swatch has the focus): Up and Down move
// through swatches and enabled entries, wrapping; Return activates; Escape
// closes. An entry with children opens them below it, one submenu at a time.
// Choosing a swatch or a plain entry closes the popover, then acts.
class SidebarContextPopover : public QWidget {
    Q_OBJECT
public:
    static constexpr int popoverWidth = 272;
    static constexpr int maximumHeight = 560;

    SidebarContextPopover(TintColor tint, std::function<void(TintColor)> onSelect, std::vector<SidebarMenuItem> items,
                          QWidget* parent = nullptr);

    // Opens beside the element (global coordinates), at its trailing edge.
    void present(const QRect& anchor);

    static QString swatchID(TintColor tint);
    // What is listed: each top-level entry, and the children of the open one.
    std::vector<SidebarMenuItem> visibleItems() const;
    // The swatches, then the enabled visible entries.
    QStringList focusOrder() const;
    // min(560, 30 × rows + 61 + 11 × rows with a divider above).
    static int heightFor(const std::vector<SidebarMenuItem>& visible);
    int contentHeight() const;

    const std::optional<QString>& expanded() const { return m_expanded; }
    const std::optional<QString>& hovered() const { return m_hovered; }
    const std::optional<QString>& focused() const { return m_focused; }
    // Where a swatch or entry lies, in the widget's coordinates (scrolled).
    QRectF elementRect(const QString& id) const;
    int scrollOffset() const { return m_scroll; }

    void move(int step);
    void activateFocused();
    void activate(const QString& id);

Q_SIGNALS:
    void closed();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Placed {
        QString id;
        QRectF rect; // content coordinates
        std::optional<SidebarMenuItem> item; // none for a swatch
        bool topLevel = true;
        std::optional<qreal> dividerAbove;
    };
    std::vector<Placed> placed() const;
    std::optional<QString> idAt(const QPointF& point) const;
    const SidebarMenuItem* findVisible(const QString& id) const;
    void setFocusedID(const QString& id);
    void scrollTo(int offset);
    void relayout();

    TintColor m_tint;
    std::function<void(TintColor)> m_onSelect;
    std::vector<SidebarMenuItem> m_items;
    std::optional<QString> m_expanded;
    std::optional<QString> m_hovered;
    std::optional<QString> m_focused;
    std::optional<QString> m_pressed;
    int m_scroll = 0;
};

} // namespace mirovanti
