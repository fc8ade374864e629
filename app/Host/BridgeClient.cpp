/*
 * Keeps a websocket to the daemon alive and answers the requests that arrive on it. start() opens
 * a connection, the first pong marks it open, and from then on pings alternate with waits for
 * their pongs; an error, a close or a missed pong ends it, and a back-off leads to the next
 * open(). A message passes through handle(), respond() and answer(), where the handler races a
 * time limit, and the reply goes to the socket that asked. Timers and continuations are tied to
 * small QObjects, so destroying one calls off whatever still waits on it.
 */
#include "app/Host/BridgeClient.h"

#include "app/Host/HostRegistry.h"
#include "app/Host/HostdHttpClient.h"
#include "app/Host/PortForwardTable.h"
#include "app/Host/RemoteHost.h"
#include "app/Host/HostdEventStream.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/HostdBridgeWire.h"
#include "core/Host/SessionRuntime.h"
#include "core/Host/HostdWire.h"

#include <QTimer>
#include <QWebSocket>

#include <algorithm>

namespace mirovanti {

namespace {

Json errorBody(const QString& message)
{
    return Json {{"error", message.toStdString()}};
}

} // namespace

// One socket with the waits that belong to it; destroying it ends them.
struct BridgeClient::Connection {
    std::unique_ptr<QWebSocket> socket = std::make_unique<QWebSocket>();
    // Receiver of the socket's signals and context of the wait for the next ping, so neither can
    // fire with a connection that is gone.
    std::unique_ptr<QObject> waits = std::make_unique<QObject>();
    std::unique_ptr<QObject> pong; // the wait for the pong of the last ping
    // Set by the first pong; endConnection() reads it to decide whether the back-off starts over.
    bool opened = false;

    // Signals are cut first because closing can emit `disconnected`. The socket is released to
    // deleteLater() instead of being deleted here, since this may run inside one of its own
    // signals.
    ~Connection()
    {
        QObject::disconnect(socket.get(), nullptr, nullptr, nullptr);
        // A close code can be sent only over an established connection; an attempt still under way
        // is aborted.
        if (socket->state() == QAbstractSocket::ConnectedState)
            socket->close(QWebSocketProtocol::CloseCode(closeCode));
        else
            socket->abort();
        // Replies still on their way find the socket gone.
        socket.release()->deleteLater();
    }
};

BridgeClient::BridgeClient(QUrl baseURL, QString token, QString hostID, HostLookup hostLookup, Handler handler)
    : m_baseURL(std::move(baseURL))
    , m_token(std::move(token))
    , m_hostID(std::move(hostID))
    , m_hostLookup(std::move(hostLookup))
    , m_handler(std::move(handler))
    , m_loop(std::make_unique<QObject>())
    , m_requests(std::make_unique<QObject>())
{
    if (!m_hostLookup)
        m_hostLookup = [](const QString& id) { return HostRegistry::shared().liveHost(id); };
}

// Clearing the flag first keeps anything reached during the teardown from scheduling a reconnect.
// Unlike stop(), this reports no state change.
BridgeClient::~BridgeClient()
{
    m_running = false;
    m_connection.reset();
}

QNetworkRequest BridgeClient::makeRequest() const
{
    QUrl url = m_baseURL;
    // Host and port of the base URL stay; scheme, path, query and fragment are replaced.
    url.setScheme(m_baseURL.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    url.setPath(QString::fromLatin1(HostdBridgeWire::path));
    url.setQuery(QString());
    url.setFragment(QString());
    QNetworkRequest request(url.isValid() ? url : m_baseURL);
    // The timeout is taken in milliseconds, so 60 becomes 60000.
    request.setTransferTimeout(openTimeout * 1000);
    request.setRawHeader("Authorization", "Bearer " + m_token.toUtf8());
    return request;
}

void BridgeClient::setState(State state)
{
    // Stored before the callback runs, so a callback that calls state() sees the new value.
    m_state = state;
    if (onStateChange)
        onStateChange(state);
}

// Each delay of the client goes through here, which lets a replaced waiter control them all.
// Fractions of a second count down to the millisecond: 0.5 waits 500 ms.
void BridgeClient::wait(Wait kind, double seconds, QObject* context, std::function<void()> resume)
{
    if (m_waiter) {
        m_waiter(kind, seconds, context, std::move(resume));
        return;
    }
    QTimer::singleShot(std::chrono::milliseconds(qint64(seconds * 1000)), context, std::move(resume));
}

void BridgeClient::start()
{
    if (m_running)
        return;
    m_running = true;
    m_attempt = 0;
    setState({Phase::connecting, 0});
    open();
}

void BridgeClient::stop()
{
    m_running = false;
    // Destroying the old object cancels a pending back-off. The flag alone would not do: after
    // stop() and a quick start() it is true again, and the old timer would open a second
    // connection. `m_requests` stays, so running requests finish, but their replies find the
    // socket gone.
    m_loop = std::make_unique<QObject>();
    m_connection.reset();
    setState({Phase::idle, 0});
}

void BridgeClient::open()
{
    m_connection = std::make_unique<Connection>();
    Connection* connection = m_connection.get();
    QWebSocket* socket = connection->socket.get();
    // Replies are held to the same limit by encodeReply(), so one that passes fits into a single
    // frame.
    socket->setMaxAllowedIncomingMessageSize(quint64(maxMessageBytes));
    socket->setOutgoingFrameSize(quint64(maxMessageBytes));
    QObject* waits = connection->waits.get();
    // Opens only with the first pong; Qt's ping never fails by itself.
    connection->pong = std::make_unique<QObject>();
    // Begun before the socket opens, so this one limit covers connecting, the handshake and the
    // first pong.
    wait(Wait::pong, openTimeout, connection->pong.get(), [this, connection] { endConnection(connection); });
    QObject::connect(socket, &QWebSocket::connected, waits, [socket] { socket->ping(); });
    QObject::connect(socket, &QWebSocket::pong, waits, [this, connection] { pinged(connection); });
    QObject::connect(socket, &QWebSocket::disconnected, waits, [this, connection] { endConnection(connection); });
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), waits, [this, connection] { endConnection(connection); });
    // Each request remembers its own socket; a reply that is ready after a reconnect is dropped,
    // not sent on the new connection.
    const QPointer<QWebSocket> writer(socket);
    QObject::connect(socket, &QWebSocket::textMessageReceived, waits,
                     [this, writer](const QString& text) { handle(text.toUtf8(), writer); });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, waits,
                     [this, writer](const QByteArray& bytes) { handle(bytes, writer); });
    // Comes last, when all handlers are in place.
    socket->open(makeRequest());
}

