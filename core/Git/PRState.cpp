/*
 * Boils a pull request and its checks down to one PRState and supplies the display texts and merge
 * option. derive is a chain of tests in which the first match wins, so their order is the order of
 * importance.
 */
#include "core/Git/PRState.h"

#include <algorithm>

namespace mirovanti {

namespace {

// Only the value is upper-cased, so word must be given in upper case. A missing value matches
// nothing.
bool prWordIs(const std::optional<QString>& value, const char* word)
{
    return value && value->toUpper() == QLatin1String(word);
}

} // namespace

QString PRStates::label(PRState state)
{
    switch (state) {
    case PRState::none: return QStringLiteral("No pull request");
    case PRState::draft: return QStringLiteral("Draft");
    case PRState::merged: return QStringLiteral("Merged");
    case PRState::closed: return QStringLiteral("Closed");
    case PRState::conflicts: return QStringLiteral("Has conflicts");
    case PRState::checksFailing: return QStringLiteral("Checks failing");
    case PRState::checksPending: return QStringLiteral("Checks running");
    case PRState::changesRequested: return QStringLiteral("Changes requested");
    case PRState::reviewRequired: return QStringLiteral("Review required");
    case PRState::ready: return QStringLiteral("Ready to merge");
    }
    return {};
}

PRState PRStates::derive(const std::optional<PullRequest>& pr, const std::vector<PRCheck>& checks)
{
    if (!pr)
        return PRState::none;
    // Merged and closed come before the rest, so an old conflict or failed check no longer shows
    // once the pull request is over.
    if (prWordIs(pr->state, "MERGED"))
        return PRState::merged;
    if (prWordIs(pr->state, "CLOSED"))
        return PRState::closed;
    if (pr->isDraft)
        return PRState::draft;
    if (prWordIs(pr->mergeable, "CONFLICTING") || prWordIs(pr->mergeStateStatus, "DIRTY"))
        return PRState::conflicts;
    // Checks passed in decide alone; the rollup is consulted only when there are none. In either
    // source a failure outranks a running check: one failed and two pending give checksFailing.
    if (!checks.empty()) {
        if (std::any_of(checks.begin(), checks.end(), [](const PRCheck& c) { return c.isFailed(); }))
            return PRState::checksFailing;
        if (std::any_of(checks.begin(), checks.end(), [](const PRCheck& c) { return c.isPending(); }))
            return PRState::checksPending;
    } else if (pr->statusCheckRollup) {
        const auto& rollup = *pr->statusCheckRollup;
        if (std::any_of(rollup.begin(), rollup.end(), [](const CheckRun& r) { return r.isFailed(); }))
            return PRState::checksFailing;
        if (std::any_of(rollup.begin(), rollup.end(), [](const CheckRun& r) { return r.isPending(); }))
            return PRState::checksPending;
    }
    if (prWordIs(pr->reviewDecision, "CHANGES_REQUESTED"))
        return PRState::changesRequested;
    // BLOCKED is read as a missing review only here, after conflicts, failing or running checks
    // and requested changes have been ruled out.
    if (prWordIs(pr->reviewDecision, "REVIEW_REQUIRED") || prWordIs(pr->mergeStateStatus, "BLOCKED"))
        return PRState::reviewRequired;
    // Also the answer when mergeability and review decision are unknown, since missing values
    // match none of the tests.
    return PRState::ready;
}

QString MergeMethods::label(MergeMethod method)
{
    switch (method) {
    case MergeMethod::merge: return QStringLiteral("Merge commit");
    case MergeMethod::squash: return QStringLiteral("Squash and merge");
    case MergeMethod::rebase: return QStringLiteral("Rebase and merge");
    }
    return {};
}

QString MergeMethods::flag(MergeMethod method)
{
    // The option uses the enumerator's raw text, as in "--squash", so renaming an entry in the
    // EnumNames table would change the command line.
    return QStringLiteral("--") + toString(method);
}

} // namespace mirovanti
