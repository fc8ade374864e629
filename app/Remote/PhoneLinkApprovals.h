#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <optional>

namespace mirovanti {

class AccountLinks;
struct LinkRequest;

// What this computer is doing about each phone link request: deciding it, or
// the error of its last attempt. Approving is not part of the program yet.
class PhoneLinkApprovals : public QObject {
    Q_OBJECT
public:
    static PhoneLinkApprovals& shared();

    explicit PhoneLinkApprovals(QObject* parent = nullptr);

    bool deciding(const QString& requestID) const { return m_deciding.value(requestID); }
    std::optional<QString> error(const QString& requestID) const;
    // Allows the request for this computer again.
    virtual void allow(const LinkRequest& request, AccountLinks& links);

Q_SIGNALS:
    void changed();

protected:
    void setDeciding(const QString& requestID, bool deciding);
    void setError(const QString& requestID, const std::optional<QString>& error);

private:
    QHash<QString, bool> m_deciding;
    QHash<QString, QString> m_errors;
};

} // namespace mirovanti
