/*
 * Holds one long GET open to the daemon, parses the bytes into server-sent event frames and hands
 * the resulting events to subscribers through queued calls on their own threads. One connection
 * runs through open(), read(), receive() and ended(); ended() then asks the waiter for a pause and
 * leads back to open(). A generation number, raised by start() and halt(), tells late callbacks
 * that their run is over. Subscribers, observers, the state and the resume position are shared
 * between threads under one lock, while the connection itself stays on the stream's thread.
 */
#include "app/Host/HostdEventStream.h"

#include "core/Host/HostdErrorBody.h"
#include "core/Host/HostdEventPosition.h"
#include "core/Host/SSEParser.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <map>
#include <mutex>

namespace mirovanti {

namespace {

// Shared by the loop's map, the subscription's link and each queued delivery, so the handler stays
// alive until the last of them lets go. The flag is atomic because cancel() may clear it on one
// thread while a delivery reads it on another.
struct HostdSubscriber {
    QPointer<QObject> context;
    std::function<void(const HostdEvent&)> handler;
    std::atomic<bool> live {true};
};

// The error arrives as an exception pointer, whose text can be reached only by throwing it again
// and catching it.
QString eventStreamRefusal(int status, const QByteArray& body)
{
    try {
        std::rethrow_exception(hostdReplyError(status, body, HostdRouteFamily::session));
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
}

} // namespace

// Shared ownership lets a pending wait hold a weak reference and find out, when it fires, whether
// the stream still exists.
class HostdEventStream::Loop : public std::enable_shared_from_this<Loop> {
public:
    Loop(QUrl baseURL, QString token)
        : m_baseURL(std::move(baseURL))
        , m_token(std::move(token))
        , m_network(new QNetworkAccessManager(&m_context))
    {
        // The daemon is at this machine's end of the tunnel: never through a proxy.
        m_network->setProxy(QNetworkProxy::NoProxy);
        // The timer is bound to m_context, a member of this loop, so a wait still pending when the
        // loop is destroyed is dropped and the captured pointer is not used afterwards.
        m_waiter = [this](int seconds, std::function<void()> resume) {
            QTimer::singleShot(std::chrono::seconds(seconds), &m_context, std::move(resume));
        };
    }

    // Guarded by m_lock: read from any thread.
    mutable std::mutex m_lock;
    std::map<QUuid, std::shared_ptr<HostdSubscriber>> m_subscribers;
    // The resume point. halt() leaves it alone, so a later start() asks for the events after the
    // last position taken in.
    HostdEventPosition m_position;
    State m_state;
    std::map<QUuid, std::function<void(const State&)>> m_observers;
    std::function<void(const State&)> m_hook;

    // The rest belongs to the stream's thread.
    Waiter m_waiter;

    void start()
    {
        // The flag stays set during the pause between attempts too, so calling start() then
        // neither shortens the pause nor opens a second connection.
        if (m_running)
            return;
        m_running = true;
        const quint64 generation = ++m_generation;
        m_attempt = 0;
        // Observers run inside this call and may stop or restart the stream. The generation is
        // compared afterwards so that such a nested call does not end with an unwanted connection
        // or two at once.
        setState({Phase::connecting, 0});
        if (generation == m_generation)
            open();
    }

    // Ends the connection and the loop; the stopping caller says whether anybody hears of it.
    void halt(bool announce)
    {
        // The run is marked as over before the reply is aborted: abort() makes the reply emit
        // finished, and with the old generation still in place ended() would schedule a reconnect.
        m_running = false;
        ++m_generation;
        if (QNetworkReply* reply = m_reply) {
            m_reply = nullptr;
            QObject::disconnect(reply, nullptr, &m_context, nullptr);
            reply->abort();
            reply->deleteLater();
        }
        if (announce)
            setState({Phase::idle, 0});
    }

    void setState(const State& state)
    {
        // Callbacks are copied under the lock and called after it is released, because they may
        // call state() or removeStateObserver(), which take the same non-recursive mutex. An
        // observer removed during the round can therefore still get this one call.
        std::vector<std::function<void(const State&)>> callbacks;
        {
            std::lock_guard guard(m_lock);
            // Phase and attempt both count: going from reconnecting 1 to reconnecting 2 is a
            // change and is announced, while a repeated idle is not.
            if (m_state == state)
                return;
            m_state = state;
            for (const auto& [id, observer] : m_observers)
                callbacks.push_back(observer);
            if (m_hook)
                callbacks.push_back(m_hook);
        }
        for (const auto& callback : callbacks)
            callback(state);
    }

private:
    void open()
    {
        // A fresh parser per connection, so that half a line left from the previous one cannot run
        // into the first line of this one.
        m_parser.emplace();
        m_sawHello = false;
        m_refusal.clear();
        QString base = m_baseURL.toString();
        // The target brings its own leading slash; without the chop a base ending in "/" would
        // give "//events".
        if (base.endsWith(QLatin1Char('/')))
            base.chop(1);
        QString target;
        {
            std::lock_guard guard(m_lock);
            target = m_position.eventsTarget();
        }
        QNetworkRequest request(QUrl(base + target));
        request.setRawHeader("Authorization", "Bearer " + m_token.toUtf8());
        request.setRawHeader("Accept", "text/event-stream");
        // With redirects left alone, a 3xx reply shows up as a status outside 2xx and is treated
        // as a refusal.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        QNetworkReply* reply = m_network->get(request);
        m_reply = reply;
        // The timer is a child of the reply and goes with it. When it fires, the abort ends the
        // connection as a drop would, and ended() resumes from the known position.
        auto* limit = new QTimer(reply);
        limit->setSingleShot(true);
        QObject::connect(limit, &QTimer::timeout, reply, &QNetworkReply::abort);
        limit->start(std::chrono::seconds(requestTimeout));
        const quint64 generation = m_generation;
        QObject::connect(reply, &QNetworkReply::readyRead, &m_context, [this, generation] {
            if (generation == m_generation)
                read(generation);
        });
        QObject::connect(reply, &QNetworkReply::finished, &m_context, [this, generation] {
            if (generation == m_generation)
                ended();
        });
    }

