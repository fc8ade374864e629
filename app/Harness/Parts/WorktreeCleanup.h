#pragma once

// The leftover worktrees of a repository that can be deleted without losing
// anything, and their removal after a second look. Every operation runs git
// and blocks until it ends: call it off the main thread.

#include "core/Host/HostValues.h"
#include "core/Workspace/WorktreeListing.h"

#include <QSet>
#include <QStringList>
#include <optional>

namespace mirovanti {

class WorktreeCleanup {
public:
    // Why a worktree can go; the raw value is the text shown for it.
    enum class Reason { prunable, merged, remoteDeleted };
    static QString toString(Reason reason);
    static std::optional<Reason> reasonFrom(const QString& text);

    struct Candidate {
        QString path;   // as git lists it; the candidate's identity
        QString branch; // the full ref name; empty for a detached HEAD
        QString head;
        Reason reason = Reason::prunable;
        friend bool operator==(const Candidate&, const Candidate&) = default;
    };
    using Facts = WorktreeFacts;

    // The candidates among the repository's worktrees, in git's order; with
    // `onlyPath`, only the listed worktree of exactly that path is looked at.
    // Worktrees that are or hold a protected path, and the repository folder
    // itself, are never offered. Throws only when the listing fails. Each
    // git it runs has `timeLimit`: a worktree whose status does not finish
    // in time (a FIFO its git must read) is not offered.
    static QList<Candidate> scan(const QString& repository, const QSet<QString>& protectedPaths,
                                 const std::optional<QString>& onlyPath = std::nullopt,
                                 HostTimeLimit timeLimit = defaultRunTimeLimit);
    // Removes a candidate of an earlier scan when a new scan still offers it
    // unchanged; else throws "Worktree changed or is in use; kept <path>".
    // git's own refusal is thrown as it is. The branch stays.
    static void remove(const Candidate& candidate, const QString& repository, const QSet<QString>& protectedPaths);

    static QList<Facts> parse(const QByteArray& listing);
    static std::optional<Candidate> classify(const Facts& facts);
};

} // namespace mirovanti
