/*
 * Keeps one websocket per project to the team service and turns its JSON messages into tables of
 * who holds which file and task. `presence` registers the object in a process-wide table, and
 * `connect` opens the socket once the repository id is known. Incoming text goes through `handle`
 * to `store`, after which the member list is rebuilt and `changed` emitted. Own claims and started
 * tasks are recorded before they are sent, so the snapshot that follows a reconnection can have
 * them announced again. A lost socket ends in `dropped`, which arms the next attempt; `close` ends
 * the object for good.
 */
#include "app/Team/TeamPresence.h"

#include "app/Team/RepoIdentity.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/Json.h"
#include "core/Foundation/ReceivedFuture.h"

#include <QDateTime>
#include <QMutex>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QWebSocket>
#include <algorithm>

namespace mirovanti {

namespace {

// The wait doubles up to this ceiling: 2, 4, 8, 16, 32, then 60 seconds for each further attempt.
constexpr int retryCeilingSeconds = 60;
constexpr int handshakeMs = 60 * 1000;
// Twelve minutes between two announcements of the live claims.
constexpr int heartbeatMs = 720 * 1000;
constexpr qsizetype keptHandoffIDs = 200;
// Counted in UTF-16 units, as QString::left does.
constexpr qsizetype threadFieldLimit = 80;

// Holds plain pointers to objects without a parent, so an entry must leave the table before its
// object is deleted; `forget` does both in that order.
QHash<QUuid, TeamPresence*>& presences()
{
    static QHash<QUuid, TeamPresence*> table;
    return table;
}

// Team projects asked for while there was no token, by id: their folder and team.
QHash<QUuid, std::pair<QString, QString>>& awaitingToken()
{
    // A project is in at most one of the two tables, because `presence` calls `forget`, which
    // clears both, before it inserts into either.
    static QHash<QUuid, std::pair<QString, QString>> table;
    return table;
}

// What a teammate's event carries is shown as plain one-line text.
PresenceUser boundedUser(const PresenceUser& user)
{
    // Users of releases and finished tasks pass through here too before they are compared with a
    // stored user; otherwise a name that `presenceName` alters would not match its own entry.
    return { user.id, presenceName(user.name) };
}

} // namespace

TeamPresence::Hooks& TeamPresence::hooks()
{
    // The functions are empty until installed, so callers test each one before calling it.
    static Hooks installed;
    return installed;
}

std::function<void(QTimer&, int)>& TeamPresence::startTimer()
{
    // The handshake timer is started directly and does not pass through this function.
    static std::function<void(QTimer&, int)> start = [](QTimer& timer, int ms) { timer.start(ms); };
    return start;
}

QUrl TeamPresence::origin()
{
    const QUrl fallback(QStringLiteral("https://team.mirovanti.app"));
    const QString value = qEnvironmentVariable("MIROVANTI_TEAM_ORIGIN");
    if (value.isEmpty())
        return fallback;
    // Strict parsing turns a malformed address into an invalid URL instead of repairing it, and
    // the test below then falls back.
    const QUrl url(value, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const QString host = url.host().toLower();
    const bool loopback = host == QLatin1String("127.0.0.1") || host == QLatin1String("::1")
        || host == QLatin1String("localhost");
    if (url.isValid() && !host.isEmpty() && (scheme == QLatin1String("https") || (scheme == QLatin1String("http") && loopback)))
        return url;
    // Said once per refused value, not on every request.
    static QMutex mutex;
    // Remembers only the last refused value, so a different one is reported again. The mutex
    // guards it against callers on several threads.
    static QString refused;
    const QMutexLocker lock(&mutex);
    if (refused != value) {
        refused = value;
        qWarning("Mirovanti: MIROVANTI_TEAM_ORIGIN is not an https address nor an http one of this computer; "
                 "the team service's own address is used");
    }
    return fallback;
}

QString TeamPresence::clientID()
{
    Defaults& defaults = Defaults::standard();
    const QString key = QStringLiteral("teamPresenceClientID");
    // An empty stored value counts as missing. The id has to stay the same between runs, since
    // `store` recognises this installation's own events by it.
    if (const std::optional<QString> stored = defaults.storedString(key); stored && !stored->isEmpty())
        return *stored;
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    defaults.setValue(key, made);
    return made;
}

TeamPresence* TeamPresence::presence(const QUuid& projectID, const QString& projectPath, const QString& teamID)
{
    const std::optional<QString> token = hooks().token ? hooks().token() : std::nullopt;
    // Without a team or a token the old connection goes at once. A project that does have a team
    // is noted, so that `tokenChanged` can make its connection later.
    if (teamID.isEmpty() || !token || token->isEmpty()) {
        forget(projectID);
        // Must come after `forget`, which would remove the entry again.
        if (!teamID.isEmpty())
            awaitingToken().insert(projectID, { projectPath, teamID });
        return nullptr;
    }
    // Team, folder and token are set only in the constructor, so a change in one of them needs a
    // new object.
    if (TeamPresence* known = existing(projectID);
        known && known->m_teamID == teamID && known->m_projectPath == projectPath && known->m_token == *token)
        return known;
    forget(projectID);
    auto* made = new TeamPresence(projectID, projectPath, teamID, *token);
    presences().insert(projectID, made);
    if (made->m_repo) {
        made->connect();
    } else {
        // The lookup may outlast the object. `forget` closes at once but deletes later, so the
        // continuation tests both the pointer and `m_closed`. Without a repository id the object
        // stays registered but unconnected.
        QPointer<TeamPresence> weak(made);
        receivedBy(made, RepoIdentity::resolve(projectPath)).then(made, [weak](const std::optional<QString>& repo) {
            if (!weak || weak->m_closed || !repo)
                return;
            weak->m_repo = repo;
            weak->connect();
        });
    }
    return made;
}

void TeamPresence::tokenChanged()
{
    // Works on a copy, because `presence` inserts into and removes from both tables while the loop
    // runs. When the token is gone, the connected projects move to the waiting table this way, and
    // they come back with the next token.
    QHash<QUuid, std::pair<QString, QString>> asked = awaitingToken();
    for (const TeamPresence* known : std::as_const(presences()))
        asked.insert(known->m_projectID, { known->m_projectPath, known->m_teamID });
    for (auto it = asked.cbegin(); it != asked.cend(); ++it)
        presence(it.key(), it->first, it->second);
}

TeamPresence* TeamPresence::existing(const QUuid& projectID)
{
    return presences().value(projectID);
}

void TeamPresence::forget(const QUuid& projectID)
{
    awaitingToken().remove(projectID);
    // Taken out of the table first, so a lookup made while `close` runs no longer finds it.
    TeamPresence* known = presences().take(projectID);
    if (!known)
        return;
    known->close();
    known->deleteLater(); // views may still hold it until then
}

TeamPresence::TeamPresence(const QUuid& projectID, const QString& projectPath, const QString& teamID,
                           const QString& token)
    : m_projectID(projectID)
    , m_projectPath(projectPath)
    , m_teamID(teamID)
    , m_token(token)
    , m_client(clientID())
    , m_origin(origin())
    , m_repo(RepoIdentity::cached(projectPath))
{
    // All three timers fire once. The heartbeat rearms itself in its handler, through
    // `startTimer`, so a replacement put there sees each round.
    m_handshake.setSingleShot(true);
    m_reconnect.setSingleShot(true);
    m_heartbeat.setSingleShot(true);
    // A handshake that does not finish in time is treated like a lost connection.
    QObject::connect(&m_handshake, &QTimer::timeout, this, &TeamPresence::dropped);
    QObject::connect(&m_reconnect, &QTimer::timeout, this, &TeamPresence::connect);
    QObject::connect(&m_heartbeat, &QTimer::timeout, this, [this] {
        refreshClaims(true);
        startTimer()(m_heartbeat, heartbeatMs);
    });
}

TeamPresence::~TeamPresence()
{
    // After `close` the pointer is already null and there is nothing to abort.
    if (m_socket)
        m_socket->abort();
}

std::optional<QUrl> TeamPresence::presenceURL() const
{
    if (!m_repo || !m_origin.isValid())
        return std::nullopt;
    QUrl url = m_origin;
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    // Encoding the team id first keeps a "/" in it from starting a new path segment. TolerantMode
    // leaves the percent sequences alone, where setPath's default mode would encode the "%" again:
    // "a/b" goes out as "a%2Fb", not "a%252Fb".
    url.setPath(path + QStringLiteral("teams/") + QString::fromUtf8(QUrl::toPercentEncoding(m_teamID))
                    + QStringLiteral("/presence"),
                QUrl::TolerantMode);
    url.setScheme(m_origin.scheme() == QLatin1String("http") ? QStringLiteral("ws") : QStringLiteral("wss"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("repo"), *m_repo);
    query.addQueryItem(QStringLiteral("client"), m_client);
    url.setQuery(query);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

void TeamPresence::connect()
{
    const std::optional<QUrl> url = presenceURL();
    // These guards let `presence`, the repository lookup and the reconnection timer all call this
    // without agreeing among themselves; a set `m_socket` keeps a second socket from being opened.
    if (m_closed || m_socket || !url)
        return;
    QNetworkRequest request(*url);
    request.setRawHeader("Authorization", "Bearer " + m_token.toUtf8());
    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_socket = socket;
    // Written as QObject::connect because this class's own `connect` hides it. Each handler
    // compares its socket with `m_socket`, so a late signal from a replaced socket changes
    // nothing.
    QObject::connect(socket, &QWebSocket::connected, this, [this, socket] {
        if (socket == m_socket)
            m_handshake.stop();
    });
    QObject::connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString& text) {
        if (socket != m_socket)
            return;
        // A received message resets the wait, not the connection alone, so a service that accepts
        // and then hangs up still meets growing pauses.
        m_retryDelay = 2;
        handle(text);
    });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket](const QByteArray& bytes) {
        if (socket == m_socket)
            handle(QString::fromUtf8(bytes));
    });
    // One loss can raise both this signal and `disconnected`. The first clears `m_socket`, so the
    // wait is not doubled twice.
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, socket] {
        if (socket == m_socket)
            dropped();
    });
    QObject::connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        if (socket == m_socket)
            dropped();
    });
    // Armed before `open`, so a failure reported during that call stops a running timer instead of
    // leaving one started after it.
    m_handshake.start(handshakeMs);
    socket->open(request);
    // Started once per object. The heartbeat goes on across reconnections, and starting it again
    // here would push its next round back each time.
    if (!m_beating) {
        m_beating = true;
        startTimer()(m_heartbeat, heartbeatMs);
    }
}

