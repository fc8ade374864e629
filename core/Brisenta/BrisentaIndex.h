#pragma once

// A design folder's memory: the chunks of its ".tsx" and ".md" files in
// "_design/.index/memory.db", an SQLite database in WAL mode with an FTS5
// index, kept up to date by content hash. The canvas design server reads the
// same file from its own process. Main thread, except the background
// rebuilds, which run one at a time on a thread of their own over a
// connection of their own; nothing here throws: a database that cannot be
// opened answers empty.

#include "core/Brisenta/BrisentaChunker.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;

namespace mirovanti {

class SqliteDatabase;

struct BrisentaIndexReport {
    int filesIndexed = 0;
    int chunksWritten = 0;
    int skipped = 0;
    int removed = 0;
    qint64 elapsedMs = 0;
};

struct BrisentaMemoryHit {
    QString chunkID;
    BrisentaChunkKind kind = BrisentaChunkKind::artboard;
    QString title;
    std::optional<QString> sourcePath;
    std::optional<QString> span;
    double score = 0;
    QString body;

    bool operator==(const BrisentaMemoryHit&) const = default;
};

struct BrisentaIndexStatus {
    int files = 0;
    int chunks = 0;
    std::optional<QDateTime> lastIndexed;

    bool operator==(const BrisentaIndexStatus&) const = default;
};

class BrisentaIndex {
public:
    static BrisentaIndex& shared();
    BrisentaIndex();
    ~BrisentaIndex();
    BrisentaIndex(const BrisentaIndex&) = delete;
    BrisentaIndex& operator=(const BrisentaIndex&) = delete;

    // The schema every connection makes sure of.
    static const char* const schema;
    // The user's text as FTS5 phrases of one word each, joined by " OR ":
    // no operator of the text survives. Empty when no word has two characters.
    static QString ftsQuery(const QString& query);

    BrisentaIndexReport rebuild(const QString& designDir);
    // The same off the calling thread, for a canvas opened on screen; `done`
    // gets the report on `context`'s thread, unless `context` went first.
    void rebuildInBackground(const QString& designDir, QObject* context = nullptr,
                             std::function<void(BrisentaIndexReport)> done = {});
    // Until every background rebuild asked for has ended.
    void waitForBackground();
    // Best match first; `kinds` empty means every kind.
    std::vector<BrisentaMemoryHit> search(
        const QString& designDir, const QString& query, int limit, const std::vector<BrisentaChunkKind>& kinds = {});
    // Decisions and feedback, newest first.
    std::vector<BrisentaMemoryHit> memories(const QString& designDir);
    // The chunk stays away until its file changes.
    void deleteMemory(const QString& designDir, const QString& chunkID);
    BrisentaIndexStatus status(const QString& designDir);

private:
    SqliteDatabase* database(const QString& designDir);
    static BrisentaIndexReport rebuild(SqliteDatabase& database, const QString& designDir);

    // Connections by design folder path as given, kept for the process's life.
    QHash<QString, std::shared_ptr<SqliteDatabase>> m_databases;
    // One thread: rebuilds of one folder never race each other.
    QThreadPool m_background;
};

} // namespace mirovanti
