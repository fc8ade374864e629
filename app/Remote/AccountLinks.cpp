/*
 * Keeps this computer registered with the call worker while a Google account is signed in, and
 * answers the requests of phones that want to link to it. A change of account stops everything and
 * starts a pass, which registers if needed, fetches the link requests and arms a timer for the
 * next pass; a second timer sends the name and host again. Each stop raises a generation number,
 * and registration, polling and approvals compare it with the one they began under before they go
 * on, so late answers for an earlier account are dropped. State changes go through setters that
 * signal only real differences.
 */
#include "app/Remote/AccountLinks.h"

#include "app/Remote/AccountSecretStorage.h"
#include "app/Remote/GoogleAccount.h"
#include "app/Remote/GoogleOAuth.h"
#include "app/Remote/PhoneCaller.h"
#include "app/Remote/PhoneCredentials.h"
#include "app/Remote/PhoneLinkApprovals.h"
#include "app/Remote/PushCenter.h"
#include "app/Remote/PhoneTunnel.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/Error.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/HostFutures.h"
#include "core/Phone/CallWorker.h"
#include "core/Phone/SecureRandom.h"

#include <QDateTime>
#include <QPointer>
#include <QPromise>
#include <QSysInfo>
#include <QUuid>

namespace mirovanti {

namespace {

// Gives an error as an already failed future, so a caller handles a bad address on the same path
// as a network failure.
template <typename T> QFuture<T> linksFailedFuture(const std::exception_ptr& error)
{
    QPromise<T> promise;
    promise.start();
    promise.setException(error);
    promise.finish();
    return promise.future();
}

QString linksFailureText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

Error badWorkerAddress()
{
    return Error(QStringLiteral("The call worker address is not valid: it must be https (or http to this computer)."));
}

} // namespace

// The values are passed by position, so their order here must follow the members of the struct.
LinkRequest LinkRequest::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return { keyed.decode<QString>("id"), keyed.decode<QString>("phoneName"), keyed.decode<QString>("phoneId"),
        keyed.decode<QString>("email"), keyed.decode<QString>("phonePublicKey"), keyed.decode<double>("created"),
        keyed.decode<double>("expires") };
}

AccountLinks::Computer AccountLinks::Computer::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return { keyed.decode<QString>("id"), keyed.decode<QString>("name"), keyed.decode<QString>("platform"),
        keyed.decode<QString>("host"), keyed.decode<double>("lastSeen") };
}

AccountLinks& AccountLinks::shared()
{
    // Declared before the links object, which keeps a pointer to it: static locals are destroyed
    // in reverse order, so the keychain goes last.
    static AccountKeychain keychain(KeychainStore::shared());
    static AccountLinks links(Services {
        .defaults = &Defaults::standard(),
        .storage = &keychain,
        .account = &GoogleAccount::shared(),
        .auth = &PhoneAuth::shared(),
        .approvals = &PhoneLinkApprovals::shared(),
        .http = liveAccountHttp(),
        .worker = [] { return PhoneCaller::shared().workerURL(); },
        .hostname = [] { return PhoneTunnel::shared().hostname(); },
        .registerDevice =
            [](const PhoneAuth::Device& device) {
                // Without a configured caller there is nobody to tell, and the finished future
                // lets the approval go on.
                if (PhoneCaller::shared().isConfigured())
                    PhoneCaller::shared().registerDevice(device);
                return QtFuture::makeReadyFuture();
            },
        .startTunnel =
            [](const QString& computerID, const QString& secret, const QString& worker) {
                return PhoneTunnel::shared().ensureManaged(computerID, secret, worker);
            },
        .stopTunnel = [] { PhoneTunnel::shared().stopManaged(); },
        .credentials = {},
        .now = {},
    });
    return links;
}

