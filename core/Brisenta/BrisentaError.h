#pragma once

#include "core/Foundation/Error.h"

namespace mirovanti {

// The broker's own failures; the message is the whole sentence shown.
class BrisentaError : public Error {
public:
    using Error::Error;
};

} // namespace mirovanti
