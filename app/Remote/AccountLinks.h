#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <optional>
#include <vector>

namespace mirovanti {

class Defaults;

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
};

// This computer at the account service: its name and registration under the
// signed-in Google account, the other computers of that account, and the
// phones waiting to be linked. The service is not part of the program yet:
// this computer stays unregistered and the service's requests fail.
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
    };

    static constexpr const char* computerNameKey = "account.computerName";

    static AccountLinks& shared();

    explicit AccountLinks(Defaults& defaults, QObject* parent = nullptr);

    // This computer's name at the service; every change is saved at once.
    QString computerName() const { return m_computerName; }
    void setComputerName(const QString& name);
    QString computerID() const { return m_computerID; }
    bool registered() const { return m_registered; }
    const std::optional<QString>& lastError() const { return m_lastError; }
    const std::vector<LinkRequest>& pending() const { return m_pending; }

    // The computers under the signed-in account, in the service's order; the
    // future carries the failure (an Error) when the list cannot be had.
    virtual QFuture<std::vector<Computer>> computers();
    // Sends this computer's name to the service; a failure lands in lastError.
    virtual QFuture<void> updateComputer();

Q_SIGNALS:
    void changed();

protected:
    void setComputerID(const QString& id);
    void setRegistered(bool registered);
    void setLastError(const std::optional<QString>& error);
    void setPending(const std::vector<LinkRequest>& pending);

private:
    Defaults& m_defaults;
    QString m_computerName;
    QString m_computerID;
    bool m_registered = false;
    std::optional<QString> m_lastError;
    std::vector<LinkRequest> m_pending;
};

} // namespace mirovanti
