// Background embedding: the chunks without a sentence vector are embedded in
// batches after a search whose settings want vectors.

#include "core/Agent/CodebaseRAGIndex.h"

#include "core/Agent/SentenceEmbedder.h"

#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

namespace mirovanti {

// Called by search once it has let go of m_lock, which this method takes itself. It does nothing
// for settings that would never read a vector: the lexical blend, or a hybrid one with no semantic
// weight.
void CodebaseRAGIndex::startBackgroundIndexingIfNeeded()
{
    const std::lock_guard guard(m_lock);
    const Blend blend = m_retrieval.blend;
    if (blend == Blend::lexical || (blend == Blend::hybrid && !(m_retrieval.hybridSemanticWeight > 0)))
        return;
    if (m_isIndexing)
        return;
    // One chunk without a vector is enough to start a pass; an empty index counts as complete.
    if (std::all_of(
            m_chunks.begin(), m_chunks.end(), [](const StoredChunk& chunk) { return chunk.embedding.has_value(); }))
        return;
    // Set under the same lock that tested it, so two searches cannot both start a pass.
    m_isIndexing = true;
    // The pass keeps the index alive while it runs.
    m_indexingTask = QtConcurrent::run([index = shared_from_this()] {
        try {
            index->embedMissingChunks();
        } catch (const std::exception&) {
            // Tried again after the next search.
        }
        // Reached after a caught exception too, so a failed pass does not block the next one.
        const std::lock_guard done(index->m_lock);
        index->m_isIndexing = false;
    });
}

void CodebaseRAGIndex::waitForBackgroundIndexing()
{
    QFuture<void> task;
    {
        // Only the copy of the future is made under the lock. The pass needs m_lock to finish, so
        // waiting while holding it would never end.
        const std::lock_guard guard(m_lock);
        task = m_indexingTask;
    }
    task.waitForFinished();
}

void CodebaseRAGIndex::embedMissingChunks()
{
    QStringList keys;
    {
        const std::lock_guard guard(m_lock);
        // Chunks that share a reuse key are embedded once; applyEmbedding hands the vector to all
        // of them.
        QSet<QString> seen;
        for (const StoredChunk& chunk : m_chunks)
            if (!chunk.embedding && !seen.contains(chunk.reuseKey)) {
                seen.insert(chunk.reuseKey);
                keys.append(chunk.reuseKey);
            }
    }
    if (keys.isEmpty())
        return;
    // A step of 0 would keep the loop below from ending.
    const int batchSize = std::max(1, m_retrieval.embedder->batchSize());
    for (qsizetype first = 0; first < keys.size(); first += batchSize) {
        QStringList batchKeys;
        QStringList texts;
        {
            // Offsets are looked up afresh: a refresh may have run in between.
            const std::lock_guard guard(m_lock);
            for (const QString& key : keys.mid(first, batchSize)) {
                const auto offset = m_offsetByReuseKey.constFind(key);
                if (offset == m_offsetByReuseKey.constEnd() || m_chunks[size_t(*offset)].embedding)
                    continue;
                const StoredChunk& chunk = m_chunks[size_t(*offset)];
                batchKeys.append(key);
                texts.append(
                    chunk.header.isEmpty() ? chunk.descriptor : chunk.header + QLatin1Char('\n') + chunk.descriptor);
            }
        }
        if (texts.isEmpty())
            continue;
        // The slow step runs without m_lock, so searches can go on meanwhile.
        const std::vector<std::vector<float>> vectors = m_retrieval.embedder->vectors(texts);
        const std::lock_guard guard(m_lock);
        // If fewer vectors than texts come back, the remaining chunks stay without one until a
        // later pass.
        for (qsizetype i = 0; i < batchKeys.size() && size_t(i) < vectors.size(); ++i)
            applyEmbedding(vectors[size_t(i)], batchKeys[i]);
        markDirtyLocked();
    }
    flush();
}

// The caller holds m_lock. A key found at offset 4 and repeated at 9 and 12 fills all three
// chunks; a key that a refresh has removed meanwhile drops its vector.
void CodebaseRAGIndex::applyEmbedding(const std::vector<float>& vector, const QString& reuseKey)
{
    const auto first = m_offsetByReuseKey.constFind(reuseKey);
    if (first == m_offsetByReuseKey.constEnd())
        return;
    std::vector<int> offsets { *first };
    const auto more = m_repeatedOffsetsByReuseKey.constFind(reuseKey);
    if (more != m_repeatedOffsetsByReuseKey.constEnd())
        offsets.insert(offsets.end(), more->begin(), more->end());
    for (const int offset : offsets)
        if (!m_chunks[size_t(offset)].embedding)
            m_chunks[size_t(offset)].embedding = vector;
}

} // namespace mirovanti
