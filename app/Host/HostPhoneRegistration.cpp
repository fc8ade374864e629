/*
 * Keeps one phone registration state per connected host and moves it through asynchronous
 * refreshes. A refresh marks the host as Registering, then either reads the daemon's account or,
 * when signed in, gets an ID token and registers with it; settle stores the outcome and announces
 * it. Refreshes of one host may overlap, so each writes a fresh id into requests and may change
 * the state only while that id is still there. A host takes part once its client is in clients,
 * until forget removes it.
 */
#include "app/Host/HostPhoneRegistration.h"

#include "app/Host/HostRegistry.h"
#include "app/Host/HostdClient.h"
#include "core/Foundation/Overloaded.h"
#include "core/Foundation/ReceivedFuture.h"


namespace mirovanti {

QString HostPhoneRegistration::text(const State& state)
{
    return std::visit(
        Overloaded {
            [](const Registered& registered) {
                const HostdPhoneAccount& account = registered.account;
                // With the name "desk", the status "up" and no hostname this reads "Registered as
                // desk · tunnel up"; a hostname adds one more part.
                QString line = QStringLiteral("Registered as ") + account.name + QStringLiteral(" · tunnel ")
                             + account.tunnel.status;
                if (account.hostname)
                    line += QStringLiteral(" · ") + *account.hostname;
                return line;
            },
            [](const Failed& failed) { return failed.message; },
            [](const Unsupported&) { return QStringLiteral("Phone access needs a newer mirovanti-hostd"); },
            [](const NotSignedIn&) { return QStringLiteral("Not signed in to Google"); },
            [](const Registering&) { return QStringLiteral("Registering…"); },
        },
        state);
}

HostPhoneRegistration& HostPhoneRegistration::shared()
{
    static HostPhoneRegistration* registration = [] {
        Sources sources;
        // Until these defaults are replaced, signedIn answers false, so refresh only reads the
        // account and does not ask for this failing token.
        sources.idToken = [] {
            return QtFuture::makeExceptionalFuture<QString>(
                std::make_exception_ptr(Error(QStringLiteral("Not signed in to Google"))));
        };
        sources.signedIn = [] { return false; };
        sources.name = [](const QString& id) {
            const HostRecord* host = HostRegistry::shared().host(id);
            return host ? host->displayName : id;
        };
        sources.workerURL = [] { return QString(); };
        return new HostPhoneRegistration(std::move(sources));
    }();
    return *registration;
}

HostPhoneRegistration::HostPhoneRegistration(Sources sources, QObject* parent)
    : QObject(parent)
    , sources(std::move(sources))
{
}

bool HostPhoneRegistration::isCurrent(const QString& id, const QUuid& request) const
{
    const auto it = requests.constFind(id);
    return it != requests.cend() && *it == request;
}

void HostPhoneRegistration::settle(const QString& id, const QUuid& request, const State& state)
{
    // An answer that arrives after a newer refresh or after forget is dropped here, so it cannot
    // overwrite the newer state.
    if (!isCurrent(id, request))
        return;
    m_status.insert(id, state);
    Q_EMIT statusChanged(id);
}

QFuture<void> HostPhoneRegistration::refresh(const QString& id)
{
    const std::shared_ptr<HostdClient> client = clients.value(id);
    if (!client)
        return QtFuture::makeReadyFuture();
    const QUuid request = QUuid::createUuid();
    // Replaces the id of an earlier refresh of this host, whose late answer then fails isCurrent.
    requests.insert(id, request);
    m_status.insert(id, Registering {});
    Q_EMIT statusChanged(id);

    QFuture<HostdPhoneAccount> account;
    if (!sources.signedIn()) {
        account = client->phoneAccount();
    } else {
        account = receivedBy(this, sources.idToken()).then(this, [this, id, request, client](const QString& token) {
            // A newer refresh, or the host's going, owns the state now.
            if (!isCurrent(id, request))
                throw HostError::cancelled();
            // Blanks alone count as no setting: they trim to an empty text and the default is
            // used.
            QString worker = sources.workerURL().trimmed();
            if (worker.isEmpty())
                worker = defaultWorkerURL;
            return client->registerPhoneAccount(token, sources.name(id), worker);
        }).unwrap();
    }
    // The failure handler turns a std::exception into a state, so the returned future still
    // finishes normally and refreshAll goes on to the next host.
    return receivedBy(this, account)
        .then(this, [this, id, request](const HostdPhoneAccount& account) {
            settle(id, request, account.registered ? State(Registered {account}) : State(NotSignedIn {}));
        })
        .onFailed(this, [this, id, request](const std::exception& error) {
            if (!isCurrent(id, request))
                return;
            if (const auto* failure = dynamic_cast<const HostdClient::PhoneAccountFailure*>(&error);
                failure && failure->kind() == HostdClient::PhoneAccountFailure::Kind::unsupported) {
                settle(id, request, Unsupported {});
                return;
            }
            const QString description = QString::fromUtf8(error.what());
            qWarning("HostPhoneRegistration [%s] %s: %s", qPrintable(id),
                     qPrintable(sources.clock().toString(Qt::ISODate)), qPrintable(description));
            settle(id, request, Failed {description});
        });
}

void HostPhoneRegistration::forget(const QString& id)
{
    // Without its id in requests, a refresh still in flight can no longer settle, so the removed
    // state does not come back.
    clients.remove(id);
    requests.remove(id);
    if (m_status.remove(id))
        Q_EMIT statusChanged(id);
}

QFuture<void> HostPhoneRegistration::refreshAll()
{
    QFuture<void> chain = QtFuture::makeReadyFuture();
    // keys() is a copy, so clients may change while the chain runs. A host forgotten before its
    // turn has no client, and its refresh ends at once.
    for (const QString& id : clients.keys())
        chain = chain.then(this, [this, id] { return refresh(id); }).unwrap();
    return chain;
}

} // namespace mirovanti
