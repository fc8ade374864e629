#pragma once

#include "app/Remote/AccountHttp.h"
#include "app/Remote/PhoneAuth.h"
#include "core/Foundation/Json.h"
#include "core/Phone/LinkCrypto.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace mirovanti {

class AccountSecretStorage;
class Defaults;
class GoogleAccount;
class PhoneLinkApprovals;

// A phone asking to be linked to this computer.
struct LinkRequest {
    QString id;
    QString phoneName;
    QString phoneId;
    QString email;
    QString phonePublicKey;
    double created = 0; // seconds since 1970
    double expires = 0;

    bool operator==(const LinkRequest&) const = default;
    static LinkRequest fromJson(const JsonDecoder& decoder);
};

// This computer at the call worker while the desktop Google account is
// signed in: it registers under that account with a secret of its own, runs
// the phone tunnel once registered, polls for the phones' link requests and
// approves them with credentials sealed to each phone's key. Every failure
// lands in lastError; a stop renews the generation, and work begun before it
// changes nothing when it ends.
class AccountLinks : public QObject {
    Q_OBJECT
public:
    // One computer registered under the account.
    struct Computer {
        QString id;
        QString name;
        QString platform;
        QString host;
        double lastSeen = 0;

        bool operator==(const Computer&) const = default;
        static Computer fromJson(const JsonDecoder& decoder);
    };

    struct Services {
        Defaults* defaults = nullptr;
        AccountSecretStorage* storage = nullptr;
        GoogleAccount* account = nullptr;
        PhoneAuth* auth = nullptr;
        // Told after every successful poll; none: nobody is.
        PhoneLinkApprovals* approvals = nullptr;
        AccountHttp http;
        // The call worker address setting, as typed.
        std::function<QString()> worker = [] { return QString(); };
        // The phone tunnel's public host name; empty while there is none.
        std::function<QString()> hostname = [] { return QString(); };
        std::function<QFuture<void>(const PhoneAuth::Device&)> registerDevice
            = [](const PhoneAuth::Device&) { return QtFuture::makeReadyFuture(); };
        std::function<QFuture<void>(const QString& computerID, const QString& secret, const QString& worker)>
            startTunnel = [](const QString&, const QString&, const QString&) { return QtFuture::makeReadyFuture(); };
        std::function<void()> stopTunnel = [] {};
        // What a linked phone keeps, before this computer's own keys are added.
        std::function<Json(const PhoneAuth::Device&)> credentials;
        // Seconds since 1970.
        std::function<double()> now;
        std::chrono::milliseconds pollInterval { 20000 };
        std::chrono::milliseconds heartbeatInterval { 600000 };
    };

    static constexpr const char* computerNameKey = "account.computerName";
    static constexpr const char* computerIDKey = "account.computerID";
    static inline const QString secretName = QStringLiteral("computerSecret");
    static inline const QString expiredMessage = QStringLiteral("This phone link request has expired.");

    static AccountLinks& shared();

    explicit AccountLinks(Services services, QObject* parent = nullptr);

    // This computer's name at the call worker; every change is saved at once.
    QString computerName() const { return m_computerName; }
    void setComputerName(const QString& name);
    QString computerID() const { return m_computerID; }
    bool registered() const { return m_registered; }
    const std::optional<QString>& lastError() const { return m_lastError; }
    const std::vector<LinkRequest>& pending() const { return m_pending; }
    // Ids of the requests whose decision is under way.
    const QSet<QString>& deciding() const { return m_deciding; }
    quint64 generation() const { return m_generation; }

    // Follows the Google sign-in from now on; later calls do nothing.
    void start();
    // The computers under the signed-in account, in the worker's order; the
    // future carries the failure when the list cannot be had.
    virtual QFuture<std::vector<Computer>> computers();
    QFuture<void> registerComputer();
    // Sends this computer's name and tunnel host name.
    virtual QFuture<void> updateComputer();
    // Stops everything, then removes this computer's registration; the
    // future carries the worker's refusal.
    QFuture<void> deregister();
    QFuture<void> poll();
    // Approves (allow) or refuses one pending request.
    QFuture<void> decide(const LinkRequest& link, bool allow);

Q_SIGNALS:
    void changed();
    // The pending requests changed.
    void pendingChanged();

protected:
    void setComputerID(const QString& id) { m_computerID = id; }
    void setRegistered(bool registered);
    void setLastError(const std::optional<QString>& error);
    void setPending(const std::vector<LinkRequest>& pending);
    void setDeciding(const QString& id, bool deciding);

private:
    void stop();
    void subjectChanged();
    void pollPass(quint64 generation);
    void scheduleHeartbeat(quint64 generation);
    QFuture<QString> secret();
    QString base() const;
    QFuture<QByteArray> send(const QByteArray& method, const QString& suffix, bool google, std::optional<Json> body);
    void finishDecision(const QString& id, bool allow, quint64 generation);

    Services m_services;
    QString m_computerName;
    QString m_computerID;
    QString m_computerSecret;
    QFuture<QString> m_secretReading;
    bool m_registered = false;
    std::optional<QString> m_lastError;
    std::vector<LinkRequest> m_pending;
    QSet<QString> m_deciding;
    QSet<QString> m_decided;
    QHash<QString, std::pair<PhoneAuth::Device, LinkCrypto::Sealed>> m_prepared;
    quint64 m_generation = 0;
    bool m_started = false;
    // The last subject seen: outer empty before the first.
    std::optional<std::optional<QString>> m_subject;
    // The polling pass under way (finished while it sleeps).
    QFuture<void> m_pass = QtFuture::makeReadyFuture();
    QTimer m_pollTimer;
    QTimer m_heartbeat;
};

} // namespace mirovanti
