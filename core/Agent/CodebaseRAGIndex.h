#pragma once

// The retrieval index of one root folder: the files a caller lists, cut into
// declaration-shaped chunks with hashed terms, kept in one cache file per
// root, and ranked against a free-text query by a BM25-shaped lexical score
// (semantic and fused rankings over sentence vectors through its settings).
// Every operation blocks its caller and the index's state is touched under
// one lock, so calls from several threads run one at a time; callers keep
// them off the GUI thread. Made with `make`: the delayed cache write and the
// background embedding hold it weakly.

#include "core/Agent/IndexedFile.h"
#include "core/Agent/RAGFolderWatch.h"
#include "core/Agent/RAGTelemetry.h"
#include "core/Agent/RAGTerms.h"
#include "core/Foundation/Environment.h"

#include <QFuture>
#include <QHash>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace mirovanti {

class SentenceEmbedder;

namespace RAGChunker {
struct ChunkDraft;
}

class CodebaseRAGIndex : public std::enable_shared_from_this<CodebaseRAGIndex> {
public:
    enum class Blend { semantic, lexical, hybrid };
    enum class Fusion { rrf, linear };

    struct Retrieval {
        std::shared_ptr<SentenceEmbedder> embedder;
        Blend blend = Blend::lexical;
        Fusion fusion = Fusion::linear;
        float hybridSemanticWeight = 0;
        std::optional<float> escalateBelowMargin;

        // Lexical, with the shared sentence embedder; every caller's settings.
        static const Retrieval& local();
    };

    struct CosineBand {
        float floor = 0.25f;
        float ceiling = 0.75f;
        bool operator==(const CosineBand&) const = default;
    };
    // The process-wide settings, read once behind the product's prefixes.
    static Blend blend();
    static double rrfK();
    static CosineBand cosineBand();
    static Blend blendIn(const Environment& env);
    static double rrfKIn(const Environment& env);
    static CosineBand cosineBandIn(const Environment& env);
    static QString blendName(Blend blend);

    // What a caller makes of one file instead of its raw text.
    struct ChunkOverride {
        QString text;
        QString header;
        bool single = false;
    };
    // Called with a file's path relative to the root and its text, from any thread.
    using ChunkOverrideFunction = std::function<std::optional<ChunkOverride>(const QString&, const QString&)>;

    struct StoredChunk {
        QString reuseKey;
        QString path;
        int startLine = 0;
        int endLine = 0;
        QString text;
        std::optional<std::vector<float>> embedding;
        RAGTerms::TermIndex terms;
        QString descriptor;
        float proseFactor = 1;
        QString header;
        bool operator==(const StoredChunk&) const = default;
    };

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
        std::vector<Result> results; // in selection order
        bool usedSemanticSearch = false;
        int indexedChunks = 0;
        std::optional<QString> semanticError;
        std::optional<RAGTelemetry::Sample> timing;