void TeamPresence::closeSocket(int code)
{
    QWebSocket* socket = m_socket;
    // Cleared before the socket is touched, so handlers and `connect` see it as gone.
    m_socket = nullptr;
    m_handshake.stop();
    if (!socket)
        return;
    // Detached before closing, or this deliberate close would come back as a drop. Deletion waits
    // for the event loop because the call can come from one of the socket's own signals.
    socket->disconnect(this);
    socket->close(QWebSocketProtocol::CloseCode(code));
    socket->deleteLater();
}

// Teammates' claims and tasks are kept while offline; the next snapshot replaces them.
void TeamPresence::dropped()
{
    closeSocket(QWebSocketProtocol::CloseCodeGoingAway);
    if (m_closed)
        return;
    // Uses the current wait and stores the next one: the first drop waits 2 seconds and leaves 4
    // in `m_retryDelay`.
    const int wait = m_retryDelay;
    m_retryDelay = std::min(wait * 2, retryCeilingSeconds);
    m_reconnect.stop();
    startTimer()(m_reconnect, wait * 1000);
}

void TeamPresence::close()
{
    if (m_closed)
        return;
    // Loops over a copy because the body shortens the list. The releases must go out before the
    // socket closes below, since `send` needs it.
    for (const QString& path : QStringList(m_sentOrder)) {
        m_sent.remove(path);
        m_sentOrder.removeOne(path);
        sendRelease(path);
    }
    if (m_canWrite)
        for (const QString& taskID : QStringList(m_taken.values()))
            task(taskID, false);
    // From here `connect` refuses to open a socket, even if the repository lookup answers later.
    m_closed = true;
    m_reconnect.stop();
    m_heartbeat.stop();
    closeSocket(QWebSocketProtocol::CloseCodeNormal);
}

