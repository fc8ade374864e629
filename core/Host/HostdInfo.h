#pragma once

#include "core/Host/HostValues.h"

#include <QStringList>
#include <cstdint>
#include <optional>

namespace mirovanti {

// The host daemon's answer to GET "/host/info".
struct HostdInfo {
    HostInfo host;
    QString epoch;          // the daemon's event-log epoch
    std::uint64_t seq = 0;  // and its sequence number there
    // The optional features the daemon offers; none when it sends no list,
    // which is not the same answer as an empty list.
    std::optional<QStringList> capabilities;

    Json toJson() const;
    static HostdInfo fromJson(const JsonDecoder& decoder);
};

// The body of the daemon's path requests ("/fs/remove", "/fs/trash").
struct HostdPathRequest {
    QString path;
    Json toJson() const { return Json {{"path", path.toStdString()}}; }
};

} // namespace mirovanti
