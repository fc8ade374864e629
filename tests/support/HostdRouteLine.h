#pragma once

#include "core/Host/HostdRoute.h"

namespace mirovanti::test {

// A route as one line: method, target and, when it has one, the body's bytes.
inline QString routeLine(const HostdRoute& route)
{
    return QString::fromLatin1(route.method) + QLatin1Char(' ') + route.target()
        + (route.body ? QLatin1Char(' ') + QString::fromUtf8(*route.body) : QString());
}

} // namespace mirovanti::test
