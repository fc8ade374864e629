#pragma once

// Alerts on the paired phones, through the call worker, when a conversation
// needs an answer, finished its turn, failed or is blocked. The turn engine
// calls in at fixed points of a turn; an alert is held a moment (and spaced
// per conversation) and checked again before it goes out. Every skip and
// outcome is one line of the phone log. Main thread.

#include "core/Foundation/TimerClock.h"
#include "app/Remote/PhoneCaller.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

namespace mirovanti {

class Defaults;

// The events already alerted in each conversation's turn, and when each
// conversation last alerted (milliseconds of the alerts' clock).
struct PhonePushGate {
    QHash<QString, QSet<QString>> seen;
    QHash<QString, qint64> sent;

    // Whether the event is new in the conversation's turn; records it.
    bool insert(const QString& chat, const QString& event);
    // Seconds until the conversation may alert again.
    double delay(const QString& chat, qint64 nowMs) const;
};

class PhonePush : public QObject {
    Q_OBJECT
public:
    enum class Kind { waiting, finished, error, blocked };

    static inline const QString enabledKey = QStringLiteral("phoneAlert.enabled");
    static inline const QString waitingKey = QStringLiteral("phoneAlert.waiting");
    static inline const QString finishedKey = QStringLiteral("phoneAlert.finished");
    static inline const QString errorsKey = QStringLiteral("phoneAlert.errors");
    static constexpr qint64 holdMs = 300;
    static constexpr qint64 spacingMs = 30000;

    static PhonePush& shared();
    PhonePush(Defaults& defaults, PhoneCaller& caller, TimerClock clock = TimerClock::system(), QObject* parent = nullptr);

    bool enabled() const { return m_enabled; }
    bool waiting() const { return m_waiting; }
    bool finished() const { return m_finished; }
    bool errors() const { return m_errors; }
    void setSwitches(bool enabled, bool waiting, bool finished, bool errors);
    const std::optional<QString>& lastError() const { return m_lastError; }
    const PhonePushGate& gate() const { return m_gate; }
    // Whether the conversation has an alert held.
    bool isHolding(const QUuid& conversation) const { return m_pending.contains(chatKey(conversation)); }

    bool allows(Kind kind) const;

    // The hook points of a turn.
    void emitAlert(const QUuid& conversation, Kind kind, const QString& event, const QString& body);
    void began(const QUuid& conversation);
    void ended(const QUuid& conversation, bool cancelled, bool failed);

    static QString title(Kind kind, const QString& project, const std::optional<QString>& thread);
    // Markdown made one line, cut to `limit` characters at a word.
    static QString brief(const QString& text, int limit);

Q_SIGNALS:
    // An alert was asked for, before any check.
    void alert(const QUuid& conversation, mirovanti::PhonePush::Kind kind, const QString& event, const QString& body);
    void changed();

private:
    struct Held {
        Kind kind;
        QString body;
    };

    static QString chatKey(const QUuid& conversation);
    void log(Kind kind, const QString& chat, const QString& rest) const;
    void deliver(const QUuid& conversation, quint64 ticket);
    void send(const QString& chat, Kind kind, const PhoneCaller::WorkerAPI& worker, std::vector<PairedPhone> phones,
              std::size_t index, const Json& alert);
    void save();

    Defaults& m_defaults;
    PhoneCaller& m_caller;
    TimerClock m_clock;
    bool m_enabled = true;
    bool m_waiting = true;
    bool m_finished = true;
    bool m_errors = true;
    std::optional<QString> m_lastError;
    PhonePushGate m_gate;
    // The held alert of each conversation, by the ticket its wake-up carries.
    QHash<QString, std::pair<quint64, Held>> m_pending;
    // The wake-up of each held alert; a newer one replaces it.
    QHash<QString, std::shared_ptr<void>> m_holds;
    quint64 m_lastTicket = 0;
};

} // namespace mirovanti
