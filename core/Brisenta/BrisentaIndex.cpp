/*
 * Keeps a searchable copy of a design folder's text in SQLite and answers questions from it. A
 * rebuild walks the folder, compares each readable file's fingerprint with the stored one,
 * replaces the chunks of files that changed and drops the files it no longer sees. Searches,
 * listings, deletes and counts share one cached connection per folder, while a background rebuild
 * opens its own and meets them only in the database file. Rows are changed first and the full-text
 * table is refilled after them, in rebuilds and single deletes alike.
 */
#include "core/Brisenta/BrisentaIndex.h"

#include "core/Brisenta/BrisentaDesign.h"
#include "core/Brisenta/BrisentaFingerprint.h"
#include "core/Foundation/StoredFile.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"
#include "core/Host/ProjectText.h"
#include "core/Storage/Sqlite.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QSet>

namespace mirovanti {

namespace {

// chunks_fts takes its text from chunks, and the schema has no trigger that carries changes over.
// Until this command reads the rows again, searches work from the old words, so it must follow
// whatever changes chunks.
const char* const memoryFtsRebuild = "INSERT INTO chunks_fts(chunks_fts) VALUES('rebuild');";

qint64 memoryNow()
{
    return QDateTime::currentSecsSinceEpoch();
}

// Steps a statement whose outcome nobody reads.
void memoryRun(SqliteStatement& statement)
{
    try {
        statement.step();
    } catch (const SqliteError&) {
    }
}

// The folders of rendered shots and of the memory itself hold nothing to remember.
bool memorySkippedFolder(const QString& name)
{
    return name == QLatin1String(".index") || name == QLatin1String(".shots");
}

// Regular files and real folders only: a link, to a folder or a file, could
// lead out of the design folder or round in a loop.
void memoryCollect(HostFiles& files, const QString& folder, const QString& prefix, QStringList& found)
{
    std::vector<HostFileEntry> entries;
    try {
        entries = files.list(folder);
    } catch (const HostError&) {
        // A folder that cannot be listed adds nothing, and the walk goes on with its siblings.
        return;
    }
    for (const HostFileEntry& entry : entries) {
        // Paths stay relative to the folder the walk began in: prefix "notes/" and entry "plan.md"
        // give "notes/plan.md". The same string is the key in files and the start of the chunk
        // ids.
        const QString rel = prefix + entry.name;
        if (entry.attributes.kind == HostFileKind::Directory) {
            if (!memorySkippedFolder(entry.name))
                memoryCollect(files, folder + QLatin1Char('/') + entry.name, rel + QLatin1Char('/'), found);
        } else if (entry.attributes.kind == HostFileKind::File
                   && (rel.endsWith(QLatin1String(".tsx")) || rel.endsWith(QLatin1String(".md")))) {
            found.append(rel);
        }
    }
}

// Both queries that use this must select id, path, kind, title, span and body in this order, as
// columns are read by position; search adds its rank after them. A kind name that the enum does
// not know becomes `unknownKind`.
BrisentaMemoryHit memoryHit(const SqliteStatement& row, BrisentaChunkKind unknownKind, double score)
{
    BrisentaMemoryHit hit;
    hit.chunkID = row.text(0);
    hit.sourcePath = row.text(1);
    hit.kind = enumFromString<BrisentaChunkKind>(row.text(2)).value_or(unknownKind);
    hit.title = row.text(3);
    hit.span = row.text(4);
    hit.body = row.text(5);
    hit.score = score;
    return hit;
}

// A connection with the schema made sure of, waiting up to `busyMs` for
// another writer; none when the file cannot be opened.
std::shared_ptr<SqliteDatabase> memoryOpen(const QString& designDir, int busyMs)
{
    const QString folder = designDir + QStringLiteral("/_design/.index");
    // The database holds the design's source: it is made only in the project's own folder, never
    // through a link on the way, and a link or anything but a file in its place is left alone.
    HostFiles files(LocalHost::shared(), BrisentaDesign::projectOf(designDir));
    try {
        files.createDirectory(folder, true);
        // SQLite opens its log, shared-memory and journal files by name beside the database, so
        // they are checked like it, and before the first open. A missing one passes, since SQLite
        // makes it when needed.
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
            const QString path = folder + QStringLiteral("/memory.db") + QLatin1String(suffix);
            if (files.host().existence(path).kind == HostExistence::Kind::Missing)
                continue;
            if (files.stat(path).kind != HostFileKind::File)
                return nullptr;
        }
    } catch (const HostError&) {
        return nullptr;
    }
    std::shared_ptr<SqliteDatabase> connection;
    try {
        connection
            = std::make_shared<SqliteDatabase>(folder + QStringLiteral("/memory.db"), SqliteDatabase::Mode::ReadWrite);
    } catch (const SqliteError&) {
        return nullptr;
    }
    // In WAL mode readers go on with the last commit while a rebuild writes. The timeout belongs
    // to the connection, not to the file, so it is set at every open.
    connection->tryExecute("PRAGMA journal_mode=WAL;");
    connection->tryExecute(QByteArray("PRAGMA busy_timeout=" + QByteArray::number(busyMs) + ";").constData());
    // A table of another writer without our columns is dropped and refilled.
    try {
        SqliteStatement columns = connection->prepare("PRAGMA table_info(chunks)");
        bool any = false;
        bool hasPath = false;
        while (columns.step()) {
            any = true;
            hasPath = hasPath || columns.text(1) == QLatin1String("path");
        }
        // No rows means that there is no chunks table yet, and a new file drops nothing. The
        // tables go together: hashes left in files would make the next rebuild skip files whose
        // chunks are gone.
        if (any && !hasPath)
            connection->tryExecute("DROP TABLE IF EXISTS chunks_fts;\n"
                                   "DROP TABLE IF EXISTS chunks;\n"
                                   "DROP TABLE IF EXISTS files;\n"
                                   "DROP TABLE IF EXISTS meta;");
    } catch (const SqliteError&) {
    }
    // Runs after the drop, so that dropped tables come back empty; on a database that has them it
    // changes nothing.
    connection->tryExecute(BrisentaIndex::schema);
    return connection;
}

} // namespace