void TeamPresence::send(const PresenceEvent& event)
{
    // Nothing is queued: an event sent while there is no socket is dropped, and `m_sent` and
    // `m_taken` make up for it after the next snapshot.
    if (!m_canWrite || !m_socket)
        return;
    try {
        m_socket->sendTextMessage(QString::fromStdString(event.toJson().dump()));
    } catch (const Error&) {
        // an event that cannot be written is lost, as one without a socket
    }
}

void TeamPresence::sendClaim(const QString& path, const PresenceEvent::Thread& thread)
{
    if (!m_repo || !PresenceEvent::relative(path))
        return;
    PresenceEvent event;
    event.type = PresenceEvent::Kind::Claim;
    event.repo = m_repo;
    event.path = path;
    // Only the sent copy is shortened; `m_sent` keeps the full name and kind. The time is taken
    // anew, so a repeated claim carries a fresh one.
    event.thread = PresenceEvent::Thread { thread.id, thread.name.left(threadFieldLimit), thread.kind.left(threadFieldLimit) };
    event.at = QDateTime::currentSecsSinceEpoch();
    send(event);
}

void TeamPresence::sendRelease(const QString& path)
{
    if (!m_repo || !PresenceEvent::relative(path))
        return;
    PresenceEvent event;
    event.type = PresenceEvent::Kind::Release;
    event.repo = m_repo;
    event.path = path;
    send(event);
}

