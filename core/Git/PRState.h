#pragma once

// The one state a pull request is summed up in, and the three ways to merge it.

#include "core/Foundation/EnumNames.h"
#include "core/Git/GitHubPR.h"

#include <optional>
#include <vector>

namespace mirovanti {

enum class PRState {
    none,
    draft,
    merged,
    closed,
    conflicts,
    checksFailing,
    checksPending,
    changesRequested,
    reviewRequired,
    ready,
};

namespace PRStates {
QString label(PRState state);
PRState derive(const std::optional<PullRequest>& pr, const std::vector<PRCheck>& checks);
} // namespace PRStates

enum class MergeMethod { merge, squash, rebase };
template <> struct EnumNames<MergeMethod> {
    static constexpr std::pair<MergeMethod, const char*> table[] = {
        {MergeMethod::merge, "merge"},
        {MergeMethod::squash, "squash"},
        {MergeMethod::rebase, "rebase"},
    };
};

namespace MergeMethods {
QString label(MergeMethod method);
// "--" and the raw text: the option of `gh pr merge` that picks the method.
QString flag(MergeMethod method);
} // namespace MergeMethods

} // namespace mirovanti
