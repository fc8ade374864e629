/*
 * Reaches the Secret Service in two ways: reads, writes and removals are qtkeychain jobs posted to
 * a serial queue, while searches and the lock check are blocking D-Bus calls on the caller's
 * thread. Both report errors as KeychainStore::Failure. A caller waits for its job through a
 * shared record; if it gives up, a process-wide counter goes up until the late answer comes, and
 * meanwhile new jobs are refused. awaitWritable() watches the same counter, so a write is tried
 * again only when the old requests have been answered.
 */
#include "core/Security/SecurityKeychainBackend.h"

#include "core/Foundation/SerialQueue.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <qt6keychain/keychain.h>

namespace mirovanti {

namespace {

using KeychainStatus = KeychainStore::Failure;

// The attributes qtkeychain gives its items in the Secret Service.
const QString keychainSchema = QStringLiteral("org.qt.keychain");
// items() searches by this attribute and takes the account from the next, so both must match what
// qtkeychain writes or saved items would not be found.
const QString serviceAttribute = QStringLiteral("server");
const QString accountAttribute = QStringLiteral("user");

struct KeychainJobOutcome {
    QKeychain::Error error = QKeychain::NoError;
    QString message;
    QByteArray data;
};

// Requests abandoned after their time ran out and not answered since.
std::mutex keychainWaitLock;
// Guarded by keychainWaitLock, which also guards the done and abandoned flags of each request.
// With one lock for all, a timeout and a late answer cannot miss each other and leave the count
// wrong.
int unansweredKeychainRequests = 0;

// Runs one qtkeychain job on the keychain thread and waits for its end.
KeychainJobOutcome runKeychainJob(const std::function<QKeychain::Job*()>& makeJob, std::chrono::milliseconds limit)
{
    static SerialQueue& queue = SerialQueue::processWide(QStringLiteral("Mirovanti.Keychain"));
    struct Wait {
        std::condition_variable answered;
        bool done = false;
        bool abandoned = false;
        KeychainJobOutcome outcome;
    };
    {
        std::lock_guard guard(keychainWaitLock);
        // This fails before anything is posted, so an unanswered keychain costs later callers no
        // further wait.
        if (unansweredKeychainRequests > 0)
            throw KeychainStatus::keychain(KeychainStatus::interactionNotAllowed,
                                           QStringLiteral("an earlier request is still waiting for it"));
    }
    // The caller and the job's handler share ownership, because the handler may run after the
    // caller has timed out and left. A record on the stack would be gone by then.
    auto wait = std::make_shared<Wait>();
    queue.post([wait, makeJob] {
        QKeychain::Job* job = makeJob();
        job->setAutoDelete(true);
        // With the fallback off, a job that finds no keychain fails instead of keeping the secret
        // in plain text settings.
        job->setInsecureFallback(false);
        // The connection names no receiver object, so the handler runs directly in the thread that
        // emits the signal.
        QObject::connect(job, &QKeychain::Job::finished, [wait](QKeychain::Job* finished) {
            KeychainJobOutcome outcome {finished->error(), finished->errorString(), {}};
            if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(finished))
                outcome.data = read->binaryData();
            std::lock_guard guard(keychainWaitLock);
            wait->outcome = std::move(outcome);
            wait->done = true;
            // Only a request that was counted as unanswered lowers the count; one answered in time
            // never raised it.
            if (wait->abandoned)
                --unansweredKeychainRequests;
            wait->answered.notify_all();
        });
        job->start();
    });
    std::unique_lock guard(keychainWaitLock);
    // The predicate covers an answer that came before the wait began as well as spurious wakeups.
    // With a limit of 10000 ms and an answer after 12 s, the caller throws at 10 s and the count
    // becomes 1; requests in the next 2 s fail at once, and the handler then brings the count back
    // to 0.
    if (!wait->answered.wait_for(guard, limit, [&] { return wait->done; })) {
        wait->abandoned = true;
        ++unansweredKeychainRequests;
        throw KeychainStatus::keychain(KeychainStatus::interactionNotAllowed);
    }
    return wait->outcome;
}

[[noreturn]] void failWith(const KeychainJobOutcome& outcome)
{
    // read() and remove() deal with EntryNotFound before they come here. An error without a case
    // of its own counts as notAvailable.
    switch (outcome.error) {
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        throw KeychainStatus::keychain(KeychainStatus::authFailed, outcome.message);
    case QKeychain::NotImplemented:
        throw KeychainStatus::keychain(KeychainStatus::unimplemented, outcome.message);
    default:
        throw KeychainStatus::keychain(KeychainStatus::notAvailable, outcome.message);
    }
}

// One blocking call to the Secret Service; its D-Bus error is a Failure.
QDBusMessage callSecretService(const QString& path, const QString& interface, const QString& method,
                               const QVariantList& arguments, std::chrono::milliseconds limit)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), path, interface, method);
    call.setArguments(arguments);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, int(limit.count()));
    if (reply.type() == QDBusMessage::ReplyMessage)
        return reply;
    // QtDBus reports an expired time limit as NoReply, which is told apart here so that a slow or
    // locked keychain does not read as a missing one.
    const bool timedOut = reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply");
    throw KeychainStatus::keychain(timedOut ? KeychainStatus::interactionNotAllowed : KeychainStatus::notAvailable,
                                   reply.errorMessage());
}