void TeamPresence::claim(const QString& path, const QUuid& conversation, const QString& name, const QString& kind)
{
    const QString trimmed = name.trimmed();
    if (kind.isEmpty() || trimmed.isEmpty() || !m_canWrite || !PresenceEvent::relative(path))
        return;
    const PresenceEvent::Thread thread { conversation.toString(QUuid::WithoutBraces).toUpper(), trimmed, kind };
    // A path has one own claim. Claiming it again replaces the conversation and thread but keeps
    // the path's place in the order.
    if (!m_sent.contains(path))
        m_sentOrder << path;
    m_sent.insert(path, { conversation, thread });
    sendClaim(path, thread);
}

void TeamPresence::task(const QString& taskID, bool doing)
{
    // The event built here with an empty repository only tests the task id, which works before the
    // repository is known. The unchecked dereference below relies on this test.
    if (!m_canWrite || !PresenceEvent::taskEvent(QString(), taskID, doing))
        return;
    // Stopping a task that was not recorded as taken sends nothing.
    if (doing)
        m_taken.insert(taskID);
    else if (!m_taken.remove(taskID))
        return;
    if (m_repo)
        send(*PresenceEvent::taskEvent(*m_repo, taskID, doing));
}

void TeamPresence::refreshClaims(bool resend)
{
    // Without this hook no conversation counts as alive, and all own claims are released.
    const auto& alive = hooks().isAlive;
    for (const QString& path : QStringList(m_sentOrder)) {
        const OwnClaim own = m_sent.value(path);
        if (alive && alive(own.conversation)) {
            if (resend)
                sendClaim(path, own.thread);
            continue;
        }
        m_sent.remove(path);
        m_sentOrder.removeOne(path);
        sendRelease(path);
    }
}

std::optional<RemoteClaim> TeamPresence::store(const PresenceEvent& event)
{
    // `m_repo` is set here, so an event without a repository is refused as well. Events bearing
    // this client's id are its own echoes; one without a client id is accepted.
    if (!m_repo || event.repo != m_repo || (event.client && *event.client == m_client) || !event.user)
        return std::nullopt;
    if (event.type == PresenceEvent::Kind::Task) {
        if (event.task && event.state == QLatin1String("doing"))
            m_tasks.insert(*event.task, boundedUser(*event.user));
        // A stored task returns none too: a value means a claim was stored, and `handle` informs
        // local threads on that basis.
        return std::nullopt;
    }
    if (event.type != PresenceEvent::Kind::Claim || !event.path || !event.thread)
        return std::nullopt;
    // A claim without a time is dated to the start of 1970.
    const RemoteClaim claim { boundedUser(*event.user),
                              { event.thread->id, presenceName(event.thread->name), presenceName(event.thread->kind) },
                              QDateTime::fromSecsSinceEpoch(event.at.value_or(0), Qt::UTC),
                              event.client };
    // One claim per path: a later one replaces the earlier holder's.
    m_claims.insert(*event.path, claim);
    return claim;
}

