#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace mirovanti {

// A canvas project: a folder whose design folder the canvas works on.
struct BrisentaProject {
    QString id;
    QString name;
    // The project's root folder.
    QString path;
    QDateTime createdAt;
    QDateTime lastOpenedAt;
    std::optional<QString> workspaceID;

    bool operator==(const BrisentaProject&) const = default;
};

} // namespace mirovanti
