/*
 * Recomputes the blob ids of cited files and compares them with the ids recorded in memory
 * entries. A cited path goes through citedFile, which keeps it inside the project, then through
 * the shared BlobCache, which hashes the file again once its stamp has changed. run builds on
 * check and can write the review back into the entry; refresh goes the other way and replaces the
 * recorded ids, reading the files without the cache.
 */
#include "core/Memory/MemoryVerify.h"

#include "core/Host/LocalHost.h"
#include "core/Memory/MemoryStore.h"
#include "core/System/UniqueFd.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirovanti::MemoryVerify {

namespace {

// The slots left after a trim: the newest three quarters of the limit.
qsizetype blobSlotsKept(qsizetype limit)
{
    // Dropping a quarter at once spares a sort on each later insert: with a limit of 2000, the
    // 2001st slot cuts the map to 1500, and the next trim comes 501 new paths later.
    return limit - limit / 4;
}

std::optional<QString> realPath(const QString& path)
{
    char resolved[PATH_MAX];
    if (!::realpath(QFile::encodeName(path).constData(), resolved))
        return std::nullopt;
    return QFile::decodeName(resolved);
}

} // namespace

std::optional<QString> blobSHA(const QString& filePath)
{
    // Not blocking on open, so a pipe cited by mistake cannot stall the caller.
    const UniqueFd fd(::open(QFile::encodeName(filePath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info;
    // Checked on the open descriptor, so the size and type belong to the very file that is read
    // below.
    if (!fd.valid() || ::fstat(fd.get(), &info) < 0 || !S_ISREG(info.st_mode) || qint64(info.st_size) > blobFileLimit)
        return std::nullopt;
    // Hashed as it is read, never held whole; a file that changes size meanwhile has no answer.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // Git hashes a header before the content: for a 5-byte file, "blob 5" and a NUL byte. The size
    // goes in first, so it must match the bytes that follow.
    hash.addData("blob " + QByteArray::number(qint64(info.st_size)));
    // The explicit length 1 takes in the literal's terminating NUL, which a plain string argument
    // would leave out.
    hash.addData(QByteArrayView("", 1));
    qint64 total = 0;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            break;
        total += count;
        if (total > qint64(info.st_size))
            return std::nullopt;
        hash.addData(QByteArrayView(buffer, count));
    }
    if (total != qint64(info.st_size))
        return std::nullopt;
    return QString::fromLatin1(hash.result().left(6).toHex());
}

std::optional<QString> citedFile(const QString& projectPath, const QString& citedPath)
{
    if (citedPath.startsWith(QLatin1Char('/')))
        return std::nullopt;
    // Cleaning comes before the climb test, so "docs/../../x" is seen as "../x" and refused, while
    // "docs/../src/a.cpp" passes as "src/a.cpp".
    const QString cleaned = QDir::cleanPath(citedPath);
    if (cleaned == QLatin1String("..") || cleaned.startsWith(QLatin1String("../")))
        return std::nullopt;
    const QString path = projectPath + QLatin1Char('/') + cleaned;
    // A path that does not resolve names nothing that could be read.
    const auto resolved = realPath(path);
    const auto project = realPath(projectPath);
    // The added slash keeps a sibling out: for the project "/w/app", "/w/app2/x" shares the prefix
    // "/w/app" but not "/w/app/". A project at "/" already ends in one.
    if (resolved && project && *resolved != *project
        && !resolved->startsWith(project->endsWith(QLatin1Char('/')) ? *project : *project + QLatin1Char('/')))
        return std::nullopt;
    return path;
}

// ---- Blob cache ------------------------------------------------------------------

BlobCache::BlobCache(qsizetype limit)
    : m_limit(limit)
{
}

BlobCache& BlobCache::shared()
{
    static BlobCache cache(2000);
    return cache;
}

std::optional<BlobCache::Stamp> BlobCache::stamp(const QString& path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) < 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return Stamp {quint64(info.st_ino), qint64(info.st_size), qint64(info.st_mtim.tv_sec),
        qint64(info.st_mtim.tv_nsec)};
}

std::optional<QString> BlobCache::blob(const QString& path)
{
    // Taken before hashing: if the file changes in between, the slot holds the older stamp, so the
    // next lookup misses and hashes again.
    const std::optional<Stamp> now = stamp(path);
    {
        const std::lock_guard guard(m_lock);
        if (!now) {
            m_slots.remove(path);
        } else if (const auto slot = m_slots.constFind(path); slot != m_slots.constEnd() && slot->stamp == *now) {
            return slot->blob;
        }
    }
    // Hashed outside the lock, so a large file does not hold up other callers; two threads may
    // hash the same path at once, and the later insert wins.
    const std::optional<QString> blob = blobSHA(path);
    if (!now)
        return blob;
    const std::lock_guard guard(m_lock);
    if (!blob) {
        m_slots.remove(path);
        return std::nullopt;
    }
    // A hit does not renew the order, so trimming goes by when an id was computed, not by when it
    // was last used.
    m_slots.insert(path, {*now, *blob, ++m_clock});
    if (m_slots.size() > m_limit) {
        std::vector<std::pair<quint64, QString>> byAge;
        for (auto slot = m_slots.constBegin(); slot != m_slots.constEnd(); ++slot)
            byAge.emplace_back(slot->order, slot.key());
        std::sort(byAge.begin(), byAge.end());
        const qsizetype surplus = m_slots.size() - blobSlotsKept(m_limit);
        for (qsizetype i = 0; i < surplus; ++i)
            m_slots.remove(byAge[size_t(i)].second);
    }
    return blob;
}

// ---- Checking ---------------------------------------------------------------------

std::optional<MemoryReview> check(const MemoryEntry& entry, const QString& projectPath, BlobMap& blobs)
{
    MemoryReview review;
    for (const MemorySource& source : entry.sources) {
        const auto* file = std::get_if<MemoryFileSource>(&source);
        if (!file)
            continue;
        auto current = blobs.constFind(file->path);
        // A refused path is stored as an absence too, so it ends up in missing like a file that
        // cannot be read. Keys are relative paths, so one map serves one project only.
        if (current == blobs.constEnd()) {
            const auto path = citedFile(projectPath, file->path);
            current = blobs.insert(file->path, path ? BlobCache::shared().blob(*path) : std::nullopt);
        }
        if (!*current)
            review.missing << file->path;
        else if (**current != file->blob)
            review.changed << file->path;
    }
    if (review.changed.isEmpty() && review.missing.isEmpty())
        return std::nullopt;
    review.at = MemoryStore::today();
    return review;
}

std::optional<MemoryReview> check(const MemoryEntry& entry, const QString& projectPath)
{
    BlobMap blobs;
    return check(entry, projectPath, blobs);
}

std::vector<Result> run(const std::optional<QStringList>& ids, bool write, const QString& projectPath)
{
    LocalHost& host = LocalHost::shared();
    const std::vector<MemoryEntry> entries = MemoryStore::load(projectPath, host);
    QSet<QString> chosenIDs;
    if (ids) {
        for (const QString& id : *ids) {
            if (std::none_of(entries.begin(), entries.end(), [&](const MemoryEntry& entry) { return entry.id == id; }))
                throw MemoryStore::Failure::missing(id);
            chosenIDs.insert(id);
        }
    }
    std::vector<Result> results;
    for (MemoryEntry entry : entries) {
        if (ids ? !chosenIDs.contains(entry.id) : entry.status != MemoryStatus::active)
            continue;
        Result result {entry.id, check(entry, projectPath), false};
        // Only a failed check is written; an entry that matches again keeps its old status and
        // review until refresh.
        if (write && result.review) {
            entry.status = MemoryStatus::needsReview;
            entry.review = result.review;
            MemoryStore::write(entry, projectPath, host);
            result.wrote = true;
        }
        results.push_back(std::move(result));
    }
    return results;
}

MemoryEntry refresh(const QString& id, const QString& projectPath)
{
    LocalHost& host = LocalHost::shared();
    std::optional<MemoryEntry> entry = MemoryStore::read(id, projectPath, host);
    if (!entry)
        throw MemoryStore::Failure::missing(id);
    for (MemorySource& source : entry->sources) {
        auto* file = std::get_if<MemoryFileSource>(&source);
        if (!file)
            continue;
        const auto path = citedFile(projectPath, file->path);
        // Bypasses the cache, so the recorded id comes from the bytes on disk now.
        const auto blob = path ? blobSHA(*path) : std::nullopt;
        if (!blob)
            throw MemoryStore::Failure::missing(file->path);
        file->blob = *blob;
    }
    entry->review.reset();
    entry->status = MemoryStatus::active;
    // The store dates the file itself; setting it here gives the returned entry the same date.
    entry->updated = MemoryStore::today();
    MemoryStore::write(*entry, projectPath, host);
    return *entry;
}

} // namespace mirovanti::MemoryVerify