void TeamPresence::handle(const QString& text)
{
    PresenceEvent event;
    try {
        event = PresenceEvent::fromJson(JsonDecoder(Json::parse(text.toStdString())));
    } catch (const std::exception&) {
        return; // not a presence message: ignored
    }
    switch (event.type) {
    case PresenceEvent::Kind::Snapshot:
        // A snapshot is the whole state, so whatever it does not list is gone. Its claims are
        // stored without calling the `remoteClaim` hook, which is kept for claims that arrive
        // singly.
        m_claims.clear();
        m_tasks.clear();
        for (const PresenceEvent& claim : event.claims.value_or(std::vector<PresenceEvent>()))
            store(claim);
        for (const PresenceEvent& task : event.tasks.value_or(std::vector<PresenceEvent>()))
            store(task);
        // The service hears this app's live claims and current tasks again, which covers what was
        // dropped while offline.
        refreshClaims(true);
        if (m_repo)
            for (const QString& taskID : m_taken)
                if (const std::optional<PresenceEvent> doing = PresenceEvent::taskEvent(*m_repo, taskID, true))
                    send(*doing);
        break;
    case PresenceEvent::Kind::Error:
        // Nothing sets this back to true, and from then on `send` drops everything, releases
        // included. Reading goes on.
        if (event.status == 403)
            m_canWrite = false;
        break;
    case PresenceEvent::Kind::Handoff: {
        static const QRegularExpression handoffID(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
        if (event.id && handoffID.match(*event.id).hasMatch() && !m_handoffIDs.contains(*event.id)) {
            m_handoffIDs << *event.id;
            // With 201 ids the oldest one is removed. An id dropped this way would be taken as new
            // if it came again.
            if (m_handoffIDs.size() > keptHandoffIDs)
                m_handoffIDs.remove(0, m_handoffIDs.size() - keptHandoffIDs);
        }
        break;
    }
    case PresenceEvent::Kind::Claim:
        if (event.path)
            if (const std::optional<RemoteClaim> claim = store(event)) {
                // Claims of ended conversations are released before the hook tells local threads
                // about the teammate's.
                refreshClaims(false);
                if (hooks().remoteClaim)
                    hooks().remoteClaim(*event.path, *claim, m_projectID);
            }
        break;
    case PresenceEvent::Kind::Release:
        if (event.path && m_claims.contains(*event.path)) {
            const RemoteClaim& held = m_claims[*event.path];
            // Only the present holder can release. If Ann claims a file, Ben claims it after her
            // and Ann's release then arrives, Ben's claim stays.
            if (event.user && boundedUser(*event.user) == held.user && event.client == held.client)
                m_claims.remove(*event.path);
        }
        break;
    case PresenceEvent::Kind::Task:
        if (!event.task || (event.client && *event.client == m_client))
            break;
        // A state other than "doing" ends the task, but only for the teammate recorded on it.
        if (event.state == QLatin1String("doing"))
            store(event);
        else if (event.user && m_tasks.contains(*event.task) && m_tasks.value(*event.task) == boundedUser(*event.user))
            m_tasks.remove(*event.task);
        break;
    }
    // Runs for every message that parses, even one that altered nothing, so `changed` does not
    // promise a difference.
    updateMembers();
    Q_EMIT changed();
}

void TeamPresence::updateMembers()
{
    QList<PresenceUser> users;
    for (const RemoteClaim& claim : m_claims)
        users << claim.user;
    for (const PresenceUser& user : m_tasks)
        users << user;
    // Sorting also puts equal users side by side, which std::unique needs: a teammate with two
    // claims and a task is listed once.
    std::sort(users.begin(), users.end(), [](const PresenceUser& a, const PresenceUser& b) {
        return a.name != b.name ? a.name < b.name : a.id < b.id;
    });
    users.erase(std::unique(users.begin(), users.end()), users.end());
    m_members = users;
}

} // namespace mirovanti
