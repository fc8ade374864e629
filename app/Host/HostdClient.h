#pragma once

#include "Host/HostdInfo.h"

#include <QFuture>

namespace mirovanti {

// The client of one host daemon: its HTTP requests with the host's bearer
// token. Failures are HostErrors (notFound for a path the host does not have).
class HostdClient {
public:
    virtual ~HostdClient() = default;
    // GET "/host/info".
    virtual QFuture<HostdInfo> info() = 0;
    // A request with a JSON body; the reply's bytes.
    virtual QFuture<QByteArray> sendJSON(const QString& method, const QString& path, const Json& body) = 0;
};

} // namespace mirovanti
