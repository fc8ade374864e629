#pragma once

#include "core/Foundation/Error.h"

namespace mirovanti {

// An error of an isolated workspace or of git; its message is the sentence
// shown as it is.
struct WorktreeFailure : Error {
    explicit WorktreeFailure(const QString& message) : Error(message) {}
};

} // namespace mirovanti
