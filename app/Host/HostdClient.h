#pragma once

#include "core/CLI/HostdCLIMessages.h"
#include "core/Foundation/Error.h"
#include "core/Host/HostError.h"
#include "app/Host/HostdEventStream.h"
#include "core/Host/HostdInfo.h"
#include "core/Host/HostdRoute.h"
#include "core/Host/HostdSessionProfile.h"
#include "core/Host/HostdSessionRecords.h"
#include "core/Host/HostdWire.h"

#include <QFuture>
#include <QUuid>
#include <optional>

namespace mirovanti {

struct HostdEngineAccounts;
struct HostdEngineUsage;
struct HostdEngineSignInInput;
struct HostdGitResponse;
struct HostdPhoneAccount;
struct HostdProcessState;
struct HostdProjectRecord;
struct HostdProjectRoles;
struct PhoneLinkSummary;
struct PhoneRequest;
struct PhoneResponse;
struct UploadedAttachment;

// What came back for one request: its status, reason phrase and body.
struct HostdReply {
    int status = 0;
    QByteArray reason;
    QByteArray body;
};

// The client of one host daemon: its requests with the host's bearer token,
// and the host's event stream. Failures are HostErrors (notFound for a path
// the host does not have) or, on session routes, SessionRuntimeErrors.
class HostdClient {
public:
    // Replies a caller handles apart from ordinary errors.
    class Failure : public Error {
    public:
        enum class Kind { sessionBusy, profileMissing, hostUpdateRequired, signInUnsupported };

        static Failure sessionBusy(const QString& message) { return {Kind::sessionBusy, message}; }
        static Failure profileMissing(const QString& message) { return {Kind::profileMissing, message}; }
        // What needs the newer daemon says so; the account switch by default.
        static Failure hostUpdateRequired(const std::optional<QString>& sentence = std::nullopt)
        {
            return {Kind::hostUpdateRequired,
                    sentence.value_or(QStringLiteral(
                        "Update Mirovanti host on this server to move a conversation to another account."))};
        }
        static Failure signInUnsupported()
        {
            return {Kind::signInUnsupported, QStringLiteral("Update Mirovanti host on this server to sign in from here.")};
        }

        Kind kind() const { return m_kind; }
        bool operator==(const Failure& other) const { return m_kind == other.m_kind && message() == other.message(); }

    private:
        Failure(Kind kind, const QString& message)
            : Error(message)
            , m_kind(kind)
        {
        }
        Kind m_kind;
    };

    // The failure of the phone account requests, as one sentence.
    class PhoneAccountFailure : public Error {
    public:
        enum class Kind { rejected, unsupported };
        static PhoneAccountFailure rejected(const QString& text) { return {Kind::rejected, text}; }
        static PhoneAccountFailure unsupported()
        {
            return {Kind::unsupported, QStringLiteral("Phone access needs a newer mirovanti-hostd")};
        }
        Kind kind() const { return m_kind; }

    private:
        PhoneAccountFailure(Kind kind, const QString& message)
            : Error(message)
            , m_kind(kind)
        {
        }
        Kind m_kind;
    };

    // The event stream reaches the daemon at this address; none: it never connects.
    explicit HostdClient(QUrl baseURL = {}, QString token = {});
    virtual ~HostdClient();

    // Sends the route as it is and hands back whatever status came; a
    // request that got no reply fails with a HostError. The one seam to the
    // daemon: every operation below runs through it.
    virtual QFuture<HostdReply> perform(const HostdRoute& route) = 0;

    // The route's reply body when its status is 2xx, else the error it
    // stands for. A route whose body could not be written fails as "could
    // not encode request: …" without reaching the daemon.
    QFuture<QByteArray> send(const HostdRoute& route);
    // The error a reply outside 200–299 stands for.
    static std::exception_ptr error(int status, const QByteArray& body, const HostdRoute& route);
    // A 404 body that shows the daemon lacks the route: no error body, or "not_found".
    static bool isMissingRoute(const QByteArray& body);

    // A successful reply's body as the type named so; a body that is not
    // one fails as the host's "bad_response".
    template <typename T> static T decodeReply(const QByteArray& body, const char* typeName)
    {
        try {
            return HostdWire::decode<T>(body);
        } catch (const std::exception& error) {
            throw HostError::remote(QStringLiteral("bad_response"),
                QStringLiteral("could not decode %1: %2").arg(QLatin1String(typeName), QString::fromUtf8(error.what())));
        }
    }

    // A request to a route an older daemon may lack: its missing route is
    // Failure::hostUpdateRequired with the sentence given (the account
    // switch's by default), a 409 for a busy session or a missing account
    // the other two Failures. The reply's bytes.
    QFuture<QByteArray> sendProfileRequest(const HostdRoute& route,
                                           const std::optional<QString>& updateSentence = std::nullopt);
    // An engine sign-in request: a daemon without POST "/host/signin" fails
    // with Failure::signInUnsupported.
    QFuture<QByteArray> sendSignIn(const HostdRoute& route);

