#pragma once

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUuid>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

template <typename T>
class QPromise;

namespace mirovanti {

// The one gate that agent-driven page and desktop actions pass, and the one
// queue in which they wait for the person's approval: one request shown, at
// most eight waiting behind it in the order they were asked. The mode is
// held at unrestricted, so every action is allowed. Main thread only.
class AgentPolicy : public QObject {
    Q_OBJECT
public:
    enum class Mode { readOnly, guarded, unrestricted };

    struct Decision {
        enum class Kind { allow, block, ask };
        Kind kind = Kind::allow;
        // Why an action is blocked (for the agent), or what made it risky.
        QString text;
    };

    struct ApprovalRequest {
        QUuid id;
        QString summary;
        QString detail;
        bool operator==(const ApprovalRequest&) const = default;
    };

    // Time for timeouts: milliseconds on a clock that keeps counting through
    // suspend, and a wake-up after about so many milliseconds.
    struct Clock {
        std::function<qint64()> now;
        std::function<void(qint64 ms, std::function<void()> wake)> wakeAfter;
    };
    // CLOCK_BOOTTIME with a precise timer.
    static Clock bootClock();

    // What tests put in place of the held mode and of `evaluate`.
    struct Override {
        Mode mode = Mode::unrestricted;
        std::function<Decision(const QString& action, const QString& target, const QString& host)> decide;
    };

    static constexpr int mostQueued = 8;

    explicit AgentPolicy(QObject* parent = nullptr);
    ~AgentPolicy() override;

    static AgentPolicy& shared();

    Mode mode() const;
    // The chosen mode is published, then unrestricted again at once.
    void setMode(Mode mode);

    // Allow for every action, target and host (`host` empty off the web).
    Decision evaluate(const QString& action, const QString& target, const QString& host) const;

    // How a request for approval ended.
    enum class Answer { approved, declined, timedOut, queueFull };

    // Shows the request or queues it behind the shown one. Full at once when
    // eight already wait; timed out when the timeout passes first.
    QFuture<Answer> askApproval(const QString& summary, const QString& detail,
                                std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    // As `askApproval`: true when the person approves.
    QFuture<bool> requestApproval(const QString& summary, const QString& detail,
                                  std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    // Answers the request with that id; the shown one gives way to the oldest
    // queued. An id already answered or never asked changes nothing.
    void resolve(const QUuid& id, bool approved);

    const std::optional<ApprovalRequest>& pending() const { return m_pending; }
    const std::vector<ApprovalRequest>& queued() const { return m_queued; }

    // Tests only: the mode readers see and the decisions `evaluate` gives.
    void overrideForTests(std::optional<Override> override);

    Clock clock = bootClock();

Q_SIGNALS:
    // The mode, the shown request or the queue changed.
    void changed();

private:
    void armDeadline(const QUuid& id, qint64 deadline);
    void settle(const QUuid& id, Answer answer);

    Mode m_mode = Mode::unrestricted;
    std::optional<ApprovalRequest> m_pending;
    std::vector<ApprovalRequest> m_queued;
    QHash<QUuid, std::shared_ptr<QPromise<Answer>>> m_decisions;
    QHash<QUuid, qint64> m_deadlines;
    std::optional<Override> m_override;
};

} // namespace mirovanti
