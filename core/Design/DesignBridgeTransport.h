#pragma once

// The design-studio server's side of the design bridge: where the running
// app listens (its endpoint file here, or a forwarding endpoint that a remote
// host's environment names) and one blocking JSON post to a route. Every
// failure is one sentence the tools pass on. Nothing is cached: each request
// finds the endpoint again, so a restarted app is found at the next call.

#include "core/Foundation/Environment.h"
#include "core/Foundation/Error.h"
#include "core/Foundation/Json.h"

#include <QString>
#include <optional>

namespace mirovanti::DesignBridgeTransport {

struct Endpoint {
    int port = 0;
    QString token;
    QString stage; // empty on this computer
    bool remote = false;
    bool operator==(const Endpoint&) const = default;
};

class Failure : public Error {
public:
    using Error::Error;
};

inline const QString unavailable = QStringLiteral(
    "The design bridge is unavailable. Open this Work project's Design studio on the connected computer and try again.");

// "design/bridge.json" in the support folder.
QString endpointURL();
// None when no usable endpoint is named, or the app that wrote the file is gone.
std::optional<Endpoint> resolve(const QString& endpointFile, const Environment& environment);
// The reply object, also one holding "error"; throws Failure.
Json post(Json body, const QString& route, const Endpoint& endpoint, double timeoutSeconds);
// "Design bridge did not reply within 12 s" for 12.7 seconds.
QString timeoutText(double timeoutSeconds);

} // namespace mirovanti::DesignBridgeTransport
