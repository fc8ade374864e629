#pragma once

// The bodies of a remote project's tool requests to its host daemon.

#include "core/CLI/ProjectCLIRecord.h"
#include "core/CLI/ProjectCLIStatus.h"

#include <optional>
#include <vector>

namespace mirovanti {

// The project's tools as the host should hold them.
struct HostdCLIRecords {
    std::vector<ProjectCLIRecord> records;
    std::optional<ProjectCLIStatusMap> status;

    Json toJson() const;
    static HostdCLIRecords fromJson(const JsonDecoder& decoder);
};

// One tool token handed to the host.
struct HostdCLIToken {
    QString token;

    // The token trimmed, when it is one to send: not empty, not the signed-out
    // placeholder, and without a line break or NUL.
    static std::optional<QString> sendable(const QString& token);

    Json toJson() const;
    static HostdCLIToken fromJson(const JsonDecoder& decoder);
};

// Where the host wrote the project's tool environment.
struct HostdCLIEnvironmentFile {
    QString path; // on the host

    Json toJson() const;
    static HostdCLIEnvironmentFile fromJson(const JsonDecoder& decoder);
};

} // namespace mirovanti