// The key of chunks is text, so the full-text table is tied to the implicit rowid, on which search
// joins the two. IF NOT EXISTS leaves an existing table as it is: a column added here does not
// reach databases already on disk, and memoryOpen drops only tables that lack "path".
const char* const BrisentaIndex::schema = "CREATE TABLE IF NOT EXISTS files (\n"
                                          "    path TEXT PRIMARY KEY,\n"
                                          "    hash TEXT NOT NULL,\n"
                                          "    indexed_at INTEGER NOT NULL\n"
                                          ");\n"
                                          "CREATE TABLE IF NOT EXISTS chunks (\n"
                                          "    id          TEXT PRIMARY KEY,\n"
                                          "    path        TEXT NOT NULL,\n"
                                          "    kind        TEXT NOT NULL,\n"
                                          "    title       TEXT NOT NULL,\n"
                                          "    span        TEXT,\n"
                                          "    body        TEXT NOT NULL,\n"
                                          "    updated_at  INTEGER NOT NULL\n"
                                          ");\n"
                                          "CREATE INDEX IF NOT EXISTS chunks_path ON chunks(path);\n"
                                          "CREATE VIRTUAL TABLE IF NOT EXISTS chunks_fts\n"
                                          "    USING fts5(title, body, content='chunks', content_rowid='rowid');";

BrisentaIndex& BrisentaIndex::shared()
{
    // Since it is never deleted, the destructor's wait for background rebuilds does not happen for
    // this instance.
    static BrisentaIndex* index = new BrisentaIndex; // its connections live as long as the process
    return *index;
}

BrisentaIndex::BrisentaIndex() { m_background.setMaxThreadCount(1); }
BrisentaIndex::~BrisentaIndex() { m_background.waitForDone(); }

