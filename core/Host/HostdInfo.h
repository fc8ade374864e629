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

    bool operator==(const HostdInfo&) const = default;

    Json toJson() const;
    static HostdInfo fromJson(const JsonDecoder& decoder);
};

// Where a project folder named `folderName` moves on the server: the host's
// projects root, else its home's "mirovanti/projects"; "~/mirovanti/projects"
// without any info.
QString moveDestination(const std::optional<HostdInfo>& info, const QString& folderName);

} // namespace mirovanti
