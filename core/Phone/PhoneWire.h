#pragma once

// Bodies of the phone API that several of its routes answer with.

#include "core/Foundation/Json.h"

namespace mirovanti::PhoneWire {

// The answer to a request that only this computer serves, not a server's daemon.
inline Json macOnlyBody()
{
    return {{"error", "Not available on the server"}, {"macOnly", true}};
}

} // namespace mirovanti::PhoneWire
