#pragma once

// The error body of a refused host daemon request, and how a refusal read
// from the wire becomes the app's error again.

#include "core/Foundation/Json.h"

#include <QByteArrayView>
#include <exception>
#include <optional>

namespace mirovanti {

struct HostdErrorDetail {
    QString code;
    QString message;
    std::optional<QString> path;
    std::optional<qint64> size;  // "file_too_large" only
    std::optional<qint64> limit; // "file_too_large" only

    bool operator==(const HostdErrorDetail&) const = default;
    Json toJson() const;
    static HostdErrorDetail fromJson(const JsonDecoder& decoder);
};

// {"error": <detail>}
struct HostdErrorBody {
    HostdErrorDetail error;

    bool operator==(const HostdErrorBody&) const = default;
    Json toJson() const { return {{"error", error.toJson()}}; }
    static HostdErrorBody fromJson(const JsonDecoder& decoder);
};

// Session routes may answer with a SessionRuntimeError; host calls (files,
// watches, processes, git, ports) end only in a HostError.
enum class HostdRouteFamily { session, host };

// The error a reply outside 200–299 stands for: the daemon's error body when
// it sent one (a session runtime error first, on session routes), else
// remote "http_<status>" with the start of the body. A "not found" that names
// no path names the route asked for.
std::exception_ptr hostdReplyError(int status, QByteArrayView body, HostdRouteFamily family, const QString& asked = {});

} // namespace mirovanti
