#pragma once

// Makes each connected server reachable from the person's paired phone: its
// daemon's phone account is registered with this computer's Google identity
// (or only read while signed out), and each host has a state the hosts
// settings show. The newest refresh of a host owns its state. Main thread.

#include "core/Host/HostdPhoneAccount.h"
#include "core/Phone/CallWorker.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <variant>

namespace mirovanti {

class HostdClient;

class HostPhoneRegistration : public QObject {
    Q_OBJECT
public:
    struct Registered {
        HostdPhoneAccount account;
        bool operator==(const Registered&) const = default;
    };
    struct Failed {
        QString message;
        bool operator==(const Failed&) const = default;
    };
    struct Unsupported {
        bool operator==(const Unsupported&) const = default;
    };
    struct NotSignedIn {
        bool operator==(const NotSignedIn&) const = default;
    };
    struct Registering {
        bool operator==(const Registering&) const = default;
    };
    using State = std::variant<Registering, Registered, Failed, Unsupported, NotSignedIn>;
    // The line a host's row shows.
    static QString text(const State& state);

    // Used when the worker address setting is empty.
    static inline const QString& defaultWorkerURL = defaultCallWorkerURL;

    // What it asks of the rest of the app; the shared one's are installed by it.
    struct Sources {
        // A current Google ID token; fails with the account's sentence.
        std::function<QFuture<QString>()> idToken;
        // Whether this computer is signed in to Google.
        std::function<bool()> signedIn;
        // The name a host registers under.
        std::function<QString(const QString& hostID)> name;
        // The call worker's address setting, as typed.
        std::function<QString()> workerURL;
        std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
    };

    static HostPhoneRegistration& shared();
    explicit HostPhoneRegistration(Sources sources, QObject* parent = nullptr);

    Sources sources;
    // Per host id: its daemon client while connected, the newest refresh's
    // token, and its state.
    QHash<QString, std::shared_ptr<HostdClient>> clients;
    QHash<QString, QUuid> requests;
    const QHash<QString, State>& status() const { return m_status; }

    // Brings the host's state up to date; ends when this refresh has settled.
    QFuture<void> refresh(const QString& id);
    // The host went: its client, request and state are dropped.
    void forget(const QString& id);
    // Refreshes every connected host, one after another (after a change of
    // the Google profile).
    QFuture<void> refreshAll();

Q_SIGNALS:
    void statusChanged(const QString& id);

private:
    void settle(const QString& id, const QUuid& request, const State& state);
    bool isCurrent(const QString& id, const QUuid& request) const;

    QHash<QString, State> m_status;
};

} // namespace mirovanti