AccountLinks::AccountLinks(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    // Fills in the services that were left empty, as shared() leaves these two; a caller that
    // passes its own keeps them.
    if (!m_services.credentials)
        m_services.credentials = [](const PhoneAuth::Device& device) {
            return PhoneAPI::credentials(device, PushCenter::shared().topic());
        };
    if (!m_services.now)
        m_services.now = [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; };
    Defaults& defaults = *m_services.defaults;
    // A stored name is used even when it is empty. The fixed name below applies only when nothing
    // is stored and the system reports no host name.
    m_computerName = defaults.storedString(QLatin1String(computerNameKey)).value_or(QSysInfo::machineHostName());
    if (!defaults.contains(QLatin1String(computerNameKey)) && m_computerName.isEmpty())
        m_computerName = QStringLiteral("My computer");
    m_computerID = defaults.storedString(QLatin1String(computerIDKey))
                       .value_or(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    // Written back at once, so an id made just now is the same after a restart. It is part of the
    // worker's address for this computer, and a new one would name another computer.
    defaults.setValue(QLatin1String(computerIDKey), m_computerID);
    // Both timers fire once and are armed again when their work has ended, so a slow answer cannot
    // make two polls or two heartbeats overlap.
    m_pollTimer.setSingleShot(true);
    m_pollTimer.setInterval(m_services.pollInterval);
    m_heartbeat.setSingleShot(true);
    m_heartbeat.setInterval(m_services.heartbeatInterval);
}

void AccountLinks::setComputerName(const QString& name)
{
    if (name == m_computerName)
        return;
    m_computerName = name;
    m_services.defaults->setValue(QLatin1String(computerNameKey), name);
    Q_EMIT changed();
}

QString AccountLinks::base() const
{
    const QString typed = m_services.worker().trimmed();
    return typed.isEmpty() ? defaultCallWorkerURL : typed;
}

QFuture<QString> AccountLinks::secret()
{
    // After a failed reading this is still empty and the stored future is finished, so the next
    // call reads again.
    if (!m_computerSecret.isEmpty())
        return QtFuture::makeReadyFuture(m_computerSecret);
    // One reading at a time, so two first callers never make two secrets.
    if (m_secretReading.isValid() && !m_secretReading.isFinished())
        return m_secretReading;
    // The keychain answers off the GUI thread.
    AccountSecretStorage* storage = m_services.storage;
    QPointer<AccountLinks> self(this);
    // On the pool as thrown, so a keychain failure shows its own text.
    m_secretReading = receivedBy(this, runOnPool([storage] {
        if (const std::optional<QString> stored = storage->get(secretName))
            return *stored;
        const QString made = secureRandomToken();
        // Stored before it is ever sent; a failure drops it.
        storage->set(made, secretName);
        return made;
    })).then(this, [self](const QString& made) {
        // Back on this object's thread, where the cached secret is read and written; the pool's
        // lambda gets only the storage pointer.
        if (self && self->m_computerSecret.isEmpty())
            self->m_computerSecret = made;
        return self ? self->m_computerSecret : made;
    });
    return m_secretReading;
}

QFuture<QByteArray> AccountLinks::send(
    const QByteArray& method, const QString& suffix, bool google, std::optional<Json> body)
{
    // Strict parsing makes a malformed address invalid instead of correcting it, and it is refused
    // before a token is even asked for.
    const QUrl address(base(), QUrl::StrictMode);
    if (!isSafeServiceAddress(address))
        return linksFailedFuture<QByteArray>(std::make_exception_ptr(badWorkerAddress()));
    // The suffix "/links" gives "account/computers/<id>/links"; an empty suffix addresses the
    // computer itself. The bearer stays empty until its token is there.
    AccountRequest request {
        .method = method,
        .url = appendingPath(address, QStringLiteral("account/computers/") + m_computerID + suffix),
        .bearer = {},
        .json = body ? std::optional(QByteArray::fromStdString(body->dump())) : std::nullopt,
        .timeout = std::chrono::seconds(60),
    };
    // Only registration asks for the Google token here. The other calls prove themselves with the
    // computer's own secret, so they need no valid sign-in, which lets a computer be deleted after
    // signing out.
    QFuture<QString> bearer = google ? m_services.account->idToken() : secret();
    AccountHttp http = m_services.http;
    // The lambda carries its own copy of the request, as this call has returned by then.
    // Unwrapping joins the steps, so a failed token, a failed connection and a refused status all
    // come out of the one future.
    return bearer
        .then(this,
            [http, request](const QString& token) mutable {
                request.bearer = token;
                return http(request);
            })
        .unwrap()
        .then(QtFuture::Launch::Sync, [](const AccountAnswer& answer) {
            // 200 to 299 pass; a 404, for one, becomes a failure that carries its status.
            if (answer.status < 200 || answer.status > 299)
                throw GoogleOAuth::Failure(GoogleOAuth::Failure::Kind::http, answer.status);
            return answer.body;
        });
}

QFuture<std::vector<AccountLinks::Computer>> AccountLinks::computers()
{
    using Computers = std::vector<Computer>;
    // Asks about the whole account and not this computer, so the address has no id and the bearer
    // is the Google token.
    const QUrl address(base(), QUrl::StrictMode);
    if (!isSafeServiceAddress(address))
        return linksFailedFuture<Computers>(std::make_exception_ptr(badWorkerAddress()));
    AccountRequest request {
        .method = "GET",
        .url = appendingPath(address, QStringLiteral("account/computers")),
        .bearer = {},
        .json = std::nullopt,
        .timeout = std::chrono::seconds(15),
    };
    AccountHttp http = m_services.http;
    return m_services.account->idToken()
        .then(this,
            [http, request](const QString& token) mutable {
                request.bearer = token;
                return http(request);
            })
        .unwrap()
        .then(QtFuture::Launch::Sync, [](const AccountAnswer& answer) {
            if (answer.status < 200 || answer.status > 299)
                throw GoogleOAuth::Failure(GoogleOAuth::Failure::Kind::http, answer.status);
            // With exceptions off, text that is not JSON becomes a discarded value here, and
            // refusing it is left to the decoder.
            const Json reply = Json::parse(answer.body.toStdString(), nullptr, false);
            return JsonDecoder(reply).keyed().decode<Computers>("computers");
        });
}

// Runs in order: the secret, the PUT, the tunnel and, if the host changed, a PATCH. When the
// secret or the PUT fails, the error is noted and the future still finishes normally, so the pass
// that waits for it can arm its timer and try again later.
QFuture<void> AccountLinks::registerComputer()
{
    const quint64 generation = m_generation;
    QPointer<AccountLinks> self(this);
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    const auto fail = [self, done](const std::exception& error) {
        if (self)
            self->setLastError(linksFailureText(error));
        done->finish();
    };
    secret()
        .then(this,
            [this, generation, self, done, fail](const QString& secret) {
                const Json body = {
                    { "computerSecret", secret.toStdString() },
                    { "name", m_computerName.toStdString() },
                    { "platform", "linux" },
                    { "host", m_services.hostname().toStdString() },
                };
                send("PUT", QString(), true, body)
                    .then(this,
                        [this, generation, secret, self, done](const QByteArray&) {
                            // The account changed while the PUT was under way, so this answer must
                            // not mark the new state as registered.
                            if (generation != m_generation) {
                                done->finish();
                                return;
                            }
                            setRegistered(true);
                            setLastError(std::nullopt);
                            // The PUT carried the host known before the tunnel started. If that
                            // was empty and the tunnel then brings one, the worker is told by an
                            // update; if it is the same, nothing more is sent.
                            const QString noted = m_services.hostname();
                            m_services.startTunnel(m_computerID, secret, base()).then(this, [this, generation, noted, done] {
                                if (generation == m_generation && m_services.hostname() != noted) {
                                    updateComputer().then(this, [done] { done->finish(); });
                                    return;
                                }
                                done->finish();
                            });
                        })
                    .onFailed(this, fail);
            })
        .onFailed(this, fail);
    return done->future();
}

QFuture<void> AccountLinks::updateComputer()
{
    QPointer<AccountLinks> self(this);
    const Json body = { { "name", m_computerName.toStdString() }, { "host", m_services.hostname().toStdString() } };
    // A failure ends as the last error and not in the returned future, so the heartbeat and the
    // registration that chain on it go on either way.
    return send("PATCH", QString(), false, body)
        .then(this, [self](const QByteArray&) { self->setLastError(std::nullopt); })
        .onFailed(this, [self](const std::exception& error) {
            if (self)
                self->setLastError(linksFailureText(error));
        });
}

QFuture<void> AccountLinks::deregister()
{
    QFuture<void> pass = m_pass;
    // Raises the generation, so a pass still under way ends without arming the poll timer again.
    // Unlike in poll(), a failure of the deletion below reaches the caller.
    stop();
    m_services.stopTunnel();
    QPointer<AccountLinks> self(this);
    // Only once the cancelled pass has ended, so no registration of the old
    // generation reaches the worker after the deletion.
    return pass.then(this, [this] { return send("DELETE", QString(), false, std::nullopt); })
        .unwrap()
        .then(this, [self](const QByteArray&) {
            if (self)
                self->setRegistered(false);
        });
}

// Replaces the pending requests with the worker's list, less those already settled. A failure
// leaves the old list in place and is noted only while the generation is still the same.
QFuture<void> AccountLinks::poll()
{
    const quint64 generation = m_generation;
    QPointer<AccountLinks> self(this);
    return send("GET", QStringLiteral("/links"), false, std::nullopt)
        .then(this,
            [this, generation](const QByteArray& body) {
                std::vector<LinkRequest> links;
                // Caught here and not by the handler below, so that an unreadable answer returns
                // before it touches the pending list.
                try {
                    const Json reply = Json::parse(body.toStdString(), nullptr, false);
                    links = JsonDecoder(reply).keyed().decode<std::vector<LinkRequest>>("links");
                } catch (const std::exception& error) {
                    if (generation == m_generation)
                        setLastError(linksFailureText(error));
                    return;
                }
                if (generation != m_generation)
                    return;
                const double now = m_services.now();
                // The worker may still list a request that was just decided, and without this it
                // would come back to the user. Times are in seconds, and a request that expires at
                // 1000 is dropped when it is exactly 1000.
                std::erase_if(links, [this, now](const LinkRequest& link) {
                    return m_decided.contains(link.id) || link.expires <= now;
                });
                setPending(links);
                setLastError(std::nullopt);
                // Comes after the new list is set, so what it reads from this object is current.
                if (m_services.approvals)
                    m_services.approvals->syncLocal(*this);
            })
        .onFailed(this, [self, generation](const std::exception& error) {
            if (self && generation == self->m_generation)
                self->setLastError(linksFailureText(error));
        });
}

// Answers one pending request. An approval first mints a device and seals its credentials for the
// phone, then registers the device and posts; a denial posts at once. Failures show up as the last
// error, while the future finishes normally.
QFuture<void> AccountLinks::decide(const LinkRequest& requested, bool allow)
{
    const auto found = std::find_if(
        m_pending.begin(), m_pending.end(), [&](const LinkRequest& link) { return link.id == requested.id; });
    // A second tap while the first decision is under way, or after it, ends here, so a request
    // gets one answer at a time.
    if (found == m_pending.end() || m_decided.contains(requested.id) || m_deciding.contains(requested.id))
        return QtFuture::makeReadyFuture();
    // A copy, because the caller's reference may point into the pending list, which can change
    // before the later steps run.
    const LinkRequest link = requested;
    // A request can run out between the last poll and the user's tap.
    if (link.expires <= m_services.now()) {
        setLastError(expiredMessage);
        return QtFuture::makeReadyFuture();
    }
    const quint64 generation = m_generation;
    setDeciding(link.id, true);
    // Only a phone of the signed-in account's own user is linked.
    const std::optional<GoogleAccount::Profile>& profile = m_services.account->profile();
    // Without a profile there is nothing to match, which counts as another account. The request is
    // then denied at the worker and not just ignored.
    if (allow && (!profile || profile->email.compare(link.email, Qt::CaseInsensitive) != 0)) {
        qInfo("declining a phone link request of another Google account");
        allow = false;
    }
    Json body = { { "decision", allow ? "allow" : "deny" } };
    QPointer<AccountLinks> self(this);
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    // Shared by both decisions. After a failure only the deciding mark is cleared: the request
    // stays pending and its prepared credentials are kept, so it can be decided again.
    const auto post = [this, self, link, allow, generation, done](const Json& body) {
        send("POST", QStringLiteral("/links/") + link.id, false, body)
            .then(this,
                [this, link, allow, generation, done](const QByteArray&) {
                    finishDecision(link.id, allow, generation);
                    done->finish();
                })
            .onFailed(this, [self, link, done](const std::exception& error) {
                if (self) {
                    self->setLastError(linksFailureText(error));
                    self->setDeciding(link.id, false);
                }
                done->finish();
            });
    };
    if (!allow) {
        post(body);
        return done->future();
    }
    // A second try after a failed POST finds its entry here and sends the same sealed credentials,
    // so one request does not mint two devices.
    if (!m_prepared.contains(link.id)) {
        std::optional<PhoneAuth::Device> minted;
        try {
            // A key that cannot be used stops the approval before anything is made.
            LinkCrypto::symmetricKey(LinkCrypto::makeKey(), link.phonePublicKey, link.id);
            minted = m_services.auth->mint(link.phoneName, link.email);
            Json credentials = m_services.credentials(*minted);
            credentials["v"] = 1;
            credentials["computer"] = m_computerID.toStdString();
            credentials["computerName"] = m_computerName.toStdString();
            credentials["host"] = m_services.hostname().toStdString();
            // Only the sealed blob and the public key that goes with it are posted, so the worker
            // is not handed the credentials in plain form. The link id goes into the sealing,
            // which ties the result to this request.
            const LinkCrypto::Sealed sealed = LinkCrypto::seal(QByteArray::fromStdString(credentials.dump()),
                link.phonePublicKey, link.id, LinkCrypto::makeKey());
            // Stored last, so a step that throws leaves no entry behind and the next try begins
            // anew.
            m_prepared.insert(link.id, { *minted, sealed });
        } catch (const std::exception& error) {
            // A phone whose credentials can never reach it is not kept.
            if (minted)
                m_services.auth->revoke(minted->id);
            setLastError(linksFailureText(error));
            setDeciding(link.id, false);
            return QtFuture::makeReadyFuture();
        }
    }
    const auto [device, sealed] = m_prepared.value(link.id);
    // The device is handed over before the approval is posted, so the phone does not get its
    // credentials first.
    m_services.registerDevice(device).then(this, [this, self, link, generation, sealed, body, post, done]() mutable {
        // After a change of account in the meantime, the approval is not sent.
        if (generation != m_generation) {
            setDeciding(link.id, false);
            done->finish();
            return;
        }
        body["sealed"] = { { "publicKey", sealed.publicKey.toStdString() }, { "blob", sealed.blob.toStdString() } };
        post(body);
    });
    return done->future();
}

// Settles a request once the worker has taken the decision. For an earlier generation it only
// clears the deciding mark, since the pending list now belongs to another sign-in.
void AccountLinks::finishDecision(const QString& id, bool allow, quint64 generation)
{
    if (generation != m_generation) {
        setDeciding(id, false);
        return;
    }
    // A denial can follow an approval whose POST failed. The device minted for that approval is
    // still valid then and is revoked here.
    if (!allow && m_prepared.contains(id))
        m_services.auth->revoke(m_prepared.value(id).first.id);
    m_prepared.remove(id);
    // Noted before the pending list changes, so a listener to that signal already finds the
    // request settled.
    m_decided.insert(id);
    std::vector<LinkRequest> left = m_pending;
    std::erase_if(left, [&id](const LinkRequest& link) { return link.id == id; });
    setPending(left);
    setLastError(std::nullopt);
    setDeciding(id, false);
}

void AccountLinks::start()
{
    // A second call would connect the signals twice, and each timeout would then start two passes.
    if (m_started)
        return;
    m_started = true;
    connect(m_services.account, &GoogleAccount::changed, this, &AccountLinks::subjectChanged);
    connect(&m_pollTimer, &QTimer::timeout, this, [this] { pollPass(m_generation); });
    connect(&m_heartbeat, &QTimer::timeout, this, [this] {
        const quint64 generation = m_generation;
        // Nothing to update before registration, but the timer is armed again so that the
        // heartbeat goes on once registration succeeds.
        if (!m_registered) {
            scheduleHeartbeat(generation);
            return;
        }
        updateComputer().then(this, [this, generation] { scheduleHeartbeat(generation); });
    });
    // Takes up an account that was signed in before the connection above was made.
    subjectChanged();
}

void AccountLinks::subjectChanged()
{
    const std::optional<GoogleAccount::Profile>& profile = m_services.account->profile();
    const std::optional<QString> subject = profile ? std::optional(profile->sub) : std::nullopt;
    // A change that keeps the same `sub`, such as a new profile name, leaves the running passes
    // alone. While no subject is noted, the call goes through.
    if (m_subject && *m_subject == subject)
        return;
    m_subject = subject;
    stop();
    m_services.stopTunnel();
    if (!subject)
        return;
    // Both read the generation after stop() has raised it; taken earlier, it would make them
    // return at once.
    pollPass(m_generation);
    scheduleHeartbeat(m_generation);
}

void AccountLinks::pollPass(quint64 generation)
{
    if (generation != m_generation)
        return;
    QPointer<AccountLinks> self(this);
    const auto pollThenSleep = [self, generation] {
        if (!self || generation != self->m_generation)
            return QtFuture::makeReadyFuture();
        // After a failed registration the poll is skipped but the timer is still armed, so the
        // next pass registers again. After a successful one the first poll follows at once.
        QFuture<void> polled = self->m_registered ? self->poll() : QtFuture::makeReadyFuture();
        return polled.then(self, [self, generation] {
            if (generation == self->m_generation)
                self->m_pollTimer.start();
        });
    };
    // Holds the whole pass, from registration to the end of the poll but without the wait for the
    // next one, so that deregister() can wait for it.
    m_pass = (m_registered ? QtFuture::makeReadyFuture() : registerComputer()).then(this, pollThenSleep).unwrap();
}

void AccountLinks::scheduleHeartbeat(quint64 generation)
{
    // An update that ends after stop() must not start the stopped timer again.
    if (generation == m_generation)
        m_heartbeat.start();
}

void AccountLinks::stop()
{
    // Raised before the setters below send their signals, so a listener that reacts to them
    // already works under the new generation.
    ++m_generation;
    m_pollTimer.stop();
    m_heartbeat.stop();
    setPending({});
    setRegistered(false);
}

void AccountLinks::setDeciding(const QString& id, bool deciding)
{
    // Already in the wanted state, so listeners are not told of a change that did not happen.
    if (deciding == m_deciding.contains(id))
        return;
    if (deciding)
        m_deciding.insert(id);
    else
        m_deciding.remove(id);
    Q_EMIT changed();
}

void AccountLinks::setRegistered(bool registered)
{
    if (registered == m_registered)
        return;
    m_registered = registered;
    Q_EMIT changed();
}

void AccountLinks::setLastError(const std::optional<QString>& error)
{
    if (error == m_lastError)
        return;
    m_lastError = error;
    Q_EMIT changed();
}

void AccountLinks::setPending(const std::vector<LinkRequest>& pending)
{
    // Each poll sets the list, and an equal one ends here, so listeners hear only of requests that
    // came, went or changed.
    if (pending == m_pending)
        return;
    m_pending = pending;
    Q_EMIT changed();
    Q_EMIT pendingChanged();
}

} // namespace mirovanti
