#pragma once

// A handed-off thread travels as a branch on the repository's origin: the
// sender's workspace is committed and pushed, the recipient fetches it.
// Every step blocks while git runs.

#include <QString>

namespace mirovanti {

class WorktreeSteps;

namespace HandoffGit {

struct Published {
    QString branch;
    QString head;
};

// The runner of the hand-off's git, "/usr/bin/git"; tests put another here.
WorktreeSteps& steps();

// "handoff/", the name's slug of ASCII letters and digits (at most 40, or
// "thread"), "-" and six random hex digits.
QString branchFor(const QString& threadName);
// Commits everything in the checkout, with no changes too, and pushes a new
// hand-off branch at that commit to origin. Throws WorktreeFailure with git's
// message; nothing is undone when a later step fails.
Published publish(const QString& checkout, const QString& threadName);
// The commit of a hand-off branch fetched from origin into `repository`,
// without making a local branch. Throws "Invalid hand-off branch." before
// any git runs for a name that cannot be one.
QString fetch(const QString& repository, const QString& branch);

} // namespace HandoffGit

} // namespace mirovanti
