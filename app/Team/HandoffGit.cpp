/*
 * Moves a thread's work between machines as a git branch on origin. `publish` commits the whole
 * checkout, marks the commit with a new branch and pushes it; `fetch` checks a received name and
 * returns the commit it points to. Names made by `branchFor` have to satisfy the pattern in
 * `fetch`, so the two must change together.
 */
#include "app/Team/HandoffGit.h"

#include "core/Workspace/WorktreeFailure.h"
#include "core/Workspace/WorktreeSteps.h"

#include <QRegularExpression>
#include <QUuid>

namespace mirovanti::HandoffGit {

WorktreeSteps& steps()
{
    static WorktreeSteps shared(QStringLiteral("/usr/bin/git"), {});
    return shared;
}

// "Fix Login: bug #12" becomes "handoff/fix-login-bug-12-" and the suffix. Other characters turn
// into dashes, and splitting without empty parts merges runs of them. Slug, dash and suffix take
// at most 40 + 1 + 6 = 47 characters, within the 60 that `fetch` accepts.
QString branchFor(const QString& threadName)
{
    QString kept = threadName.toLower();
    for (QChar& c : kept)
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')))
            c = u'-';
    QString slug = kept.split(QLatin1Char('-'), Qt::SkipEmptyParts).join(QLatin1Char('-'));
    slug = slug.isEmpty() ? QStringLiteral("thread") : slug.left(40);
    const QString suffix = QUuid::createUuid().toString(QUuid::WithoutBraces).left(6).toLower();
    return QStringLiteral("handoff/") + slug + QLatin1Char('-') + suffix;
}

Published publish(const QString& checkout, const QString& threadName)
{
    const WorktreeSteps& git = steps();
    const QString branch = branchFor(threadName);
    // Staging a large checkout and talking to the remote take long.
    const WorktreeSteps::Limits slow = WorktreeSteps::stepLimits;
    git.git({QStringLiteral("add"), QStringLiteral("-A")}, checkout, {}, slow);
    // The identity is given for this one command, so the commit does not depend on the user's git
    // settings.
    git.git({QStringLiteral("-c"), QStringLiteral("user.name=Mirovanti"), QStringLiteral("-c"),
             QStringLiteral("user.email=workspace@mirovanti.invalid"), QStringLiteral("commit"),
             QStringLiteral("--allow-empty"), QStringLiteral("-m"), QStringLiteral("Hand-off: ") + threadName},
            checkout, {}, slow);
    const QString head = WorktreeSteps::text(git.git({QStringLiteral("rev-parse"), QStringLiteral("HEAD")}, checkout));
    // Creates the branch without switching to it: the checkout stays on its own branch, which now
    // holds the new commit too.
    git.git({QStringLiteral("branch"), branch, head}, checkout);
    const QString ref = QStringLiteral("refs/heads/") + branch;
    git.git({QStringLiteral("push"), QStringLiteral("origin"), ref + QLatin1Char(':') + ref}, checkout, {}, slow);
    return {branch, head};
}

QString fetch(const QString& repository, const QString& branch)
{
    // Anchored whole, so a trailing line feed cannot pass as "$" would let it.
    static const QRegularExpression rule(QRegularExpression::anchoredPattern(QStringLiteral("handoff/[a-z0-9-]{1,60}")));
    if (!rule.match(branch).hasMatch())
        throw WorktreeFailure(QStringLiteral("Invalid hand-off branch."));
    const WorktreeSteps& git = steps();
    git.git({QStringLiteral("fetch"), QStringLiteral("origin"), QStringLiteral("refs/heads/") + branch}, repository, {},
            WorktreeSteps::stepLimits);
    // Read right after the fetch, since the next one overwrites FETCH_HEAD. The suffix makes git
    // fail unless the name leads to a commit.
    return WorktreeSteps::text(git.git({QStringLiteral("rev-parse"), QStringLiteral("FETCH_HEAD^{commit}")}, repository));
}

} // namespace mirovanti::HandoffGit
