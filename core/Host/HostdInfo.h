#pragma once

#include "Host/HostValues.h"

namespace mirovanti {

// The host daemon's answer to GET "/host/info".
struct HostdInfo {
    HostInfo host;
    // The features the daemon offers ("project-mcp", ...); none when it does not say.
    std::optional<QStringList> capabilities;
};

// The body of the daemon's path requests ("/fs/remove", "/fs/trash").
struct HostdPathRequest {
    QString path;
    Json toJson() const { return Json {{"path", path.toStdString()}}; }
};

} // namespace mirovanti