    // A reply without a status, such as a failed connect, is no refusal: there is no body worth
    // reporting. 204 is not one either, while 302 and 404 are.
    static bool isRefusal(const QNetworkReply& reply)
    {
        const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
        return status.isValid() && (status.toInt() < 200 || status.toInt() > 299);
    }

    void read(quint64 generation)
    {
        QNetworkReply* reply = m_reply;
        if (!reply)
            return;
        if (isRefusal(*reply)) {
            // Reads no more than what is missing up to the limit: with 4000 bytes held, at most 96
            // more. Once 4096 are held the reply is aborted, since the rest would not be used.
            m_refusal += reply->read(refusalBodyLimit - m_refusal.size());
            if (m_refusal.size() >= refusalBodyLimit)
                reply->abort();
            return;
        }
        const QByteArray chunk = reply->readAll();
        for (const SSEFrame& frame : m_parser->feed(chunk)) {
            receive(frame);
            // Delivering a frame can run a state observer that stops or restarts the stream. The
            // remaining frames then belong to a finished run, and m_parser may already be the next
            // connection's.
            if (generation != m_generation)
                return;
        }
        if (m_parser->overflowed()) {
            qWarning("hostd: event line over 64 MiB; reconnecting");
            // The abort leads to ended(), which discards the parser, so nothing may touch m_parser
            // after this call.
            reply->abort();
        }
    }

    void receive(const SSEFrame& frame)
    {
        std::vector<HostdEvent> events;
        {
            std::lock_guard guard(m_lock);
            // Taking in a frame changes the position, which nextTarget() may be reading on another
            // thread, hence the lock.
            events = m_position.receive(frame);
        }
        if (events.empty())
            return;
        // The name is dereferenced unchecked, so this relies on the position yielding events only
        // for frames that carry one.
        if (*frame.event == QLatin1String(HostdEventName::hello)) {
            // The stream counts as open from the daemon's hello, not from the HTTP status. A
            // connection that is accepted but drops before hello keeps lengthening the pauses.
            m_sawHello = true;
            const quint64 generation = m_generation;
            setState({Phase::open, 0});
            if (generation != m_generation)
                return;
        }
        std::vector<std::shared_ptr<HostdSubscriber>> subscribers;
        {
            std::lock_guard guard(m_lock);
            for (const auto& [id, subscriber] : m_subscribers)
                subscribers.push_back(subscriber);
        }
        for (const auto& subscriber : subscribers) {
            QObject* context = subscriber->context;
            if (!context)
                continue;
            // Each event is posted separately and in order, even to a context on this same thread,
            // so no handler runs in the middle of read(). The live flag is tested at delivery,
            // which lets cancel() silence events already queued.
            for (const HostdEvent& event : events)
                QMetaObject::invokeMethod(
                    context, [subscriber, event] {
                        if (subscriber->live)
                            subscriber->handler(event);
                    },
                    Qt::QueuedConnection);
        }
    }

