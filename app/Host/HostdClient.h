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

// The client of one host daemon: its HTTP requests with the host's bearer
// token. Failures are HostErrors (notFound for a path the host does not have).
class HostdClient {
public:
    // Replies a caller handles apart from ordinary errors.
    class Failure : public Error {
    public:
        enum class Kind { sessionBusy, profileMissing, hostUpdateRequired, signInUnsupported };

        static Failure sessionBusy(const QString& message) { return {Kind::sessionBusy, message}; }
        static Failure profileMissing(const QString& message) { return {Kind::profileMissing, message}; }
        static Failure hostUpdateRequired()
        {
            return {Kind::hostUpdateRequired,
                    QStringLiteral("Update Mirovanti host on this server to move a conversation to another account.")};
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

    virtual ~HostdClient() = default;
    // GET "/host/info".
    virtual QFuture<HostdInfo> info() = 0;
    // One route of the daemon's table, sent as it is; the reply's bytes. A
    // route whose body could not be written fails as "could not encode
    // request: …" without reaching the daemon.
    virtual QFuture<QByteArray> send(const HostdRoute& route) = 0;
    // POST "/sessions/<id>/compact" without a body: the host compacts the
    // session. Ends with the reply's object ("compaction", "compacted",
    // "handoff"); a reply that is no object fails as "bad_response".
    QFuture<Json> compact(const QUuid& session);
    // GET "/projects/<id>/sessions/archive": the engine conversations of the
    // project that no running session owns, in the host's order. A daemon
    // without the route fails with Failure::hostUpdateRequired.
    QFuture<std::vector<HostdArchivedSession>> archivedSessions(const QUuid& project);
    // POST "/projects/<id>/sessions": a new session, continuing the engine
    // conversation of `resume` when given (it replaces the request's own).
    // Ends with the session object the host made.
    QFuture<Json> createSession(const QUuid& project, HostdSessionCreateRequest request,
                                const std::optional<HostdSessionResume>& resume);
    // GET "/sessions/<id>/items": a page of the session's rows, the newest
    // without `before`, with the session's snapshot keys.
    QFuture<Json> items(const QUuid& session, const std::optional<QString>& before, const std::optional<int>& limit);
    // POST "/sessions/<id>/profile": moves the session to the host's account
    // of that name (none: its default account). Fails with Failure for a busy
    // session, a missing account or a daemon without the route.
    QFuture<HostdSessionProfileSwitch> switchSessionProfile(const QUuid& session, const std::optional<QString>& profile,
                                                            const std::optional<bool>& stop);
    // A request to a route an older daemon may lack: its 404 is
    // Failure::hostUpdateRequired, a busy session or a missing account the
    // other two Failures. The reply's bytes.
    QFuture<QByteArray> sendProfileRequest(const HostdRoute& route);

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

    HostdEventStream& events() { return m_events; }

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

private:
    // A reply that must be one session object; another shape fails as "bad_response".
    static Json sessionObject(const QByteArray& body);

    HostdEventStream m_events;
};

} // namespace mirovanti
