#pragma once

// Every request the app sends a host daemon, as data: method, path, query
// and body. The client only sends a route; the test daemon answers by it.

#include "core/Host/HostdErrorBody.h"
#include "core/Host/HostdQuery.h"
#include "core/Host/HostValues.h"

#include <QUuid>

namespace mirovanti {

struct HostdProcessRequest;
struct HostdProjectRegisterRequest;
struct HostdProjectRoles;
struct HostdSessionCreateRequest;
struct HostdSessionProfileRequest;
struct HostdSayRequest;
struct HostdAnswerRequest;
struct HostdCLIRecords;
struct HostdCLIToken;
struct HostdEngineSignInRequest;
struct HostdEngineSignInInput;
struct HostdDesignRevertRequest;

struct HostdRoute {
    QByteArray method;
    QString path; // identifiers in it are escaped as one segment each
    HostdQuery::Items query;
    std::optional<QByteArray> body; // none: the request has no body
    QByteArray contentType;         // of the body
    QList<std::pair<QByteArray, QByteArray>> headers;
    HostdRouteFamily family = HostdRouteFamily::session;
    // Set when the body could not be written (a number that is not finite):
    // such a route fails without reaching the daemon.
    QString encodeFailure;

    // The path, and "?" with the query when it has items.
    QString target() const;
    bool operator==(const HostdRoute&) const = default;
};

// Routes whose path starts so are host calls (files, watches, processes, git, ports).
HostdRouteFamily hostdRouteFamily(const QString& path);

// JSON bodies are written by the wire coder.
namespace HostdRoutes {

HostdRoute info();

HostdRoute makeDirectory(const QString& path, bool recursive);
HostdRoute moveItem(const QString& from, const QString& to);
HostdRoute removeItem(const QString& path);
HostdRoute trashItem(const QString& path);
HostdRoute watch(const QString& path, HostWatchEvents events, bool recursive);
HostdRoute unwatch(const QString& id);
// A range [lower, upper) asks for "offset" and "length".
HostdRoute readFile(const QString& path, const std::optional<HostByteRange>& range);
HostdRoute writeFile(const QString& path, const QByteArray& data, const HostWriteMode& mode);
HostdRoute listDirectory(const QString& path);
HostdRoute stat(const QString& path);
HostdRoute upload(const QString& filename, const QByteArray& data);

HostdRoute git(const QStringList& args, const QString& directory, const QMap<QString, QString>& environment);
HostdRoute spawn(const HostdProcessRequest& request);
HostdRoute process(const QString& id);
HostdRoute writeStdin(const QString& id, const QByteArray& data);
HostdRoute closeStdin(const QString& id);
HostdRoute signal(const QString& id, qint32 signal);
HostdRoute ports();

HostdRoute projects();
HostdRoute registerProject(const QUuid& id, const HostdProjectRegisterRequest& request);
HostdRoute projectRoles(const QUuid& project);
HostdRoute setProjectRoles(const QUuid& project, const HostdProjectRoles& roles);

// Each engine asked about: its profile name, empty for the default account.
HostdRoute engineAccounts(const std::optional<QString>& claude, const std::optional<QString>& codex,
                          const std::optional<QString>& gemini);
// Gemini's usage is asked for without a profile.
HostdRoute engineUsage(const std::optional<QString>& claude, const std::optional<QString>& codex, bool gemini);

HostdRoute createSession(const QUuid& project, const HostdSessionCreateRequest& request);
HostdRoute sessions(const QUuid& project);
HostdRoute archivedSessions(const QUuid& project);
HostdRoute say(const QUuid& session, const HostdSayRequest& request);
HostdRoute answer(const QUuid& session, const HostdAnswerRequest& request);
HostdRoute resolve(const QUuid& session, const QUuid& turn, bool retry);
HostdRoute integrate(const QUuid& session);
HostdRoute switchProfile(const QUuid& session, const HostdSessionProfileRequest& request);
// "stop", "close", "drain" or "compact": a POST without a body.
HostdRoute sessionCommand(const QUuid& session, const char* command);
HostdRoute cancelQueued(const QUuid& session, const QUuid& turn);
HostdRoute renameSession(const QUuid& session, const QString& title);
// Revert or dismiss what the session's design turns changed outside the design.
HostdRoute designRevert(const QUuid& session, const HostdDesignRevertRequest& request);
HostdRoute items(const QUuid& session, const std::optional<QString>& before, const std::optional<int>& limit);
// A work thread started for a meeting: the given text fields as one object.
HostdRoute startWorkThread(const QMap<QString, QString>& fields);

// An engine sign-in run by the daemon: start, read from an output offset,
// input typed into it, cancel.
HostdRoute signIn(const HostdEngineSignInRequest& request);
HostdRoute signInState(const QUuid& signIn, qint64 offset);
HostdRoute signInInput(const QUuid& signIn, const HostdEngineSignInInput& input);
HostdRoute cancelSignIn(const QUuid& signIn);

// The daemon's phone account and the phone links waiting on it.
HostdRoute phoneAccount();
HostdRoute registerPhoneAccount(const QString& idToken, const QString& name, const QString& workerURL);
HostdRoute phoneAccountLinks();
HostdRoute decidePhoneAccountLink(const QString& link, bool allow);

// A remote project's command-line tools: the records (sent without status),
// their statuses, the environment file for agents or for terminals, a token,
// and an action ("remove" deletes the tool, any other is posted to it).
HostdRoute setProjectCLIs(const QUuid& project, const HostdCLIRecords& records);
HostdRoute projectCLIStatus(const QUuid& project);
HostdRoute projectCLIEnvironmentFile(const QUuid& project, bool agents);
HostdRoute projectCLIToken(const QUuid& project, const QString& cli, const HostdCLIToken& token);
HostdRoute projectCLIAction(const QUuid& project, const QString& cli, const QString& action);

// A project's MCP servers for one engine ("claude", "codex" or "gemini") and
// engine profile (none: the default account). The add body holds `server`
// and `profile`, the remove body `profile` alone.
HostdRoute mcpList(const QUuid& project, const QString& engine, const std::optional<QString>& profile);
HostdRoute mcpAdd(const QUuid& project, const QString& engine, const Json& body);
HostdRoute mcpRemove(const QUuid& project, const QString& engine, const QString& name, const Json& body);

} // namespace HostdRoutes
} // namespace mirovanti
