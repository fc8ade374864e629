#pragma once

// Answers the design routes a server's design agents reach the app by: a
// shot rendered from the design's mirror and uploaded to the server, or pick
// cards in the studio that has the design open. Never fails: a failure is
// {"error": text}. Main thread.

#include "app/Host/BridgeClient.h"

namespace mirovanti::RemoteDesignBridge {

QFuture<Json> respond(const QString& path, const Json& body, const std::shared_ptr<ProjectHost>& host,
    const BridgeClient::Uploader& upload);
// Makes this the bridge client's design responder; at launch.
void install();

} // namespace mirovanti::RemoteDesignBridge
