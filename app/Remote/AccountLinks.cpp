#include "app/Remote/AccountLinks.h"

#include "core/Foundation/Defaults.h"
#include "core/Foundation/Error.h"

#include <QPromise>
#include <QSysInfo>

namespace mirovanti {

namespace {

const QString kAccountServiceMissing = QStringLiteral("The account service is not available in this version.");

} // namespace

AccountLinks& AccountLinks::shared()
{
    static AccountLinks links(Defaults::standard());
    return links;
}

AccountLinks::AccountLinks(Defaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_computerName(defaults.storedString(QLatin1String(computerNameKey)).value_or(QSysInfo::machineHostName()))
{
}

void AccountLinks::setComputerName(const QString& name)
{
    if (name == m_computerName)
        return;
    m_computerName = name;
    m_defaults.setValue(QLatin1String(computerNameKey), name);
    Q_EMIT changed();
}

QFuture<std::vector<AccountLinks::Computer>> AccountLinks::computers()
{
    QPromise<std::vector<Computer>> promise;
    promise.start();
    promise.setException(std::make_exception_ptr(Error(kAccountServiceMissing)));
    promise.finish();
    return promise.future();
}

QFuture<void> AccountLinks::updateComputer()
{
    setLastError(kAccountServiceMissing);
    return QtFuture::makeReadyFuture();
}

void AccountLinks::setComputerID(const QString& id)
{
    m_computerID = id;
}

void AccountLinks::setRegistered(bool registered)
{
    if (registered == m_registered)
        return;
    m_registered = registered;
    Q_EMIT changed();
}

void AccountLinks::setLastError(const std::optional<QString>& error)
{
    if (error == m_lastError)
        return;
    m_lastError = error;
    Q_EMIT changed();
}

void AccountLinks::setPending(const std::vector<LinkRequest>& pending)
{
    if (pending == m_pending)
        return;
    m_pending = pending;
    Q_EMIT changed();
}

} // namespace mirovanti
