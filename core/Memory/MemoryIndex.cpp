/*
 * Ranks a project's memory entries against a query with a retrieval index over the memory folder.
 * The registry hands out one long-lived MemoryIndex per resolved project path, and refresh and
 * search run as pool tasks that take turns on its mutex. Both load the entries afresh and pass
 * them on as files. A search then maps the index's results back to entries by relative path, drops
 * repeats and superseded ones, and cuts to the limit last.
 */
#include "core/Memory/MemoryIndex.h"

#include "core/Harness/HarnessText.h"
#include "core/Host/LocalHost.h"
#include "core/Memory/MemoryStore.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace mirovanti {

namespace {

// A memory file as the retrieval index sees it: the body under a header of
// title and tags, a decision or fact kept whole.
std::optional<CodebaseRAGIndex::ChunkOverride> memoryChunk(const QString& relativePath, const QString& text)
{
    try {
        const MemoryEntry entry = MemoryStore::parse(text, relativePath);
        // Title "Use Qt" with tags ui and build gives the header "Use Qt | ui build". The last
        // field is false for project.md alone, so that file is not kept whole.
        return CodebaseRAGIndex::ChunkOverride {entry.body,
            entry.title + QStringLiteral(" | ") + entry.tags.join(QLatin1Char(' ')),
            relativePath != QLatin1String("project.md")};
    } catch (const Error&) {
        return std::nullopt;
    }
}

// The lower-case words of a text, split at everything but letters and numbers.
QSet<QString> memoryWords(const QString& text)
{
    QSet<QString> words;
    QString word;
    // Walks code points rather than UTF-16 units, so a letter outside the basic plane is not
    // broken into two surrogates. "Qt-6 UI" gives qt, 6 and ui.
    for (const char32_t c : text.toLower().toUcs4()) {
        if (QChar::isLetterOrNumber(c)) {
            word += QString::fromUcs4(&c, 1);
        } else if (!word.isEmpty()) {
            words.insert(word);
            word.clear();
        }
    }
    // A text that ends in a letter or number has no separator after it to store its last word.
    if (!word.isEmpty())
        words.insert(word);
    return words;
}

} // namespace

MemoryIndex::Registry& MemoryIndex::registry()
{
    static Registry registry;
    return registry;
}

MemoryIndex& MemoryIndex::Registry::shared(const QString& projectPath)
{
    // Held through the construction below, so two threads asking for a new project at once get the
    // same index.
    const std::lock_guard guard(m_lock);
    const QString standardised = QDir::cleanPath(QFileInfo(projectPath).absoluteFilePath());
    const QString resolved = QFileInfo(standardised).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist; the cleaned absolute path is the
    // key then.
    const QString key = resolved.isEmpty() ? standardised : resolved;
    auto& index = m_indexes[key];
    if (!index)
        index.reset(new MemoryIndex(key));
    // The reference outlives the lock: the map holds pointers, so growing it moves no index, and
    // the registry removes none.
    return *index;
}

// m_projectPath is declared before m_index and so is set first. The initialiser of m_index must
// read the member, as the parameter has been moved from by then.
MemoryIndex::MemoryIndex(QString projectPath)
    : m_projectPath(std::move(projectPath))
    , m_index(CodebaseRAGIndex::make(
          MemoryStore::root(m_projectPath), CodebaseRAGIndex::Retrieval::local(), memoryChunk))
{
}

std::vector<IndexedFile> MemoryIndex::files(const std::vector<MemoryEntry>& entries) const
{
    const QString memoryRoot = MemoryStore::root(m_projectPath) + QLatin1Char('/');
    std::vector<IndexedFile> files;
    for (const MemoryEntry& entry : entries)
        files.emplace_back(memoryRoot + entry.relativePath, entry.relativePath);
    return files;
}

std::vector<MemoryEntry> MemoryIndex::entries() const
{
    try {
        return MemoryStore::load(m_projectPath, LocalHost::shared());
    } catch (const Error&) {
        return {};
    }
}

QFuture<void> MemoryIndex::refresh()
{
    return QtConcurrent::run([this] {
        // Taken inside the task, so a pool thread waits for its turn and the caller does not.
        const std::lock_guard guard(m_turn);
        m_index->loadIfNeeded();
        m_index->refresh(files(entries()));
    });
}

QFuture<std::vector<MemoryHit>> MemoryIndex::search(const QString& query, int limit, bool includeSuperseded)
{
    return QtConcurrent::run([this, query, limit, includeSuperseded] {
        const std::lock_guard guard(m_turn);
        return searchNow(query, limit, includeSuperseded);
    });
}

std::vector<MemoryHit> MemoryIndex::searchNow(const QString& query, int limit, bool includeSuperseded)
{
    if (limit < 1)
        return {};
    const std::vector<MemoryEntry> loaded = entries();
    // The pointers lead into `loaded`, which must stay alive and unchanged until the hits are
    // built.
    QHash<QString, const MemoryEntry*> byPath;
    for (const MemoryEntry& entry : loaded)
        byPath.insert(entry.relativePath, &entry);

    struct Ranked {
        MemoryHit hit;
        qsizetype sharedWords;
    };
    std::vector<Ranked> ranked;
    QSet<QString> seen;
    const QSet<QString> queryWords = memoryWords(query);
    // Asks for as many results as there are entries, not for `limit`: results skipped below would
    // otherwise use up places that later entries could fill.
    for (const CodebaseRAGIndex::Result& result : m_index->search(query, files(loaded), int(loaded.size())).results) {
        const MemoryEntry* entry = byPath.value(result.path);
        if (!entry || (!includeSuperseded && entry->status == MemoryStatus::superseded) || seen.contains(entry->id))
            continue;
        seen.insert(entry->id);
        const QSet<QString> heading = memoryWords(entry->title + QLatin1Char(' ') + entry->tags.join(QLatin1Char(' ')));
        ranked.push_back({{entry->id, entry->kind, entry->title, entry->status, entry->relativePath, result.score,
                              text::leadingCharacters(result.text, 800)},
            QSet<QString>(queryWords).intersect(heading).size()});
    }
    // Equal scores are settled by the query words found in title and tags: at 0.5 each, an entry
    // sharing two words precedes one sharing one. A full tie keeps the retrieval order.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        if (a.hit.score != b.hit.score)
            return a.hit.score > b.hit.score;
        return a.sharedWords > b.sharedWords;
    });
    std::vector<MemoryHit> hits;
    for (size_t i = 0; i < ranked.size() && int(i) < limit; ++i)
        hits.push_back(std::move(ranked[i].hit));
    return hits;
}

} // namespace mirovanti
