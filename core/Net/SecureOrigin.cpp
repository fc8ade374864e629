/*
 * Judges a URL by its scheme and host text alone, with no name lookup: http to LOCALHOST passes,
 * http to another name fails.
 */
#include "core/Net/SecureOrigin.h"

#include <QHostAddress>

namespace mirovanti {

bool isLoopbackHost(const QString& host)
{
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback();
}

bool isSecureOrigin(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (url.host().isEmpty())
        return false;
    return scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopbackHost(url.host()));
}

} // namespace mirovanti
