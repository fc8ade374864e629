#pragma once

#include "core/Foundation/Error.h"

namespace mirovanti {

// The failure of every desktop-control operation: its message is the whole
// sentence the agent receives.
class MacError : public Error {
public:
    using Error::Error;
};

} // namespace mirovanti
