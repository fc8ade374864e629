#pragma once

#include "core/Foundation/Error.h"
#include "core/Git/GitOperation.h"

#include <optional>

namespace mirovanti {

// An error of an isolated workspace or of git; its message is the sentence
// shown as it is.
struct WorktreeFailure : Error {
    explicit WorktreeFailure(const QString& message) : Error(message) {}
    // The refusal of a checkout in the middle of an operation, in its words.
    explicit WorktreeFailure(GitOperation inProgress) : Error(gitOperationRefusal(inProgress)), operation(inProgress) {}

    // Set when a merge, rebase, cherry-pick or revert in progress refused the step.
    std::optional<GitOperation> operation;
};

} // namespace mirovanti
