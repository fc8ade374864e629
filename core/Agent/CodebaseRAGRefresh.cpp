// Bringing the index's chunks in line with the caller's files: which files
// may be indexed, their fingerprints, and re-cutting only what changed.

#include "core/Agent/CodebaseRAGIndex.h"

#include "core/Agent/RAGChunker.h"
#include "core/Foundation/StoredFile.h"
#include "core/Host/ProjectText.h"

#include <QSet>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <charconv>
#include <sys/stat.h>

namespace mirovanti {

namespace {

// In bytes. A file of exactly 800,000 bytes is still indexed, as only larger ones are rejected.
constexpr qint64 refreshLargestFile = 800'000;
// 2001-01-01 00:00:00 UTC in Unix seconds.
constexpr qint64 refreshReferenceEpoch = 978'307'200;

// Built from file metadata alone. The text is read later, and only for files whose fingerprint
// differs from the stored one.
struct RefreshSnapshot {
    QString path;
    QString relativePath;
    QString fingerprint;
    bool linked = false; // a link, whose target may change where no event reaches the watch
};

// Joins size and modification time: 1200 bytes modified at 2001-01-01 00:01:00.5 UTC gives
// "1200:60.5". Equal fingerprints mean equal size and time; the content is not looked at.
QString refreshFingerprint(qint64 size, const timespec& modified)
{
    const double seconds = double(modified.tv_sec - refreshReferenceEpoch) + double(modified.tv_nsec) / 1e9;
    char buffer[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double
    // and ignores the locale, so one time always gives one string. The comparison with cached
    // fingerprints relies on that.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, seconds).ptr;
    QString time = QString::fromLatin1(buffer, int(end - buffer));
    // Whole seconds get a fraction, so "60" becomes "60.0". Text with an exponent, such as "8e+08"
    // for 800000000, stays as it is.
    if (!time.contains(QLatin1Char('.')) && !time.contains(QLatin1Char('e')))
        time += QStringLiteral(".0");
    return QString::number(size) + QLatin1Char(':') + time;
}

// The name rules come first, so a refused file costs no file system call.
std::optional<RefreshSnapshot> refreshSnapshot(const IndexedFile& file)
{
    if (!CodebaseRAGIndex::isEligible(file))
        return std::nullopt;
    const QByteArray path = file.path.toLocal8Bit();
    struct stat info { };
    if (::lstat(path.constData(), &info) < 0)
        return std::nullopt;
    // Kept in a variable because the stat below overwrites info with the link target's data.
    const bool linked = S_ISLNK(info.st_mode);
    // The order matters: for a link, stat runs first, so type, size and time are those of the
    // target. A dangling link, a folder, a FIFO, an empty file and an oversized one all give no
    // snapshot.
    if ((linked && ::stat(path.constData(), &info) < 0) || !S_ISREG(info.st_mode) || info.st_size < 1
        || info.st_size > refreshLargestFile)
        return std::nullopt;
    return RefreshSnapshot { file.path, file.relativePath, refreshFingerprint(info.st_size, info.st_mtim), linked };
}

// The eligible files' snapshots in the given order; a large list is examined
// in parallel batches, since a search waits for it.
std::vector<RefreshSnapshot> refreshSnapshots(const std::vector<IndexedFile>& files)
{
    // 1,300 files, for example, give the ranges 0 to 512, 512 to 1024 and 1024 to 1300, with the
    // end excluded.
    constexpr size_t batch = 512;
    std::vector<std::pair<size_t, size_t>> ranges;
    for (size_t start = 0; start < files.size(); start += batch)
        ranges.emplace_back(start, std::min(files.size(), start + batch));
    // Each call fills a vector of its own, so the parallel batches need no lock. Capturing the
    // list by reference holds because the mapping below blocks until all batches are done.
    const auto examine = [&files](const std::pair<size_t, size_t>& range) {
        std::vector<RefreshSnapshot> found;
        for (size_t i = range.first; i < range.second; ++i)
            if (std::optional<RefreshSnapshot> snapshot = refreshSnapshot(files[i]))
                found.push_back(std::move(*snapshot));
        return found;
    };
    std::vector<RefreshSnapshot> snapshots;
    // Up to 512 files are examined on the calling thread without the thread pool; an empty list
    // gives an empty result.
    if (ranges.size() <= 1) {
        for (const auto& range : ranges)
            snapshots = examine(range);
        return snapshots;
    }
    // The mapped results come back in the order of the ranges, whichever batch finishes first, so
    // joining them restores the caller's order.
    const QList<std::vector<RefreshSnapshot>> parts
        = QtConcurrent::blockingMapped<QList<std::vector<RefreshSnapshot>>>(ranges, examine);
    for (const std::vector<RefreshSnapshot>& part : parts)
        snapshots.insert(snapshots.end(), part.begin(), part.end());
    return snapshots;
}

// The whole file as text; none when it cannot be read as a file below the
// index's folder (a link out of it, a FIFO), is empty, holds a zero byte or is
// not UTF-8: what is sent to the embedder is the project's own.
std::optional<QString> refreshSource(const QString& root, const QString& path)
{
    std::optional<QString> text = readProjectText(root, path, storedFileLimit);
    if (!text || text->isEmpty() || text->contains(QChar(0)))
        return std::nullopt;
    return text;
}

} // namespace

// Judges by lower-cased name and relative path only, so "ID_RSA" is refused like "id_rsa". It runs
// on pool threads during a refresh; the static tables are only read after their construction.
bool CodebaseRAGIndex::isEligible(const IndexedFile& file)
{
    static const QSet<QString> sensitiveExtensions { QStringLiteral("pem"), QStringLiteral("key"),
        QStringLiteral("p12"), QStringLiteral("p8"), QStringLiteral("pfx"), QStringLiteral("jks"),
        QStringLiteral("mobileprovision"), QStringLiteral("keystore"), QStringLiteral("crt"), QStringLiteral("cer"),
        QStringLiteral("der"), QStringLiteral("p7b"), QStringLiteral("asc") };
    static const QStringList sensitiveBasenames { QStringLiteral(".env"), QStringLiteral(".htpasswd"),
        QStringLiteral(".netrc"), QStringLiteral(".npmrc"), QStringLiteral("credentials"), QStringLiteral("secrets"),
        QStringLiteral("secret"), QStringLiteral("id_rsa"), QStringLiteral("id_dsa"), QStringLiteral("id_ecdsa"),
        QStringLiteral("id_ed25519") };
    // The closing slash makes an entry match a folder, not a file of that name. With the boundary
    // test below, "a/.ssh/config" is refused while "my.ssh/config" passes.
    static const QStringList sensitiveFolders { QStringLiteral(".ssh/"), QStringLiteral(".aws/"),
        QStringLiteral(".gnupg/") };

    const QString name = file.name.toLower();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the part after the last dot counts: "server.key" gives "key" and "a.tar.pem" gives
    // "pem". A dot in first place starts no extension.
    const QString extension = dot > 0 ? name.mid(dot + 1) : QString();
    const QString relative = file.relativePath.toLower();
    if (name.startsWith(QLatin1String(".env")) || sensitiveExtensions.contains(extension)
        || sensitiveBasenames.contains(name))
        return false;
    // Catches a listed name followed by an extension: "secrets.yaml" and "id_rsa.pub" are refused,
    // while "secretary.txt" passes because an "a" follows "secret".
    for (const QString& base : sensitiveBasenames)
        if (name.size() > base.size() && name.startsWith(base) && name[base.size()] == QLatin1Char('.'))
            return false;
    if (name.endsWith(QLatin1String(".lock")) || name == QLatin1String("package-lock.json"))
        return false;
    // At the start of the path or after a "/", at any depth.
    for (const QString& folder : sensitiveFolders)
        for (qsizetype at = relative.indexOf(folder); at >= 0; at = relative.indexOf(folder, at + 1))
            if (at == 0 || relative[at - 1] == QLatin1Char('/'))
                return false;
    return true;
}

// Replaces the chunks and rebuilds both offset maps together, since the maps hold positions in
// m_chunks and go stale when the list changes. A key found at 0, 3 and 7 is stored as offset 0 in
// the first map and as 3 and 7 in the repeated one. The refresh and the load call it with m_lock
// held.
void CodebaseRAGIndex::setChunks(std::vector<StoredChunk> chunks)
{
    m_chunks = std::move(chunks);
    m_offsetByReuseKey.clear();
    m_repeatedOffsetsByReuseKey.clear();
    m_offsetByReuseKey.reserve(qsizetype(m_chunks.size()));
    for (size_t i = 0; i < m_chunks.size(); ++i) {
        const QString& key = m_chunks[i].reuseKey;
        if (!m_offsetByReuseKey.contains(key))
            m_offsetByReuseKey.insert(key, int(i));
        else
            m_repeatedOffsetsByReuseKey[key].push_back(int(i));
    }
}

CodebaseRAGIndex::RefreshResult CodebaseRAGIndex::refresh(const std::vector<IndexedFile>& files)
{
    const std::lock_guard guard(m_lock);
    return refreshLocked(files);
}

// Expects m_lock to be held already; the mutex is not recursive, so taking it again here would
// block forever.
CodebaseRAGIndex::RefreshResult CodebaseRAGIndex::refreshLocked(const std::vector<IndexedFile>& files)
{
    // Nothing under the root changed since the files were last examined.
    if (m_watch.unchangedSince(files))
        return {};
    // The watch is armed before the files are examined and confirmed only afterwards, so the whole
    // examination lies between the two calls. An exception on the way leaves it unconfirmed.
    m_watch.arm(files);
    const RefreshResult result = refreshFilesLocked(files);
    m_watch.confirm();
    return result;
}

// Builds a new chunk list and fingerprint map beside the old ones and swaps them in at the end.
// Gone files drop out because nothing copies them over. The returned count covers new and modified
// files, not removed ones.
CodebaseRAGIndex::RefreshResult CodebaseRAGIndex::refreshFilesLocked(const std::vector<IndexedFile>& files)
{
    std::vector<RefreshSnapshot> snapshots = refreshSnapshots(files);
    // Done before the early return below, so a list with links is reported on each examination,
    // even when nothing changed.
    if (std::any_of(snapshots.begin(), snapshots.end(), [](const RefreshSnapshot& snapshot) { return snapshot.linked; }))
        m_watch.distrust();
    // The equal count is what reveals a removed file: with three known and two left, both may
    // still match. An unknown path looks up an empty string, which equals no fingerprint, as each
    // contains a colon.
    const bool unchanged = qsizetype(snapshots.size()) == m_fingerprints.size()
        && std::all_of(snapshots.begin(), snapshots.end(), [&](const RefreshSnapshot& snapshot) {
               return m_fingerprints.value(snapshot.relativePath) == snapshot.fingerprint;
           });
    if (unchanged)
        return {};
    // Chunk order then follows the paths and not the caller's listing, so the position-by-position
    // comparison with the old list further down is meaningful.
    std::sort(snapshots.begin(), snapshots.end(),
        [](const RefreshSnapshot& a, const RefreshSnapshot& b) { return a.relativePath < b.relativePath; });

    // The pointers lead into m_chunks and hold only until setChunks replaces it; nothing may alter
    // m_chunks before then.
    QHash<QString, std::vector<const StoredChunk*>> oldChunks;
    for (const StoredChunk& chunk : m_chunks)
        oldChunks[chunk.path].push_back(&chunk);
    int changed = 0;
    QHash<QString, QString> fingerprints;
    std::vector<StoredChunk> chunks;
    for (const RefreshSnapshot& snapshot : snapshots) {
        // Recorded before the text is read, so a file that yields no text or no chunks also counts
        // as known and is not read again until its size or time changes.
        fingerprints.insert(snapshot.relativePath, snapshot.fingerprint);
        const auto known = m_fingerprints.constFind(snapshot.relativePath);
        const bool same = known != m_fingerprints.constEnd() && *known == snapshot.fingerprint;
        if (!same)
            ++changed;
        // For a new path this inserts an empty list, so the search for reusable vectors below
        // finds nothing.
        const std::vector<const StoredChunk*>& previous = oldChunks[snapshot.relativePath];
        if (same && !previous.empty()) {
            for (const StoredChunk* chunk : previous)
                chunks.push_back(*chunk);
            continue;
        }
        // Same fingerprint but no earlier chunks: the file gave none last time, so it is not read
        // again.
        if (same)
            continue;
        const std::optional<QString> text = refreshSource(m_filesBelow, snapshot.path);
        if (!text)
            continue;
        const std::optional<ChunkOverride> override
            = m_chunkOverride ? m_chunkOverride(snapshot.relativePath, *text) : std::nullopt;
        const std::vector<RAGChunker::ChunkDraft> drafts = override
            ? RAGChunker::chunk({ snapshot.relativePath, override->text }, override->header, override->single)
            : RAGChunker::chunk({ snapshot.relativePath, *text }, QString(), false);
        for (const RAGChunker::ChunkDraft& draft : drafts) {
            std::optional<std::vector<float>> embedding;
            // A chunk that merely moved within its file keeps its vector, as only the reuse key is
            // compared, not the lines. Chunks of other files are not searched.
            const auto match = std::find_if(previous.begin(), previous.end(),
                [&](const StoredChunk* chunk) { return chunk->reuseKey == draft.reuseKey; });
            if (match != previous.end())
                embedding = (*match)->embedding;
            chunks.push_back({ draft.reuseKey, draft.path, draft.startLine, draft.endLine, draft.text,
                std::move(embedding), draft.terms, draft.descriptor, draft.proseFactor, draft.header });
        }
    }
    if (RAGDebug::isEnabled()) {
        const auto vectors = [](const std::vector<StoredChunk>& list) {
            return std::count_if(
                list.begin(), list.end(), [](const StoredChunk& chunk) { return chunk.embedding.has_value(); });
        };
        if (vectors(chunks) < vectors(m_chunks))
            RAGDebug::line(QStringLiteral("refresh DROPPED VECTORS ") + QString::number(vectors(m_chunks))
                + QStringLiteral(" -> ") + QString::number(vectors(chunks)) + QStringLiteral(" changedFiles=")
                + QString::number(changed) + QStringLiteral(" chunks=") + QString::number(m_chunks.size())
                + QStringLiteral(" -> ") + QString::number(chunks.size()));
    }
    // Must run before the new list is moved away. Lines are compared too, so a chunk that only
    // moved still causes a write.
    const bool sameChunks = chunks.size() == m_chunks.size()
        && std::equal(chunks.begin(), chunks.end(), m_chunks.begin(), [](const StoredChunk& a, const StoredChunk& b) {
               return a.reuseKey == b.reuseKey && a.startLine == b.startLine && a.endLine == b.endLine;
           });
    const bool sameFingerprints = fingerprints == m_fingerprints;
    setChunks(std::move(chunks));
    m_fingerprints = std::move(fingerprints);
    // New fingerprints alone are worth a write: a file touched without an edit has the same
    // chunks, but the cache would otherwise still hold its old time.
    if (sameFingerprints && sameChunks)
        return { 0, changed };
    // Times the scheduling only; encoding and writing happen later, in flush.
    const RAGTelemetry::Mark persisting = RAGTelemetry::Mark::now();
    markDirtyLocked();
    return { persisting.elapsedMS(), changed };
}

} // namespace mirovanti