    // The host, its projects and its engines.
    QFuture<HostdInfo> info();
    QFuture<std::vector<HostdProjectRecord>> projects();
    QFuture<HostdEngineAccounts> engineAccounts(const std::optional<QString>& claude, const std::optional<QString>& codex,
                                                const std::optional<QString>& gemini);
    QFuture<HostdEngineUsage> engineUsage(const std::optional<QString>& claude, const std::optional<QString>& codex,
                                          bool gemini);
    QFuture<void> engineSignInInput(const QUuid& signIn, const HostdEngineSignInInput& input);
    // A file for a session on the host; a name holding a control character
    // is refused before anything is sent.
    QFuture<UploadedAttachment> upload(const QString& filename, const QByteArray& data);
    QFuture<Json> startWorkThread(const QMap<QString, QString>& fields);

    // A project's sessions and roster.
    QFuture<std::vector<Json>> sessions(const QUuid& project);
    // GET "/projects/<id>/sessions/archive": the engine conversations of the
    // project that no running session owns, in the host's order. A daemon
    // without the route fails with Failure::hostUpdateRequired.
    QFuture<std::vector<HostdArchivedSession>> archivedSessions(const QUuid& project);
    // POST "/projects/<id>/sessions": a new session, continuing the engine
    // conversation of `resume` when given (it replaces the request's own).
    // Ends with the session object the host made.
    QFuture<Json> createSession(const QUuid& project, HostdSessionCreateRequest request,
                                const std::optional<HostdSessionResume>& resume);
    QFuture<HostdProjectRoles> projectRoles(const QUuid& project);
    // The daemon's merged roster; none for an empty or null reply.
    QFuture<std::optional<HostdProjectRoles>> setProjectRoles(const QUuid& project, const HostdProjectRoles& roles);

    // One session.
    // GET "/sessions/<id>/items": a page of the session's rows, the newest
    // without `before`, with the session's snapshot keys.
    QFuture<Json> items(const QUuid& session, const std::optional<QString>& before, const std::optional<int>& limit);
    // POST "/sessions/<id>/compact": the reply's object ("compaction",
    // "compacted", "handoff"). An older daemon asks for its update.
    QFuture<Json> compact(const QUuid& session);
    // POST "/sessions/<id>/profile": moves the session to the host's account
    // of that name (none: its default account). Fails with Failure for a busy
    // session, a missing account or a daemon without the route.
    QFuture<HostdSessionProfileSwitch> switchSessionProfile(const QUuid& session, const std::optional<QString>& profile,
                                                            const std::optional<bool>& stop);
    QFuture<void> renameSession(const QUuid& session, const QString& title);
    QFuture<void> designRevert(const QUuid& session, const HostdDesignRevertRequest& request);
    QFuture<void> stop(const QUuid& session);
    QFuture<void> close(const QUuid& session);
    QFuture<void> drain(const QUuid& session);
    QFuture<HostdIntegrateResponse> integrate(const QUuid& session);
    QFuture<void> resolve(const QUuid& session, const QUuid& turn, bool retry);
    // An older daemon fails with Failure::hostUpdateRequired.
    QFuture<void> cancelQueued(const QUuid& session, const QUuid& turn);

    // A remote project's command-line tools. The replies to the records,
    // token and action requests are not read.
    QFuture<void> setProjectCLIs(const QUuid& project, const std::vector<ProjectCLIRecord>& records);
    QFuture<QHash<QString, ProjectCLIStatus>> projectCLIStatus(const QUuid& project);
    // The file a shell on the host loads for the tools' environment, for
    // agents or for terminals.
    QFuture<HostdCLIEnvironmentFile> projectCLIEnvironmentFile(const QUuid& project, bool agents);
    QFuture<void> projectCLIToken(const QUuid& project, const QString& cli, const QString& token);
    // "remove", "signout" or "capture".
    QFuture<void> projectCLIAction(const QUuid& project, const QString& cli, const QString& action);

    // Files, processes and ports of the host.
    QFuture<QByteArray> readFile(const QString& path, const std::optional<HostByteRange>& range = std::nullopt);
    QFuture<void> writeFile(const QString& path, const QByteArray& data, const HostWriteMode& mode);
    QFuture<std::vector<HostFileEntry>> list(const QString& path);
    QFuture<HostFileAttributes> stat(const QString& path);
    QFuture<void> unwatch(const QString& watch);
    QFuture<HostdProcessState> process(const QString& id);
    QFuture<void> writeStdin(const QString& id, const QByteArray& data);
    QFuture<void> closeStdin(const QString& id);
    QFuture<void> signal(const QString& id, qint32 signal);
    QFuture<std::vector<HostListeningPort>> ports();

    // The daemon's phone account. A daemon without it fails with
    // PhoneAccountFailure::unsupported, a refusal with the daemon's "error".
    QFuture<HostdPhoneAccount> registerPhoneAccount(const QString& idToken, const QString& name, const QString& workerURL);
    QFuture<HostdPhoneAccount> phoneAccount();
    QFuture<std::vector<PhoneLinkSummary>> phoneAccountLinks();
    QFuture<void> decidePhoneAccountLink(const QString& link, bool allow);
    // A phone request about a project on the host, answered by the daemon
    // whatever its status. A path with an empty, "." or ".." segment, or a
    // character outside [A-Za-z0-9._~-], is answered 400 unsent.
    QFuture<PhoneResponse> phoneControl(const PhoneRequest& request, const QUuid& project,
                                        const std::optional<QUuid>& conversation);

    HostdEventStream& events() { return m_events; }

private:
    QFuture<HostdPhoneAccount> sendPhoneAccount(const HostdRoute& route);
    QFuture<void> sendDiscarding(const HostdRoute& route);

    HostdEventStream m_events;
};

} // namespace mirovanti
