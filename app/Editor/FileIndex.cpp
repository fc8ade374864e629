/*
 * Walks a project folder on a pool thread and ranks the paths found against a typed query. scan()
 * marks any earlier scan cancelled, notes the new root and host at once, and starts walk(); when
 * that ends, the finished handler on the main thread swaps in the files, emits changed() and
 * releases the waiters. The cancel flag is the one piece of state both threads touch, and each
 * scan has its own. matches() reads the last published list, so it keeps answering from the old
 * files while a scan runs.
 */
#include "app/Editor/FileIndex.h"

#include "core/Host/HostFutures.h"
#include "core/Host/ProjectHost.h"

#include <QFutureWatcher>
#include <QThread>
#include <QFuture>
#include <algorithm>
#include <cstring>

namespace mirovanti {

namespace {

QString lowercasedASCII(QString text)
{
    // ASCII only, so 'A' (65) becomes 'a' (97) and letters such as 'Ä' keep their case.
    for (QChar& c : text)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    return text;
}

bool isQuickOpenBlank(QChar c)
{
    // Covers Unicode spaces such as the no-break space as well as the tab, but not line breaks.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimQuickOpenBlanks(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isQuickOpenBlank(text[start]))
        ++start;
    while (end > start && isQuickOpenBlank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

bool isPathWordBoundary(char byte)
{
    return byte == ' ' || byte == '-' || byte == '.' || byte == '/' || byte == '_';
}

} // namespace

FileIndex::~FileIndex()
{
    // The walk holds its own references to the host and the flag, so it can outlive the index; the
    // flag makes it stop before its next folder instead of being waited for here.
    if (m_scanCancelled)
        *m_scanCancelled = true;
}

void FileIndex::scanIfNeeded(const QString& root, const IgnoreRules& rules, std::shared_ptr<ProjectHost> host)
{
    // The root is noted when a scan starts, so a scan still in flight counts as well. After
    // markStale() the root is empty and equals no path, which forces a new scan.
    if (m_scannedRoot == root && m_scannedHost && host && isSameProjectHost(m_scannedHost.get(), host.get()))
        return;
    scan(root, rules, std::move(host));
}

QFuture<void> FileIndex::refresh(const QString& root, const IgnoreRules& rules, std::shared_ptr<ProjectHost> host)
{
    // After markStale() a running scan is not joined, because it may have listed folders before
    // the change; scan() replaces it.
    if (!(m_scannedRoot == root && m_isScanning))
        scan(root, rules, std::move(host));
    return m_scanWaiters.wait();
}

QFuture<void> FileIndex::whenScanned()
{
    return m_isScanning ? m_scanWaiters.wait() : QtFuture::makeReadyFuture();
}

void FileIndex::scan(const QString& root, const IgnoreRules& rules, std::shared_ptr<ProjectHost> host)
{
    if (m_scanCancelled)
        *m_scanCancelled = true;
    // A fresh flag for each scan: resetting the old one would bring the superseded walk back to
    // life.
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    m_scanCancelled = cancelled;
    m_scannedRoot = root;
    m_scannedHost = host;
    m_isScanning = true;
    Q_EMIT changed();
    auto* watcher = new QFutureWatcher<Walk>(this);
    // Connected before setFuture(), since a future that is already finished could otherwise report
    // its end unheard.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, cancelled] {
        watcher->deleteLater();
        // A superseded scan leaves without touching the members: m_isScanning and the waiters now
        // belong to the scan that replaced it, and callers waiting since the first scan end with
        // the later one.
        if (*cancelled)
            return;
        Walk walk = watcher->result();
        m_files = std::move(walk.files);
        m_wasTruncated = walk.truncated;
        m_isScanning = false;
        m_scanCancelled.reset();
        Q_EMIT changed();
        // Last, so that whoever waited finds the new files in place and isScanning() false.
        m_scanWaiters.finish();
    });
    // This machine's rules were read in passing; a server's are read afresh.
    const bool blocking = dynamic_cast<BlockingProjectHost*>(host.get()) != nullptr;
    QFuture<IgnoreRules> used = blocking ? QtFuture::makeReadyFuture(rules) : IgnoreRules::loadAsync(root, host);
    // Launch::Async matters for the ready future above: without it the walk could run right here
    // and block the main thread. The lambda captures no `this`, as the index may be gone by then.
    watcher->setFuture(used.then(QtFuture::Launch::Async, [root, host, cancelled](const IgnoreRules& read) {
        QThread::currentThread()->setPriority(QThread::LowPriority);
        return walk(root, read, *host, *cancelled);
    }));
}

FileIndex::Walk FileIndex::walk(
    const QString& root, const IgnoreRules& rules, ProjectHost& host, const std::atomic_bool& cancelled)
{
    Walk result;
    auto* blocking = dynamic_cast<BlockingProjectHost*>(&host);
    // Length to cut for relative paths: root "/a/b" gives 5, so "/a/b/c.txt" becomes "c.txt"; root
    // "/" already ends in the separator and gives 1.
    const qsizetype prefix = root.size() + (root.endsWith(u'/') ? 0 : 1);
    std::vector<QString> folders { root };
    while (!folders.empty()) {
        const QString folder = std::move(folders.back());
        folders.pop_back();
        // Checked once per folder. The partial result returned then is dropped by the finished
        // handler.
        if (cancelled)
            break;
        std::vector<HostFileEntry> entries;
        try {
            entries = blocking ? blocking->listDirectoryBlocking(folder) : awaitHostResult(host.listDirectory(folder));
        } catch (const std::exception&) {
            // A folder that cannot be listed is left out and the walk goes on with the rest.
            continue;
        }
        for (const HostFileEntry& entry : entries) {
            if (entry.name.startsWith(u'.') && entry.name != QLatin1String(".env"))
                continue;
            const QString relative = entry.path.size() > prefix ? entry.path.mid(prefix) : entry.name;
            const bool isFolder = entry.attributes.kind == HostFileKind::Directory;
            // An ignored folder is not pushed, so nothing below it is visited or matched against
            // the rules.
            if (rules.isIgnored(entry.name, relative, isFolder))
                continue;
            if (isFolder) {
                folders.push_back(entry.path);
                continue;
            }
            // A link, a FIFO or a device is no file to open from the list.
            if (entry.attributes.kind != HostFileKind::File)
                continue;
            // Tested before adding, so exactly fileLimit files do not count as truncated; one more
            // does.
            if (result.files.size() >= size_t(fileLimit)) {
                result.truncated = true;
                return result;
            }
            result.files.emplace_back(entry.path, relative);
        }
    }
    return result;
}

// Takes the leftmost place for each needle byte in turn, which finds a match whenever one exists.
// Example: "ab" in "src/ab.cpp" with nameOffset 4 gives 'a' 10+9+7=26 and 'b' 10+14+7=31, less
// 10/8=1 for length, so 56.
std::optional<int> FileIndex::score(const QByteArray& needle, const IndexedFile& file)
{
    const QByteArray& haystack = file.haystack;
    const qsizetype length = haystack.size();
    if (length < needle.size())
        return std::nullopt;
    const char* bytes = haystack.constData();
    int total = 0;
    qsizetype from = 0;
    // Starts at -2 so that a match at position 0 does not pass for the continuation of a run.
    qsizetype previous = -2;
    for (const char wanted : needle) {
        const void* found = std::memchr(bytes + from, wanted, size_t(length - from));
        if (!found)
            return std::nullopt;
        const qsizetype at = static_cast<const char*>(found) - bytes;
        total += 10;
        if (at == previous + 1)
            total += 14;
        if (at == 0 || isPathWordBoundary(bytes[at - 1]))
            total += 9;
        if (at >= file.nameOffset)
            total += 7;
        previous = at;
        from = at + 1;
    }
    return total - int(length / 8);
}

std::vector<IndexedFile> FileIndex::matches(const QString& query, int limit) const
{
    return matches(m_files, query, limit);
}

std::vector<IndexedFile> FileIndex::matches(const std::vector<IndexedFile>& files, const QString& query, int limit)
{
    const size_t wanted = size_t(std::max(limit, 0));
    const QString trimmed = trimQuickOpenBlanks(query);
    // Inner spaces go too, so "Foo Bar" searches for "foobar".
    const QByteArray needle = lowercasedASCII(trimmed).remove(u' ').toUtf8();
    if (needle.isEmpty())
        return { files.begin(), files.begin() + std::min(wanted, files.size()) };
    // Holds an index instead of the file, so only the winners are copied.
    struct Candidate {
        int score;
        qsizetype length;
        size_t index;
    };
    std::vector<Candidate> candidates;
    candidates.reserve(wanted * 4);
    for (size_t i = 0; i < files.size(); ++i)
        if (const auto scored = score(needle, files[i]))
            candidates.push_back({ *scored, files[i].relativePath.size(), i });
    // The index breaks the last ties, so the order equals a stable sort.
    const auto better = [](const Candidate& a, const Candidate& b) {
        if (a.score != b.score)
            return a.score > b.score;
        if (a.length != b.length)
            return a.length < b.length;
        return a.index < b.index;
    };
    const size_t count = std::min(wanted, candidates.size());
    // Orders just the first `count` candidates; the rest are not needed and stay unsorted.
    std::partial_sort(candidates.begin(), candidates.begin() + qsizetype(count), candidates.end(), better);
    std::vector<IndexedFile> out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i)
        out.push_back(files[candidates[i].index]);
    return out;
}

} // namespace mirovanti
