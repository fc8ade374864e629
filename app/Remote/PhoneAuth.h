#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUuid>
#include <optional>
#include <vector>

namespace mirovanti {

// The phones paired with this computer and the six-digit code that pairs
// one more. A phone's requests carry its device token; the phone server asks
// here whether a token is one of ours. The phones are kept in memory only.
class PhoneAuth : public QObject {
    Q_OBJECT
public:
    struct Device {
        QUuid id;
        QString name;
        QDateTime pairedAt;
        std::optional<QDateTime> lastSeen;
        std::optional<QString> linkedEmail; // none: paired with a code
        // The bearer token at the phone server: 64 lower-case hex characters.
        QString token;
        // Base64 of the 32-byte key the phone's calls are sealed with.
        std::optional<QString> callKey;
        // The phone's secret at the call worker: 64 lower-case hex characters.
        std::optional<QString> deviceSecret;

        bool operator==(const Device&) const = default;
    };

    // How long a code is accepted, and how many wrong codes end its pairing.
    static constexpr int codeSeconds = 300;
    static constexpr int wrongCodesAllowed = 5;

    static PhoneAuth& shared();

    explicit PhoneAuth(QObject* parent = nullptr);

    const std::vector<Device>& devices() const { return m_devices; }
    const std::optional<QString>& pairingCode() const { return m_pairingCode; }

    // Shows a new code (replacing any earlier one) for codeSeconds.
    QString beginPairing();
    void cancelPairing();
    // The new phone when the code is the one on show; a success and the
    // last allowed wrong code both end the pairing.
    std::optional<Device> redeem(const QString& code, const QString& deviceName);
    // A new phone with fresh secrets, appended to the paired ones.
    Device mint(const QString& deviceName, const std::optional<QString>& linkedEmail = std::nullopt);
    // Whether the token is a paired phone's; notes when it was last seen
    // (to the minute).
    bool isValid(const QString& token);
    // The paired phone the token belongs to.
    std::optional<QUuid> deviceFor(const QString& token);
    // Forgets every phone with the id, at once and without asking.
    virtual void revoke(const QUuid& id);

Q_SIGNALS:
    void changed();
    void pairingChanged();
    // The phone's requests are refused from now on; its open streams end.
    void revoked(const QUuid& id);

protected:
    void setDevices(const std::vector<Device>& devices);

private:
    std::vector<Device> m_devices;
    std::optional<QString> m_pairingCode;
    std::optional<QDateTime> m_pairingExpires;
    int m_wrongCodes = 0;
    QTimer m_expiry;
};

} // namespace mirovanti