        // The block that carries the results into an agent's prompt; empty without results.
        QString claudeContext() const;
    };

    // The listed files are read below `filesBelow` (the root when empty)
    // without following a link: an index whose root names no folder of its
    // own, or whose files lie beside it, gives the project's folder there.
    static std::shared_ptr<CodebaseRAGIndex> make(const QString& root, const Retrieval& retrieval = Retrieval::local(),
                                                  ChunkOverrideFunction chunkOverride = {},
                                                  const QString& filesBelow = {});
    ~CodebaseRAGIndex();

    const QString& root() const { return m_root; }

    // "rag/<first 12 bytes of SHA-256 of the root, hex>.json" in the support
    // folder. Only the location: nothing is read or written.
    static QString cacheURL(const QString& root);
    static QString chunkerVersion() { return QStringLiteral("chunker-v2"); }
    QString embedderID() const;

    // Reads the cache file once. A file that cannot be decoded is set aside;
    // one of another schema or embedder is simply not used.
    void loadIfNeeded();
    struct RefreshResult {
        double persistMS = 0;
        int changed = 0;
    };
    // Brings the chunks in line with the files: changed files re-cut, vectors
    // kept where a chunk's reuse key is unchanged, gone files dropped.
    RefreshResult refresh(const std::vector<IndexedFile>& files);
    // Loads, refreshes, ranks and selects at most `limit` results (at most 4
    // without a chunk override), no more than 2 per file.
    Outcome search(const QString& query, const std::vector<IndexedFile>& files, int limit);
    // Schedules the cache write 2 s after the first change since the last one.
    void markDirty();
    // Runs a cache write when its delay has passed: on the store's timer thread, or as a test runs it.
    using WriteTimer = std::function<void(std::chrono::milliseconds delay, std::function<void()> write)>;
    static WriteTimer& writeTimer();
    // Writes a pending change now.
    void flush();

    // Starts embedding the chunks without a vector in the background when the settings want vectors.
    void startBackgroundIndexingIfNeeded();
    // The background pass itself; throws the embedder's error.
    void embedMissingChunks();
    // Waits for the background pass (tests, benchmarks).
    void waitForBackgroundIndexing();

    // A copy of the chunks (tests).
    std::vector<StoredChunk> chunks() const;
    int writeCount() const;

    // Whether a file may be indexed at all: no secrets, keys or lock files.
    static bool isEligible(const IndexedFile& file);

    // ---- Ranking pieces, exposed for their tests ------------------------------
    struct QueryGroup {
        QString word;
        int length = 0;
        std::vector<quint64> keys;
        std::vector<float> kinds;
        float idf = 0;
    };
    static std::vector<QueryGroup> queryGroups(const QString& query);
    static void applyDocumentFrequency(std::vector<QueryGroup>& groups, const std::vector<StoredChunk>& chunks);
    static float lexicalScore(
        const std::vector<QueryGroup>& groups, float denominator, const StoredChunk& chunk, double averageLength);
    static float topGap(const std::vector<float>& lexical);
    static std::optional<std::vector<float>> cosineQuantiles(const std::vector<float>& cosine);
    static std::vector<float> reciprocalRankFusion(
        const std::vector<float>& lexical, const std::vector<float>& cosine, const std::vector<StoredChunk>& chunks);
    // At most `cap` results from the scores being ranked, file-diverse.
    static std::vector<Result> select(
        const std::vector<float>& ranked, const std::vector<StoredChunk>& chunks, int cap);
    static std::vector<float> linearFusion(const std::vector<float>& lexical, const std::vector<float>& cosine,
        bool hasQueryVector, const Retrieval& retrieval);

    // ---- The stored form --------------------------------------------------------
    static QByteArray packVector(const std::vector<float>& values);
    // Throws Error on a vector of 4 bytes or fewer.
    static std::vector<float> unpackVector(const QByteArray& bytes);

private:
    CodebaseRAGIndex(const QString& root, const Retrieval& retrieval, ChunkOverrideFunction chunkOverride,
                     const QString& filesBelow);

    struct Stored {
        std::vector<StoredChunk> chunks;
        QHash<QString, QString> fingerprints;
    };
    void loadLocked();
    RefreshResult refreshLocked(const std::vector<IndexedFile>& files);
    // Examines every file.
    RefreshResult refreshFilesLocked(const std::vector<IndexedFile>& files);
    void setChunks(std::vector<StoredChunk> chunks);
    void markDirtyLocked();
    void applyEmbedding(const std::vector<float>& vector, const QString& reuseKey);
    QString cacheFile();
    static QByteArray encode(const Stored& stored, const QString& embedderID);
    // None for another schema or embedder; throws Error on bytes that cannot be decoded.
    static std::optional<Stored> decode(const QByteArray& bytes, const QString& embedderID);
    // Writes happen in version order: an older copy never after a newer one.
    struct Writer {
        std::mutex lock;
        int written = 0;
        int writes = 0;
    };

    const QString m_root;
    const QString m_filesBelow;
    const Retrieval m_retrieval;
    const ChunkOverrideFunction m_chunkOverride;
    mutable std::mutex m_lock;
    bool m_didLoad = false;
    std::vector<StoredChunk> m_chunks;
    QHash<QString, QString> m_fingerprints;
    QHash<QString, int> m_offsetByReuseKey;
    QHash<QString, std::vector<int>> m_repeatedOffsetsByReuseKey;
    // Lets a refresh with nothing changed skip examining every file.
    RAGFolderWatch m_watch {m_root};
    bool m_isDirty = false;
    bool m_writeTimer = false;
    int m_writeVersion = 0;
    std::optional<QString> m_cacheURL;
    bool m_isIndexing = false;
    QFuture<void> m_indexingTask;
    std::shared_ptr<Writer> m_writer;
};

} // namespace mirovanti
