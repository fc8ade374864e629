#pragma once

// The phone caller: the call worker's address and this computer's secret at
// it, the evening call's time, and the requests that register phones there,
// remove them and drain the messages they left. The worker is used over
// https only, or http to this machine; any other address counts as not set.
// Every worker operation reports through lastError and lastResult. Main thread.

#include "app/Remote/PhoneCallerTransport.h"
#include "core/Foundation/Error.h"
#include "core/Foundation/FutureWaiters.h"
#include "core/Foundation/Json.h"
#include "core/Phone/PairedPhone.h"
#include "core/Voice/LiveVoiceToken.h"

#include <QDBusConnection>
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <chrono>
#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace mirovanti {

class Defaults;
class HostPhoneRegistration;
class KeychainStore;
class PushCenter;
class SleepWatch;

class PhoneCaller : public QObject {
    Q_OBJECT
public:
    static inline const QString workerURLKey = QStringLiteral("phoneCall.workerURL");
    static inline const QString formerSecretKey = QStringLiteral("phoneCall.macSecret");
    static inline const QString eveningEnabledKey = QStringLiteral("phoneCall.eveningEnabled");
    static inline const QString eveningHourKey = QStringLiteral("phoneCall.eveningHour");
    static inline const QString eveningMinuteKey = QStringLiteral("phoneCall.eveningMinute");
    static inline const QString quietWeekdaysKey = QStringLiteral("phoneCall.quietWeekdays");
    static inline const QString keychainService = QStringLiteral("Mirovanti.PhoneCaller");
    static inline const QString secretAccount = QStringLiteral("macSecret");
    // The companion app's identifier at the worker's push service.
    static inline const QString phoneAppBundleID = QStringLiteral("app.mirovanti.phone");
    static constexpr int requestTimeoutMs = 20000;
    static inline const QString voiceModel = QStringLiteral("gemini-3.8-live");
    // The longest brief a summary carries, in UTF-8 bytes.
    static constexpr qsizetype briefBytes = 24000;
    static inline const QString notConfiguredText
        = QStringLiteral("Set the call worker's address and this computer's secret first.");

    // What it works with; the shared caller's are the program's own.
    struct Services {
        Defaults* defaults = nullptr;
        const KeychainStore* keychain = nullptr;
        std::shared_ptr<PhoneCallerTransport> transport;
        std::function<std::vector<PairedPhone>()> devices = [] { return std::vector<PairedPhone>(); };
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
        // One call after a delay: the upload, drain and pre-call timers.
        std::function<std::shared_ptr<void>(std::chrono::milliseconds, std::function<void()>)> after;
        // The same on a clock that counts through sleep: the wait after the pre-call upload.
        std::function<std::shared_ptr<void>(std::chrono::milliseconds, std::function<void()>)> afterAwakeOrAsleep;
        // Where logind announces sleep and wake.
        std::function<QDBusConnection()> sleepBus = [] { return QDBusConnection::systemBus(); };
        // Starts the phone-linking service.
        std::function<void()> startLinks = [] {};
    };

    // A client for the current address and secret; keeps nothing between requests.
    struct WorkerAPI {
        // An answer outside 2xx.
        struct Failure : Error {
            explicit Failure(int status);
            int status;
        };

        QUrl base;
        QString secret;
        std::shared_ptr<PhoneCallerTransport> transport;

        // The answer's body; fails with Failure, or the transport's error.
        QFuture<QByteArray> send(const QByteArray& method, const QString& path,
                                 const std::optional<Json>& body = std::nullopt) const;
        // The phone's queued entries; a malformed answer is an empty queue.
        QFuture<std::vector<Json>> queue(const QUuid& phone) const;
        // Whether the worker rang the phone.
        QFuture<bool> call(const QUuid& phone) const;

        static std::vector<Json> queueEntries(const QByteArray& answer);
        static bool callSent(const QByteArray& answer);
    };

    // A phone's message as it opens: "v", "at", optional "project", "text".
    struct QueueItem {
        int v = 1;
        QString at;
        std::optional<QString> project;
        QString text;
        // None unless every required member has its type.
        static std::optional<QueueItem> decode(const QByteArray& plaintext);
    };

    static PhoneCaller& shared();
    explicit PhoneCaller(Services services, QObject* parent = nullptr);
    ~PhoneCaller() override;

    // Gives the hosts' phone registration the address typed here.
    void shareWorkerAddress(HostPhoneRegistration& registration);

    const QString& workerURL() const { return m_workerURL; }
    void setWorkerURL(const QString& address);
    const QString& macSecret() const { return m_macSecret; }
    void setMacSecret(const QString& secret);
    bool eveningEnabled() const { return m_eveningEnabled; }
    void setEveningEnabled(bool enabled);
    int eveningHour() const { return m_eveningHour; }
    int eveningMinute() const { return m_eveningMinute; }
    void setEveningTime(int hour, int minute);
    // Weekdays without a call: 1 Sunday … 7 Saturday.
    const QSet<int>& quietWeekdays() const { return m_quietWeekdays; }
    void setQuietWeekdays(const QSet<int>& weekdays);
    const std::optional<QString>& lastError() const { return m_lastError; }
    const std::optional<QString>& lastResult() const { return m_lastResult; }

