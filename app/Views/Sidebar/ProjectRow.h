#pragma once

#include "app/Models/Project.h"
#include "app/Views/Sidebar/SidebarModel.h"

#include <QRectF>
#include <optional>

class QPainter;
class QPalette;

namespace mirovanti {

namespace SidebarActivity {
// "2 terminals · 1 agent working": the tooltip of a row's activity.
QString summary(int terminals, int agents);
} // namespace SidebarActivity

// One project of the sidebar: its folder in its tint, its name, the remote
// and pin marks, what runs in it, the highlight and, in the Active section,
// the chevron that folds its entries. Drawn by the sidebar's list.
struct ProjectRow {
    static constexpr qreal height = 20;

    Project project;
    ProjectRowActivity activity;
    std::optional<bool> disclosure; // expanded; none: no chevron
    qreal hover = 0; // 0 to 1 as the pointer's highlight fades in
    // Whether the folder is a folder here; none while unknown (drawn as present).
    std::optional<bool> folderExists;
    bool hostConnected = false; // a remote project's server
    qreal pulse = 1;            // the working mark's breath

    // "folder", or "questionmark.folder" for a local folder that is missing or a file.
    QString folderSymbol() const;
    // A remote project whose server is not connected is dimmed.
    qreal opacity() const;
    QString tooltip() const { return project.path; }
    // The name on one line: a name given on the phone may hold line breaks.
    QString shownName() const;

    // The parts of a row drawn in `rect` (the row's full width, any height).
    QRectF contentRect(const QRectF& rect) const;
    QRectF chevronRect(const QRectF& rect) const;
    // The activity mark and the count badge; empty when not shown.
    QRectF activityRect(const QRectF& rect) const;
    QRectF badgeRect(const QRectF& rect) const;
    // The pin mark of a pinned project; empty otherwise.
    QRectF pinRect(const QRectF& rect) const;

    void paint(QPainter& painter, const QRectF& rect, const QPalette& palette) const;

private:
    // Where the folder, server mark, name and pin go.
    struct Placement {
        qreal folderX = 0;
        std::optional<qreal> serverX;
        QRectF name;
        QString shownName;
        QRectF pin;
    };
    Placement place(const QRectF& rect) const;
};

} // namespace mirovanti
