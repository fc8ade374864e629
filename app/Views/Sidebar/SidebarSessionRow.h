#pragma once

#include "app/Views/Sidebar/SidebarSessions.h"

#include <QAbstractButton>

class QPainter;

namespace mirovanti {

// One entry under an active project: a status dot, the engine's mark (or a
// palette for a design chat), the title and the number of folded threads.
// Clicking it opens the entry (the sidebar connects `clicked`).
class SidebarSessionRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit SidebarSessionRow(const SidebarSessionItem& item, QWidget* parent = nullptr);

    const SidebarSessionItem& item() const { return m_item; }
    // "Design · " for a design chat, the title, " — " and the status.
    static QString tooltip(const SidebarSessionItem& item);
    QSize sizeHint() const override;
    // Draws the entry in `rect`, as the row and the sidebar's list show it.
    static void paint(QPainter& painter, const QRectF& rect, const SidebarSessionItem& item, const QPalette& palette,
                      bool hovered);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    SidebarSessionItem m_item;
};

} // namespace mirovanti
