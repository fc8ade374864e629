#pragma once

#include "app/Views/Sidebar/SidebarModel.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <optional>
#include <vector>

class QVariantAnimation;

namespace mirovanti {

class SidebarContextPopover;
struct ProjectRow;

// The sidebar's project list: the model's sections with their headers,
// project rows, session entries and empty-area hints, drawn as one list so
// that a thousand projects filter and scroll without a widget each. Clicking
// a row selects its project, a header folds its section, an entry opens;
// rows are dragged onto rows and headers; a right click, the Menu key or
// Shift+F10 opens a row's or area header's popover. Up and Down walk the
// list and select the projects they pass.
class SidebarList : public QAbstractScrollArea {
    Q_OBJECT
public:
    struct Entry {
        enum class Kind { header, project, session, emptyHint };
        Kind kind = Kind::header;
        int section = 0;
        int row = -1;     // project and session entries
        int session = -1; // session entries
        qreal top = 0;
        qreal height = 0;
    };

    static constexpr qreal horizontalMargin = 8;
    static constexpr qreal projectRowHeight = 28;
    static constexpr qreal sessionRowHeight = 24;

    explicit SidebarList(SidebarModel& model, QWidget* parent = nullptr);
    ~SidebarList() override;

    // Takes the model's sections again.
    void rebuild();
    const std::vector<SidebarSection>& sections() const { return m_sections; }
    const std::vector<Entry>& entries() const { return m_entries; }
    // An entry's rectangle in the viewport (scrolled).
    QRectF entryRect(int index) const;
    std::optional<int> entryAt(const QPointF& viewportPoint) const;
    // What an entry shows: the project row, or the project it belongs to.
    ProjectRow projectRow(const Entry& entry) const;
    SidebarDropTarget dropTarget(const Entry& entry) const;
    // The entry under a drag of a project that would take it.
    std::optional<int> dropHighlight() const { return m_dropEntry; }
    std::optional<int> cursor() const { return m_cursor; }
    // The popover of a project row or area header; none for other entries.
    void openPopover(int index);
    SidebarContextPopover* popover() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void layoutEntries();
    void updateScrollRange();
    void updatePulse();
    // Repaints the working rows' marks alone: a breath changes nothing else in the list.
    void updatePulseMarks();
    void setHovered(std::optional<int> index);
    void moveCursor(int step);
    void placeCursor(int index);
    void activate(int index);
    void startDrag(int index);
    std::optional<int> acceptingEntry(const QPointF& point, const class QMimeData* data) const;

    SidebarModel& m_model;
    std::vector<SidebarSection> m_sections;
    std::vector<Entry> m_entries;
    qreal m_contentHeight = 0;
    std::optional<int> m_hovered;
    std::optional<int> m_cursor;
    bool m_showsCursor = false; // the keyboard moved it last
    std::optional<int> m_pressed;
    QPointF m_pressPoint;
    std::optional<int> m_dropEntry;
    QPointer<SidebarContextPopover> m_popover;
    QVariantAnimation* m_pulse = nullptr;
    QVariantAnimation* m_hoverFade;
    qreal m_hoverAmount = 0;
};

} // namespace mirovanti
