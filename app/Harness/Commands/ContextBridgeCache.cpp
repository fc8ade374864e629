// The context tool's per-root cache of file and retrieval indexes: shared
// between requests, leased while a search runs, evicted when idle.

#include "app/Harness/Session/ContextBridge.h"

#include "app/Editor/FileIndex.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Store/ProjectStore.h"
#include "core/Host/LocalHost.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QPromise>
#include <QTimer>
#include <algorithm>

namespace mirovanti::ContextBridge {

namespace {

// The eviction test is strictly greater, so an entry idle for exactly 1200 s stays until a later
// pass.
constexpr double cacheIdleSeconds = 1200;
constexpr int cacheEvictionIntervalMS = 300'000;
// Leased and kept roots are exempt from this cap, so the map can hold more than eight entries.
constexpr qsizetype cacheMostEntries = 8;

// Either pointer may be null, since an entry can be made by touch or by a lease before an index is
// asked for. Callers share ownership, so removing an entry does not destroy an index still in use.
struct CachedIndexes {
    std::shared_ptr<FileIndex> files;
    std::shared_ptr<CodebaseRAGIndex> rag;
    QDateTime lastUsed;
    int inFlight = 0;
};

// No lock guards this map, so its users must share one thread.
QHash<QString, CachedIndexes>& cacheEntries()
{
    static QHash<QString, CachedIndexes> entries;
    return entries;
}

// The new root joins the kept set for this pass; otherwise it would be dropped at once if its
// directory is missing.
void cacheEvictAfterNewEntry(const QString& root)
{
    startEvictionTimerIfNeeded();
    QSet<QString> keep = keptRoots();
    keep.insert(root);
    evictIdleIndexes(QDateTime::currentDateTimeUtc(), cacheIdleSeconds, keep);
}

} // namespace

// Returns true only when it made the entry. It does not evict by itself, so that the caller can
// first fill the entry or take its lease.
bool touch(const QString& root)
{
    auto& entries = cacheEntries();
    const auto it = entries.find(root);
    if (it == entries.end()) {
        entries.insert(root, { nullptr, nullptr, QDateTime::currentDateTimeUtc(), 0 });
        return true;
    }
    it->lastUsed = QDateTime::currentDateTimeUtc();
    return false;
}

std::shared_ptr<FileIndex> index(const QString& root)
{
    const bool created = touch(root);
    CachedIndexes& entry = cacheEntries()[root];
    // When a lease or ragIndex made the entry, files is still null although created is false; no
    // eviction pass is needed then, as the map has not grown.
    if (entry.files)
        return entry.files;
    std::shared_ptr<FileIndex> made = std::make_shared<FileIndex>();
    entry.files = made;
    if (created)
        cacheEvictAfterNewEntry(root);
    // The local pointer is returned because eviction may remove other entries and so invalidate
    // the entry reference.
    return made;
}

std::shared_ptr<CodebaseRAGIndex> ragIndex(const QString& root)
{
    const bool created = touch(root);
    CachedIndexes& entry = cacheEntries()[root];
    if (entry.rag)
        return entry.rag;
    std::shared_ptr<CodebaseRAGIndex> made = CodebaseRAGIndex::make(root, CodebaseRAGIndex::Retrieval::local());
    entry.rag = made;
    if (created)
        cacheEvictAfterNewEntry(root);
    return made;
}

QFuture<std::shared_ptr<FileIndex>> readyIndex(const QString& root)
{
    // The continuation captures this pointer, so the index outlives an eviction during its scan.
    std::shared_ptr<FileIndex> files = index(root);
    files->scanIfNeeded(root, IgnoreRules::cached(root, LocalHost::shared()), LocalHost::sharedHost());
    return files->whenScanned().then(QCoreApplication::instance(), [files] { return files; });
}

QFuture<std::vector<IndexedFile>> files(const QString& root)
{
    // The promise flattens two nested waits, the scan and then the refresh, into one future for
    // the caller.
    auto promise = std::make_shared<QPromise<std::vector<IndexedFile>>>();
    promise->start();
    readyIndex(root).then(QCoreApplication::instance(), [root, promise](const std::shared_ptr<FileIndex>& files) {
        files->refresh(root, IgnoreRules::cached(root, LocalHost::shared()), LocalHost::sharedHost())
            .then(QCoreApplication::instance(), [files, promise] {
                promise->addResult(files->files());
                promise->finish();
            });
    });
    return promise->future();
}

void acquireLease(const QString& root)
{
    const bool created = touch(root);
    // The count rises before the eviction pass runs. Each lease needs one releaseLease.
    ++cacheEntries()[root].inFlight;
    if (created)
        cacheEvictAfterNewEntry(root);
}

void releaseLease(const QString& root)
{
    // Uses find, not operator[], so that releasing a root already cleared does not create an
    // entry.
    const auto it = cacheEntries().find(root);
    if (it == cacheEntries().end())
        return;
    // The floor of zero covers an entry that was cleared and made again while a lease was out.
    // Idle time then counts from this release.
    it->inFlight = std::max(0, it->inFlight - 1);
    it->lastUsed = QDateTime::currentDateTimeUtc();
}

QSet<QString> keptRoots()
{
    QSet<QString> kept;
    const ProjectStore* store = ProjectStore::current();
    if (!store)
        return kept;
    for (const Project& project : store->projects()) {
        kept.insert(project.path);
        for (const HarnessSession* session : HarnessSession::conversations(project.id))
            if (session->processID() || (session->remoteLink && !session->isClosed))
                kept.insert(session->workingPath());
    }
    return kept;
}

void evictIdleIndexes(const QDateTime& now, double ttlSeconds, const QSet<QString>& keep)
{
    auto& entries = cacheEntries();
    int removed = 0;
    // keys() returns a copy, which makes removal inside the loop possible.
    for (const QString& root : entries.keys()) {
        const CachedIndexes& entry = entries[root];
        if (entry.inFlight != 0 || keep.contains(root))
            continue;
        if (!QFileInfo(root).isDir() || double(entry.lastUsed.msecsTo(now)) / 1000.0 > ttlSeconds) {
            entries.remove(root);
            ++removed;
        }
    }
    // If the first pass leaves ten entries and only one is idle, excess is min(2, 1) = 1 and nine
    // remain. Sorting the pairs by time puts the least recently used first.
    if (entries.size() > cacheMostEntries) {
        std::vector<std::pair<QDateTime, QString>> idle;
        for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
            if (it->inFlight == 0 && !keep.contains(it.key()))
                idle.emplace_back(it->lastUsed, it.key());
        std::sort(idle.begin(), idle.end());
        const qsizetype excess = std::min<qsizetype>(entries.size() - cacheMostEntries, qsizetype(idle.size()));
        for (qsizetype i = 0; i < excess; ++i) {
            entries.remove(idle[size_t(i)].second);
            ++removed;
        }
    }
    if (removed > 0 && RAGTelemetry::isEnabled())
        RAGTelemetry::append(QStringLiteral("ctx index eviction: removed=") + QString::number(removed)
            + QStringLiteral(" remaining=") + QString::number(entries.size()));
}

void startEvictionTimerIfNeeded()
{
    static QTimer* timer = nullptr;
    // Without an application nothing is stored, so a later call can still create the timer.
    if (timer || !QCoreApplication::instance())
        return;
    timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(cacheEvictionIntervalMS);
    QObject::connect(timer, &QTimer::timeout,
        [] { evictIdleIndexes(QDateTime::currentDateTimeUtc(), cacheIdleSeconds, keptRoots()); });
    timer->start();
}

QStringList cachedRoots()
{
    QStringList roots = cacheEntries().keys();
    roots.sort();
    return roots;
}

int leases(const QString& root)
{
    // value() yields a default entry for an unknown root, giving 0 without inserting.
    return cacheEntries().value(root).inFlight;
}

void clearCache()
{
    cacheEntries().clear();
}

} // namespace mirovanti::ContextBridge
