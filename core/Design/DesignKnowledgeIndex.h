#pragma once

#include "core/Design/DesignSearchIndex.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

namespace mirovanti {

// A knowledge chunk as stored and as a search returns it.
struct DesignKnowledgeHit {
    QString id;
    QString library;
    QString kind;
    QString title;
    std::optional<QString> url;
    double score = 1.0;
    QString body;
    bool operator==(const DesignKnowledgeHit&) const = default;
};

// What the knowledge index holds.
struct DesignKnowledgeStatus {
    int files = 0;
    int chunks = 0;
    std::map<QString, int> byLibrary;
    std::optional<QDateTime> lastIndexed;
    bool operator==(const DesignKnowledgeStatus&) const = default;
};

// The in-memory knowledge of the design agents: the Markdown pages of its
// sources, cut into chunks and ranked by BM25. A rebuild re-chunks only the
// pages whose text or source changed. Not thread-safe: its owner serialises
// every use.
class DesignKnowledgeIndex {
public:
    // One folder of Markdown pages and how its pages map to web addresses.
    struct Source {
        QString root;
        QString library;
        std::optional<QString> urlBase;
        bool stripsExtensionFromURL = false;
        bool operator==(const Source&) const = default;
    };

    // What one rebuild did.
    struct Report {
        int filesIndexed = 0;
        int chunks = 0;
        int skipped = 0;
        int removed = 0;
        bool operator==(const Report&) const = default;
    };

    // The location is not used: the index lives in memory only.
    explicit DesignKnowledgeIndex(const QString& path);

    Report rebuild(const std::vector<Source>& sources);
    // Scores are the BM25 score s as s / (s + 1).
    std::vector<DesignKnowledgeHit> search(const QString& query, const std::optional<QString>& library,
                                           const std::optional<QString>& kind, int limit) const;
    // One chunk for an id with "#", else every chunk of the page in order.
    std::vector<DesignKnowledgeHit> get(const QString& id) const;
    DesignKnowledgeStatus status() const;
    // The BM25 index over every chunk, page by page in indexing order.
    const DesignSearchIndex& searchIndex() const { return m_index; }

    // The relative paths of the ".md" pages under a folder, hidden ones
    // skipped, sorted by code point.
    static QStringList markdownFiles(const QString& folder);
    // FNV-1a over the UTF-8 bytes and the byte count: the same in every process.
    static QString hash(const QString& text);
    static std::optional<QString> url(const QString& relativePath, const Source& source);
    // The quoted terms of a text joined by OR, stop words and one-letter pieces dropped.
    static QString ftsQuery(const QString& text);

private:
    struct FileEntry {
        QString hash;
        Source source;
        std::vector<DesignKnowledgeHit> chunks;
        std::vector<DesignSearchIndex::Document> documents;
        QDateTime indexedAt;
    };

    QHash<QString, FileEntry> m_entries;
    QStringList m_order;
    DesignSearchIndex m_index;
};

} // namespace mirovanti
