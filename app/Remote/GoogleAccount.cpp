#include "app/Remote/GoogleAccount.h"

namespace mirovanti {

namespace {

std::unique_ptr<GoogleAccount>& sharedGoogleAccount()
{
    static std::unique_ptr<GoogleAccount> account;
    return account;
}

} // namespace

GoogleAccount& GoogleAccount::shared()
{
    std::unique_ptr<GoogleAccount>& account = sharedGoogleAccount();
    if (!account)
        account = std::make_unique<GoogleAccount>();
    return *account;
}

void GoogleAccount::install(std::unique_ptr<GoogleAccount> account)
{
    sharedGoogleAccount() = std::move(account);
}

GoogleAccount::GoogleAccount(QObject* parent)
    : QObject(parent)
{
}

QFuture<void> GoogleAccount::signIn(QWidget*)
{
    setLastError(QStringLiteral("Google sign-in is not available in this version."));
    return QtFuture::makeReadyFuture();
}

QFuture<void> GoogleAccount::signOut()
{
    setProfile(std::nullopt);
    return QtFuture::makeReadyFuture();
}

void GoogleAccount::setProfile(const std::optional<Profile>& profile)
{
    if (profile == m_profile)
        return;
    m_profile = profile;
    Q_EMIT changed();
}

void GoogleAccount::setLastError(const std::optional<QString>& error)
{
    if (error == m_lastError)
        return;
    m_lastError = error;
    Q_EMIT changed();
}

} // namespace mirovanti
