#pragma once

#include "core/Foundation/KeptRecords.h"
#include "core/Phone/PairedPhone.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUuid>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace mirovanti {

class Defaults;
class KeychainStore;

// The phones paired with this computer and the six-digit code that pairs
// one more. A phone's requests carry its device token; the phone server asks
// here whether a token is one of ours. The list lives in the defaults, each
// phone's token, call key and device secret in the keychain; both are read
// once, so a request never waits for the keychain.
class PhoneAuth : public QObject {
    Q_OBJECT
public:
    using Device = PairedPhone;

    // What the store keeps its phones in; without defaults it keeps them in memory only.
    struct Services {
        Defaults* defaults = nullptr;
        const KeychainStore* keychain = nullptr;
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
        // Tells the call worker a phone is gone.
        std::function<void(const Device&)> unregister = [](const Device&) {};
    };

    static inline const QString defaultsKey = QStringLiteral("phoneDevices");
    static inline const QString keychainService = QStringLiteral("Mirovanti.PhoneDevices");
    // How long a code is accepted, and how many wrong codes end its pairing.
    static constexpr int codeSeconds = 300;
    static constexpr int wrongCodesAllowed = 5;

    static PhoneAuth& shared();

    // Phones in memory only.
    explicit PhoneAuth(QObject* parent = nullptr);
    explicit PhoneAuth(Services services, QObject* parent = nullptr);

    const std::vector<Device>& devices() const { return m_devices; }
    // The user-defaults key a stored list that could not be read was kept
    // under; the pane that lists the phones says so once and clears it.
    QString unreadableValue;
    // Phones that could not be read and are kept as they are, until the
    // phones list has said so.
    QString keptNotice;
    const std::optional<QString>& pairingCode() const { return m_pairingCode; }
    const std::optional<QDateTime>& pairingExpires() const { return m_pairingExpires; }
    // The secrets have been read from the keychain (at once without one).
    bool isLoaded() const { return m_loaded; }
    // The same, from any thread: until then no token can be judged.
    bool tokensRead() const;
    // A paired phone's token was not kept over a restart: that phone must pair again.
    bool forgotAPhone() const;

    // Shows a new code (replacing any earlier one) for codeSeconds.
    QString beginPairing();
    void cancelPairing();
    // The new phone when the code is the one on show; a success and the
    // last allowed wrong code both end the pairing.
    std::optional<Device> redeem(const QString& code, const QString& deviceName);
    // The last pairing ended on too many wrong codes, and no new code shows
    // yet. Any thread.
    bool endedByWrongCodes() const { return m_endedByWrongCodes; }
    // A code shows, perhaps just past its time. Any thread: without one no
    // pairing request can succeed, so it is answered without the GUI thread.
    bool codeShows() const { return m_codeShows; }
    // A new phone with fresh secrets, appended to the paired ones.
    Device mint(const QString& deviceName, const std::optional<QString>& linkedEmail = std::nullopt);
    // Whether the token is a paired phone's; notes when it was last seen
    // (to the minute).
    bool isValid(const QString& token);
    // The paired phone the token belongs to.
    std::optional<QUuid> deviceFor(const QString& token);
    // From any thread, as of the list's last change, noting nothing: the
    // paired phone the token belongs to, and whether a refusal of the token
    // should tell its phone to pair again.
    std::optional<QUuid> knownDevice(const QString& token) const;
    bool isForgotten(const QString& token) const;
    // Forgets every phone with the id, at once and without asking.
    virtual void revoke(const QUuid& id);
    // Waits until every keychain write and delete asked for so far is done (for tests).
    void flushKeychain();

    // The code a random number shows: six digits, zero-padded.
    static QString codeOf(quint32 random);

Q_SIGNALS:
    void changed();
    void pairingChanged();
    // The phone's requests are refused from now on; its open streams end.
    void revoked(const QUuid& id);

protected:
    void setDevices(const std::vector<Device>& devices);

private:
    // What other threads judge tokens by.
    struct Snapshot {
        std::vector<std::pair<QString, QUuid>> tokens;
        // Of the tokens of phones forgotten over a restart.
        QSet<QString> forgottenDigests;
        bool loaded = false;
    };

    void load();
    void save();
    // The list alone, into the defaults.
    void writeList();
    // Publishes the snapshot; after every change of the tokens or of what is loaded.
    void publish();
    void writeSecrets(const Device& device);

    Services m_services;
    std::vector<Device> m_devices;
    // The phones that could not be read, written back with every save.
    KeptRecords m_keptDevices;
    std::optional<QString> m_pairingCode;
    std::optional<QDateTime> m_pairingExpires;
    int m_wrongCodes = 0;
    std::atomic<bool> m_endedByWrongCodes = false;
    std::atomic<bool> m_codeShows = false;
    QTimer m_expiry;
    bool m_loaded = false;
    // Phones whose secrets the keychain does not hold yet.
    QSet<QUuid> m_unsaved;
    // Of those, the ones whose last keychain write failed: their token's
    // SHA-256 goes into the list, so that after a restart that loses the
    // token its phone can still be told to pair again.
    QSet<QUuid> m_unkept;
    QHash<QUuid, QString> m_tokenDigests;
    mutable std::mutex m_snapshotMutex;
    std::shared_ptr<const Snapshot> m_snapshot = std::make_shared<Snapshot>();
};

} // namespace mirovanti
