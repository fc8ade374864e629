#pragma once

// The retrieval index of one root folder: the files a caller lists, cut into
// chunks, kept in memory with their terms and ranked lexically (a BM25-shaped
// score) against a free-text query. Calls block their caller and run one at a
// time.
//
// This is the index's lexical core only: it stores nothing on disk, has no
// semantic ranking and cuts every file at blank lines, not at declarations.

#include "core/Agent/IndexedFile.h"

#include <QHash>
#include <QString>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace mirovanti {

class CodebaseRAGIndex {
public:
    // What a caller makes of one file instead of its raw text: the text to
    // index, a header given to every chunk (indexed like declared names) and
    // whether the text stays one chunk.
    struct ChunkOverride {
        QString text;
        QString header;
        bool single = false;
    };
    // Called with a file's path relative to the root and its text, from any thread.
    using ChunkOverrideFunction = std::function<std::optional<ChunkOverride>(const QString&, const QString&)>;

    struct Result {
        QString path; // relative to the root
        int startLine = 0;
        int endLine = 0;
        QString text;
        float score = 0; // 0 to 1
        bool operator==(const Result&) const = default;
    };
    struct Outcome {
        QString query; // trimmed; as given when blank
        std::vector<Result> results; // in ranking order
    };

    explicit CodebaseRAGIndex(ChunkOverrideFunction chunkOverride = {});

    // Where the cache of the index of `root` lives: "rag/<first 12 bytes of
    // the SHA-256 of the path, in hex>.json" in the support folder. Only the
    // location: nothing is read or written.
    static QString cacheURL(const QString& root);

    // Brings the chunks in line with the files: eligible files (1 to 800,000
    // bytes) whose size or modification time changed are read and cut again,
    // files no longer listed are dropped.
    void refresh(const std::vector<IndexedFile>& files);
    // Refreshes, then ranks the chunks: at most `limit` results (at most 4
    // without a chunk override), best first. A blank query ranks nothing.
    Outcome search(const QString& query, const std::vector<IndexedFile>& files, int limit);

private:
    struct Term {
        quint8 fields = 0; // where it occurs: 1 path, 2 header, 4 text
        quint8 count = 0;
    };
    struct Chunk {
        QString path;
        int startLine = 0;
        int endLine = 0;
        QString text;
        QHash<QByteArray, Term> terms;
    };
    struct Fingerprint {
        qint64 size = 0;
        qint64 modifiedNanoseconds = 0;
        bool operator==(const Fingerprint&) const = default;
    };

    void refreshLocked(const std::vector<IndexedFile>& files);
    std::vector<Chunk> chunksOf(const QString& relativePath, const QString& text) const;

    const ChunkOverrideFunction m_chunkOverride;
    std::mutex m_lock;
    std::vector<Chunk> m_chunks;
    QHash<QString, Fingerprint> m_fingerprints;
};

} // namespace mirovanti