void BridgeClient::pinged(Connection* connection)
{
    // Destroying the context cancels the running pong limit.
    connection->pong.reset();
    if (!connection->opened) {
        connection->opened = true;
        setState({Phase::open, 0});
    }
    // With the default times a ping follows 20 s after a pong and has 20 s to be answered, so a
    // silent connection is ended about 40 s after its last pong.
    wait(Wait::ping, pingInterval, connection->waits.get(), [this, connection] {
        connection->pong = std::make_unique<QObject>();
        wait(Wait::pong, pongTimeout, connection->pong.get(), [this, connection] { endConnection(connection); });
        connection->socket->ping();
    });
}

void BridgeClient::endConnection(Connection* connection)
{
    // A late call may name a connection already replaced, so the pointer is compared before
    // anything is read through it.
    if (m_connection.get() != connection)
        return;
    // Copied now because the reset below frees the connection.
    const bool opened = connection->opened;
    // Signals of the closing socket must not reach this function again.
    m_connection.reset();
    if (!m_running)
        return;
    // A connection that had opened starts over at attempt 1 and the first delay. Each further
    // attempt that never opens adds one, and past the end of the table the last delay is kept.
    m_attempt = opened ? 1 : m_attempt + 1;
    setState({Phase::reconnecting, m_attempt});
    const int delay = HostdEventStream::backoff[size_t(std::min<int>(m_attempt - 1, int(HostdEventStream::backoff.size()) - 1))];
    wait(Wait::backoff, delay * backoffScale, m_loop.get(), [this] {
        if (!m_running)
            return;
        setState({Phase::reconnecting, m_attempt});
        open();
    });
}

void BridgeClient::handle(const QByteArray& message, const QPointer<QWebSocket>& writer)
{
    // A message that does not parse gives no id to reply to, so it is ignored.
    const std::optional<HostdBridgeWire::Request> request = HostdBridgeWire::parseRequest(message);
    if (!request)
        return;
    // Stage and tab travel to the handler inside the body, under `_stage` and `_tab`.
    Json body = request->body;
    if (!request->stage.isEmpty())
        body["_stage"] = request->stage.toStdString();
    if (!request->tab.isEmpty())
        body["_tab"] = request->tab.toStdString();
    const QString id = request->id;
    const qint64 limit = maxMessageBytes;
    // Captures copies and not the client, since it may run long after this function has returned.
    const auto send = [writer, id, limit](const std::pair<int, Json>& reply) {
        if (writer && writer->state() == QAbstractSocket::ConnectedState)
            writer->sendTextMessage(QString::fromUtf8(encodeReply(id, reply.first, reply.second, limit)));
    };
    // A stage that names no project passes. The refusal carries status 200 and shows only in the
    // body's `error`.
    if (stageHost && !request->stage.isEmpty())
        if (const std::optional<QString> owner = stageHost(request->stage); owner && *owner != m_hostID) {
            send({200, errorBody(QStringLiteral("stage not on this host"))});
            return;
        }
    respond(request->path, body).then(m_requests.get(), send);
}

