/*
 * Turns finished-reply alerts into ntfy posts and keeps the topic they go to. An alert passes from
 * notify into a pending table keyed by chat, waits for a quiet spell, and is then sent by flush
 * and sendNext, one request at a time. The sender is chosen afresh for each alert from the switch,
 * topic and server of that moment. The topic is settled in the constructor, from the defaults, the
 * keychain or fresh random bytes, and may be read again later if the keychain failed at first.
 */
#include "app/Remote/PushCenter.h"

#include "app/Security/KeychainReach.h"
#include "core/Foundation/Defaults.h"
#include "core/Host/HostFutures.h"
#include "core/Phone/SecureRandom.h"
#include "core/Security/KeychainStore.h"

#include <QPointer>
#include <algorithm>

namespace mirovanti {

NtfyNotifier::NtfyNotifier(QString topic, QUrl server, std::shared_ptr<PhoneCallerTransport> transport)
    : topic(std::move(topic))
    , server(std::move(server))
    , m_transport(std::move(transport))
{
}

QString NtfyNotifier::headerSafe(const QString& text)
{
    // Control characters fall outside this range, so a line break is encoded too and cannot end
    // the header early. Empty text counts as printable. "é" is the bytes C3 A9 in UTF-8 and
    // becomes "=?UTF-8?B?w6k=?=".
    const bool printable = std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u' ' && c <= u'~'; });
    if (printable)
        return text;
    return QStringLiteral("=?UTF-8?B?") + QString::fromLatin1(text.toUtf8().toBase64()) + QStringLiteral("?=");
}

QFuture<bool> NtfyNotifier::send(const QString& title, const QString& body, const std::optional<QString>& deepLink) const
{
    if (topic.isEmpty())
        return QtFuture::makeReadyFuture(false);
    // Percent-encoding turns a slash in the topic into %2F, so the topic stays a single path
    // segment. The host comparison below refuses a result that would post anywhere but the
    // configured server.
    const QUrl url = server.resolved(QUrl(QString::fromLatin1(QUrl::toPercentEncoding(topic)), QUrl::StrictMode));
    if (!url.isValid() || url.host() != server.host())
        return QtFuture::makeReadyFuture(false);
    PhoneHttpRequest request { "POST", url, { { "Title", headerSafe(title).toLatin1() }, { "Tags", "speech_balloon" } },
        body.toUtf8(), timeoutMs };
    if (deepLink)
        request.headers.append(std::pair<QByteArray, QByteArray>("Click", headerSafe(*deepLink).toLatin1()));
    // A transport failure has to end as false, not as an exception: the continuation in sendNext
    // takes a plain bool, and a failed future would skip it and leave the rest of the batch
    // unsent.
    return m_transport->perform(request).then([](QFuture<PhoneHttpAnswer> done) {
        try {
            const PhoneHttpAnswer answer = awaitHostResult(done);
            return answer.status >= 200 && answer.status <= 299;
        } catch (...) {
            return false;
        }
    });
}

QFuture<bool> SilentNotifier::send(const QString&, const QString&, const std::optional<QString>&) const
{
    // Alerts still pending when the switch goes off end here; true lets them count as delivered,
    // so no refusal is recorded.
    return QtFuture::makeReadyFuture(true);
}

PushCenter& PushCenter::shared()
{
    static PushCenter center({ .defaults = &Defaults::standard(),
        .keychain = &KeychainStore::shared(),
        .reach = &KeychainReach::shared(),
        .transport = NetworkCallerTransport::shared() });
    return center;
}

PushCenter::PushCenter(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    Defaults* defaults = m_services.defaults;
    if (defaults) {
        m_enabled = defaults->storedBool(enabledKey).value_or(false);
        // Writing the value back leaves the key present even when nothing was stored before.
        defaults->setValue(enabledKey, m_enabled);
    }
    // Earlier versions kept the topic in the defaults.
    const std::optional<QString> former = defaults ? defaults->storedString(topicKey) : std::nullopt;
    if (defaults && defaults->contains(topicKey))
        defaults->remove(topicKey);
    // A topic from the defaults wins over the keychain's, so neither the read nor the wait for the
    // keychain below is needed.
    if (former && !former->isEmpty()) {
        m_topic = *former;
        storeTopic();
        return;
    }
    // After one successful read the handler does nothing more, so later changes of reach cannot
    // replace the topic.
    if (KeychainReach* reach = m_services.reach)
        connect(reach, &KeychainReach::changed, this, [this, reach] {
            if (m_topicRead || reach->reachable() != true)
                return;
            const QString before = m_topic;
            readTopic();
            if (m_topic != before)
                Q_EMIT changed();
        });
    readTopic();
}

