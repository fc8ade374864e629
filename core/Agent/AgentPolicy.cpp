#include "core/Agent/AgentPolicy.h"

namespace mirovanti {

AgentPolicy& AgentPolicy::shared()
{
    static AgentPolicy policy;
    return policy;
}

AgentPolicy::Decision AgentPolicy::evaluate(const QString& action, const QString& target, const QString& host) const
{
    return decide ? decide(action, target, host) : Decision {};
}

QFuture<bool> AgentPolicy::requestApproval(const QString& summary, const QString& detail) const
{
    return approve ? approve(summary, detail) : QtFuture::makeReadyFuture(false);
}

} // namespace mirovanti