// Picks one of three ways: a design path with a live host goes on without address mapping or file
// shipping, a request without a forward table goes on unmapped, and any other has its URLs mapped
// first.
QFuture<std::pair<int, Json>> BridgeClient::respond(const QString& path, const Json& body)
{
    const std::shared_ptr<ProjectHost> host = m_hostLookup(m_hostID);
    // The design studio's own routes are not here yet: design paths go to
    // the handler, with the design limits while the host is live.
    if (path.startsWith(QLatin1String("design/")) && host)
        return answer(path, body, HostdBridgeWire::macTimeout(path), nullptr, false);
    const std::shared_ptr<PortForwardTable> table = host ? PortForwardTable::table(host) : nullptr;
    if (!table)
        return answer(path, body, requestTimeout, nullptr, true);
    // answer() starts the time limit, so the time spent opening forwards does not count towards
    // it.
    return mapRequest(body, table, m_requests.get())
        .then(m_requests.get(),
              [this, path, table](const Json& mapped) { return answer(path, mapped, requestTimeout, table, true); })
        .unwrap();
}

QFuture<std::pair<int, Json>> BridgeClient::answer(const QString& path, Json body, int limit,
                                                   std::shared_ptr<PortForwardTable> table, bool processReply)
{
    // Whichever of the handler and the limit comes first answers; the other is dropped.
    // Its waits end with the client too: a late answer never reaches a client that is gone.
    struct Race {
        QPromise<std::pair<int, Json>> promise;
        QPointer<QObject> context;
        QFuture<Json> work;
        bool done = false;
    };
    auto race = std::make_shared<Race>();
    race->context = new QObject(m_requests.get());
    race->promise.start();
    // `done` is set before the result is published, so whatever finish() or cancel() sets off
    // finds the race decided.
    const auto settle = [race](int status, const Json& reply) {
        if (race->done)
            return;
        race->done = true;
        race->promise.addResult(std::pair(status, reply));
        race->promise.finish();
        race->work.cancel();
        if (race->context)
            race->context->deleteLater();
    };
    const QFuture<std::pair<int, Json>> result = race->promise.future();
    // Begun before the handler is called; it also covers the uploads, because the reply settles
    // only after them.
    wait(Wait::request, limit, race->context,
         [settle] { settle(504, errorBody(HostdBridgeWire::timeoutMessage())); });
    try {
        // Only a design route needs the host: other requests were looked up once already.
        std::shared_ptr<ProjectHost> host;
        // A design path without a live host or an installed responder falls through to the plain
        // handler.
        if (path.startsWith(QLatin1String("design/")) && designResponder())
            host = m_hostLookup(m_hostID);
        if (host) {
            const Uploader upload = uploader                                   ? uploader
                : dynamic_cast<RemoteHost*>(host.get()) ? daemonUploader()
                                                        : Uploader();
            race->work = designResponder()(path, body, host, upload);
        } else {
            race->work = m_handler ? m_handler(path, body)
                                   : QtFuture::makeReadyFuture(errorBody(QStringLiteral("no handler")));
        }
    } catch (const std::exception& error) {
        settle(500, errorBody(QString::fromUtf8(error.what())));
        return result;
    }
    QObject* context = race->context;
    receivedBy(context, race->work)
        .then(context,
              [this, settle, table, processReply, context, race](const Json& reply) {
                  // An empty uploader means that no files are shipped: replies of design routes,
                  // or a host no longer live with no replacement uploader set.
                  const Uploader upload = !processReply ? Uploader()
                      : uploader                       ? uploader
                      : m_hostLookup(m_hostID)          ? daemonUploader()
                                                        : Uploader();
                  if (!upload || !reply.is_object()) {
                      settle(200, table ? mapValue(reply, *table) : reply);
                      return;
                  }
                  // Shipping comes before the mapping, so the files are looked up under the paths
                  // the handler gave.
                  shipFiles(reply, upload, context).then(context, [settle, table](const Json& shipped) {
                      settle(200, table ? mapValue(shipped, *table) : shipped);
                  });
              })
        .onFailed(context, [settle](const std::exception& error) { settle(500, errorBody(QString::fromUtf8(error.what()))); });
    return result;
}

// One responder shared by all clients; it is installed by assigning to the returned reference.
BridgeClient::DesignResponder& BridgeClient::designResponder()
{
    static DesignResponder responder;
    return responder;
}

BridgeClient::Uploader BridgeClient::daemonUploader()
{
    // Made at the first upload and then kept. The returned function holds only a raw pointer to it
    // and must not be used after this client is gone.
    if (!m_daemon)
        m_daemon = std::make_unique<HostdHttpClient>(m_baseURL, m_token);
    HostdHttpClient* daemon = m_daemon.get();
    return [daemon](const QString& filename, const QByteArray& data) {
        return daemon->upload(filename, data).then([](const UploadedAttachment& stored) { return stored.path; });
    };
}

QByteArray BridgeClient::encodeReply(const QString& id, int status, const Json& body, qint64 maxBytes)
{
    QByteArray frame;
    try {
        frame = HostdBridgeWire::replyFrame(id, status, body);
    } catch (const std::exception&) {
        frame = HostdBridgeWire::replyFrame(id, 500, errorBody(QStringLiteral("reply is not JSON")));
    }
    // The limit counts the whole frame, id and status included, so a body of exactly `maxBytes` is
    // already too large.
    if (frame.size() > maxBytes)
        frame = HostdBridgeWire::replyFrame(id, 500, errorBody(HostdBridgeWire::tooLargeMessage()));
    return frame;
}

} // namespace mirovanti
