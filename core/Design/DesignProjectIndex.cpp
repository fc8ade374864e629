/*
 * Keeps a searchable set of text chunks for a design folder in memory and brings it into line with
 * the files on disk. Handles opened on the same normalised path share one cache of entries, order,
 * index and hits. A rebuild lists the files, skips those whose stamp or hash is unchanged, chunks
 * the rest again, drops those that are gone and then replaces the whole search index. Searching
 * and reading hashes use only what the last rebuild left, so a rebuild has to come first.
 */
#include "core/Design/DesignProjectIndex.h"

#include "core/Design/DesignArtboards.h"
#include "core/Design/DesignFiles.h"
#include "core/Design/DesignKnowledgeIndex.h"
#include "core/Design/DesignSearchIndex.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <map>
#include <mutex>
#include <sys/stat.h>

namespace mirovanti {

// What a file looked like when it was last read: any write changes it.
struct DesignFileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified {};
    timespec changed {};

    // Like stat itself, this follows symbolic links, so the stamp describes the target. An empty
    // result makes rebuild try to read the file instead of skipping it.
    static std::optional<DesignFileStamp> of(const QString& path)
    {
        struct stat entry;
        if (::stat(path.toLocal8Bit().constData(), &entry) != 0)
            return std::nullopt;
        return DesignFileStamp {entry.st_dev, entry.st_ino, entry.st_size, entry.st_mtim, entry.st_ctim};
    }
    bool operator==(const DesignFileStamp& other) const
    {
        // The change time catches a rewrite that keeps the size and puts the old modification time
        // back.
        return device == other.device && inode == other.inode && size == other.size
            && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec
            && changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

// The lock guards the other members. The order lists the same paths as the entries, and the hits
// are keyed by the document ids given to the index, so a change to one must reach the others
// before the lock is released.
struct DesignProjectIndex::Cache {
    struct Entry {
        QString hash;
        std::vector<Chunk> chunks;
        std::optional<DesignFileStamp> stamp;
    };
    mutable std::mutex lock;
    std::map<QString, Entry> entries;
    QStringList order;
    DesignSearchIndex index;
    QHash<QString, DesignProjectHit> hits;
};

namespace {

// Guards only the registry of caches, so a long rebuild of one root does not hold up opening a
// handle on another.
std::mutex cacheLock;

std::map<QString, std::shared_ptr<DesignProjectIndex::Cache>>& caches()
{
    static std::map<QString, std::shared_ptr<DesignProjectIndex::Cache>> registered;
    return registered;
}

bool hasText(const QString& text)
{
    return !text.trimmed().isEmpty();
}

} // namespace

DesignProjectIndex::DesignProjectIndex(const QString& path)
{
    const QString key = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    std::lock_guard guard(cacheLock);
    // A new key gets a null pointer here, filled just below. Entries are not erased, so a cache
    // outlives its handles.
    auto& cache = caches()[key];
    if (!cache)
        cache = std::make_shared<Cache>();
    m_cache = cache;
}

QStringList DesignProjectIndex::files(const QString& root)
{
    const DesignFiles design(root);
    QStringList list;
    for (const QString& file : fixedFiles)
        if (design.exists(file))
            list.append(file);
    return list + DesignArtboards::list(root);
}

std::vector<DesignProjectIndex::Chunk> DesignProjectIndex::chunks(const QString& text, const QString& path)
{
    const QStringList lines = text.split(u'\n');
    std::vector<Chunk> out;
    if (path.endsWith(QStringLiteral(".md"))) {
        qsizetype start = 0;
        const auto section = [&](qsizetype end) {
            const QString body = lines.mid(start, end - start).join(u'\n');
            if (!hasText(body))
                return;
            const QString& first = lines[start];
            QString title = path;
            if (first.startsWith(u'#')) {
                qsizetype from = 0;
                qsizetype to = first.size();
                // Trims hashes and blanks from both ends: "## Colours ##" in brief.md gives the
                // title "brief.md — Colours".
                while (from < to && (first[from] == u'#' || first[from] == u' ' || first[from] == u'\t'))
                    ++from;
                while (to > from && (first[to - 1] == u'#' || first[to - 1] == u' ' || first[to - 1] == u'\t'))
                    --to;
                title += QStringLiteral(" \u2014 ") + first.mid(from, to - from);
            }
            out.push_back({int(start) + 1, title, body});
        };
        for (qsizetype i = 1; i < lines.size(); ++i)
            if (lines[i].startsWith(u'#')) {
                section(i);
                start = i;
            }
        section(lines.size());
        return out;
    }
    for (qsizetype start = 0; start < lines.size(); start += window) {
        const QString body = lines.mid(start, window).join(u'\n');
        if (hasText(body))
            out.push_back({int(start) + 1, path, body});
    }
    return out;
}

int DesignProjectIndex::rebuild(const QString& root)
{
    Cache& cache = *m_cache;
    std::lock_guard guard(cache.lock);
    const DesignFiles design(root);
    QSet<QString> seen;
    int changed = 0;
    for (const QString& path : files(root)) {
        // A file untouched since its last read is not read again; it was
        // read, and is read again when it changes, through the confined access.
        const std::optional<DesignFileStamp> stamp = DesignFileStamp::of(root + u'/' + path);
        // The stamp was taken before the read, so a write that lands between the two leaves an
        // outdated stamp behind and the next rebuild reads the file again.
        if (const auto known = cache.entries.find(path); stamp && known != cache.entries.end() && known->second.stamp == stamp) {
            seen.insert(path);
            continue;
        }
        QString text;
        try {
            text = design.readText(path);
        } catch (const Error&) {
            // An unreadable file is not marked as seen, so its earlier entry is dropped below.
            continue;
        }
        seen.insert(path);
        const QString hash = DesignKnowledgeIndex::hash(text);
        const auto known = cache.entries.find(path);
        if (known != cache.entries.end() && known->second.hash == hash) {
            // The text is the same under a new stamp, as after a touch. Storing the stamp lets the
            // next rebuild skip the read.
            known->second.stamp = stamp;
            continue;
        }
        cache.entries[path] = {hash, chunks(text, path), stamp};
        // Removing the path first keeps it from being listed twice; a changed file moves to the
        // end, where new ones go.
        cache.order.removeAll(path);
        cache.order.append(path);
        ++changed;
    }
    bool removed = false;
    for (auto entry = cache.entries.begin(); entry != cache.entries.end();) {
        if (seen.contains(entry->first)) {
            ++entry;
            continue;
        }
        // This must come before the erase, which destroys the key being passed.
        cache.order.removeAll(entry->first);
        entry = cache.entries.erase(entry);
        removed = true;
    }
    // A removal alone still goes on to reindex, although the count returned is then 0.
    if (changed == 0 && !removed)
        return 0;
    cache.hits.clear();
    std::vector<DesignSearchIndex::Document> documents;
    for (const QString& path : cache.order) {
        const std::vector<Chunk>& fileChunks = cache.entries.at(path).chunks;
        for (size_t n = 0; n < fileChunks.size(); ++n) {
            const Chunk& chunk = fileChunks[n];
            // The number is the chunk's position in its file, from zero: the third chunk of
            // brief.md is "brief.md#2".
            const QString id = path + u'#' + QString::number(n);
            documents.push_back({id, path, chunk.title, chunk.body, {}, {}, {}});
            cache.hits.insert(id, {path, chunk.line, chunk.title, chunk.body});
        }
    }
    cache.index.replace(std::move(documents), 6.0, 0.0);
    return changed;
}

std::vector<DesignProjectHit> DesignProjectIndex::search(const QString& query, int limit)
{
    Cache& cache = *m_cache;
    std::lock_guard guard(cache.lock);
    std::vector<DesignProjectHit> out;
    for (const DesignSearchIndex::Hit& hit : cache.index.search(query, std::nullopt, std::nullopt, limit))
        if (const auto found = cache.hits.constFind(hit.document.id); found != cache.hits.cend())
            out.push_back(*found);
    return out;
}

std::vector<std::pair<QString, QString>> DesignProjectIndex::indexedHashes() const
{
    std::lock_guard guard(m_cache->lock);
    std::vector<std::pair<QString, QString>> out;
    // The lookup throws if a path has no entry, so it relies on rebuild keeping both containers in
    // step.
    for (const QString& path : m_cache->order)
        out.emplace_back(path, m_cache->entries.at(path).hash);
    return out;
}

} // namespace mirovanti
