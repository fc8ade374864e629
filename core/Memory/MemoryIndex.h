#pragma once

// Search over a project's memory: the entries ranked against a query by the
// retrieval index over ".mirovanti/memory", one hit per entry. One index per
// project, from the registry; its operations run one at a time off the
// calling thread.

#include "core/Agent/CodebaseRAGIndex.h"
#include "core/Memory/MemoryEntry.h"

#include <QFuture>
#include <QHash>
#include <QString>
#include <memory>
#include <mutex>
#include <vector>

namespace mirovanti {

struct MemoryHit {
    QString id;
    MemoryKind kind = MemoryKind::decision;
    QString title;
    MemoryStatus status = MemoryStatus::active;
    QString path; // relative to the memory folder
    float score = 0; // of the entry's best chunk
    QString excerpt; // that chunk's first 800 characters
    bool operator==(const MemoryHit&) const = default;
};

class MemoryIndex {
public:
    class Registry {
    public:
        // The project's index, made on first use. A path through a link or
        // with "." and ".." parts reaches the same index.
        MemoryIndex& shared(const QString& projectPath);

    private:
        std::mutex m_lock;
        QHash<QString, std::shared_ptr<MemoryIndex>> m_indexes;
    };
    static Registry& registry();

    const QString& projectPath() const { return m_projectPath; }
    // Brings the retrieval index in line with the memory files ahead of a search.
    QFuture<void> refresh();
    // The entries matching the query, best first, at most `limit`; superseded
    // entries only when asked for. Never fails: a failure gives no hits.
    QFuture<std::vector<MemoryHit>> search(const QString& query, int limit, bool includeSuperseded);

private:
    explicit MemoryIndex(QString projectPath);
    std::vector<IndexedFile> files(const std::vector<MemoryEntry>& entries) const;
    std::vector<MemoryEntry> entries() const;
    std::vector<MemoryHit> searchNow(const QString& query, int limit, bool includeSuperseded);

    const QString m_projectPath;
    const std::shared_ptr<CodebaseRAGIndex> m_index;
    std::mutex m_turn; // one refresh or search at a time
};

} // namespace mirovanti
