#pragma once

// The one pick the design agent waits for: a title and the options shown to
// the person as cards on the canvas. It ends exactly once: an option chosen,
// the picker dismissed, a newer pick in its place, or its time run out. The
// time counts while the machine sleeps. Main thread.

#include <QObject>
#include <QString>
#include <QUuid>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace mirovanti {

struct BrisentaPickOption {
    QString id;
    QString label;
    std::optional<QString> note;
    std::optional<QString> imageURL;

    bool operator==(const BrisentaPickOption&) const = default;
};

class BrisentaPicker : public QObject {
    Q_OBJECT
public:
    struct Request {
        QUuid id;
        QString title;
        std::vector<BrisentaPickOption> options;

        bool operator==(const Request&) const = default;
    };

    struct Outcome {
        enum class Kind { chose, cancelled, superseded, timedOut };
        Kind kind;
        // The chosen option's id.
        QString id;

        static Outcome chose(const QString& id) { return { Kind::chose, id }; }
        static Outcome cancelled() { return { Kind::cancelled, {} }; }
        static Outcome superseded() { return { Kind::superseded, {} }; }
        static Outcome timedOut() { return { Kind::timedOut, {} }; }
        bool operator==(const Outcome&) const = default;
    };

    using Answer = std::function<void(const Outcome&)>;
    // Runs `work` on the context's thread once `delay` has passed, unless the context went.
    using Timer = std::function<void(std::chrono::milliseconds delay, QObject* context, std::function<void()> work)>;
    // Time since boot, suspended stretches included.
    using Clock = std::function<std::chrono::milliseconds()>;

    static BrisentaPicker& shared();
    explicit BrisentaPicker(QObject* parent = nullptr);

    // Ends a pending pick as superseded, then shows this one; `answer` is
    // called once, when it ends.
    void present(const QString& title, std::vector<BrisentaPickOption> options, double timeoutSeconds, Answer answer);
    const std::optional<Request>& request() const { return m_request; }
    // Ends the pick `requestID` names; any other id (a late click on a card
    // of an ended pick) does nothing.
    void finish(const QUuid& requestID, const Outcome& outcome);

    // The wait's clock and timer; the machine's boot-time clock and QTimer by
    // default (tests bring their own).
    Clock clock;
    Timer timer;

Q_SIGNALS:
    void requestChanged();

private:
    void end(const Outcome& outcome);
    // Suspended time is not seen by timers, so the wait looks at the clock
    // again at least every `recheck`.
    void waitFor(const QUuid& requestID);

    std::optional<Request> m_request;
    Answer m_answer;
    std::optional<std::chrono::milliseconds> m_deadline;
};

} // namespace mirovanti
