#pragma once

#include "core/Foundation/Json.h"

#include <QFuture>
#include <QNetworkRequest>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QObject;
class QWebSocket;

namespace mirovanti {

class HostdHttpClient;
class PortForwardTable;
class ProjectHost;

// The reverse bridge of one host: a websocket to the daemon's "/bridge",
// opened through the host's tunnel with its bearer token and kept open
// (pings, back-off of 1, 2, 4, 8 and 15 s), on which the daemon asks this
// computer requests. Each request is answered through the handler under a
// time limit; server loopback addresses in it become local forwards, local
// files its reply names are uploaded to the daemon and local forwarded
// addresses become server addresses again. Main thread.
class BridgeClient {
public:
    // Answers one request (path, body with `_stage` and `_tab`) with one object.
    using Handler = std::function<QFuture<Json>(const QString& path, const Json& body)>;
    // The live host of an id; none while it is not connected.
    using HostLookup = std::function<std::shared_ptr<ProjectHost>(const QString& hostID)>;
    // Stores a file (name, bytes) on the server and gives its path there.
    using Uploader = std::function<QFuture<QString>(const QString& filename, const QByteArray& data)>;
    // Where the project a stage names lives: "" for this computer, else its
    // host id; none when the stage names no project.
    using StageHost = std::function<std::optional<QString>(const QString& stage)>;

    enum class Phase { idle, connecting, open, reconnecting };
    struct State {
        Phase phase = Phase::idle;
        int attempt = 0; // of reconnecting, from 1
        bool operator==(const State&) const = default;
    };

    // What a wait is for; a test's waiter tells them apart.
    enum class Wait { backoff, pong, ping, request };
    // Calls `resume` after the seconds unless `context` is gone first.
    using Waiter = std::function<void(Wait wait, double seconds, QObject* context, std::function<void()> resume)>;

    static constexpr qint64 largestShippedFile = 33554432;
    // Seconds: the opening request with its first pong, and a pong once open.
    static constexpr int openTimeout = 60;
    static constexpr int pongTimeout = 20;
    static constexpr int closeCode = 1001;

    // Without a lookup the host registry's live hosts are asked. Without a
    // handler every request is answered {"error": "no handler"}.
    BridgeClient(QUrl baseURL, QString token, QString hostID, HostLookup hostLookup = {}, Handler handler = {});
    // Closes the socket with 1001 and starts nothing more.
    ~BridgeClient();
    BridgeClient(const BridgeClient&) = delete;
    BridgeClient& operator=(const BridgeClient&) = delete;

    // Starts the connection loop unless it runs.
    void start();
    // Ends the loop and closes the socket (also one being opened) with 1001.
    void stop();
    State state() const { return m_state; }
    std::function<void(const State&)> onStateChange;

    // The websocket request: "ws" ("wss" for "https") at "/bridge", no query,
    // with the bearer token.
    QNetworkRequest makeRequest() const;

    double backoffScale = 1.0;
    int requestTimeout = 170;
    int pingInterval = 20;
    qint64 maxMessageBytes = 67108864;
    // Replaces the daemon's upload in file shipping.
    Uploader uploader;
    // Refuses requests whose stage belongs to a project elsewhere; none: all pass.
    StageHost stageHost;
    void setWaiter(Waiter waiter) { m_waiter = std::move(waiter); }

    // Answers one request: status and reply object.
    QFuture<std::pair<int, Json>> respond(const QString& path, const Json& body);
    // The reply frame's bytes; a body JSON cannot carry is 500 "reply is not
    // JSON", a frame over `maxBytes` 500 "reply too large".
    static QByteArray encodeReply(const QString& id, int status, const Json& body, qint64 maxBytes);

    // ---- Addresses and files ----------------------------------------------

    // A body's `url` and each of its `steps[i].url` that name a server
    // loopback port get the local port of its forward, opened when missing.
    static QFuture<Json> mapRequest(const Json& body, const std::shared_ptr<PortForwardTable>& table, QObject* context);
    // Every string of the value with local forwarded ports turned back into
    // the server's ports.
    static Json mapValue(const Json& value, const PortForwardTable& table);
    static QString remoteURLs(const QString& text, const PortForwardTable& table);
    // The bytes of a file that may go to the server: a regular file of at
    // most 32 MiB under "<support>/agent" or this user's private temporary
    // root, judged by where links lead and read from the descriptor checked.
    static std::optional<QByteArray> readShippable(const QString& path);
    // The reply with the files named under "path" and "ok" (and in each of
    // its `results`) uploaded and replaced by their server paths; a file that
    // cannot go keeps its local path. Uploads run one after another.
    static QFuture<Json> shipFiles(const Json& reply, const Uploader& upload, QObject* context);
    // Uploads a design's shot: a ".png" inside the design's ".shots", else
    // "Unsafe design path: <path>"; over 32 MiB fileTooLarge, before reading.
    static QFuture<QString> uploadDesignShot(const QString& file, const QString& designRoot, const Uploader& upload);
    // Answers the design routes of a server's agents; installed at launch.
    using DesignResponder = std::function<QFuture<Json>(
        const QString& path, const Json& body, const std::shared_ptr<ProjectHost>& host, const Uploader& upload)>;
    static DesignResponder& designResponder();

private:
    struct Connection;

    void setState(State state);
    void wait(Wait wait, double seconds, QObject* context, std::function<void()> resume);
    void open();
    void pinged(Connection* connection);
    void endConnection(Connection* connection);
    void handle(const QByteArray& message, const QPointer<QWebSocket>& writer);
    QFuture<std::pair<int, Json>> answer(const QString& path, Json body, int limit,
                                         std::shared_ptr<PortForwardTable> table, bool processReply);
    Uploader daemonUploader();

    QUrl m_baseURL;
    QString m_token;
    QString m_hostID;
    HostLookup m_hostLookup;
    Handler m_handler;
    Waiter m_waiter;
    State m_state;
    bool m_running = false;
    int m_attempt = 0;
    std::unique_ptr<Connection> m_connection;
    // Ends the pending back-off and request waits with the client.
    std::unique_ptr<QObject> m_loop;
    std::unique_ptr<QObject> m_requests;
    std::unique_ptr<HostdHttpClient> m_daemon;
};

} // namespace mirovanti
