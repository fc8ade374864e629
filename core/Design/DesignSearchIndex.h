#pragma once

// A small in-memory full-text index ranked by Okapi BM25 (k1 1.2, b 0.75,
// idf floored at 0.000001, "guide" documents weighted 1.6). Every rebuild
// replaces the whole corpus. Not thread-safe: each holder serialises its use.

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace mirovanti {

class DesignSearchIndex {
public:
    struct Document {
        QString id;
        QString path;
        QString title;
        QString body;
        QString tags;
        QString library;
        QString kind;
        bool operator==(const Document&) const = default;
    };
    struct Hit {
        Document document;
        double score = 0;
    };

    // Title and tags count as that many occurrences each; body words once.
    void replace(std::vector<Document> documents, double titleWeight, double tagsWeight);
    // Best first (ties by earlier document), at most max(limit, 1) and 30.
    std::vector<Hit> search(const QString& query, const std::optional<QString>& library,
                            const std::optional<QString>& kind, int limit) const;

    const std::vector<Document>& documents() const { return m_documents; }
    double averageLength() const { return m_averageLength; }
    // The index terms of a text: folded, split at non-alphanumerics, stemmed.
    static QStringList tokens(const QString& text);
    // The Porter (1980) stem of a lower-case piece; shorter than 3 bytes or not a to z: unchanged.
    static QString stem(const QString& piece);

private:
    struct Posting {
        int ordinal;
        double frequency;
    };
    std::vector<Document> m_documents;
    QHash<QString, std::vector<Posting>> m_postings;
    std::vector<int> m_lengths;
    double m_averageLength = 1.0;
};

} // namespace mirovanti
