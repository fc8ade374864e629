#pragma once

// The lexical responder's search: a snapshot's text files cut into blocks of
// 20 to 60 lines with term postings, ranked by BM25 (k1 1.2, b 0.75) with a
// boost for terms of the file's path. Read-only once built; any thread.

#include "core/Agent/LexicalSnapshot.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace mirovanti {

class LexicalSearchIndex {
public:
    struct Chunk {
        int file = 0; // position in the snapshot's files
        int start = 0; // first line, 1-based
        int end = 0; // last line, inclusive
        int length = 0; // terms, repeats counted
    };
    struct Hit {
        int chunk = 0;
        double score = 0;
    };

    // The files lie below the project's folder `root`.
    LexicalSearchIndex(const QString& root, const std::vector<LexicalFile>& files);

    const std::vector<Chunk>& chunks() const { return m_chunks; }
    double averageLength() const { return m_averageLength; }
    std::vector<Hit> rank(const QStringList& terms, int limit) const;

private:
    std::vector<Chunk> m_chunks;
    QHash<QString, std::vector<std::pair<int, int>>> m_postings;
    QHash<int, QSet<QString>> m_pathTerms;
    double m_averageLength = 1;
};

namespace LexicalRanking {

double bm25(double frequency, double length, double averageLength, int documents, int documentFrequency,
    std::optional<double> inverseDocumentFrequency = std::nullopt);
bool precedes(double score, int ordinal, double otherScore, int otherOrdinal);
// Words of letters, numbers and "_" of two characters or more, lowercased,
// each followed by its identifier parts when it has two or more.
QStringList tokens(const QString& text);
// A project's file's text when it is at most 1 MiB, has no zero byte in its first 8 KiB and is UTF-8;
// reached below `root` as a project's files are.
std::optional<QString> readText(const QString& root, const QString& path);

} // namespace LexicalRanking
} // namespace mirovanti
