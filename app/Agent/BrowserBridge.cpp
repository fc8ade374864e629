/*
 * Routes each control server request by its path. perform() walks the prefix table and calls the
 * route registered for the first match; a path without a match becomes a browser command, whose
 * `_stage` picks the target browser. The registrations sit in static storage and are looked up at
 * each call, so a feature can register before or after install(). Refusals are futures that are
 * already finished.
 */
#include "app/Agent/BrowserBridge.h"

#include "app/Agent/BrowserControlServer.h"
#include "app/Store/ProjectStore.h"

#include <array>

namespace mirovanti::BrowserBridge {

namespace {

struct PrefixRoute {
    QLatin1String prefix;
    RouteOwner owner;
    // Mac control reads the whole path.
    bool keepsPrefix = false;
};

// Tested in this order; the first match wins. Case matters.
const PrefixRoute prefixRoutes[] = {
    { QLatin1String("mirovanti/"), RouteOwner::manager },
    { QLatin1String("brisenta/"), RouteOwner::manager },
    { QLatin1String("qelmar/"), RouteOwner::manager },
    { QLatin1String("ctx/"), RouteOwner::context },
    { QLatin1String("mac/"), RouteOwner::mac, true },
    { QLatin1String("panel/"), RouteOwner::panel },
    { QLatin1String("phone/"), RouteOwner::phone },
};

Route& registeredRoute(RouteOwner owner)
{
    // The array is sized by the value of `phone`, so that must stay the last enumerator; an owner
    // added after it would index past the end.
    static std::array<Route, size_t(RouteOwner::phone) + 1> routes;
    return routes[size_t(owner)];
}

BrowserRoute& registeredBrowserRoute()
{
    static BrowserRoute route;
    return route;
}

QFuture<Json> answer(Json object)
{
    return QtFuture::makeReadyFuture(std::move(object));
}

QFuture<Json> refusal(const QString& message)
{
    return answer(Json { { "error", message.toStdString() } });
}

QFuture<Json> browserCommand(const QString& command, const Json& body)
{
    QString stage;
    if (const auto it = body.find("_stage"); it != body.end() && it->is_string())
        stage = QString::fromStdString(it->get<std::string>());
    // A bare UUID is taken as a project's stage and gets the prefix that the code below looks for.
    if (parseUuid(stage))
        stage = QStringLiteral("project:") + stage;
    if (stage == QLatin1String("design"))
        return refusal(QStringLiteral("a design session has no browser — show the person the canvas instead, or use "
                                      "design_pick to put options on it"));

    BrowserTarget target;
    if (stage.startsWith(QLatin1String("project:"))) {
        // The 8 is the length of "project:", so what remains is the id alone.
        if (const auto project = parseUuid(stage.mid(8))) {
            const ProjectStore* store = ProjectStore::current();
            // A project that has been closed is refused here, so its agent's commands do not end
            // up in another browser.
            if (!store || !store->project(*project))
                return refusal(QStringLiteral("that project is no longer open"));
            target.project = project;
        }
    }
    target.appWideStage = stage == QLatin1String("browser");
    // Without a browser no tab can be found or opened for the agent.
    const BrowserRoute& route = registeredBrowserRoute();
    return route ? route(command, body, target) : refusal(QStringLiteral("no tab"));
}

} // namespace

void setRoute(RouteOwner owner, Route route)
{
    registeredRoute(owner) = std::move(route);
}

void setBrowserRoute(BrowserRoute route)
{
    registeredBrowserRoute() = std::move(route);
}

void install()
{
    BrowserControlServer::shared().setHandler(&perform);
}

QFuture<Json> perform(const QString& path, const Json& body)
{
    for (const PrefixRoute& row : prefixRoutes) {
        if (!path.startsWith(row.prefix))
            continue;
        // "ctx/list" reaches its owner as "list", while "mac/list" is passed on whole.
        const QString passed = row.keepsPrefix ? path : path.mid(row.prefix.size());
        const Route& route = registeredRoute(row.owner);
        // A matched prefix never falls through to the browser: without a registered owner the
        // command is refused.
        return route ? route(passed, body) : refusal(QStringLiteral("unknown command: ") + passed);
    }
    return browserCommand(path, body);
}

} // namespace mirovanti::BrowserBridge
