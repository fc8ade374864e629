#pragma once

#include "core/Foundation/Json.h"

#include <QFuture>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

namespace mirovanti {

// The request handler of the agent control server. A fixed table of path
// prefixes hands families of routes to the features that own them; every
// other path is a browser command for the browser that the request's stage
// names. Features register themselves as they start; a route whose feature
// is not there answers that its commands are unknown. Main thread.
namespace BrowserBridge {

// The owner of a route family: the path after its prefix ("mac/" is kept)
// and the request body, `_stage` and `_tab` included; answers one object.
using Route = std::function<QFuture<Json>(const QString& path, const Json& body)>;

enum class RouteOwner {
    manager, // "mirovanti/", and the former "brisenta/" and "qelmar/"
    context, // "ctx/"
    mac, // "mac/"
    panel, // "panel/"
    phone, // "phone/"
};

// Which browser a browser command is for.
struct BrowserTarget {
    // A project's browser; none for the app-wide browser.
    std::optional<QUuid> project;
    // The stage said "browser": the app-wide browser even while the person
    // looks at a pinned web app.
    bool appWideStage = false;
};

// Runs one browser command: picks the agent's tab in the target browser
// (by the body's `_tab`), drives it and answers one object.
using BrowserRoute
    = std::function<QFuture<Json>(const QString& command, const Json& body, const BrowserTarget& target)>;

// None takes a registration away.
void setRoute(RouteOwner owner, Route route);
void setBrowserRoute(BrowserRoute route);

// Makes perform the handler of the shared control server.
void install();
QFuture<Json> perform(const QString& path, const Json& body);

} // namespace BrowserBridge
} // namespace mirovanti
