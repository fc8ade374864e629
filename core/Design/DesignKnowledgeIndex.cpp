/*
 * Keeps each page's chunks beside a search index built from them. rebuild() compares the
 * fingerprint of every page with the stored entry, chunks what differs, forgets pages it no longer
 * finds and then refills the search index. The entries, the page order and the search index
 * describe the same pages and change together there, while search(), get() and status() only read
 * them. Until the first rebuild they find nothing.
 */
#include "core/Design/DesignKnowledgeIndex.h"

#include "core/Design/DesignKnowledgeChunker.h"
#include "core/Foundation/SupportFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

namespace mirovanti {

namespace {

// The loop stops at one character, so the root folder stays "/".
QString standardizedPath(const QString& path)
{
    QString clean = QDir::cleanPath(path);
    while (clean.size() > 1 && clean.endsWith(u'/'))
        clean.chop(1);
    return clean;
}

// The list is lower case and so must the word be; ftsQuery() lowers its text first.
bool isQueryStopword(const QString& word)
{
    static const QSet<QString> stopwords {
        "the", "a", "an", "to", "how", "in", "on", "of", "and", "or", "with", "for",
        "is", "it", "do", "can", "i", "make", "use", "using", "what", "when", "my"};
    return stopwords.contains(word);
}

} // namespace

QStringList DesignKnowledgeIndex::markdownFiles(const QString& folder)
{
    const QString root = standardizedPath(folder);
    const QString prefix = root + u'/';
    QStringList paths;
    // Without the Hidden filter the iterator neither lists hidden entries nor descends into hidden folders.
    for (const QFileInfo& entry : supportEntriesBelow(root, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString path = standardizedPath(entry.filePath());
        // The comparison is case-sensitive, so a file ending in ".MD" is not a page.
        if (entry.isDir() || QFileInfo(path).suffix() != QLatin1String("md"))
            continue;
        if (path.startsWith(prefix))
            paths.append(path.mid(prefix.size()));
    }
    // Plain QString order compares UTF-16 units, which would put an emoji, stored as surrogates,
    // before U+FF01. Comparing whole code points avoids that.
    std::sort(paths.begin(), paths.end(), [](const QString& a, const QString& b) {
        return a.toStdU32String() < b.toStdU32String();
    });
    return paths;
}

QString DesignKnowledgeIndex::hash(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    quint64 value = 0xcbf29ce484222325ULL;
    for (const char byte : bytes) {
        // Without the cast a negative char would be sign-extended and flip the upper bits as well.
        // The multiplication wraps at 64 bits by design of the hash. Empty text gives
        // "cbf29ce484222325:0".
        value ^= quint8(byte);
        value *= 0x100000001b3ULL;
    }
    return QString::number(value, 16) + u':' + QString::number(bytes.size());
}

// The path is appended as it is, so the base has to end with its own slash.
std::optional<QString> DesignKnowledgeIndex::url(const QString& relativePath, const Source& source)
{
    if (!source.urlBase)
        return std::nullopt;
    QString path = relativePath;
    if (source.stripsExtensionFromURL) {
        const qsizetype dot = path.lastIndexOf(u'.');
        // A dot counts as an extension only after the last slash: "react/spring.md" loses its
        // ending, while "v1.2/intro" stays whole.
        if (dot > path.lastIndexOf(u'/'))
            path.truncate(dot);
    }
    return *source.urlBase + path;
}

// "How to use springs in React" becomes "springs" OR "react", each term in quotes. Terms keep
// their first order without repeats, and they hold only letters, digits and marks, so quoting
// needs no escapes. Text without a usable term gives an empty string.
QString DesignKnowledgeIndex::ftsQuery(const QString& text)
{
    const QString lower = text.toLower();
    QStringList terms;
    QString piece;
    const auto flush = [&] {
        if (DesignKnowledgeChunker::characterCount(piece) >= 2 && !isQueryStopword(piece) && !terms.contains(piece))
            terms.append(piece);
        piece.clear();
    };
    for (qsizetype i = 0; i < lower.size(); ++i) {
        const char32_t c = lower.at(i).isHighSurrogate() && i + 1 < lower.size()
            ? QChar::surrogateToUcs4(lower.at(i), lower.at(i + 1))
            : lower.at(i).unicode();
        // Characters beyond U+FFFF take two units, which are copied together and stepped over
        // together below.
        const qsizetype width = c > 0xFFFF ? 2 : 1;
        if (QChar::isLetterOrNumber(c) || QChar::isMark(c))
            piece += lower.mid(i, width);
        else
            flush();
        i += width - 1;
    }
    flush();
    for (QString& term : terms)
        term = u'"' + term + u'"';
    return terms.join(QStringLiteral(" OR "));
}

DesignKnowledgeIndex::DesignKnowledgeIndex(const QString&) {}

// Pages are identified by library and relative path. A page that cannot be read or is not valid
// UTF-8 is not marked as seen, so an entry from an earlier run is removed, just as for a deleted
// file. An empty source list therefore clears the index.
DesignKnowledgeIndex::Report DesignKnowledgeIndex::rebuild(const std::vector<Source>& sources)
{
    Report report;
    QSet<QString> seen;
    for (const Source& source : sources) {
        for (const QString& path : markdownFiles(source.root)) {
            const QString id = source.library + u':' + path;
            // Read without waiting, regular files only: a FIFO among the docs is passed over.
            const std::optional<QByteArray> bytes = readRegularFile(standardizedPath(source.root) + u'/' + path);
            const std::optional<QString> read = bytes ? decodeUtf8(*bytes) : std::nullopt;
            if (!read)
                continue;
            const QString& text = *read;
            seen.insert(id);
            const QString fingerprint = hash(text);
            const auto cached = m_entries.constFind(id);
            // The source is compared as well, because a new web address base changes the stored
            // links even when the text is the same.
            if (cached != m_entries.cend() && cached->hash == fingerprint && cached->source == source) {
                ++report.skipped;
                continue;
            }
            QString fallbackTitle = path;
            if (const qsizetype dot = path.lastIndexOf(u'.'); dot > path.lastIndexOf(u'/'))
                fallbackTitle.truncate(dot);
            const std::vector<DesignKnowledgeChunk> chunks
                = DesignKnowledgeChunker::chunk(text, {source.library, url(path, source), fallbackTitle});
            FileEntry entry {fingerprint, source, {}, {}, QDateTime::currentDateTimeUtc()};
            for (size_t i = 0; i < chunks.size(); ++i) {
                const DesignKnowledgeChunk& chunk = chunks[i];
                // The stored chunk and the search document share this id, which is how search()
                // gets from one to the other.
                const QString chunkID = id + u'#' + QString::number(i);
                entry.chunks.push_back({chunkID, chunk.library, chunk.kind, chunk.title, chunk.url, 1.0, chunk.body});
                entry.documents.push_back({chunkID, id, chunk.title, chunk.body, chunk.tags, chunk.library, chunk.kind});
            }
            // A changed page moves to the end of the order. The iterator is used before the insert
            // below, which may invalidate it.
            if (cached != m_entries.cend())
                m_order.removeOne(id);
            m_order.append(id);
            m_entries.insert(id, std::move(entry));
            ++report.filesIndexed;
            report.chunks += int(chunks.size());
        }
    }
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (seen.contains(it.key())) {
            ++it;
            continue;
        }
        // The order entry goes first, since erasing invalidates the iterator that supplies the
        // key.
        m_order.removeOne(it.key());
        it = m_entries.erase(it);
        ++report.removed;
    }
    // The search index is replaced as a whole, so this is skipped when no page changed.
    if (report.filesIndexed > 0 || report.removed > 0) {
        std::vector<DesignSearchIndex::Document> documents;
        for (const QString& id : std::as_const(m_order)) {
            // Dereferenced without a check because every id in the order has an entry.
            const FileEntry& entry = *m_entries.constFind(id);
            documents.insert(documents.end(), entry.documents.begin(), entry.documents.end());
        }
        m_index.replace(std::move(documents), 8.0, 6.0);
    }
    return report;
}

// Search documents carry no web address, so it is fetched from the stored chunk through the page
// id in the document's path. The score mapping keeps the ranking: 1 becomes 0.5 and 3 becomes
// 0.75.
std::vector<DesignKnowledgeHit> DesignKnowledgeIndex::search(const QString& query, const std::optional<QString>& library,
                                                             const std::optional<QString>& kind, int limit) const
{
    std::vector<DesignKnowledgeHit> hits;
    for (const DesignSearchIndex::Hit& hit : m_index.search(query, library, kind, limit)) {
        const DesignSearchIndex::Document& document = hit.document;
        std::optional<QString> address;
        if (const auto entry = m_entries.constFind(document.path); entry != m_entries.cend()) {
            const auto stored = std::find_if(entry->chunks.begin(), entry->chunks.end(),
                                             [&](const DesignKnowledgeHit& chunk) { return chunk.id == document.id; });
            if (stored != entry->chunks.end())
                address = stored->url;
        }
        hits.push_back({document.id, document.library, document.kind, document.title, address,
                        hit.score / (hit.score + 1), document.body});
    }
    return hits;
}

std::vector<DesignKnowledgeHit> DesignKnowledgeIndex::get(const QString& id) const
{
    if (!id.contains(u'#')) {
        const auto entry = m_entries.constFind(id);
        return entry == m_entries.cend() ? std::vector<DesignKnowledgeHit>() : entry->chunks;
    }
    // Compares complete chunk ids page by page, so the cost grows with the number of chunks. An
    // unknown id gives an empty list.
    for (const QString& page : m_order)
        for (const DesignKnowledgeHit& chunk : m_entries.constFind(page)->chunks)
            if (chunk.id == id)
                return {chunk};
    return {};
}

// Libraries are counted by chunk and under the chunk's own library, which front matter can set
// differently from the source. The time is that of the newest chunking, as skipped pages keep
// theirs, and stays empty without pages.
DesignKnowledgeStatus DesignKnowledgeIndex::status() const
{
    DesignKnowledgeStatus status;
    status.files = int(m_entries.size());
    for (const FileEntry& entry : m_entries) {
        status.chunks += int(entry.chunks.size());
        for (const DesignKnowledgeHit& chunk : entry.chunks)
            ++status.byLibrary[chunk.library];
        if (!status.lastIndexed || entry.indexedAt > *status.lastIndexed)
            status.lastIndexed = entry.indexedAt;
    }
    return status;
}

} // namespace mirovanti
