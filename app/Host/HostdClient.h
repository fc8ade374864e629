#pragma once

#include "Foundation/Error.h"
#include "Host/HostdEventStream.h"
#include "Host/HostdInfo.h"
#include "Host/HostdSessionRecords.h"

#include <QFuture>
#include <QPointer>

class QNetworkAccessManager;

namespace mirovanti {

// The HTTP client of one host daemon, reached on this machine's loopback at
// the end of the host's port forward, with the daemon's bearer token.
// Failures are HostErrors (a path the host does not have is notFound), or
// SessionRuntimeErrors for the daemon's session-runtime codes. Main thread.
class HostdClient {
public:
    // Replies that callers handle apart from ordinary errors.
    class Failure : public Error {
    public:
        enum class Kind { sessionBusy, profileMissing, hostUpdateRequired, signInUnsupported };
        static Failure sessionBusy(const QString& message) { return {Kind::sessionBusy, message}; }
        static Failure profileMissing(const QString& message) { return {Kind::profileMissing, message}; }
        static Failure hostUpdateRequired();
        Kind kind() const { return m_kind; }

    private:
        Failure(Kind kind, const QString& message) : Error(message), m_kind(kind) {}
        Kind m_kind;
    };

    // An HTTP reply of any status.
    struct Reply {
        int status = 0;
        QByteArray body;
    };

    // `baseURL`: "http://127.0.0.1:<port>".
    explicit HostdClient(QString baseURL = {}, QString token = {});
    virtual ~HostdClient();
    HostdClient(const HostdClient&) = delete;
    HostdClient& operator=(const HostdClient&) = delete;

    const QString& baseURL() const { return m_baseURL; }
    // The host's one event stream.
    HostdEventStream events;

    // GET "/host/info".
    virtual QFuture<HostdInfo> info();
    // A request with a JSON body; the reply's bytes.
    virtual QFuture<QByteArray> sendJSON(const QString& method, const QString& path, const Json& body);
    // A request without a body; the reply's bytes.
    QFuture<QByteArray> call(const QString& method, const QString& path);
    // A request to a route an older daemon may lack (a 404 that is no error
    // record: Failure::hostUpdateRequired) that answers a busy session or a
    // missing profile with a 409 of its own (Failure::sessionBusy, profileMissing).
    QFuture<QByteArray> sendProfileRequest(const QString& method, const QString& path, const std::optional<Json>& body);
    // POST "/sessions/<id>/profile": moves a session to another engine
    // account. Fails with Failure for an older daemon, a busy session or a
    // missing profile.
    QFuture<HostdSessionProfileSwitch> switchSessionProfile(const QUuid& session, const std::optional<QString>& profile,
                                                            std::optional<bool> stop);

    // The error an unsuccessful reply stands for.
    static std::exception_ptr error(int status, const QByteArray& body);
    // Whether a 404 reply says the daemon has no such route.
    static bool isMissingRoute(const QByteArray& body);

protected:
    // The one request step: transport failures are HostErrors, every status
    // comes back as it is.
    virtual QFuture<Reply> send(const QString& method, const QString& path, const std::optional<QByteArray>& body);

private:
    QString m_baseURL;
    QString m_token;
    QPointer<QNetworkAccessManager> m_network;
};

} // namespace mirovanti