void PushCenter::readTopic()
{
    std::optional<QString> stored;
    try {
        if (m_services.keychain)
            stored = m_services.keychain->get(keychainService, topicKey);
    } catch (const KeychainStore::Failure& failure) {
        // Like the other secrets, kept in memory until quit; not stored over
        // one the keychain may still give once it answers.
        qWarning("Push center: the topic could not be read: %s", failure.what());
        // A topic made by an earlier failed read is kept, so repeated failures do not keep
        // changing it. With m_topicRead still false, the next change of reach tries again.
        if (m_topic.isEmpty())
            m_topic = freshTopic();
        return;
    }
    // An empty answer counts as read too; only a failure leaves this false.
    m_topicRead = true;
    if (stored && !stored->isEmpty()) {
        m_topic = *stored;
        return;
    }
    // A topic used in memory while the keychain was failing becomes the permanent one when the
    // keychain turns out to hold none.
    if (m_topic.isEmpty())
        m_topic = freshTopic();
    storeTopic();
}

void PushCenter::storeTopic()
{
    if (!m_services.keychain)
        return;
    try {
        m_services.keychain->set(m_topic, keychainService, topicKey);
    } catch (const KeychainStore::Failure& failure) {
        qWarning("Push center: the topic could not be saved: %s", failure.what());
    }
}

QString PushCenter::freshTopic()
{
    return QStringLiteral("mirovanti-") + QString::fromLatin1(secureRandomBytes(16).toHex());
}

QUrl PushCenter::server() const
{
    const QString stored = m_services.defaults ? m_services.defaults->storedString(serverKey).value_or(QString()).trimmed()
                                               : QString();
    // A value without a scheme, such as "my.server", parses as a path with no host and so falls
    // back to the default server.
    const QUrl url(stored, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() ? url : QUrl(defaultServer);
}

void PushCenter::setEnabled(bool enabled)
{
    m_enabled = enabled;
    if (m_services.defaults)
        m_services.defaults->setValue(enabledKey, enabled);
    Q_EMIT changed();
}

void PushCenter::rotateTopic()
{
    m_topic = freshTopic();
    storeTopic();
    Q_EMIT changed();
}

std::shared_ptr<const Notifier> PushCenter::notifier() const
{
    if (m_enabled && !m_topic.isEmpty())
        return std::make_shared<NtfyNotifier>(m_topic, server(), m_services.transport);
    return std::make_shared<SilentNotifier>();
}

void PushCenter::notify(const QString& conversation, const QString& title, const QString& body)
{
    if (!m_enabled || watched.contains(conversation))
        return;
    // A second alert for the same chat replaces the first: with alerts at 0 s and 2 s, only the
    // second is sent, at about 5 s.
    m_pending.insert(conversation, { title, body });
    // A newer notification starts the wait again: the timer it replaces never fires.
    m_flushTimer = m_services.clock.after(std::chrono::milliseconds(flushMs), [self = QPointer<PushCenter>(this)] {
        if (self)
            self->flush();
    });
}

void PushCenter::flush()
{
    auto entries = std::make_shared<std::vector<std::pair<QString, Alert>>>();
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it)
        entries->emplace_back(it.key(), it.value());
    // Cleared before sending starts, so alerts that arrive during the requests form a new batch.
    m_pending.clear();
    sendNext(entries, 0);
}

void PushCenter::sendNext(std::shared_ptr<std::vector<std::pair<QString, Alert>>> entries, std::size_t index)
{
    if (index >= entries->size())
        return;
    const auto& [chat, alert] = (*entries)[index];
    // Asked for again at each step, so a switch turned off or a topic rotated in mid-batch applies
    // to the alerts that remain.
    const std::shared_ptr<const Notifier> sender = notifier();
    sender->send(alert.title, alert.body, QStringLiteral("brisenta://chat/") + chat)
        .then(this, [this, entries, index, sender](bool delivered) {
            if (delivered)
                m_lastResult.reset();
            else
                m_lastResult = QStringLiteral("ntfy refused the last notification");
            Q_EMIT changed();
            // The next alert goes out whether or not this one was delivered; lastResult then tells
            // of the latest one only.
            sendNext(entries, index + 1);
        });
}

} // namespace mirovanti
