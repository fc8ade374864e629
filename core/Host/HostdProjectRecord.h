#pragma once

// The host daemon's list of projects (GET /projects), the registration of a
// project folder (PUT /projects/<id>), and which listed projects the app mirrors.

#include "core/Foundation/Json.h"
#include "core/Host/HostValues.h"

#include <QUuid>
#include <functional>
#include <optional>
#include <vector>

namespace mirovanti {

struct HostdProjectRecord {
    QUuid id;
    QString name;
    QString path; // on the host, cleaned
    qint64 sessions = 0;
    // "project": registered by the app; "phone": by the phone side; none: a
    // folder the daemon lists by itself.
    std::optional<QString> origin;

    bool operator==(const HostdProjectRecord&) const = default;
    Json toJson() const;
    static HostdProjectRecord fromJson(const JsonDecoder& decoder);
};

struct HostdProjectRegisterRequest {
    QString path;
    QString name;
    std::optional<QString> origin; // the app sends "project"

    bool operator==(const HostdProjectRegisterRequest&) const = default;
    Json toJson() const;
    static HostdProjectRegisterRequest fromJson(const JsonDecoder& decoder);
};

// The listed records the app may mirror, "phone" records first, each folder
// once. `kind` tells what lies at a path on the host (none: nothing). A record
// without origin counts only inside the projects root, and not for a design
// folder (one holding a file "design.json").
std::vector<HostdProjectRecord> mirroredProjects(
    const std::vector<HostdProjectRecord>& records, const QString& projectsRoot,
    const std::function<std::optional<HostFileKind>(const QString& path)>& kind);

} // namespace mirovanti
