/*
 * Builds the app's requests to the host daemon as plain values; no function here sends anything.
 * Each function in HostdRoutes picks a method and a path and hands them to one of a few private
 * helpers: bare for no body, withJSON for an encoded object, withBytes for raw data. All of them
 * go through bare, which is where the route family is derived from the path. Query items and
 * headers are added to the returned route afterwards, and target() later joins path and query into
 * the request target. There is no shared state, so the functions can be called in any order.
 */
#include "core/Host/HostdRoute.h"

#include "core/CLI/HostdCLIMessages.h"
#include "core/Design/DesignTurnDiff.h"
#include "core/Engines/HostdEngineSignIn.h"
#include "core/Host/HostdFileMessages.h"
#include "core/Host/HostdProcessMessages.h"
#include "core/Host/HostdProjectRecord.h"
#include "core/Host/HostdProjectRoles.h"
#include "core/Host/HostdSessionProfile.h"
#include "core/Host/HostdSessionRecords.h"
#include "core/Host/HostdWire.h"

namespace mirovanti {

QString HostdRoute::target() const
{
    // An empty query yields the path alone, with no trailing "?". The path is used as stored, so
    // identifiers must already be escaped when it is built; the query items are encoded only here.
    return query.empty() ? path : path + QLatin1Char('?') + HostdQuery::encode(query);
}

// Matches by prefix, and whatever matches none of them is a session route. "/fs/" ends in a slash
// because file routes always have a further part, while "/git", "/processes" and "/ports" are
// complete paths themselves. So "/processes/7/stdin" is a host call, but "/projects", "/uploads"
// and "/host/info" count as session routes. A new host route outside these prefixes needs an entry
// here.
HostdRouteFamily hostdRouteFamily(const QString& path)
{
    for (const char* prefix : {"/fs/", "/git", "/processes", "/ports"})
        if (path.startsWith(QLatin1String(prefix)))
            return HostdRouteFamily::host;
    return HostdRouteFamily::session;
}

namespace HostdRoutes {

namespace {

// The common start of every route. Body, content type, query and headers stay empty for the caller
// to fill in.
HostdRoute bare(const char* method, QString path)
{
    HostdRoute route;
    route.method = method;
    // The family must be read before the next line, which moves the path away.
    route.family = hostdRouteFamily(path);
    route.path = std::move(path);
    return route;
}

// Encoding happens when the route is built, not when it is sent. An EncodeError does not leave
// this function: its message is kept in the route, so callers can return the result without a try
// block.
HostdRoute withJSON(const char* method, QString path, const Json& body)
{
    HostdRoute route = bare(method, std::move(path));
    route.contentType = "application/json";
    try {
        // If encode throws, this assignment never happens and the body stays unset, so
        // encodeFailure is what tells a failed route from one that simply has no body.
        route.body = HostdWire::encode(body);
    } catch (const HostdWire::EncodeError& failure) {
        route.encodeFailure = failure.message();
    }
    return route;
}

HostdRoute withBytes(const char* method, QString path, const QByteArray& data)
{
    HostdRoute route = bare(method, std::move(path));
    // Empty data still sets the optional, so the route has a body of zero bytes, which is not
    // equal to a route without a body.
    route.body = data;
    route.contentType = "application/octet-stream";
    return route;
}

// Returns the escaped identifier with its leading slash, so callers append it directly to a path
// that has no trailing slash.
QString segment(const QString& id)
{
    return QLatin1Char('/') + HostdQuery::escape(id);
}

// Adds the slash before the command itself, so "say" gives "/sessions/<id>/say". The command is
// not escaped and must be ready to stand in a path.
QString sessionPath(const QUuid& session, const char* command)
{
    return QStringLiteral("/sessions/") + uuidText(session) + QLatin1Char('/') + QLatin1String(command);
}

// Unlike sessionPath, adds no slash: `rest` must bring its own, as in "/roles", or be empty to
// address the project itself.
QString projectPath(const QUuid& project, const char* rest)
{
    return QStringLiteral("/projects/") + uuidText(project) + QLatin1String(rest);
}

// Sets the whole query, so further items have to be appended after this call, as readFile does.
HostdRoute pathQuery(const char* method, const char* path, const QString& hostPath)
{
    HostdRoute route = bare(method, QString::fromLatin1(path));
    route.query = {{QStringLiteral("path"), hostPath}};
    return route;
}

// An unset profile leaves the engine out of the query, so it is not asked about. An empty string
// still adds the key with an empty value, which asks about the default account.
void addProfile(HostdQuery::Items& items, const char* engine, const std::optional<QString>& profile)
{
    if (profile)
        items.emplace_back(QString::fromLatin1(engine), *profile);
}

} // namespace

HostdRoute info()
{
    return bare("GET", QStringLiteral("/host/info"));
}

HostdRoute makeDirectory(const QString& path, bool recursive)
{
    return withJSON("POST", QStringLiteral("/fs/mkdir"), HostdMkdirRequest {path, recursive}.toJson());
}

HostdRoute moveItem(const QString& from, const QString& to)
{
    return withJSON("POST", QStringLiteral("/fs/move"), HostdMoveRequest {from, to}.toJson());
}

HostdRoute removeItem(const QString& path)
{
    return withJSON("POST", QStringLiteral("/fs/remove"), HostdPathRequest {path}.toJson());
}

HostdRoute trashItem(const QString& path)
{
    return withJSON("POST", QStringLiteral("/fs/trash"), HostdPathRequest {path}.toJson());
}

HostdRoute watch(const QString& path, HostWatchEvents events, bool recursive)
{
    return withJSON("POST", QStringLiteral("/fs/watch"), HostdWatchRequest {path, events.rawValue, recursive}.toJson());
}

HostdRoute unwatch(const QString& id)
{
    return bare("DELETE", QStringLiteral("/fs/watch") + segment(id));
}

HostdRoute readFile(const QString& path, const std::optional<HostByteRange>& range)
{
    HostdRoute route = pathQuery("GET", "/fs/read", path);
    // Without a range neither item is sent. With one, the exclusive upper bound becomes a count:
    // [100, 150) is sent as offset=100 and length=50.
    if (range) {
        route.query.emplace_back(QStringLiteral("offset"), QString::number(range->lower));
        route.query.emplace_back(QStringLiteral("length"), QString::number(range->upper - range->lower));
    }
    return route;
}

HostdRoute writeFile(const QString& path, const QByteArray& data, const HostWriteMode& mode)
{
    // The body is the file's bytes and nothing else, so the path and all write options travel in
    // the query.
    HostdRoute route = withBytes("PUT", QStringLiteral("/fs/write"), data);
    route.query = {{QStringLiteral("path"), path}, {QStringLiteral("atomic"), mode.atomic ? "1" : "0"}};
    // Permissions are written in base 8 without a prefix: the number 420 is sent as "644". Left
    // out when the mode names none.
    if (mode.posixPermissions)
        route.query.emplace_back(QStringLiteral("mode"), QString::number(*mode.posixPermissions, 8));
    route.query.emplace_back(QStringLiteral("mkdirs"), mode.createIntermediateDirectories ? "1" : "0");
    // Sent as seconds with three decimals, for example "1700000000.500". The 'f' format keeps a
    // large value from being written with an exponent, and anything finer than a millisecond is
    // rounded off.
    if (mode.ifUnmodifiedSince)
        route.query.emplace_back(QStringLiteral("ifUnmodifiedSince"),
                                 QString::number(unixSeconds(*mode.ifUnmodifiedSince), 'f', 3));
    return route;
}

HostdRoute listDirectory(const QString& path)
{
    return pathQuery("GET", "/fs/list", path);
}

HostdRoute stat(const QString& path)
{
    return pathQuery("GET", "/fs/stat", path);
}

HostdRoute upload(const QString& filename, const QByteArray& data)
{
    HostdRoute route = withBytes("POST", QStringLiteral("/uploads"), data);
    // The body holds only the content, so the name goes in a header, as UTF-8 bytes.
    route.headers = {{"X-Filename", filename.toUtf8()}};
    return route;
}

HostdRoute git(const QStringList& args, const QString& directory, const QMap<QString, QString>& environment)
{
    // The request record takes the directory before the arguments, the reverse of this function's
    // parameters.
    return withJSON("POST", QStringLiteral("/git"), HostdGitRequest {directory, args, environment}.toJson());
}

HostdRoute spawn(const HostdProcessRequest& request)
{
    return withJSON("POST", QStringLiteral("/processes"), request.toJson());
}

HostdRoute process(const QString& id)
{
    return bare("GET", QStringLiteral("/processes") + segment(id));
}

HostdRoute writeStdin(const QString& id, const QByteArray& data)
{
    return withBytes("POST", QStringLiteral("/processes") + segment(id) + QStringLiteral("/stdin"), data);
}

HostdRoute closeStdin(const QString& id)
{
    // Ending the input is a request of its own, without a body; writeStdin with empty data is a
    // different route.
    return bare("POST", QStringLiteral("/processes") + segment(id) + QStringLiteral("/stdin/close"));
}

HostdRoute signal(const QString& id, qint32 signal)
{
    return withJSON("POST", QStringLiteral("/processes") + segment(id) + QStringLiteral("/signal"),
                    HostdSignalRequest {signal}.toJson());
}

HostdRoute ports()
{
    return bare("GET", QStringLiteral("/ports"));
}

HostdRoute projects()
{
    return bare("GET", QStringLiteral("/projects"));
}

HostdRoute registerProject(const QUuid& id, const HostdProjectRegisterRequest& request)
{
    // The empty rest addresses "/projects/<id>" itself, with the caller choosing the id.
    return withJSON("PUT", projectPath(id, ""), request.toJson());
}

HostdRoute projectRoles(const QUuid& project)
{
    return bare("GET", projectPath(project, "/roles"));
}

HostdRoute setProjectRoles(const QUuid& project, const HostdProjectRoles& roles)
{
    return withJSON("PUT", projectPath(project, "/roles"), roles.toJson());
}

HostdRoute engineAccounts(const std::optional<QString>& claude, const std::optional<QString>& codex,
                          const std::optional<QString>& gemini)
{
    HostdRoute route = bare("GET", QStringLiteral("/host/engines"));
    addProfile(route.query, "claude", claude);
    addProfile(route.query, "codex", codex);
    addProfile(route.query, "gemini", gemini);
    return route;
}

HostdRoute engineUsage(const std::optional<QString>& claude, const std::optional<QString>& codex, bool gemini)
{
    HostdRoute route = bare("GET", QStringLiteral("/host/usage"));
    addProfile(route.query, "claude", claude);
    addProfile(route.query, "codex", codex);
    // Here the key alone is the question: it is added with an empty value, or not at all when the
    // flag is false.
    if (gemini)
        route.query.emplace_back(QStringLiteral("gemini"), QString());
    return route;
}

HostdRoute createSession(const QUuid& project, const HostdSessionCreateRequest& request)
{
    return withJSON("POST", projectPath(project, "/sessions"), request.toJson());
}

HostdRoute sessions(const QUuid& project)
{
    return bare("GET", projectPath(project, "/sessions"));
}

HostdRoute archivedSessions(const QUuid& project)
{
    return bare("GET", projectPath(project, "/sessions/archive"));
}

HostdRoute say(const QUuid& session, const HostdSayRequest& request)
{
    return withJSON("POST", sessionPath(session, "say"), request.toJson());
}

HostdRoute answer(const QUuid& session, const HostdAnswerRequest& request)
{
    return withJSON("POST", sessionPath(session, "answer"), request.toJson());
}

HostdRoute resolve(const QUuid& session, const QUuid& turn, bool retry)
{
    return withJSON("POST", sessionPath(session, "resolve"), HostdResolveRequest {turn, retry}.toJson());
}

HostdRoute integrate(const QUuid& session)
{
    return bare("POST", sessionPath(session, "integrate"));
}

HostdRoute switchProfile(const QUuid& session, const HostdSessionProfileRequest& request)
{
    return withJSON("POST", sessionPath(session, "profile"), request.toJson());
}

HostdRoute sessionCommand(const QUuid& session, const char* command)
{
    return bare("POST", sessionPath(session, command));
}

HostdRoute cancelQueued(const QUuid& session, const QUuid& turn)
{
    return withJSON("POST", sessionPath(session, "cancel-queued"), {{"turn", turn}});
}

HostdRoute renameSession(const QUuid& session, const QString& title)
{
    return withJSON("POST", sessionPath(session, "title"), {{"title", title}});
}

HostdRoute designRevert(const QUuid& session, const HostdDesignRevertRequest& request)
{
    return withJSON("POST", sessionPath(session, "design-revert"), request.toJson());
}

HostdRoute items(const QUuid& session, const std::optional<QString>& before, const std::optional<int>& limit)
{
    // The two items are independent; each is sent only when given, so a limit can be used without
    // a starting point.
    HostdRoute route = bare("GET", sessionPath(session, "items"));
    if (before)
        route.query.emplace_back(QStringLiteral("before"), *before);
    if (limit)
        route.query.emplace_back(QStringLiteral("limit"), QString::number(*limit));
    return route;
}

HostdRoute startWorkThread(const QMap<QString, QString>& fields)
{
    // Starts as an object so that an empty map is sent as {} and not as null.
    Json body = Json::object();
    for (auto field = fields.begin(); field != fields.end(); ++field)
        body[field.key().toStdString()] = field.value();
    return withJSON("POST", QStringLiteral("/mirovanti/thread/start"), body);
}

HostdRoute signIn(const HostdEngineSignInRequest& request)
{
    return withJSON("POST", QStringLiteral("/host/signin"), request.toJson());
}

HostdRoute signInState(const QUuid& signIn, qint64 offset)
{
    HostdRoute route = bare("GET", QStringLiteral("/host/signin/") + uuidText(signIn));
    // The offset is always sent, also when it is 0.
    route.query = {{QStringLiteral("offset"), QString::number(offset)}};
    return route;
}

HostdRoute signInInput(const QUuid& signIn, const HostdEngineSignInInput& input)
{
    return withJSON("POST", QStringLiteral("/host/signin/") + uuidText(signIn) + QStringLiteral("/input"),
                    input.toJson());
}

HostdRoute cancelSignIn(const QUuid& signIn)
{
    return bare("DELETE", QStringLiteral("/host/signin/") + uuidText(signIn));
}

HostdRoute phoneAccount()
{
    return bare("GET", QStringLiteral("/phone/account"));
}

HostdRoute registerPhoneAccount(const QString& idToken, const QString& name, const QString& workerURL)
{
    return withJSON("POST", QStringLiteral("/phone/account/register"),
                    {{"idToken", idToken}, {"name", name}, {"workerURL", workerURL}});
}

HostdRoute phoneAccountLinks()
{
    return bare("GET", QStringLiteral("/phone/account/links"));
}

HostdRoute decidePhoneAccountLink(const QString& link, bool allow)
{
    // The choice is sent as the word "allow" or "deny", not as a boolean.
    return withJSON("POST", QStringLiteral("/phone/account/links") + segment(link),
                    {{"decision", allow ? "allow" : "deny"}});
}

HostdRoute setProjectCLIs(const QUuid& project, const HostdCLIRecords& records)
{
    return withJSON("PUT", projectPath(project, "/clis"), records.toJson());
}

HostdRoute projectCLIStatus(const QUuid& project)
{
    return bare("GET", projectPath(project, "/clis/status"));
}

HostdRoute projectCLIEnvironmentFile(const QUuid& project, bool agents)
{
    // A PUT without a body: the choice between the two uses is carried by the query as "1" or "0".
    HostdRoute route = bare("PUT", projectPath(project, "/clis/env-file"));
    route.query = {{QStringLiteral("agents"), agents ? QStringLiteral("1") : QStringLiteral("0")}};
    return route;
}

HostdRoute projectCLIToken(const QUuid& project, const QString& cli, const HostdCLIToken& token)
{
    return withJSON("PUT", projectPath(project, "/clis") + segment(cli) + QStringLiteral("/token"), token.toJson());
}

HostdRoute projectCLIAction(const QUuid& project, const QString& cli, const QString& action)
{
    const QString tool = projectPath(project, "/clis") + segment(cli);
    // "remove" becomes DELETE on "/projects/<id>/clis/<cli>". Any other word is escaped and
    // appended as one more segment of a POST, and is not checked here.
    return action == QLatin1String("remove") ? bare("DELETE", tool) : bare("POST", tool + segment(action));
}

HostdRoute mcpList(const QUuid& project, const QString& engine, const std::optional<QString>& profile)
{
    // A GET has no body here, so the profile goes in the query; mcpAdd and mcpRemove carry it in
    // their JSON body instead.
    HostdRoute route = bare("GET", projectPath(project, "/mcp") + segment(engine));
    if (profile)
        route.query.emplace_back(QStringLiteral("profile"), *profile);
    return route;
}

HostdRoute mcpAdd(const QUuid& project, const QString& engine, const Json& body)
{
    return withJSON("POST", projectPath(project, "/mcp") + segment(engine), body);
}

HostdRoute mcpRemove(const QUuid& project, const QString& engine, const QString& name, const Json& body)
{
    // This DELETE has a body, unlike the others built here, so whatever sends the route must not
    // drop bodies by method.
    return withJSON("DELETE", projectPath(project, "/mcp") + segment(engine) + segment(name), body);
}

} // namespace HostdRoutes
} // namespace mirovanti
