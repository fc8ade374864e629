#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace mirovanti {

// One card of a pick question.
struct DesignPickOption {
    QString id;
    QString label;
    std::optional<QString> note;
    // A file or a web address.
    std::optional<QUrl> image;
    bool operator==(const DesignPickOption&) const = default;
};

// A design agent's pick question waiting for the person: one pending request
// at a time, resolved by a choice, a dismissal, a newer question or its
// time-out. Main thread only.
class DesignPicker : public QObject {
    Q_OBJECT
public:
    struct Request {
        QUuid id;
        QString title;
        std::vector<DesignPickOption> options;
        bool operator==(const Request&) const = default;
    };

    struct Outcome {
        enum class Kind { chose, cancelled, superseded, timedOut };
        Kind kind = Kind::cancelled;
        // The chosen option's id.
        QString id;
        static Outcome chose(const QString& id) { return { Kind::chose, id }; }
        bool operator==(const Outcome&) const = default;
    };

    // Calls `work` once after `delay` unless the handle is let go first.
    using Clock = std::function<std::shared_ptr<void>(std::chrono::milliseconds delay, std::function<void()> work)>;

    // The clock counts time the machine sleeps (CLOCK_BOOTTIME) unless another is given.
    explicit DesignPicker(Clock clock = {});

    static DesignPicker& shared();

    // Supersedes the pending request, publishes the new one and calls
    // `resume` once with its outcome, after `request` is none again.
    void present(const QString& title, const std::vector<DesignPickOption>& options, double timeoutSeconds,
                 std::function<void(Outcome)> resume);
    void choose(const QString& id);
    void cancel();
    const std::optional<Request>& request() const { return m_request; }

Q_SIGNALS:
    void requestChanged();

private:
    void finish(const Outcome& outcome);
    void expire(const QUuid& id);

    Clock m_clock;
    std::optional<Request> m_request;
    std::function<void(Outcome)> m_continuation;
    std::shared_ptr<void> m_timeout;
};

} // namespace mirovanti
