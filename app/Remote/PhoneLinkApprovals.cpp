#include "app/Remote/PhoneLinkApprovals.h"

#include "app/Remote/AccountLinks.h"

namespace mirovanti {

PhoneLinkApprovals& PhoneLinkApprovals::shared()
{
    static PhoneLinkApprovals approvals;
    return approvals;
}

PhoneLinkApprovals::PhoneLinkApprovals(QObject* parent)
    : QObject(parent)
{
}

std::optional<QString> PhoneLinkApprovals::error(const QString& requestID) const
{
    const auto found = m_errors.constFind(requestID);
    return found == m_errors.cend() ? std::nullopt : std::optional(*found);
}

void PhoneLinkApprovals::allow(const LinkRequest& request, AccountLinks&)
{
    setError(request.id, QStringLiteral("Linking phones is not available in this version."));
}

void PhoneLinkApprovals::setDeciding(const QString& requestID, bool deciding)
{
    m_deciding.insert(requestID, deciding);
    Q_EMIT changed();
}

void PhoneLinkApprovals::setError(const QString& requestID, const std::optional<QString>& error)
{
    if (error)
        m_errors.insert(requestID, *error);
    else
        m_errors.remove(requestID);
    Q_EMIT changed();
}

} // namespace mirovanti