    void ended()
    {
        QNetworkReply* reply = m_reply;
        m_reply = nullptr;
        if (!reply)
            return;
        reply->deleteLater();
        m_parser.reset(); // an overflowed line holds 64 MiB
        if (isRefusal(*reply)) {
            // Picks up body bytes that arrived without a readyRead being handled for them.
            if (m_refusal.size() < refusalBodyLimit)
                m_refusal += reply->read(refusalBodyLimit - m_refusal.size());
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            qInfo("hostd: the event stream was refused (%lld bytes of its reply read): %s",
                  static_cast<long long>(m_refusal.size()), qUtf8Printable(eventStreamRefusal(status, m_refusal)));
        }
        // After a connection that saw hello the count restarts at 1; otherwise it grows. Three
        // failed opens in a row give 1, 2, 3.
        m_attempt = m_sawHello ? 1 : m_attempt + 1;
        const quint64 generation = m_generation;
        setState({Phase::reconnecting, m_attempt});
        if (generation != m_generation)
            return;
        // Attempt 1 takes index 0 and waits 1 s, attempt 3 waits 4 s, and from attempt 5 on the
        // index stays at 4, which is 15 s.
        const int seconds = backoff[std::min<size_t>(size_t(m_attempt) - 1, backoff.size() - 1)];
        // A weak reference, so that a pending wait does not keep a destroyed stream's loop alive.
        std::weak_ptr<Loop> weak = weak_from_this();
        m_waiter(seconds, [weak, generation] {
            const std::shared_ptr<Loop> self = weak.lock();
            if (!self)
                return;
            // The waiter can be replaced and may resume from elsewhere, so the reopening is posted
            // to the stream's thread. Flag and generation are checked there, as a stop or restart
            // during the pause makes this attempt obsolete.
            QMetaObject::invokeMethod(
                &self->m_context, [weak, generation] {
                    const std::shared_ptr<Loop> loop = weak.lock();
                    if (loop && loop->m_running && generation == loop->m_generation)
                        loop->open();
                },
                Qt::QueuedConnection);
        });
    }

    QUrl m_baseURL;
    QString m_token;
    // Must stay declared before m_network, whose initializer uses it as parent.
    QObject m_context; // owns the network access and the timers: they end with the stream
    QNetworkAccessManager* m_network;
    bool m_running = false;
    quint64 m_generation = 0; // a callback of an earlier run finds it changed
    int m_attempt = 0;
    QPointer<QNetworkReply> m_reply;
    // Filled from open() until ended().
    std::optional<SSEParser> m_parser;
    bool m_sawHello = false;
    QByteArray m_refusal;
};

// The loop is held weakly, so a subscription that outlives its stream neither keeps it alive nor
// blocks its own cancel().
struct HostdSubscriberLink {
    std::weak_ptr<HostdEventStream::Loop> loop;
    QUuid id;
    std::shared_ptr<HostdSubscriber> subscriber;
};

HostdEventSubscription& HostdEventSubscription::operator=(HostdEventSubscription&& other) noexcept
{
    // Without this check, assigning a subscription to itself would cancel it.
    if (this != &other) {
        cancel();
        m_link = std::move(other.m_link);
    }
    return *this;
}

void HostdEventSubscription::cancel()
{
    if (!m_link)
        return;
    // Cleared before the map entry goes, because deliveries already queued hold the subscriber
    // themselves and look only at this flag.
    m_link->subscriber->live = false;
    if (const auto loop = m_link->loop.lock()) {
        std::lock_guard guard(loop->m_lock);
        loop->m_subscribers.erase(m_link->id);
    }
    m_link.reset();
}

HostdEventStream::HostdEventStream(QUrl baseURL, QString token)
    : m_loop(std::make_shared<Loop>(std::move(baseURL), std::move(token)))
{
}

HostdEventStream::~HostdEventStream()
{
    // Silent, so observers are not called while their stream is being destroyed.
    m_loop->halt(false);
}

// The subscriber is registered whether or not the stream is running. Dropping the returned object
// cancels it at once.
HostdEventSubscription HostdEventStream::subscribe(QObject* context, std::function<void(const HostdEvent&)> handler)
{
    auto subscriber = std::make_shared<HostdSubscriber>();
    subscriber->context = context;
    subscriber->handler = std::move(handler);
    const QUuid id = QUuid::createUuid();
    {
        std::lock_guard guard(m_loop->m_lock);
        m_loop->m_subscribers.emplace(id, subscriber);
    }
    return HostdEventSubscription(std::make_shared<HostdSubscriberLink>(HostdSubscriberLink {m_loop, id, subscriber}));
}

void HostdEventStream::start()
{
    m_loop->start();
}

void HostdEventStream::stop()
{
    m_loop->halt(true);
}

HostdEventStream::State HostdEventStream::state() const
{
    std::lock_guard guard(m_loop->m_lock);
    return m_loop->m_state;
}

// The observer is not told the current state; its first call comes with the next change. The
// returned id is what removeStateObserver() needs.
QUuid HostdEventStream::addStateObserver(std::function<void(const State&)> observer)
{
    const QUuid id = QUuid::createUuid();
    std::lock_guard guard(m_loop->m_lock);
    m_loop->m_observers.emplace(id, std::move(observer));
    return id;
}

void HostdEventStream::removeStateObserver(const QUuid& id)
{
    std::lock_guard guard(m_loop->m_lock);
    m_loop->m_observers.erase(id);
}

void HostdEventStream::setOnStateChange(std::function<void(const State&)> hook)
{
    std::lock_guard guard(m_loop->m_lock);
    m_loop->m_hook = std::move(hook);
}

QString HostdEventStream::nextTarget() const
{
    std::lock_guard guard(m_loop->m_lock);
    return m_loop->m_position.eventsTarget();
}

// Takes no lock, so it must be called on the stream's thread. A pause already under way keeps the
// old waiter.
void HostdEventStream::setWaiter(Waiter waiter)
{
    m_loop->m_waiter = std::move(waiter);
}

} // namespace mirovanti