// The pointer stays owned by m_databases and holds for as long as this index lives; callers must
// not delete it.
SqliteDatabase* BrisentaIndex::database(const QString& designDir)
{
    if (const auto open = m_databases.constFind(designDir); open != m_databases.cend())
        return open->get();
    // The screen's reads and the panel's deletes wait briefly for a background rebuild.
    std::shared_ptr<SqliteDatabase> connection = memoryOpen(designDir, 2000);
    // A failure is not stored, so the next call tries to open the folder again.
    if (!connection)
        return nullptr;
    m_databases.insert(designDir, connection);
    return connection.get();
}

// "Dark-mode, v2 a" becomes "Dark" OR "mode" OR "v2": the hyphen, comma and spaces end words, and
// the single "a" is dropped. Words hold letters, digits and marks only, so no quote can close a
// phrase early, and a typed OR or NOT is just a word to find.
QString BrisentaIndex::ftsQuery(const QString& query)
{
    QStringList terms;
    QString word;
    auto flush = [&] {
        if (word.size() >= 2)
            terms.append(QLatin1Char('"') + word + QLatin1Char('"'));
        word.clear();
    };
    // Walks code points, not UTF-16 units, so that a letter outside the basic plane is not cut in
    // two. Marks count as part of the word, which keeps combining accents with their letter.
    for (const char32_t c : QStringView(query).toUcs4()) {
        if (QChar::isLetterOrNumber(c) || QChar::isMark(c))
            word += QString::fromUcs4(&c, 1);
        else
            flush();
    }
    // The last word has no separator behind it to end it.
    flush();
    return terms.join(QStringLiteral(" OR "));
}

BrisentaIndexReport BrisentaIndex::rebuild(const QString& designDir)
{
    SqliteDatabase* db = database(designDir);
    return db ? rebuild(*db, designDir) : BrisentaIndexReport {};
}

void BrisentaIndex::rebuildInBackground(
    const QString& designDir, QObject* context, std::function<void(BrisentaIndexReport)> done)
{
    // The task captures no `this`: it calls only static and free functions, so m_databases stays
    // with the main thread.
    QPointer<QObject> receiver(context);
    m_background.start([designDir, receiver, done = std::move(done)] {
        // Off the screen's thread a rebuild can wait out another writer.
        const std::shared_ptr<SqliteDatabase> db = memoryOpen(designDir, 60000);
        const BrisentaIndexReport report = db ? rebuild(*db, designDir) : BrisentaIndexReport {};
        // Without a context there is no thread to report on, and `done` is not called.
        if (receiver && done)
            QMetaObject::invokeMethod(receiver, [report, done] { done(report); }, Qt::QueuedConnection);
    });
}

void BrisentaIndex::waitForBackground() { m_background.waitForDone(); }

