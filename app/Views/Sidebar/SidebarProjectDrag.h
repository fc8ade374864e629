#pragma once

// A project row dragged within the sidebar, and what dropping it does.

#include <QString>
#include <QUuid>
#include <optional>

class QMimeData;

namespace mirovanti {

class ProjectStore;

// The dragged record: {"id":"<upper-case UUID>"} under its own content type.
struct SidebarProjectDrag {
    static inline const QString mimeType = QStringLiteral("application/x-app.mirovanti.sidebar-project");

    QUuid id;

    QByteArray encoded() const;
    // None unless the text is a JSON object whose "id" is UUID text.
    static std::optional<SidebarProjectDrag> decode(const QByteArray& bytes);
    // A new payload offering this record.
    QMimeData* mimeData() const;
    // The record a drop carries, if it carries one.
    static std::optional<SidebarProjectDrag> from(const QMimeData& data);
};

// Drops onto a row or header that places a project: into `areaID` (none: out
// of its area), before `before` or after the area's last project.
struct SidebarProjectDrop {
    std::optional<QUuid> areaID;
    std::optional<QUuid> before;

    // Whether the store took the drop.
    bool drop(ProjectStore& store, const QMimeData& data) const;
    bool operator==(const SidebarProjectDrop&) const = default;
};

// Drops onto the Pinned section: pins the project and moves nothing.
struct SidebarPinDrop {
    bool drop(ProjectStore& store, const QMimeData& data) const;
    bool operator==(const SidebarPinDrop&) const = default;
};

} // namespace mirovanti
