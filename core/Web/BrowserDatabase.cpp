/*
 * Keeps browsing history and bookmarks in two SQLite tables, each with one row per address. The
 * constructor opens the file, tunes it and creates the schema, and is where failures are thrown;
 * the later operations catch statement errors and return an empty or zero result. Visits are
 * upserted, so repeats raise a count, while both imports leave existing rows alone and run inside
 * one transaction. Times are stored as Unix seconds in REAL columns and converted at the edges.
 */
#include "core/Web/BrowserDatabase.h"

#include "core/Foundation/SupportFiles.h"

#include <QDir>
#include <QFileInfo>
#include <chrono>
#include <cmath>

namespace mirovanti {

namespace {

// Run in order at each opening; IF NOT EXISTS makes that harmless for a file that already has the
// tables. A changed column here would not reach existing files.
const char* const browserSchema[] = {
    "CREATE TABLE IF NOT EXISTS history (\n"
    "    url TEXT PRIMARY KEY,\n"
    "    title TEXT NOT NULL DEFAULT '',\n"
    "    visited_at REAL NOT NULL,\n"
    "    visit_count INTEGER NOT NULL DEFAULT 1\n"
    ");",
    "CREATE INDEX IF NOT EXISTS history_visited_at ON history(visited_at DESC);",
    "CREATE TABLE IF NOT EXISTS bookmarks (\n"
    "    id TEXT PRIMARY KEY,\n"
    "    url TEXT NOT NULL UNIQUE,\n"
    "    title TEXT NOT NULL DEFAULT '',\n"
    "    created_at REAL NOT NULL\n"
    ");",
};

// Only a clash on url is ignored quietly. A repeated id with a different url is still an error,
// which insertBookmark() turns into false.
const char* const insertBookmarkSQL = "INSERT INTO bookmarks (id, url, title, created_at) VALUES (?1, ?2, ?3, ?4)\n"
                                      "ON CONFLICT(url) DO NOTHING;";

double browserSeconds(const QDateTime& time)
{
    return double(time.toMSecsSinceEpoch()) / 1000.0;
}

QDateTime browserDate(double seconds)
{
    // Rounding, not truncating, brings back the exact millisecond when the stored fraction lies a
    // hair below it.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC);
}

// Brings imported counts into 1 to the largest int: 0 becomes 1, so each stored page has at least
// one visit.
int boundVisitCount(qint64 value)
{
    return int(std::clamp<qint64>(value, 1, std::numeric_limits<int>::max()));
}

// Bookmarks are listed by creation time: each row gets a later one than the
// last, so a bulk import keeps its order even within one clock tick.
double bookmarkCreationTime()
{
    static double last = 0;
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // A microsecond is still distinct in a double at today's Unix times, so equal clock readings
    // give increasing values. A clock set back during the run cannot reorder new bookmarks either.
    last = std::max(now, last + 1e-6);
    return last;
}

// The select must yield url, title, visited_at and visit_count in this order, since the columns
// are read by index.
QList<HistoryEntry> historyRows(SqliteStatement& select)
{
    QList<HistoryEntry> rows;
    while (select.step())
        rows.append({select.text(0), select.text(1), browserDate(select.real(2)), select.int64(3)});
    return rows;
}

} // namespace

BrowserDatabase::BrowserDatabase(const QString& path)
    : m_database([&] {
        // SQLite creates a missing file but not a missing folder, so the folder comes first.
        makeSupportFolder(QFileInfo(path).absolutePath());
        try {
            return SqliteDatabase(path, SqliteDatabase::Mode::ReadWrite);
        } catch (const SqliteError& error) {
            throw DatabaseError(DatabaseError::Kind::open, error);
        }
    }())
{
    // With write-ahead logging, NORMAL syncs less often: a power cut may lose the latest commits
    // but does not corrupt the file.
    m_database.tryExecute("PRAGMA journal_mode=WAL;");
    m_database.tryExecute("PRAGMA synchronous=NORMAL;");
    // The address bar scans the history at every keystroke: keep its pages in memory.
    m_database.tryExecute("PRAGMA cache_size=-16384;");
    try {
        for (const char* statement : browserSchema)
            m_database.execute(statement);
    } catch (const SqliteError& error) {
        throw DatabaseError(DatabaseError::Kind::statement, error);
    }
}

void BrowserDatabase::recordVisit(const QString& url, const QString& title, const QDateTime& at)
{
    try {
        // In the update, "excluded" is the row being offered and "history" the stored one. A
        // second visit therefore takes the new title and time and raises the stored count from 1
        // to 2.
        SqliteStatement upsert = m_database.prepare(
            "INSERT INTO history (url, title, visited_at, visit_count) VALUES (?1, ?2, ?3, 1)\n"
            "ON CONFLICT(url) DO UPDATE SET\n"
            "    title = excluded.title,\n"
            "    visited_at = excluded.visited_at,\n"
            "    visit_count = history.visit_count + 1;");
        upsert.bind(1, url).bind(2, title).bind(3, browserSeconds(at));
        upsert.step();
    } catch (const SqliteError&) {
    }
}

QList<HistoryEntry> BrowserDatabase::suggestions(const QString& text, int limit)
{
    try {
        SqliteStatement select = m_database.prepare("SELECT url, title, visited_at, visit_count FROM history\n"
                                                    "WHERE url LIKE ?1 OR title LIKE ?1\n"
                                                    "ORDER BY visit_count DESC, visited_at DESC LIMIT ?2;");
        // The same bound pattern serves both address and title. LIKE ignores case for ASCII
        // letters only.
        select.bind(1, QLatin1Char('%') + text + QLatin1Char('%')).bind(2, limit);
        return historyRows(select);
    } catch (const SqliteError&) {
        return {};
    }
}

std::optional<QString> BrowserDatabase::completion(const QString& prefix)
{
    QStringList forms;
    try {
        SqliteStatement select = m_database.prepare(
            "SELECT url FROM history\n"
            "WHERE url LIKE 'https://' || ?1 || '%' OR url LIKE 'http://' || ?1 || '%'\n"
            "   OR url LIKE 'https://www.' || ?1 || '%' OR url LIKE 'http://www.' || ?1 || '%'\n"
            "ORDER BY visit_count DESC, visited_at DESC LIMIT 12;");
        select.bind(1, prefix);
        while (select.step())
            forms.append(displayForm(select.text(0)));
    } catch (const SqliteError&) {
        return std::nullopt;
    }
    if (forms.isEmpty())
        return std::nullopt;
    const QString lowered = prefix.toLower();
    for (const QString& form : forms) {
        const QStringList pieces = form.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        const QString host = pieces.isEmpty() ? form : pieces.first();
        const QString bareHost = host.startsWith(QLatin1String("www.")) ? host.mid(4) : host;
        if (host.toLower().startsWith(lowered))
            return host;
        if (bareHost.toLower().startsWith(lowered))
            return bareHost;
    }
    return forms.first();
}

QList<HistoryEntry> BrowserDatabase::recent(int limit)
{
    try {
        SqliteStatement select = m_database.prepare("SELECT url, title, visited_at, visit_count FROM history\n"
                                                    "ORDER BY visited_at DESC LIMIT ?1;");
        select.bind(1, limit);
        return historyRows(select);
    } catch (const SqliteError&) {
        return {};
    }
}

int BrowserDatabase::importVisits(const QList<HistoryEntry>& entries)
{
    if (entries.isEmpty())
        return 0;
    // One transaction spares a commit per row, and IMMEDIATE takes the write lock at the start
    // instead of at the first insert.
    m_database.tryExecute("BEGIN IMMEDIATE;");
    int inserted = 0;
    try {
        SqliteStatement insert =
            m_database.prepare("INSERT INTO history (url, title, visited_at, visit_count) VALUES (?1, ?2, ?3, ?4)\n"
                               "ON CONFLICT(url) DO NOTHING;");
        for (const HistoryEntry& entry : entries) {
            insert.bind(1, entry.url)
                .bind(2, entry.title)
                .bind(3, browserSeconds(entry.visitedAt))
                .bind(4, boundVisitCount(entry.visitCount));
            try {
                // step() is false once the insert has finished, and changes() is 0 when the
                // address was already known, so only new rows are counted.
                if (!insert.step() && m_database.changes() > 0)
                    ++inserted;
            } catch (const SqliteError&) {
                // A row that cannot be written changes nothing; the others go on.
            }
            // SQLite refuses new bindings on a statement that has been stepped and not reset, so
            // this runs after a failed row too.
            insert.reset();
        }
    } catch (const SqliteError&) {
    }
    // Reached after an error as well, so the rows inserted before it are kept.
    m_database.tryExecute("COMMIT;");
    return inserted;
}

bool BrowserDatabase::insertBookmark(const Bookmark& bookmark)
{
    try {
        SqliteStatement insert = m_database.prepare(insertBookmarkSQL);
        insert.bind(1, bookmark.id.toString(QUuid::WithoutBraces).toUpper())
            .bind(2, bookmark.url)
            .bind(3, bookmark.title)
            .bind(4, bookmarkCreationTime());
        // False means either that the address is already bookmarked or that the write failed.
        return !insert.step() && m_database.changes() > 0;
    } catch (const SqliteError&) {
        return false;
    }
}

// insertBookmark() handles its own errors, so one bad bookmark does not stop the rest. List order
// survives because each row gets a later creation time.
int BrowserDatabase::importBookmarks(const QList<Bookmark>& bookmarks)
{
    if (bookmarks.isEmpty())
        return 0;
    m_database.tryExecute("BEGIN IMMEDIATE;");
    int inserted = 0;
    for (const Bookmark& bookmark : bookmarks)
        if (insertBookmark(bookmark))
            ++inserted;
    m_database.tryExecute("COMMIT;");
    return inserted;
}

QList<Bookmark> BrowserDatabase::bookmarks()
{
    QList<Bookmark> rows;
    try {
        SqliteStatement select = m_database.prepare("SELECT id, url, title FROM bookmarks ORDER BY created_at;");
        while (select.step()) {
            QUuid id(select.text(0));
            // The replacement id is not written back, so it differs at each listing; deletion goes
            // by address and does not depend on it.
            if (id.isNull())
                id = QUuid::createUuid();
            rows.append({id, select.text(1), select.text(2)});
        }
    } catch (const SqliteError&) {
    }
    // An error midway returns the rows read so far, unlike the history queries, which then return
    // nothing.
    return rows;
}

void BrowserDatabase::deleteBookmark(const QString& url)
{
    try {
        SqliteStatement remove = m_database.prepare("DELETE FROM bookmarks WHERE url = ?1;");
        remove.bind(1, url);
        remove.step();
    } catch (const SqliteError&) {
    }
}

qint64 BrowserDatabase::historyCount()
{
    try {
        SqliteStatement count = m_database.prepare("SELECT COUNT(*) FROM history;");
        return count.step() ? count.int64(0) : 0;
    } catch (const SqliteError&) {
        return 0;
    }
}

void BrowserDatabase::clearHistory()
{
    // Bookmarks stay. VACUUM then rebuilds the file without the freed pages; it cannot run inside
    // a transaction, so this must not be called within one.
    m_database.tryExecute("DELETE FROM history;");
    m_database.tryExecute("VACUUM;");
}

QString BrowserDatabase::displayForm(const QString& address)
{
    QString form = address;
    if (form.startsWith(QLatin1String("https://")))
        form.remove(0, 8);
    if (form.startsWith(QLatin1String("http://")))
        form.remove(0, 7);
    if (form.endsWith(QLatin1Char('/')))
        form.chop(1);
    return form;
}

} // namespace mirovanti
