/*
 * Serves the phones over HTTP on the loopback addresses. judge sees a request's head first, on the
 * HTTP server's I/O thread, and answers it, lets it on as a stranger's or passes it. Passed
 * requests reach answer on this object's thread, which either opens an event stream or runs
 * m_handler and encodes its payload on a pool. broadcast and itemDelta then push frames to the
 * streams in m_streams, and drop is the one way a stream leaves that table. The functions set by
 * requireTokens are shared between threads and guarded by m_openPathMutex.
 */
#include "app/Remote/PhoneServer.h"

#include "app/Remote/PhoneAuth.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Phone/PhoneJSONEncoding.h"
#include "core/Remote/PhoneLog.h"

#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent>
#include <tuple>

namespace mirovanti {

namespace {

// The answers whose cost is worth a timing line.
bool timedPath(const QString& path)
{
    return path == QLatin1String("harness/home") || path == QLatin1String("harness/items")
        || path == QLatin1String("thread/items");
}

// Takes plain ASCII digits only: "42" gives 42, while "-1", "+5" and an empty value give none.
// Checking first matters because toULongLong alone would accept a sign or surrounding spaces.
std::optional<quint64> sinceOf(const PhoneRequest& request)
{
    const auto it = request.query.constFind(QStringLiteral("since"));
    if (it == request.query.constEnd() || it->isEmpty())
        return std::nullopt;
    for (const QChar c : *it)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    // The digits may still be too many: 18446744073709551616 is one past the largest quint64 and
    // gives none.
    bool ok = false;
    const quint64 value = it->toULongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// A malformed id parses to the null UUID, so it is treated like a missing one.
std::optional<QUuid> conversationOf(const PhoneRequest& request)
{
    const auto it = request.query.constFind(QStringLiteral("conversation"));
    if (it == request.query.constEnd())
        return std::nullopt;
    const QUuid id = QUuid::fromString(*it);
    return id.isNull() ? std::nullopt : std::optional(id);
}

// dump throws on text that isn't valid UTF-8. The empty result marks that failure, since real JSON
// is never empty, and the callers then send nothing.
QByteArray compactJson(const Json& payload)
{
    try {
        return QByteArray::fromStdString(payload.dump());
    } catch (const Json::exception&) {
        return {};
    }
}

} // namespace

HttpLimits PhoneServer::phoneLimits()
{
    // A phone's head comes in one packet; the head deadline spares a slow tunnel.
    HttpLimits limits = HttpLimits::reachableByAnyProgram();
    // Heads may take 65536 bytes and bodies 16777216. judge also reads maxStrangerBody from this
    // function when it looks at an announced length.
    limits.maxHead = 64 * 1024;
    limits.maxBody = 16 * 1024 * 1024;
    limits.deadline = std::chrono::seconds(30);
    // Without a token only a ping or a pairing code comes: a few bytes, at once.
    limits.maxStrangerBody = 8 * 1024;
    limits.strangerDeadline = std::chrono::seconds(5);
    limits.bodyIdle = std::chrono::seconds(5);
    limits.refuseNegativeLength = true;
    return limits;
}

// All three are replaced under one lock, so judge never pairs a new path test with an old answer
// function.
void PhoneServer::requireTokens(std::function<bool(const QString& path)> open, HeadAnswer atHead, HeadAnswer whenWhole)
{
    const std::lock_guard lock(m_openPathMutex);
    m_openPath = std::move(open);
    m_atHead = std::move(atHead);
    m_whenWhole = std::move(whenWhole);
}

HttpHeadVerdict PhoneServer::judge(const HttpRequest& head) const
{
    // Copies the functions and releases the lock before calling them, so a slow one doesn't block
    // requireTokens and one that calls requireTokens doesn't deadlock.
    const auto [open, atHead, whenWhole] = [this] {
        const std::lock_guard lock(m_openPathMutex);
        return std::tuple(m_openPath, m_atHead, m_whenWhole);
    }();
    if (!open)
        return {};
    const PhoneRequest request = PhoneRequest::from(head);
    // An open path needs no token. It is answered from the head if atHead can do so; otherwise it
    // is read on as a stranger's request, and whenWhole gets its turn once the body is there. A
    // head without a content-length counts as 0 bytes, and 8192 still fits while 8193 doesn't.
    if (open(request.path)) {
        // A head that announces more body than a stranger may send is refused for it first (413, 411).
        const bool bodyFits = !head.header(QStringLiteral("transfer-encoding"))
            && head.header(QStringLiteral("content-length")).value_or(QString()).toLongLong() <= phoneLimits().maxStrangerBody;
        if (const std::optional<PhoneResponse> answer = atHead && bodyFits ? atHead(request) : std::nullopt)
            return { .answer = earlyAnswer(request, *answer) };
        HttpHeadVerdict verdict { .stranger = true };
        // The function is captured by value, so this request keeps the one it was judged with even
        // if requireTokens installs another meanwhile.
        if (whenWhole)
            verdict.whenWhole = [this, whenWhole](const HttpRequest& whole) -> std::optional<HttpResponse> {
                const PhoneRequest request = PhoneRequest::from(whole);
                const std::optional<PhoneResponse> answer = whenWhole(request);
                return answer ? std::optional(earlyAnswer(request, *answer)) : std::nullopt;
            };
        return verdict;
    }
    // Only a paired phone's request reaches this thread, where its visit is noted.
    if (m_auth.knownDevice(request.bearer))
        return {};
    // The status is 401, or 503 while the tokens are still being read, and the two are counted as
    // separate kinds.
    const HttpResponse refused = unauthorized(request.bearer);
    // Any path may be asked for: the kind names none.
    m_refusals.note(QStringLiteral("a path that needs it -> ") + QString::number(refused.status));
    return { .answer = refused };
}

// Builds the whole answer on the calling thread, encoding included, unlike answer, which hands the
// encoding to the pool.
HttpResponse PhoneServer::earlyAnswer(const PhoneRequest& request, const PhoneResponse& answer) const
{
    // The open paths are few and the server's own.
    if (answer.status >= 400)
        m_refusals.note(request.path + QStringLiteral(" -> ") + QString::number(answer.status));
    HttpResponse response = PhoneJSONEncoding::response(PhoneJSONEncoding::encode(request.method,
        request.header(QStringLiteral("if-none-match")), request.header(QStringLiteral("accept-encoding")),
        answer.status, answer.reason, PhoneJSONEncoding::plainBody(answer.payload)));
    // Asks the phone to come back after one second.
    if (answer.status == 503)
        response.headers.append({ QByteArrayLiteral("Retry-After"), QByteArrayLiteral("1") });
    return response;
}

PhoneResponse PhoneServer::refusedToken(const PhoneAuth& auth, const QString& token)
{
    // A paired phone's token is known only once the keychain has answered:
    // until then it is asked to come back, not refused.
    if (!auth.tokensRead())
        return { 503, "Service Unavailable", { { "error", stillReadingPhonesText.toStdString() } } };
    // An unknown token gets the plain refusal. One that belonged to a forgotten phone also gets
    // pairAgain, which lets the phone tell the two cases apart.
    if (!auth.isForgotten(token))
        return PhoneResponse::unauthorized();
    return { 401, "Unauthorized", { { "error", forgottenPhoneText.toStdString() }, { "pairAgain", true } } };
}

HttpResponse PhoneServer::unauthorized(const QString& token) const
{
    const PhoneResponse refused = refusedToken(m_auth, token);
    HttpResponse response
        = PhoneJSONEncoding::response(PhoneJSONEncoding::bare(refused.status, refused.reason, refused.payload));
    if (refused.status == 503)
        response.headers.append({ QByteArrayLiteral("Retry-After"), QByteArrayLiteral("1") });
    return response;
}

// Created at first use and never deleted, so the end of the program doesn't wait in a static
// destructor for work still running in the pool.
QThreadPool& PhoneServer::pool()
{
    static QThreadPool* const phonePool = [] {
        auto* created = new QThreadPool;
        created->setObjectName(QStringLiteral("Mirovanti.phone"));
        // At least two threads, even where the ideal count is 1; with 8 it is 8.
        created->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        return created;
    }();
    return *phonePool;
}

PhoneServer& PhoneServer::shared()
{
    // The variable counts only as a number from 1 to 65535. Unset or not a number it reads as 0,
    // and the default port stays.
    static PhoneServer server(PhoneAuth::shared(), [] {
        Options options;
        // Runs of the whole program side by side each take a port of their own.
        if (const int port = qEnvironmentVariableIntValue("MIROVANTI_PHONE_PORT"); port > 0 && port < 65536)
            options.port = quint16(port);
        return options;
    }());
    return server;
}

PhoneServer::PhoneServer(PhoneAuth& auth, Options options, QObject* parent)
    : QObject(parent)
    , m_auth(auth)
    , m_options(options)
    // A new numbering every launch: the phone tells a restart by it.
    , m_log(uuidText(QUuid::createUuid()), PhoneEventLog::defaultCapacity)
{
    // Only the interval is set here. The pulse starts with the first stream and stops with the
    // last one.
    m_pulse.setInterval(m_options.keepAlive);
    connect(&m_pulse, &QTimer::timeout, this, &PhoneServer::pulse);
    m_retry.setInterval(m_options.retry);
    connect(&m_retry, &QTimer::timeout, this, &PhoneServer::start);
    // A revoked phone loses its open streams at once. Their ids are collected first because drop
    // erases from m_streams, which would invalidate the iterator of a running loop.
    connect(&m_auth, &PhoneAuth::revoked, this, [this](const QUuid& device) {
        QList<QUuid> theirs;
        for (auto it = m_streams.cbegin(); it != m_streams.cend(); ++it)
            if (it->device == device)
                theirs.append(it.key());
        for (const QUuid& stream : theirs)
            drop(stream);
    });
}

PhoneServer::~PhoneServer()
{
    // Its I/O thread judges heads with this object's members.
    m_http.reset();
}

// May be called again at any time: it does nothing while the server runs. m_http is set only after
// listening has succeeded, so a failed try leaves nothing behind but the message and the retry
// timer, which calls this again.
void PhoneServer::start()
{
    if (m_http)
        return;
    // A head without a paired phone's token never gets to hold the server's reading slots.
    auto http = std::make_unique<LoopbackHttpServer>(
        [this](const HttpRequest& request, const HttpReply& reply) { answer(request, reply); },
        [this](const HttpRequest& head) { return judge(head); }, m_options.limits);
    // Like every JSON answer of the phone's, the server's own refusals may be read by a page.
    http->setRefusalHeaders({ { "Access-Control-Allow-Origin", "*" } });
    if (!http->listenOnBothLoopbacks(m_options.port)) {
        // Told once a reason, not at every try.
        if (http->errorString() != m_failure)
            qWarning("phone server failed to start: %s", qUtf8Printable(http->errorString()));
        m_failure = http->errorString();
        // Another copy of the program may hold the port for a while only.
        m_retry.start();
        Q_EMIT runningChanged();
        return;
    }
    m_http = std::move(http);
    m_retry.stop();
    // With the reason forgotten, the same failure would be reported again after a later start.
    m_failure.clear();
    Q_EMIT runningChanged();
}

// 0 means that the server isn't listening.
quint16 PhoneServer::port() const
{
    return m_http ? m_http->port() : 0;
}

void PhoneServer::answer(const HttpRequest& http, const HttpReply& reply)
{
    const PhoneRequest request = PhoneRequest::from(http);
    if (request.path == QLatin1String("events")) {
        // The stream has to belong to a device, so the token is looked up again here, and a token
        // that matches none is refused even though its head had passed.
        const std::optional<QUuid> device = m_auth.deviceFor(request.bearer);
        if (!device) {
            reply.send(unauthorized(request.bearer));
            return;
        }
        openStream(reply, sinceOf(request), conversationOf(request), *device);
        return;
    }
    if (!m_handler) {
        reply.send(
            PhoneJSONEncoding::response(PhoneJSONEncoding::bare(400, "Bad Request", { { "error", "no handler" } })));
        return;
    }
    // Taken before the handler runs, so the timing line covers the handler's work, the encoding
    // and the waits between threads.
    const quint64 started = PhoneLog::monotonicNanoseconds();
    // Only what the encoding and the log line need travels on: a body can be megabytes.
    const QString method = request.method;
    const QString path = request.path;
    const std::optional<QString> ifNoneMatch = request.header(QStringLiteral("if-none-match"));
    const std::optional<QString> acceptEncoding = request.header(QStringLiteral("accept-encoding"));
    // Two steps follow each other: the handler's payload becomes plain JSON on this thread, then
    // the pool encodes it and the result comes back here to be logged and sent. If the handler's
    // future fails, the connection is closed without an answer.
    receivedBy(this, m_handler(request))
        .then(this,
            [=, this](const PhoneResponse& response) {
                // The JSON on this thread, where the payload was made; hashing
                // and compression off it.
                const QByteArray plain = PhoneJSONEncoding::plainBody(response.payload);
                const int status = response.status;
                const QByteArray reason = response.reason;
                receivedBy(this, QtConcurrent::run(&pool(), [=] {
                    return PhoneJSONEncoding::encode(method, ifNoneMatch, acceptEncoding, status, reason, plain);
                })).then(this, [=](const PhoneJSONEncoding::Output& output) {
                    PhoneLog::write(
                        method + QLatin1Char(' ') + path + QStringLiteral(" -> ") + QString::number(output.status));
                    // Logs the size before and after encoding.
                    if (timedPath(path))
                        PhoneLog::timing(path, started, plain.size(), output.body.size());
                    reply.send(PhoneJSONEncoding::response(output));
                });
            })
        .onFailed(this, [reply] { reply.close(); });
}

void PhoneServer::openStream(
    const HttpReply& reply, std::optional<quint64> since, const std::optional<QUuid>& conversation, const QUuid& device)
{
    const quint64 started = PhoneLog::monotonicNanoseconds();
    // No phone's streams may fill the server: past its limit its oldest goes.
    std::optional<std::pair<quint64, QUuid>> oldest;
    int theirs = 0;
    // Counts this phone's streams and finds the one with the lowest opening number. A counter
    // gives a strict order, which clock times might not.
    for (auto it = m_streams.cbegin(); it != m_streams.cend(); ++it) {
        if (it->device != device)
            continue;
        ++theirs;
        if (!oldest || it->opened < oldest->first)
            oldest = { it->opened, it.key() };
    }
    // Runs before the new stream is inserted, so the new one can't be the one chosen. With a limit
    // of 4 and four open, the oldest goes and the new one makes four again.
    if (oldest && theirs >= m_options.maxStreamsPerPhone)
        drop(oldest->second);
    const QUuid id = QUuid::createUuid();
    // The stream is registered and its opening sent in one pass on this thread, so no broadcast
    // from this thread can slip in between and be missed or sent before the opening.
    m_streams.insert(id, { reply, device, ++m_streamsOpened });
    if (conversation)
        m_conversations.insert(id, uuidText(*conversation));
    // The opening depends on since, the number the phone gave. It travels as the body of the
    // response that starts the stream.
    const QByteArray opening = m_log.opening(since);
    PhoneLog::timing(QStringLiteral("events/open"), started, opening.size(), opening.size());
    reply.startStream({ .status = 200,
        .reason = "OK",
        .headers = {
            { "Content-Type", "text/event-stream" },
            { "Cache-Control", "no-cache" },
            { "Access-Control-Allow-Origin", "*" },
            { "Connection", "keep-alive" },
        },
        .body = opening });
    PhoneLog::write(QStringLiteral("GET events since=") + (since ? QString::number(*since) : QStringLiteral("-"))
        + QStringLiteral(" -> ") + QString::number(m_log.latest()));
    QPointer<PhoneServer> self(this);
    reply.onClientGone([self, id] {
        if (self)
            self->drop(id);
    });
    // The stream is looked up again because the callback set just above may already have dropped
    // it, and then there may be nothing to ping.
    if (!m_pulse.isActive() && m_streams.contains(id))
        m_pulse.start();
}

// Sums over all open streams of the phone; 0 when it has none.
qsizetype PhoneServer::unsentBytes(const QUuid& device) const
{
    qsizetype unsent = 0;
    for (const Stream& stream : m_streams)
        if (stream.device == device)
            unsent += stream.reply.unsentBytes();
    return unsent;
}

// An id whose stream is already gone is ignored, so callers may work from a list of ids taken
// earlier.
void PhoneServer::write(const QUuid& stream, const QByteArray& bytes)
{
    const auto it = m_streams.constFind(stream);
    if (it == m_streams.constEnd())
        return;
    // A copy, so that the reply stays usable even if the table's entry goes away meanwhile.
    const HttpReply reply = it->reply;
    reply.write(bytes);
    // A phone that reads too slowly would make the unsent bytes grow without end, so its stream is
    // dropped once they exceed the limit.
    if (reply.unsentBytes() > m_options.maxUnsent)
        drop(stream);
}

// May be called twice for one stream, for example by a revocation and by the client leaving: the
// second call finds no entry and returns.
void PhoneServer::drop(const QUuid& stream)
{
    m_conversations.remove(stream);
    const auto it = m_streams.find(stream);
    if (it == m_streams.end())
        return;
    const HttpReply reply = it->reply;
    // Erased before the close, so that anything the close sets off finds the stream already gone.
    m_streams.erase(it);
    PhoneLog::write(QStringLiteral("events/closed stream=") + uuidText(stream) + QStringLiteral(" remaining=")
        + QString::number(m_streams.size()));
    reply.close();
    if (m_streams.isEmpty())
        m_pulse.stop();
}

void PhoneServer::pulse()
{
    if (m_streams.isEmpty()) {
        m_pulse.stop();
        return;
    }
    // Goes through a copy of the ids, since write may drop a stream and change the table on the
    // way.
    for (const QUuid& stream : m_streams.keys())
        write(stream, PhoneEventLog::ping());
}

// Sends one event to all open streams. Payloads that can't be turned into JSON are left out of
// both the log and the streams.
void PhoneServer::broadcast(const QString& event, const Json& payload)
{
    const quint64 started = PhoneLog::monotonicNanoseconds();
    const QByteArray json = compactJson(payload);
    if (json.isEmpty())
        return;
    // Appended even when no stream is open, so the event has its place in m_log either way. The
    // frame is built once and shared by the streams.
    const QByteArray frame = m_log.append(event, json);
    const QList<QUuid> streams = m_streams.keys();
    for (const QUuid& stream : streams)
        write(stream, frame);
    // The second size is the total handed out: a frame of 200 bytes for 3 streams counts as 600.
    PhoneLog::timing(QStringLiteral("events/broadcast"), started, frame.size(), frame.size() * streams.size());
}

// Reaches only streams that named this conversation when they opened. Unlike broadcast it doesn't
// touch m_log, so the frame has no number and a phone that wasn't connected can't get it from the
// log.
void PhoneServer::itemDelta(const Json& payload, const QUuid& conversation)
{
    // openStream stored the ids through the same uuidText, so comparing the texts is enough.
    const QString text = uuidText(conversation);
    QList<QUuid> following;
    for (auto it = m_conversations.cbegin(); it != m_conversations.cend(); ++it)
        if (it.value() == text)
            following.append(it.key());
    // Checked before the JSON is made, so deltas that nobody follows cost almost nothing.
    if (following.isEmpty())
        return;
    const QByteArray json = compactJson(payload);
    if (json.isEmpty())
        return;
    // The blank line at the end closes the event, as the event stream format requires.
    const QByteArray frame = "event: item.delta\ndata: " + json + "\n\n";
    for (const QUuid& stream : following)
        write(stream, frame);
}

} // namespace mirovanti
