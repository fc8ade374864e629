#pragma once

// The headers of the sidebar's sections (Active, Pinned, an area, the
// projects without an area) and the hint of an empty area, drawn by the
// sidebar's list.

#include "app/Views/Sidebar/SidebarModel.h"

#include <QRectF>

class QPainter;
class QPalette;

namespace mirovanti {

struct SidebarHeader {
    SidebarSection::Kind kind = SidebarSection::Kind::noArea;
    QString title;
    int count = 0;
    bool isCollapsed = false;
    bool isFirst = false;
    std::optional<Area> area;

    static SidebarHeader of(const SidebarSection& section);
    qreal height() const;
    // The folding chevron's symbol; none for headers that do not fold.
    std::optional<QString> chevronSymbol() const;
    void paint(QPainter& painter, const QRectF& rect, const QPalette& palette) const;
};

struct EmptyAreaHint {
    static inline const QString text = QStringLiteral("Empty — drop a project here");
    static constexpr qreal height = 20;
    static void paint(QPainter& painter, const QRectF& rect, const QPalette& palette);
};

} // namespace mirovanti
