#pragma once

#include "app/Web/BrowserAgentActivity.h"

#include <QString>
#include <optional>

namespace mirovanti::BrowserBridge {

// Whether the browser agent's command runs now, waits for the person, or is
// refused, by the mode the person chose; reading commands always run.
struct GateDecision {
    enum class Kind { allow, ask, refuse };
    Kind kind = Kind::allow;
    QString reason;
    friend bool operator==(const GateDecision&, const GateDecision&) = default;
};

GateDecision gateDecision(const QString& command, const std::optional<QString>& url,
                          const std::optional<QString>& currentURL, BrowserAgentActivity::Mode mode);
// The first word of the target, else of the host, that tells the person why
// an action may matter ("buy", "bank", …); it never changes the decision.
std::optional<QString> matchedRule(const QString& target, const QString& host);
// The last of at most two pieces of "role name": the element's name.
QString elementName(const QString& description);
// What the person is asked to approve.
QString approvalSummary(const QString& command, const QString& element, const QString& value, const QString& place,
                        const QString& host, qint64 index);
// The host and path of the address as the browser would open it; the text
// itself when it opens nothing.
QString place(const QString& address);
QString hostOf(const QString& address);

} // namespace mirovanti::BrowserBridge
