/*
 * Loads a project's memory entries while reading as few files as possible. Each load lists the
 * folder with size and time stamps, sorts the listing and compares it with the Root kept from the
 * previous load: a full match returns the kept result, otherwise a new Root is built from reused
 * and freshly read entries. A stored Root is never altered, only replaced, so the mutex guards
 * just the map and the clock, and file reading happens outside it.
 */
#include "core/Memory/MemoryLoadCache.h"

#include "core/Host/HostFiles.h"
#include "core/Host/ProjectHost.h"
#include "core/Memory/MemoryStore.h"

#include <QDir>
#include <fcntl.h>
#include <sys/stat.h>

namespace mirovanti::MemoryStore {

namespace {

// Why the file is no entry, named by its place in the memory folder.
QString leftOutReason(const QString& relative, const QString& memoryRoot, const HostError& error)
{
    // Shortens the full path inside the message, so the reason starts from "decisions/x.md" and
    // not from the project's place on disk.
    return error.message().replace(memoryRoot + QLatin1Char('/') + relative, relative);
}

} // namespace

LoadCache& LoadCache::shared()
{
    static LoadCache cache;
    return cache;
}

std::optional<LoadCache::Stamp> LoadCache::stamp(int folder, const QByteArray& name)
{
    struct stat info;
    // A link is stamped as itself, not as its target. Any failure gives no stamp, which makes the
    // load read the file instead of trusting the cache.
    if (::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) < 0)
        return std::nullopt;
    return Stamp {qint64(info.st_size), info.st_mtim};
}

std::vector<LoadCache::Listed> LoadCache::listing(const QString& projectPath, BlockingProjectHost& host)
{
    const QString memoryRoot = root(projectPath);
    std::vector<Listed> files;
    const QString project = memoryRoot + QStringLiteral("/project.md");
    // Anything but a definite Missing is listed, so a file that is there but cannot be read
    // reaches the load and gets a reason there.
    if (host.existence(project).kind != HostExistence::Kind::Missing)
        files.push_back({QStringLiteral("project.md"), stamp(AT_FDCWD, project.toLocal8Bit())});
    for (const QString& folder : {QStringLiteral("decisions"), QStringLiteral("facts")}) {
        const QString folderPath = memoryRoot + QLatin1Char('/') + folder;
        if (host.existence(folderPath).kind == HostExistence::Kind::Missing)
            continue;
        const auto add = [&](const QString& name, std::optional<Stamp> fileStamp) {
            // Without a stamp it may have vanished since the listing.
            if (!fileStamp && host.existence(folderPath + QLatin1Char('/') + name).kind == HostExistence::Kind::Missing)
                return;
            files.push_back({folder + QLatin1Char('/') + name, fileStamp});
        };
        // A project's folder: listed without following a link on the way.
        for (const HostFileEntry& entry : HostFiles(host, projectPath).list(folderPath))
            if (entry.name.endsWith(QLatin1String(".md")))
                add(entry.name, stamp(AT_FDCWD, entry.path.toLocal8Bit()));
    }
    return files;
}

QStringList LoadCache::leftOut(const QString& projectPath)
{
    const std::lock_guard guard(m_lock);
    // Must build the key just as load does. An unknown folder yields an empty Slot, whose null
    // root means nothing was left out.
    const std::shared_ptr<const Root> known = m_roots.value(QDir::cleanPath(root(projectPath))).root;
    return known ? known->leftOut : QStringList();
}

void LoadCache::touch(const QString& key)
{
    const std::lock_guard guard(m_lock);
    ++m_clock;
    // Looked up again because the lock was released after the load's first look, and another
    // thread's load may have evicted the folder since.
    if (const auto slot = m_roots.find(key); slot != m_roots.end())
        slot->order = m_clock;
}

std::vector<MemoryEntry> LoadCache::load(const QString& projectPath, BlockingProjectHost& host)
{
    const QString memoryRoot = root(projectPath);
    const QString key = QDir::cleanPath(memoryRoot);
    std::vector<Listed> files = listing(projectPath, host);
    {
        std::vector<std::pair<QByteArray, Listed>> keyed;
        // The key is worked out before the file is moved: std::move is only a cast here, and the
        // path is taken when the pair is built.
        for (Listed& file : files)
            keyed.emplace_back(plainOrderKey(file.path), std::move(file));
        std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        files.clear();
        for (auto& [orderKey, file] : keyed)
            files.push_back(std::move(file));
    }
    // The shared pointer keeps this Root alive through the load, even if another thread replaces
    // or evicts it meanwhile.
    std::shared_ptr<const Root> old;
    {
        const std::lock_guard guard(m_lock);
        old = m_roots.value(key).root;
    }

    const bool allStamped = std::all_of(files.begin(), files.end(), [](const Listed& file) { return file.stamp; });
    // The size check catches deletions: with five files known and one removed, the other four all
    // match, yet the counts differ. Equal counts with each path known and unchanged mean the same
    // set. An empty folder matches an empty listing.
    if (allStamped && old && old->listing && old->listing->size() == qsizetype(files.size())
        && std::all_of(files.begin(), files.end(), [&](const Listed& file) {
               const auto known = old->listing->constFind(file.path);
               return known != old->listing->constEnd() && *known == *file.stamp;
           })) {
        touch(key);
        return old->result;
    }

    auto fresh = std::make_shared<Root>();
    std::vector<MemoryEntry> entries;
    for (const Listed& file : files) {
        if (file.stamp && old) {
            if (const auto known = old->files.constFind(file.path);
                known != old->files.constEnd() && known->first == *file.stamp) {
                // Carried over so that the next load can reuse the entry too; the new Root
                // replaces the old one whole.
                fresh->files.insert(file.path, *known);
                entries.push_back(known->second);
                continue;
            }
        }
        // One file that is no entry (a FIFO, a link) is left out and named, not allowed to refuse the rest.
        std::optional<QString> text;
        // Only a host failure while reading is confined to its file. An error from parse or sorted
        // leaves the whole load, before anything is stored, so the previous Root stays in place.
        try {
            text = fileText(memoryRoot + QLatin1Char('/') + file.path, projectPath, host);
        } catch (const HostError& error) {
            fresh->leftOut.append(leftOutReason(file.path, memoryRoot, error));
            continue;
        }
        if (!text)
            continue;
        MemoryEntry entry = parse(*text, file.path);
        // A file without a stamp still gives its entry but is not remembered, so each load reads
        // it again.
        if (file.stamp)
            fresh->files.insert(file.path, {*file.stamp, entry});
        entries.push_back(std::move(entry));
    }
    fresh->result = sorted(std::move(entries));
    // The listing covers left-out files as well, so while nothing changes they are not tried again
    // and their reasons stay available through the kept Root.
    if (allStamped) {
        fresh->listing.emplace();
        for (const Listed& file : files)
            fresh->listing->insert(file.path, *file.stamp);
    }

    const std::lock_guard guard(m_lock);
    // The new slot gets the highest clock value, so the eviction below cannot pick it.
    m_roots.insert(key, {fresh, ++m_clock});
    // A load adds at most one folder, so one removal is enough: the 33rd brings the map back to
    // 32.
    if (m_roots.size() > limit) {
        const auto oldest = std::min_element(m_roots.begin(), m_roots.end(),
            [](const Slot& a, const Slot& b) { return a.order < b.order; });
        m_roots.erase(oldest);
    }
    return fresh->result;
}

} // namespace mirovanti::MemoryStore