    std::shared_ptr<PhoneCallerTransport> transport;
    std::function<std::vector<PairedPhone>()> devices;
    // Hands a phone's message to a conversation; false when none can take it now.
    std::function<bool(const std::optional<QString>& project, const QString& text)> deliver;
    std::function<QDateTime()> now;
    // The Gemini key, read off the GUI thread; none when none is saved or it cannot be read.
    std::function<std::optional<QString>()> voiceKey;
    LiveVoiceToken::Transport tokenTransport;
    // Tells the day's summary another way when no phone could be rung.
    std::function<QFuture<void>(const QString& spoken)> fallback;

    bool isConfigured() const;
    std::optional<WorkerAPI> api() const;
    // The next evening call, on local time; none when every day is quiet.
    std::optional<QDateTime> nextCall() const;

    // Registers the phone at the worker; nothing without a worker or a device secret.
    QFuture<void> registerDevice(const PairedPhone& phone);
    // Drains the phone's queue, then removes it from the worker.
    QFuture<void> unregisterDevice(const PairedPhone& phone);
    // Drains every paired phone's queue. Drains run one at a time; one asked
    // for while another waits joins it.
    QFuture<void> drainQueue();

    // Seals today's summary for every phone with a call key and uploads it;
    // `refresh` rebuilds the digest even when the day's facts are unchanged.
    QFuture<void> upload(bool refresh);
    // Uploads when the evening call is on, the worker is set and the day's
    // facts changed since the last upload that completed.
    QFuture<void> uploadIfChanged();
    // The summary with a voice token for the call at `deliverAt` under
    // "liveToken"; unchanged without a key. Fails as the minting does.
    QFuture<Json> voicePayload(const Json& summary, const QDateTime& deliverAt, const QDateTime& at);
    const std::optional<QString>& lastUploadedRaw() const { return m_lastUploadedRaw; }

    // Starts the phone-linking service (every time) and, once, the timers of
    // uploads and drains and the watch on sleep and wake.
    void start();
    // When the pre-call timer fires; none while none is armed.
    const std::optional<QDateTime>& preCallAt() const { return m_preCallAt; }
    // Rings every phone with a call key now; true when one was rung.
    QFuture<bool> callNow();
    // The spoken summary as an ntfy notification, when those are on.
    static QFuture<void> notifyByNtfy(const PushCenter& push, const QString& spoken);
    // At most `briefBytes` of UTF-8, never splitting a character.
    static QString cutBrief(const QString& brief);

    // The error as the worker messages word it.
    static QString describe(const std::exception_ptr& error);
    // The current worker for an address of a retired worker; none otherwise.
    static std::optional<QString> migratedWorkerURL(const QString& stored);
    // Gives the text to the named project's main conversation (the first
    // project's when none is named); a name that matches no project leaves a
    // note there instead. False when nothing can take it now.
    static bool deliverToMainSession(const std::optional<QString>& project, const QString& text);

Q_SIGNALS:
    void changed();

private:
    struct DrainJob {
        std::optional<PairedPhone> phone; // none: every phone
        std::optional<WorkerAPI> api;
        std::shared_ptr<FutureWaiters<void>> done;
    };

    void save();
    void setLastError(const std::optional<QString>& text);
    void setLastResult(const QString& text);
    void reschedule();
    void repeat(std::size_t slot, std::chrono::milliseconds period, std::function<void()> work);
    struct UploadJob;
    QFuture<void> uploadDigest(std::shared_ptr<UploadJob> job, const Json& digest);
    QFuture<void> uploadPhones(std::shared_ptr<UploadJob> job, std::size_t index);
    QFuture<bool> ring(std::vector<PairedPhone> phones, std::size_t index, const WorkerAPI& worker, bool rung);
    QFuture<void> queueDrain(DrainJob job);
    void runNextDrain();
    QFuture<void> drainPhones(std::vector<PairedPhone> phones, std::size_t index, const WorkerAPI& api);
    QFuture<void> drain(const PairedPhone& phone, const WorkerAPI& api);
    QFuture<void> drainEntries(const PairedPhone& phone, const WorkerAPI& api, const QByteArray& key,
                               std::shared_ptr<const std::vector<Json>> entries, std::size_t index);

    Services m_services;
    QString m_workerURL;
    QString m_macSecret;
    bool m_eveningEnabled = false;
    int m_eveningHour = 21;
    int m_eveningMinute = 0;
    QSet<int> m_quietWeekdays;
    std::optional<QString> m_lastError;
    std::optional<QString> m_lastResult;
    std::deque<DrainJob> m_drains;
    bool m_draining = false;
    std::optional<QString> m_lastUploadedRaw;
    bool m_started = false;
    std::vector<std::shared_ptr<void>> m_timers;
    std::shared_ptr<void> m_preCall;
    std::optional<QDateTime> m_preCallAt;
    std::shared_ptr<void> m_afterCall;
    std::unique_ptr<SleepWatch> m_sleep;
};

} // namespace mirovanti
