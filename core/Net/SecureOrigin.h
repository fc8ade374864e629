#pragma once

#include <QString>
#include <QUrl>

namespace mirovanti {

// "localhost" in any case, or a loopback address.
bool isLoopbackHost(const QString& host);
// An address a credential may travel to: https with a host, or http to
// this computer.
bool isSecureOrigin(const QUrl& url);

} // namespace mirovanti
