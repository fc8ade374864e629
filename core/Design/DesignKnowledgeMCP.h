#pragma once

#include "core/Design/DesignKnowledgeIndex.h"
#include "core/Design/DesignKnowledgeStore.h"

#include <QDateTime>
#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <vector>

namespace mirovanti {

// The design-knowledge MCP server (stdio): search, get, status and sync over
// the curated guides and the downloaded GSAP and Motion documentation.
namespace DesignKnowledgeMCP {

inline const QString serverName = QStringLiteral("design-knowledge");
// Characters of a hit's body that a search shows.
inline constexpr int excerptCharacters = 1800;
// Characters a page answer may reach before it stops at a block.
inline constexpr int pageCharacters = 40000;

[[noreturn]] void run();

// What the server tells agents in its initialize answer, and its four tools.
QString instructions();
nlohmann::json tools();

// The modification time of the sync stamp, or none without one.
std::optional<QDateTime> lastSynced(const QString& stampPath);
// Docs are fetched again once the stamp is more than 30 days old.
bool isStale(const std::optional<QDateTime>& stamp, const QDateTime& now);
// The run a start makes by itself: when the docs are stale and no start has
// tried one within a day, so that a machine offline is not asked again at
// every open. `sync` runs whenever it is called.
bool startSyncDue(const std::optional<QDateTime>& fetched, const std::optional<QDateTime>& tried, const QDateTime& now);
// Renewed when a start tries a run: beside the sync stamp.
QString startAttemptPath(const QString& stampPath);

// One fetch for all sessions on this computer: under the exclusive lock on
// `lockPath` this process fetches and, when a page was stored, renews the
// stamp; when another process holds the lock it waits and fetches nothing
// (no reports). `lockError` is set when the lock file cannot be opened.
struct LockedFetch {
    std::vector<DesignKnowledgeStore::SyncReport> reports;
    std::optional<QString> lockError;
};
LockedFetch fetchUnderLock(const QString& lockPath, const QString& stampPath, const QString& corpus,
                           const std::vector<DesignKnowledgeStore::Vendor>& vendors);

// The tools' answer texts. `docsFetched` says whether the sync stamp exists.
QString formatSearch(const std::vector<DesignKnowledgeHit>& hits, const QString& query, bool docsFetched);
QString formatPage(const std::vector<DesignKnowledgeHit>& entries);
QString statusText(const DesignKnowledgeStatus& status, const std::optional<QDateTime>& stamp, bool syncing);
QString formatSync(const std::vector<DesignKnowledgeStore::SyncReport>& reports, const QString& status);
// A run that stored nothing: what could not be fetched, and not to run it again at once.
QString formatFailedSync(const std::vector<DesignKnowledgeStore::SyncReport>& reports);

} // namespace DesignKnowledgeMCP
} // namespace mirovanti