BrisentaIndexReport BrisentaIndex::rebuild(SqliteDatabase& database, const QString& designDir)
{
    QElapsedTimer clock;
    clock.start();
    BrisentaIndexReport report;
    SqliteDatabase* db = &database;
    // The transaction takes the write lock at its start, before the first hash is read, so no
    // other writer can change the tables between the comparison and the writes that rest on it.
    try {
        // One transaction and one pass of the full-text index: a first open
        // writes thousands of rows.
        SqliteTransaction transaction(database, SqliteTransaction::Kind::Immediate);
        QStringList files;
        HostFiles designFiles(LocalHost::shared(), designDir);
        memoryCollect(designFiles, designDir, QString(), files);
        SqliteStatement storedHash = db->prepare("SELECT hash FROM files WHERE path = ?1");
        SqliteStatement deleteChunks = db->prepare("DELETE FROM chunks WHERE path = ?1");
        SqliteStatement insertChunk
            = db->prepare("INSERT OR REPLACE INTO chunks (id, path, kind, title, span, body, updated_at)\n"
                          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        SqliteStatement upsertFile
            = db->prepare("INSERT INTO files (path, hash, indexed_at) VALUES (?1, ?2, ?3)\n"
                          "ON CONFLICT(path) DO UPDATE SET hash = excluded.hash, indexed_at = excluded.indexed_at");
        QSet<QString> seen;
        for (const QString& rel : files) {
            // The design's own files only: one linked out of it, or a FIFO, is not indexed.
            const std::optional<QString> text
                = readProjectText(designDir, designDir + QLatin1Char('/') + rel, storedFileLimit);
            if (!text)
                continue;
            // Only files that were read count as seen. One that can no longer be read is removed
            // below together with its chunks, just like a deleted one.
            seen.insert(rel);
            const QString hash = brisentaFingerprint(*text);
            // The statements are prepared once and used for every file; SQLite refuses new values
            // on a stepped statement until it is reset.
            storedHash.reset();
            storedHash.bind(1, rel);
            if (storedHash.step() && storedHash.text(0) == hash) {
                ++report.skipped;
                continue;
            }
            // The old chunks go first because replacing by id is not enough: when a file shrinks
            // from five chunks to three, "#0" to "#2" are overwritten, but "#3" and "#4" would
            // stay and still be found.
            deleteChunks.reset();
            deleteChunks.bind(1, rel);
            memoryRun(deleteChunks);
            const std::vector<BrisentaRawChunk> chunks = BrisentaChunker::chunk(rel, *text);
            for (size_t n = 0; n < chunks.size(); ++n) {
                const BrisentaRawChunk& chunk = chunks[n];
                insertChunk.reset();
                // The id is the path and the chunk's position, such as "notes/plan.md#0". After an
                // edit the same id can stand for other text, so an id should not be kept across
                // rebuilds.
                insertChunk.bind(1, rel + QLatin1Char('#') + QString::number(n))
                    .bind(2, rel)
                    .bind(3, toString(chunk.kind))
                    .bind(4, chunk.title)
                    .bind(5, chunk.span)
                    .bind(6, chunk.body)
                    .bind(7, memoryNow());
                memoryRun(insertChunk);
            }
            // A file that yields no chunks gets its row too; without it, it would be chunked again
            // in every rebuild.
            upsertFile.reset();
            upsertFile.bind(1, rel).bind(2, hash).bind(3, memoryNow());
            memoryRun(upsertFile);
            ++report.filesIndexed;
            report.chunksWritten += int(chunks.size());
        }

        // The paths are gathered before anything is deleted, so that rows do not vanish from files
        // while the query is still reading them.
        QStringList gone;
        SqliteStatement stored = db->prepare("SELECT path FROM files");
        while (stored.step())
            if (!seen.contains(stored.text(0)))
                gone.append(stored.text(0));
        SqliteStatement deleteFile = db->prepare("DELETE FROM files WHERE path = ?1");
        for (const QString& path : gone) {
            deleteChunks.reset();
            deleteChunks.bind(1, path);
            memoryRun(deleteChunks);
            deleteFile.reset();
            deleteFile.bind(1, path);
            memoryRun(deleteFile);
            ++report.removed;
        }
        // When every file was skipped and none is gone, the costly full-text pass is left out. It
        // comes before the commit, so that other connections see the new rows and their words
        // together.
        if (report.filesIndexed > 0 || report.removed > 0)
            db->execute(memoryFtsRebuild);
        transaction.commit();
    } catch (const SqliteError&) {
        // A schema another writer broke, or a writer that held on: nothing is
        // kept, and the next rebuild starts over.
        report = {};
    }
    // Set after the report may have been cleared, so a failed rebuild still tells its time beside
    // zero counts.
    report.elapsedMs = clock.elapsed();
    return report;
}

std::vector<BrisentaMemoryHit> BrisentaIndex::search(
    const QString& designDir, const QString& query, int limit, const std::vector<BrisentaChunkKind>& kinds)
{
    SqliteDatabase* db = database(designDir);
    const QString q = ftsQuery(query);
    if (!db || q.isEmpty())
        return {};
    QByteArray sql = "SELECT c.id, c.path, c.kind, c.title, c.span, c.body, bm25(chunks_fts) AS rank\n"
                     "FROM chunks_fts\n"
                     "JOIN chunks c ON c.rowid = chunks_fts.rowid\n"
                     "WHERE chunks_fts MATCH ?1";
    if (!kinds.empty()) {
        QStringList names;
        // The kinds are written into the SQL because their number varies, giving for example AND
        // c.kind IN ('decision'). They are names of enum values; the user's words and the limit
        // are bound as values.
        for (BrisentaChunkKind kind : kinds)
            names.append(QLatin1Char('\'') + toString(kind) + QLatin1Char('\''));
        sql += " AND c.kind IN (" + names.join(QLatin1Char(',')).toUtf8() + ")";
    }
    // bm25 gives a better match a smaller number, so ascending order puts the best first and the
    // limit cuts off the weakest.
    sql += " ORDER BY rank LIMIT ?2";
    std::vector<BrisentaMemoryHit> hits;
    try {
        SqliteStatement statement = db->prepare(sql.constData());
        statement.bind(1, q).bind(2, limit);
        while (statement.step()) {
            const double rank = statement.real(6);
            hits.push_back(memoryHit(statement, BrisentaChunkKind::artboard, rank == 0 ? 0 : 1 / (1 + std::abs(rank))));
        }
    } catch (const SqliteError&) {
    }
    return hits;
}

std::vector<BrisentaMemoryHit> BrisentaIndex::memories(const QString& designDir)
{
    SqliteDatabase* db = database(designDir);
    if (!db)
        return {};
    std::vector<BrisentaMemoryHit> hits;
    try {
        // updated_at is the second in which a rebuild wrote the row, not when the decision was
        // made: an edit anywhere in a file brings its decisions to the front. Nothing is ranked
        // here, so each hit gets the same score.
        SqliteStatement statement = db->prepare("SELECT id, path, kind, title, span, body FROM chunks\n"
                                                "WHERE kind IN ('decision','feedback') ORDER BY updated_at DESC");
        while (statement.step())
            hits.push_back(memoryHit(statement, BrisentaChunkKind::decision, 1.0));
    } catch (const SqliteError&) {
    }
    return hits;
}

void BrisentaIndex::deleteMemory(const QString& designDir, const QString& chunkID)
{
    SqliteDatabase* db = database(designDir);
    if (!db)
        return;
    try {
        // The file's row in files must stay: its unchanged hash makes rebuilds skip the file, and
        // that keeps the chunk away. Once the text changes, the file is chunked afresh and the
        // chunk can return.
        SqliteStatement statement = db->prepare("DELETE FROM chunks WHERE id = ?1");
        statement.bind(1, chunkID);
        memoryRun(statement);
    } catch (const SqliteError&) {
    }
    // Takes the deleted chunk's words out of the index; it runs even when the id matched no row.
    db->tryExecute(memoryFtsRebuild);
}

BrisentaIndexStatus BrisentaIndex::status(const QString& designDir)
{
    BrisentaIndexStatus status;
    SqliteDatabase* db = database(designDir);
    if (!db)
        return status;
    try {
        SqliteStatement files = db->prepare("SELECT COUNT(*), MAX(indexed_at) FROM files");
        if (files.step()) {
            status.files = int(files.int64(0));
            // MAX over an empty table is NULL, which reads as 0, so lastIndexed stays unset until
            // a file has been indexed.
            if (const qint64 last = files.int64(1); last > 0)
                status.lastIndexed = QDateTime::fromSecsSinceEpoch(last, Qt::UTC);
        }
    } catch (const SqliteError&) {
    }
    // Counted in a block of its own, so that an error with files does not cost the chunk count.
    try {
        SqliteStatement chunks = db->prepare("SELECT COUNT(*) FROM chunks");
        if (chunks.step())
            status.chunks = int(chunks.int64(0));
    } catch (const SqliteError&) {
    }
    return status;
}

} // namespace mirovanti
