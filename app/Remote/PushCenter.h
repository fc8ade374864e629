#pragma once

// The legacy phone notifications: finished replies posted to this computer's
// ntfy topic, which the phone's ntfy app follows. A burst of notifications is
// held for a few seconds and sent as one message per chat. The topic works as
// a password, so it lives in the keychain. Main thread.

#include "app/Remote/PhoneCallerTransport.h"
#include "core/Foundation/TimerClock.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

namespace mirovanti {

class Defaults;
class KeychainReach;
class KeychainStore;

class Notifier {
public:
    virtual ~Notifier() = default;
    // True when delivered, or when there was nothing to deliver; never fails.
    virtual QFuture<bool> send(const QString& title, const QString& body, const std::optional<QString>& deepLink) const = 0;
};

class NtfyNotifier : public Notifier {
public:
    static constexpr int timeoutMs = 15000;

    NtfyNotifier(QString topic, QUrl server, std::shared_ptr<PhoneCallerTransport> transport);
    QFuture<bool> send(const QString& title, const QString& body, const std::optional<QString>& deepLink) const override;

    // Printable ASCII as it is, anything else as one RFC 2047 encoded word.
    static QString headerSafe(const QString& text);

    QString topic;
    QUrl server;

private:
    std::shared_ptr<PhoneCallerTransport> m_transport;
};

class SilentNotifier : public Notifier {
public:
    QFuture<bool> send(const QString&, const QString&, const std::optional<QString>&) const override;
};

class PushCenter : public QObject {
    Q_OBJECT
public:
    struct Alert {
        QString title;
        QString body;
        bool operator==(const Alert&) const = default;
    };

    struct Services {
        Defaults* defaults = nullptr;
        const KeychainStore* keychain = nullptr;
        // A topic the keychain did not give at the start is read again once this says it answers.
        KeychainReach* reach = nullptr;
        std::shared_ptr<PhoneCallerTransport> transport;
        TimerClock clock = TimerClock::system();
    };

    static inline const QString enabledKey = QStringLiteral("phonePushEnabled");
    static inline const QString topicKey = QStringLiteral("phonePushTopic");
    static inline const QString serverKey = QStringLiteral("phonePushServer");
    static inline const QString keychainService = QStringLiteral("Mirovanti.PhonePush");
    static inline const QString defaultServer = QStringLiteral("https://ntfy.sh");
    static constexpr qint64 flushMs = 3000;

    static PushCenter& shared();
    explicit PushCenter(Services services, QObject* parent = nullptr);

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    // This computer's topic; one in memory only while the keychain cannot be read.
    const QString& topic() const { return m_topic; }
    const std::optional<QString>& lastResult() const { return m_lastResult; }
    // The ntfy server, from the settings (scheme and host).
    QUrl server() const;
    // Chats the phone is showing right now: no notification for them.
    QSet<QString> watched;
    // The notification of each chat that waits for the next flush.
    const QHash<QString, Alert>& pending() const { return m_pending; }

    void notify(const QString& conversation, const QString& title, const QString& body);
    void rotateTopic();
    // The sender for the switch and topic as they are now.
    std::shared_ptr<const Notifier> notifier() const;

    // "mirovanti-" and 32 random lower-case hex digits.
    static QString freshTopic();

Q_SIGNALS:
    void changed();

private:
    void flush();
    void sendNext(std::shared_ptr<std::vector<std::pair<QString, Alert>>> entries, std::size_t index);
    void readTopic();
    void storeTopic();

    Services m_services;
    bool m_enabled = false;
    QString m_topic;
    // The keychain has answered for the topic.
    bool m_topicRead = false;
    std::optional<QString> m_lastResult;
    QHash<QString, Alert> m_pending;
    std::shared_ptr<void> m_flushTimer;
};

} // namespace mirovanti
