/*
 * Runs usage sharing as a chain of asynchronous steps: read the token, confirm the account, then
 * scan, upload and acknowledge one batch after another. State and network calls stay on the main
 * thread, while token reads and scanner work go through onQueue and come back with a result. A
 * shared Pass carries what the chain started with, and steps compare it with the present state
 * before they go on, so switching sharing off or changing the sign-in ends the chain. Each way out
 * must go through finish, or m_running would block later passes.
 */
#include "app/Usage/UsageSync.h"

#include "core/Foundation/Defaults.h"
#include "core/Foundation/Json.h"
#include "core/Foundation/SerialQueue.h"
#include "core/Models/AppPaths.h"
#include "core/Security/BrisentaSessionToken.h"
#include "core/Security/KeychainStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <algorithm>

namespace mirovanti {

namespace {

// Names under which the settings are stored; renaming one loses what users have saved under it,
// including their choice to share.
const QString enabledKey = QStringLiteral("shareUsageAnalytics");
const QString statusKey = QStringLiteral("usageAnalyticsStatus");
const QString boundaryKey = QStringLiteral("usageAnalyticsBoundary");
const QString ownerKey = QStringLiteral("usageAnalyticsOwner");
const QString epochKey = QStringLiteral("usageAnalyticsEpoch");
// The five minutes named here and in the other messages are the timer's interval of 300 seconds,
// so they have to change together.
const QString retainedText = QStringLiteral("Sync unavailable; retained locally, retry in 5 minutes");

// The token as the pass started with it; none when it cannot be read.
std::optional<QString> readToken(const std::function<std::optional<QString>()>& token)
{
    try {
        return token();
    } catch (const Error&) {
        return std::nullopt;
    }
}

} // namespace

// What one pass works with from start to end. The generation ties it to one on or off period of
// sharing, boundary is in seconds since the epoch, and batches counts those acknowledged so far.
struct UsageSync::Pass {
    QUuid generation;
    QString token;
    qint64 boundary = 0;
    QString scope;
    std::vector<UsageLogRoot> roots;
    int batches = 0;
    bool cancelled = false;
};

UsageSync& UsageSync::shared()
{
    // Made at the first call and not destroyed by this code. The token function reads the keychain
    // each time it is called, so a changed sign-in is noticed during a pass.
    static UsageSync* sync = [] {
        Options options;
        options.defaults = &Defaults::standard();
        options.stateFile = AppPaths::support(QStringLiteral("usage-analytics/state.json"));
        options.accountURL = QUrl(QStringLiteral("https://api.brisenta.com/auth/me"));
        options.endpoint = QUrl(QStringLiteral("https://usage.brisenta.com/ingest"));
        options.home = QDir::homePath();
        options.token = [] { return BrisentaSessionToken::read(KeychainStore::shared()); };
        return new UsageSync(std::move(options));
    }();
    return *sync;
}

// m_defaults is bound through m_options, so m_options must stay declared before it, and
// options.defaults must not be null. The last status is restored, which lets it outlive a restart.
UsageSync::UsageSync(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_defaults(*m_options.defaults)
    , m_enabled(m_defaults.storedBool(enabledKey).value_or(false))
    , m_status(m_defaults.storedString(statusKey).value_or(QStringLiteral("Not synced")))
    , m_queue(std::make_unique<SerialQueue>(QStringLiteral("Mirovanti.UsageSync")))
    , m_scanner(std::make_shared<UsageScanner>(m_options.stateFile))
    , m_network(new QNetworkAccessManager(this))
{
}

UsageSync::~UsageSync()
{
    m_queue->drain();
}

bool UsageSync::isMCPMode(const QStringList& arguments)
{
    return std::any_of(arguments.begin(), arguments.end(),
                       [](const QString& argument) { return argument.startsWith(QLatin1String("--mcp")); });
}

// The result is delivered through the application object because this object may be gone by then;
// the guarded pointer is tested on the main thread just before `then` runs. Without the object,
// `then` is dropped. The work has to catch its own errors, as nothing here does.
template <typename Result>
void UsageSync::onQueue(std::function<Result()> work, std::function<void(Result)> then)
{
    QPointer<UsageSync> self(this);
    m_queue->post([self, work = std::move(work), then = std::move(then)]() mutable {
        auto result = std::make_shared<Result>(work());
        QMetaObject::invokeMethod(qApp, [self, then = std::move(then), result] {
            if (self)
                then(std::move(*result));
        });
    });
}

void UsageSync::setStatus(const QString& status)
{
    // Stored even when the text is unchanged, since the initial "Not synced" comes from a fallback
    // and may not be in the defaults yet; the signal is kept for real changes.
    m_defaults.setValue(statusKey, status);
    if (m_status == status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

void UsageSync::start()
{
    // An existing timer marks an earlier start, which makes repeated calls harmless. The timer
    // keeps running while sharing is off, and syncNow then returns at once.
    if (m_timer || !m_options.timerAllowed || isMCPMode(QCoreApplication::arguments()))
        return;
    m_timer = new QTimer(this);
    m_timer->setInterval(interval * 1000);
    connect(m_timer, &QTimer::timeout, this, &UsageSync::syncNow);
    m_timer->start();
    // The timer first fires after a full interval, so the first pass is started by hand.
    syncNow();
}

void UsageSync::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    // A new generation makes a running pass stale even if sharing is switched off and on again
    // before its next step looks.
    m_generation = QUuid::createUuid();
    if (m_pass)
        m_pass->cancelled = true;
    m_enabled = enabled;
    m_defaults.setValue(enabledKey, enabled);
    Q_EMIT enabledChanged();
    if (!enabled) {
        setStatus(QStringLiteral("Sharing off"));
        // Discarding runs on the queue, where the scanner is used, and the shared pointer keeps
        // the scanner alive until then.
        std::shared_ptr<UsageScanner> scanner = m_scanner;
        m_queue->post([scanner] {
            try {
                scanner->discard();
            } catch (const Error&) {
            }
        });
        return;
    }
    // Usage from before this moment isn't offered. Removing the owner lets the next account check
    // record one without moving the boundary again, and the fresh epoch gives this period a scope
    // of its own.
    m_defaults.setValue(boundaryKey, QDateTime::currentSecsSinceEpoch());
    m_defaults.remove(ownerKey);
    m_defaults.setValue(epochKey, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    setStatus(QStringLiteral("Enabled — new requests only; waiting to sync"));
    start();
    // Needed when the timer already exists and start() returns early; after a first start the pass
    // is already running and this call does nothing. If a cancelled pass is still ending, the next
    // timer tick starts the new one.
    syncNow();
}

void UsageSync::syncNow()
{
    if (!m_enabled || m_running)
        return;
    // Set before anything is queued and cleared by finish, so a timer tick during a slow upload
    // can't start a second pass.
    m_running = true;
    auto pass = std::make_shared<Pass>();
    pass->generation = m_generation;
    m_pass = pass;
    auto token = m_options.token;
    onQueue<std::optional<QString>>([token] { return readToken(token); },
                                    [this, pass](std::optional<QString> value) {
                                        if (!value) {
                                            setStatus(QStringLiteral("Sign in to Brisenta to share usage"));
                                            return finish(pass);
                                        }
                                        pass->token = *value;
                                        checkAccount(pass);
                                    });
}

// Asked after asynchronous steps, before their results change the settings or lead to more work.
bool UsageSync::current(const Pass& pass) const
{
    return m_enabled && pass.generation == m_generation && !pass.cancelled;
}

void UsageSync::finish(const std::shared_ptr<Pass>& pass)
{
    if (m_pass == pass)
        m_pass.reset();
    m_running = false;
    Q_EMIT passFinished();
}

// Asks the account service whose token this is. An id counts if the status is 200 and the body is
// an object with a string "id"; broken JSON gives a discarded value instead of an exception and so
// ends as no id.
void UsageSync::checkAccount(const std::shared_ptr<Pass>& pass)
{
    QNetworkRequest request(m_options.accountURL);
    request.setRawHeader("Authorization", "Bearer " + pass->token.toUtf8());
    request.setTransferTimeout(15000);
    QNetworkReply* reply = m_network->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, pass, reply] {
        reply->deleteLater();
        std::optional<QString> id;
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200) {
            const Json body = Json::parse(reply->readAll().toStdString(), nullptr, false);
            if (body.is_object() && body.contains("id") && body["id"].is_string())
                id = QString::fromStdString(body["id"].get<std::string>());
        }
        if (!id) {
            // A pass from an earlier period must not overwrite the status that setEnabled has just
            // shown.
            if (pass->generation == m_generation)
                setStatus(QStringLiteral("Brisenta sign-in unavailable; retry in 5 minutes"));
            return finish(pass);
        }
        // The sign-in may have changed while the request was under way, and the id would then
        // belong to another token. A token that can no longer be read counts as changed.
        auto token = m_options.token;
        onQueue<bool>([token, expected = pass->token] { return readToken(token) == expected; },
                      [this, pass, id](bool sameToken) {
                          if (!current(*pass) || !sameToken)
                              return finish(pass);
                          const QString owner = UsageParser::digest(*id);
                          // With no owner stored, as after switching on, the boundary stays where
                          // setEnabled put it. With a different owner it moves to now, so usage
                          // from the previous account's time isn't sent for the new one.
                          if (m_defaults.storedString(ownerKey) != owner) {
                              // Another account starts its own period.
                              if (m_defaults.contains(ownerKey))
                                  m_defaults.setValue(boundaryKey, QDateTime::currentSecsSinceEpoch());
                              m_defaults.setValue(ownerKey, owner);
                          }
                          // Covers sharing that is on without a stored boundary: a boundary of 0
                          // would take in the whole history.
                          if (m_defaults.storedInteger(boundaryKey).value_or(0) == 0)
                              m_defaults.setValue(boundaryKey, QDateTime::currentSecsSinceEpoch());
                          pass->boundary = m_defaults.storedInteger(boundaryKey).value_or(0);
                          // The scope joins the owner's digest and the epoch, as in
                          // "digest:EPOCH", so it changes with the account and with each switching
                          // on.
                          pass->scope = owner + QLatin1Char(':')
                              + m_defaults.storedString(epochKey).value_or(QStringLiteral("initial"));
                          pass->roots = roots();
                          nextBatch(pass);
                      });
    });
}

// Scans for one batch and decides how the pass goes on: upload it, scan again after a lost state,
// or end because nothing is left. The role map is built here on the main thread and copied into
// the work.
void UsageSync::nextBatch(const std::shared_ptr<Pass>& pass)
{
    if (!current(*pass))
        return finish(pass);
    struct Outcome {
        bool sameToken = false;
        bool failed = false;
        bool stateReset = false;
        QList<UsageEvent> events;
    };
    auto token = m_options.token;
    auto scanner = m_scanner;
    onQueue<Outcome>(
        [token, scanner, expected = pass->token, roots = pass->roots, boundary = pass->boundary, scope = pass->scope,
         roles = roleMap(m_defaults)] {
            Outcome outcome;
            // The token is compared before and after the scan, so a batch gathered across a change
            // of sign-in is dropped. A mismatch here leaves sameToken false, and the pass ends
            // without a new status.
            if (readToken(token) != expected)
                return outcome;
            try {
                outcome.events = scanner->batch(roots, boundary, scope, roles);
                outcome.stateReset = scanner->takeStateReset();
            } catch (const Error&) {
                outcome.failed = true;
            }
            outcome.sameToken = readToken(token) == expected;
            return outcome;
        },
        [this, pass](Outcome outcome) {
            // Checked ahead of the token so that a scanner error shows up in the status, provided
            // the pass is still current.
            if (outcome.failed) {
                if (current(*pass))
                    setStatus(retainedText);
                return finish(pass);
            }
            if (!current(*pass) || !outcome.sameToken)
                return finish(pass);
            if (outcome.stateReset) {
                // The scanner lost its record of what was read: only what comes from now on is offered.
                m_defaults.setValue(boundaryKey, QDateTime::currentSecsSinceEpoch());
                pass->boundary = QDateTime::currentSecsSinceEpoch();
                // The events of this outcome are left behind and the scan is repeated with the new
                // boundary; the batch count doesn't change.
                return nextBatch(pass);
            }
            if (outcome.events.isEmpty())
                return setLastSync(pass);
            upload(pass, outcome.events);
        });
}

// Ends a pass that went well, either with nothing left to send or at the batch limit, so the time
// shown doesn't promise that everything has been sent. The date's pattern is fixed, while month
// name and time follow the locale.
void UsageSync::setLastSync(const std::shared_ptr<Pass>& pass)
{
    if (m_enabled && pass->generation == m_generation) {
        const QLocale locale;
        const QDateTime now = QDateTime::currentDateTime();
        setStatus(QStringLiteral("Last sync: ") + locale.toString(now.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(" at ")
                  + locale.toString(now.time(), QLocale::ShortFormat));
    }
    finish(pass);
}

// Sends one batch and acknowledges it to the scanner after a 200 reply. The events are captured by
// the reply's handler so that exactly the list that was sent is acknowledged.
void UsageSync::upload(const std::shared_ptr<Pass>& pass, const QList<UsageEvent>& events)
{
    Json list = Json::array();
    for (const UsageEvent& event : events)
        list.push_back(event.toJson());
    QNetworkRequest request(m_options.endpoint);
    request.setRawHeader("Authorization", "Bearer " + pass->token.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(30000);
    QNetworkReply* reply = m_network->post(request, dumpJson(Json {{"events", list}}));
    connect(reply, &QNetworkReply::finished, this, [this, pass, reply, events] {
        reply->deleteLater();
        const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // No status code means no HTTP response, as when the connection fails or the time-out
        // passes. The events stay unacknowledged.
        if (!code.isValid()) {
            if (current(*pass))
                setStatus(retainedText);
            return finish(pass);
        }
        if (code.toInt() != 200) {
            if (current(*pass))
                setStatus(QStringLiteral("Upload failed (%1); retained locally, retry in 5 minutes").arg(code.toInt()));
            return finish(pass);
        }
        // If sharing was switched off during the upload, the scanner's state has been set to be
        // discarded, and an acknowledgement must not follow it.
        if (!current(*pass))
            return finish(pass);
        auto scanner = m_scanner;
        onQueue<bool>(
            [scanner, events, boundary = pass->boundary, scope = pass->scope] {
                try {
                    scanner->acknowledge(events, boundary, scope);
                    return true;
                } catch (const Error&) {
                    return false;
                }
            },
            [this, pass](bool acknowledged) {
                if (!acknowledged) {
                    if (current(*pass))
                        setStatus(retainedText);
                    return finish(pass);
                }
                // Batches are counted once acknowledged: the tenth ends the pass, and what remains
                // waits for a later one.
                if (++pass->batches == batchesPerPass)
                    return setLastSync(pass);
                nextBatch(pass);
            });
    });
}

// Pairs each transcript folder with the engine label that goes with it, the shared homes first and
// the owner's extra folders after them.
std::vector<UsageLogRoot> UsageSync::roots() const
{
    std::vector<UsageLogRoot> roots {{m_options.home + QStringLiteral("/.claude/projects"), QStringLiteral("claude")},
                                     {m_options.home + QStringLiteral("/.codex/sessions"), QStringLiteral("codex")},
                                     {m_options.home + QStringLiteral("/.gemini/tmp"), QStringLiteral("gemini")}};
    if (m_profileRoots)
        for (UsageLogRoot& root : m_profileRoots())
            roots.push_back(std::move(root));
    return roots;
}

// Builds the lookup from stored records. A record with kind "build" and a "codex" value of "abc"
// maps the digest of "codex:abc" to "build"; one record can add an entry for each of the three
// members. If a session turns up twice, the one read last wins.
QHash<QString, QString> UsageSync::roleMap(const Defaults& defaults)
{
    static const QStringList known {QStringLiteral("main"),     QStringLiteral("orchestrate"), QStringLiteral("execute"),
                                    QStringLiteral("build"),    QStringLiteral("research"),    QStringLiteral("long"),
                                    QStringLiteral("design")};
    static const std::pair<const char*, const char*> members[]
        = {{"session", "claude"}, {"codex", "codex"}, {"gemini", "gemini"}};
    QHash<QString, QString> roles;
    for (const QString& key : defaults.keys()) {
        if (!key.startsWith(QLatin1String("harnessConversations.")))
            continue;
        const QVariant value = defaults.value(key);
        if (value.typeId() != QMetaType::QByteArray)
            continue;
        const QByteArray data = value.toByteArray();
        const Json records = Json::parse(data.begin(), data.end(), nullptr, false);
        // One element that isn't an object rules out the whole stored value, so the lookups below
        // can rely on objects.
        if (!records.is_array()
            || !std::all_of(records.begin(), records.end(), [](const Json& record) { return record.is_object(); }))
            continue;
        for (const Json& record : records) {
            // A record without a text kind counts as "main", while a kind outside the list becomes
            // "unknown", which keeps unlisted text out of the roles.
            QString role = QStringLiteral("main");
            if (record.contains("kind") && record["kind"].is_string()) {
                const QString kind = QString::fromStdString(record["kind"].get<std::string>());
                role = known.contains(kind) ? kind : QStringLiteral("unknown");
            }
            for (const auto& [member, engine] : members)
                if (record.contains(member) && record[member].is_string())
                    roles.insert(UsageParser::digest(QLatin1String(engine) + QLatin1Char(':')
                                                     + QString::fromStdString(record[member].get<std::string>())),
                                 role);
        }
    }
    return roles;
}

} // namespace mirovanti
