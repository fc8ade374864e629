#pragma once

#include <QFuture>
#include <QString>
#include <functional>

namespace mirovanti {

// The gate that agent-driven page and desktop actions pass when no browser
// agent conversation decides for them. The mode is held at unrestricted, so
// every action is allowed; tests set another mode, and stand in for a policy
// that asks and for the person who answers. Main thread.
struct AgentPolicy {
    enum class Mode { readOnly, guarded, unrestricted };

    struct Decision {
        enum class Kind { allow, block, ask };
        Kind kind = Kind::allow;
        // Why an action is blocked, or the summary the person is asked with.
        QString text;
    };

    static AgentPolicy& shared();

    Mode mode = Mode::unrestricted;
    // What a policy that blocks or asks answers; none allows everything.
    std::function<Decision(const QString& action, const QString& target, const QString& host)> decide;
    // The person's answer; none declines, since no one can be asked yet.
    std::function<QFuture<bool>(const QString& summary, const QString& detail)> approve;

    Decision evaluate(const QString& action, const QString& target, const QString& host) const;
    QFuture<bool> requestApproval(const QString& summary, const QString& detail) const;
};

} // namespace mirovanti