// Whether the default collection is there and unlocked, so a write goes into it.
bool defaultCollectionOpen(std::chrono::milliseconds limit)
{
    const QDBusMessage alias = callSecretService(QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"), {QStringLiteral("default")}, limit);
    // An alias that is not set comes back as the path "/", and a reply without arguments gives an
    // empty path; both mean there is no default collection yet.
    const QString path = alias.arguments().value(0).value<QDBusObjectPath>().path();
    if (path.isEmpty() || path == QLatin1String("/"))
        return false;
    const QDBusMessage locked = callSecretService(path, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"), {QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked")}, limit);
    // The property arrives wrapped in a D-Bus variant. A reply without arguments counts as not
    // open.
    return !locked.arguments().isEmpty() && !locked.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

} // namespace

bool SecurityKeychainBackend::awaitWritable(std::chrono::milliseconds limit)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // No Secret Service at all: there is nothing to wait for.
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value())
        return false;
    // A steady clock keeps the limit independent of changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        bool answered = false;
        {
            // The lock is held for this look only: the finished handler needs it to lower the
            // count, and would be blocked if it were kept through the D-Bus calls or the sleep.
            std::lock_guard guard(keychainWaitLock);
            answered = unansweredKeychainRequests == 0;
        }
        try {
            // The count is tested first because runKeychainJob() would refuse a write while it is
            // above zero. Each D-Bus call gets the smaller limit: with 3000 ms here and an
            // m_timeLimit of 10000 ms, it gets 3000 ms.
            if (answered && defaultCollectionOpen(std::min(limit, m_timeLimit)))
                return true;
        } catch (const KeychainStatus&) {
            // A collection still being made does not answer yet.
        }
        // The deadline is tested after an attempt, so at least one is made however short the
        // limit.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

std::vector<KeychainItem> SecurityKeychainBackend::items(const QString& service, bool protected_)
{
    if (protected_)
        return {};
    using Attributes = QMap<QString, QString>;
    // QtDBus can pack and unpack the string map only once its type is registered; the static does
    // this a single time, before the first query.
    static const QMetaType attributesType = qDBusRegisterMetaType<Attributes>();
    Q_UNUSED(attributesType);
    const Attributes query {{QStringLiteral("xdg:schema"), keychainSchema}, {serviceAttribute, service}};
    const QDBusMessage found = callSecretService(QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"),
        {QVariant::fromValue(query)}, m_timeLimit);
    std::vector<KeychainItem> out;
    // SearchItems answers with two lists; a reply of another shape gives no items rather than a
    // failure.
    if (found.arguments().size() != 2)
        return out;
    // Unlocked items first, then locked ones; attributes are readable either way.
    for (const QVariant& group : found.arguments()) {
        const auto paths = qdbus_cast<QList<QDBusObjectPath>>(group.value<QDBusArgument>());
        for (const QDBusObjectPath& path : paths) {
            const QDBusMessage reply = callSecretService(path.path(), QStringLiteral("org.freedesktop.DBus.Properties"),
                QStringLiteral("Get"), {QStringLiteral("org.freedesktop.Secret.Item"), QStringLiteral("Attributes")},
                m_timeLimit);
            if (reply.arguments().isEmpty())
                continue;
            const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
            const auto attributes = qdbus_cast<Attributes>(value.value<QDBusArgument>());
            // An item without an account attribute cannot be addressed by a KeychainItem, so it is
            // left out.
            if (attributes.contains(accountAttribute))
                out.push_back({service, attributes.value(accountAttribute)});
        }
    }
    return out;
}

std::optional<QByteArray> SecurityKeychainBackend::read(const KeychainItem& item, bool protected_)
{
    if (protected_)
        return std::nullopt;
    // The lambda copies the item because it runs later on the queue, perhaps after a timeout has
    // ended this call and the caller's reference is no longer valid. write() copies its bytes for
    // the same reason.
    const KeychainJobOutcome outcome = runKeychainJob(
        [item] {
            auto* job = new QKeychain::ReadPasswordJob(item.service);
            job->setKey(item.account);
            return job;
        },
        m_timeLimit);
    if (outcome.error == QKeychain::EntryNotFound)
        return std::nullopt;
    if (outcome.error != QKeychain::NoError)
        failWith(outcome);
    return outcome.data;
}

void SecurityKeychainBackend::write(const QByteArray& data, const KeychainItem& item, bool protected_)
{
    if (protected_)
        throw KeychainStatus::keychain(KeychainStatus::notAvailable,
                                       QStringLiteral("this system has no data-protection keychain"));
    const KeychainJobOutcome outcome = runKeychainJob(
        [item, data] {
            auto* job = new QKeychain::WritePasswordJob(item.service);
            job->setKey(item.account);
            job->setBinaryData(data);
            return job;
        },
        m_timeLimit);
    if (outcome.error != QKeychain::NoError)
        failWith(outcome);
}

void SecurityKeychainBackend::remove(const KeychainItem& item, bool protected_)
{
    if (protected_)
        return;
    const KeychainJobOutcome outcome = runKeychainJob(
        [item] {
            auto* job = new QKeychain::DeletePasswordJob(item.service);
            job->setKey(item.account);
            return job;
        },
        m_timeLimit);
    if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound)
        failWith(outcome);
}

} // namespace mirovanti
