#include "app/Brisenta/BrisentaCloud.h"

namespace mirovanti {

BrisentaCloud& BrisentaCloud::shared()
{
    static BrisentaCloud* account = new BrisentaCloud;
    return *account;
}

void BrisentaCloud::setSignedIn(bool signedIn)
{
    if (m_signedIn == signedIn)
        return;
    m_signedIn = signedIn;
    Q_EMIT signedInChanged();
}

} // namespace mirovanti
