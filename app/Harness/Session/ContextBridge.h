#pragma once

// The agents' `ctx` command in the app: a request of the control server's
// "ctx/" route is tied to the folders of its project (the thread's own
// worktree where it has one), its arguments cleaned and its command answered
// from a per-root cache of file and retrieval indexes. Every failure is an
// answer with one "error" sentence. Main thread.

#include "core/Agent/CodebaseRAGIndex.h"
#include "core/Foundation/Json.h"

#include <QDateTime>
#include <QFuture>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace mirovanti {

class FileIndex;

namespace ContextBridge {

// The folder whose files the agent works on, and the project folder (for memory).
struct Roots {
    QString code;
    QString context;
    bool operator==(const Roots&) const = default;
};

QFuture<Json> perform(const QString& command, const Json& body);
std::optional<Roots> roots(const Json& body);
// Makes perform the owner of the control server's "ctx/" route, and the
// retrieved context of new conversations' turns.
void install();

// ---- The answers -----------------------------------------------------------------
QFuture<Json> map(const QString& root);
QFuture<Json> find(const QStringList& queries, const QString& root);
QFuture<Json> search(const QStringList& words, const QString& root);
// Only regular files inside the root; anything else "couldn't read it", unopened.
Json read(const QStringList& specifications, const QString& root);
QFuture<Json> grep(const QString& pattern, const QString& suffix, const QString& root);
QFuture<Json> memory(const QStringList& words, const QString& projectRoot);
// The retrieval search shared with the turns' context; leases the root throughout.
QFuture<CodebaseRAGIndex::Outcome> ragSearch(const QString& query, const QString& root, int limit);
// The excerpts for a turn's prompt; empty for a prompt under 3 characters or no match. Never fails.
QFuture<QString> retrievedContext(const QString& prompt, const QString& projectPath);

// ---- The per-root cache ------------------------------------------------------------
bool touch(const QString& root);
std::shared_ptr<FileIndex> index(const QString& root);
// The root's index once a first scan has completed.
QFuture<std::shared_ptr<FileIndex>> readyIndex(const QString& root);
// The root's files from a scan completed after the call.
QFuture<std::vector<IndexedFile>> files(const QString& root);
std::shared_ptr<CodebaseRAGIndex> ragIndex(const QString& root);
void acquireLease(const QString& root);
void releaseLease(const QString& root);
QSet<QString> keptRoots();
void evictIdleIndexes(const QDateTime& now, double ttlSeconds, const QSet<QString>& keep);
void startEvictionTimerIfNeeded();
// The roots cached now, and their leases (tests).
QStringList cachedRoots();
int leases(const QString& root);
void clearCache();

} // namespace ContextBridge
} // namespace mirovanti
