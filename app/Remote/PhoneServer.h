#pragma once

#include "app/Remote/PhoneRefusals.h"
#include "core/Foundation/Json.h"
#include "core/Net/HttpRequest.h"
#include "core/Net/LoopbackHttpServer.h"
#include "core/Phone/PhoneRequest.h"
#include "core/Remote/PhoneEventLog.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QTimer>
#include <QUuid>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

class QThreadPool;

namespace mirovanti {

class PhoneAuth;

// The phone's way in: an HTTP server on loopback (a phone arrives through the
// tunnel) that answers one request per connection with the route table's
// JSON, and keeps event streams open to the phones, numbered and replayable
// after a reconnect. Lives on the GUI thread; its sockets are read, and heads
// without a paired phone's token turned away, on the HTTP server's I/O
// thread, and the tag and compression of an answer run on the phone's pool.
class PhoneServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<QFuture<PhoneResponse>(const PhoneRequest&)>;

    struct Options {
        quint16 port = 8787;
        std::chrono::milliseconds keepAlive { 15000 };
        // A stream whose phone has stopped reading is let go past this.
        qsizetype maxUnsent = 8 * 1024 * 1024;
        // Open streams of one phone: a phone that reconnects through the
        // tunnel may leave old ones half-open, so its oldest goes past it.
        int maxStreamsPerPhone = 8;
        HttpLimits limits = phoneLimits();
        // After a failed listen, how soon start() is tried again.
        std::chrono::milliseconds retry { 30000 };
    };
    // Bounds every phone request meets before its token is looked at.
    static HttpLimits phoneLimits();
    // What a phone hears when its token was lost with a launch that could not keep it.
    static inline const QString forgottenPhoneText = QStringLiteral(
        "this computer forgot this phone: no Secret Service kept its secret when Mirovanti quit; pair it again");
    // What a phone hears while this computer is still reading its paired phones.
    static inline const QString stillReadingPhonesText
        = QStringLiteral("this computer is still reading its paired phones; try again in a moment");
    // The answer to a token that is no paired phone's; where a paired phone's
    // secret was lost it tells the phone to pair again, and while the secrets
    // are still being read it asks the phone to come back (503). Any thread.
    static PhoneResponse refusedToken(const PhoneAuth& auth, const QString& token);

    // Where the phone's work that may block (keychain, disk, encoding) runs:
    // not on Qt's global pool, whose threads painting hands its fills to.
    static QThreadPool& pool();

    static PhoneServer& shared();
    explicit PhoneServer(PhoneAuth& auth, Options options, QObject* parent = nullptr);
    ~PhoneServer() override;

    // An answer made from a request's head alone, on the I/O thread, so it
    // costs the GUI thread nothing; none sends the request on to the handler.
    using HeadAnswer = std::function<std::optional<PhoneResponse>(const PhoneRequest& head)>;

    // The route table; requests before it is set are refused.
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // From now on a request for a path that is not open and without a paired
    // phone's token is refused from its head, its body never read; one for an
    // open path is answered from its head when `atHead` can, else may send
    // only a small body, quickly, and once whole is answered on the I/O
    // thread when `whenWhole` can. Refusals of requests without a paired
    // phone's token go to the phone log as counts (`PhoneRefusals`).
    void requireTokens(
        std::function<bool(const QString& path)> open, HeadAnswer atHead = {}, HeadAnswer whenWhole = {});
    // Listens unless it already does. A failure is logged and kept, and
    // start() is tried again every retry until it listens.
    void start();
    bool isRunning() const { return m_http != nullptr; }
    quint16 port() const;
    // Why the last start() could not listen; empty once it listens.
    const QString& failure() const { return m_failure; }

    // A numbered event for every stream, kept for replay.
    void broadcast(const QString& event, const Json& payload);
    // Streamed text of one conversation, for the streams that follow it only.
    void itemDelta(const Json& payload, const QUuid& conversation);

    // The conversation each open stream follows (upper-case UUID text).
    const QHash<QUuid, QString>& conversations() const { return m_conversations; }
    int streamCount() const { return int(m_streams.size()); }
    // What the device's open streams hold that has not reached their sockets.
    qsizetype unsentBytes(const QUuid& device) const;
    bool isPulsing() const { return m_pulse.isActive(); }
    // Requests that reached this thread, from anyone.
    qint64 handedCount() const { return m_http ? m_http->handedCount() : 0; }
    const PhoneEventLog& log() const { return m_log; }

Q_SIGNALS:
    // It began to listen, or a start() failed.
    void runningChanged();

private:
    struct Stream {
        HttpReply reply;
        QUuid device;
        quint64 opened = 0;
    };

    // On the I/O thread.
    HttpHeadVerdict judge(const HttpRequest& head) const;
    HttpResponse unauthorized(const QString& token) const;
    // An open path's answer made on the I/O thread, its refusal counted.
    HttpResponse earlyAnswer(const PhoneRequest& request, const PhoneResponse& answer) const;
    void answer(const HttpRequest& http, const HttpReply& reply);
    void openStream(const HttpReply& reply, std::optional<quint64> since, const std::optional<QUuid>& conversation,
        const QUuid& device);
    void write(const QUuid& stream, const QByteArray& bytes);
    void drop(const QUuid& stream);
    void pulse();

    PhoneAuth& m_auth;
    Options m_options;
    std::unique_ptr<LoopbackHttpServer> m_http;
    QHash<QUuid, Stream> m_streams;
    QHash<QUuid, QString> m_conversations;
    quint64 m_streamsOpened = 0;
    PhoneEventLog m_log;
    QTimer m_pulse;
    QTimer m_retry;
    QString m_failure;
    Handler m_handler;
    // Read by the judge on the I/O thread.
    mutable std::mutex m_openPathMutex;
    std::function<bool(const QString& path)> m_openPath;
    HeadAnswer m_atHead;
    HeadAnswer m_whenWhole;
    // Counted by the I/O thread.
    mutable PhoneRefusals m_refusals;
};

} // namespace mirovanti
