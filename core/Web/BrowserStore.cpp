/*
 * Holds the browser's history and bookmarks for the interface, with in-memory copies of the
 * bookmark list and the latest pages in front of the database. Construction opens the file, brings
 * in an older JSON file if there is one and then fills both copies. Changes go to the database
 * first, then the affected copy is refreshed and changed() is emitted. When the database cannot be
 * opened, m_database stays null and the methods answer with empty results. Imports read another
 * browser on a worker thread and merge the result back on the store's own.
 */
#include "core/Web/BrowserStore.h"

#include "core/Foundation/BlankTrimming.h"
#include "core/Foundation/Json.h"
#include "core/Foundation/KeptRecordFile.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Models/AppPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <utility>

namespace mirovanti {

namespace {

QString titleOrHost(const std::optional<QString>& title, const QString& address)
{
    if (title && !title->isEmpty())
        return *title;
    const QString host = QUrl(address).host();
    return host.isEmpty() ? address : host;
}

struct LegacyPayload {
    QList<HistoryEntry> history;
    QList<Bookmark> bookmarks;
};

// A missing or non-text value throws, so decodeLegacyPayload() can give up from any depth through
// its one catch.
QString legacyText(const Json& object, const char* key)
{
    const auto value = object.find(key);
    if (value == object.end() || !value->is_string())
        throw std::invalid_argument(key);
    return QString::fromStdString(value->get<std::string>());
}

// The whole file or nothing: one record that does not decode keeps the file for the next start.
std::optional<LegacyPayload> decodeLegacyPayload(const QByteArray& bytes)
{
    const Json document = Json::parse(bytes.toStdString(), nullptr, false);
    if (!document.is_object())
        return std::nullopt;
    LegacyPayload payload;
    // A missing or null list counts as empty, while any other non-array rejects the whole file.
    const auto array = [&](const char* key) -> const Json* {
        const auto value = document.find(key);
        if (value == document.end() || value->is_null())
            return nullptr;
        if (!value->is_array())
            throw std::invalid_argument(key);
        return &*value;
    };
    try {
        if (const Json* history = array("history"))
            for (const Json& item : *history) {
                // The object test is repeated first in the condition below, so visitedAt is looked
                // into only when it was really found.
                const auto visitedAt = item.is_object() ? item.find("visitedAt") : item.end();
                if (!item.is_object() || visitedAt == item.end() || !visitedAt->is_number())
                    return std::nullopt;
                payload.history.append({legacyText(item, "url"), legacyText(item, "title"),
                                        fromReferenceSeconds(visitedAt->get<double>()), 1});
            }
        if (const Json* bookmarks = array("bookmarks"))
            for (const Json& item : *bookmarks) {
                if (!item.is_object())
                    return std::nullopt;
                // A missing or null id gets a new one, but an id that is present and does not
                // parse rejects the file.
                QUuid id = QUuid::createUuid();
                if (const auto given = item.find("id"); given != item.end() && !given->is_null()) {
                    const auto parsed = given->is_string() ? parseUuid(QString::fromStdString(given->get<std::string>()))
                                                           : std::nullopt;
                    if (!parsed)
                        return std::nullopt;
                    id = *parsed;
                }
                payload.bookmarks.append({id, legacyText(item, "url"), legacyText(item, "title")});
            }
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
    return payload;
}

} // namespace

BrowserStore& BrowserStore::shared()
{
    static BrowserStore store;
    return store;
}

BrowserStore::BrowserStore(const std::optional<QString>& filePath, QObject* parent)
    : QObject(parent)
{
    // The order matters: migration needs the open database, and the two loads after it must see
    // the migrated rows. A store given its own path skips migration, so the old file is left to
    // the default store.
    openDatabase(filePath.value_or(AppPaths::support(QStringLiteral("browser.sqlite"))));
    if (!filePath)
        migrateLegacyJSONIfNeeded();
    reloadBookmarks();
    refreshRecentHistory();
}

BrowserStore::~BrowserStore() = default;

namespace {

// Whether SQLite finds no readable database in the file, asked without
// touching its journal files (an ordinary open would consume or delete them).
bool isUnreadableDatabase(const QString& path)
{
    if (!QFile::exists(path))
        return false;
    try {
        SqliteDatabase probe(path, SqliteDatabase::Mode::Immutable);
        // SQLite reads the file lazily, so opening alone proves little; this query forces it to
        // read the header and schema. Errors of other kinds do not count as unreadable, and the
        // file then stays in place.
        probe.execute("SELECT count(*) FROM sqlite_master;");
        return false;
    } catch (const SqliteError& error) {
        return error.isUnreadableFile();
    }
}

} // namespace

void BrowserStore::openDatabase(const QString& path)
{
    // Neither probed nor opened: a read-only open of a FIFO waits for a writer.
    if (const QFileInfo file(path); file.exists() && !file.isFile()) {
        m_lastImportSummary = unopenableNotice(path, file.isDir() ? QStringLiteral("it is a folder")
                                                                  : QStringLiteral("it is not a regular file"));
        return;
    }
    // A file that is no database is kept aside, with its journal files, and history starts afresh.
    if (isUnreadableDatabase(path)) {
        const QString aside = setAsideUnreadable(path, QStringLiteral("the browsing history"));
        // The file could not be moved away, so nothing is opened over it and this run has no
        // database.
        if (aside.isEmpty())
            return;
        // The journal files must follow the old file. Left behind, they would sit beside the new
        // database under the names SQLite expects, and the old data would lose the part held in
        // its log.
        for (const char* companion : {"-wal", "-shm"})
            if (QFile::exists(path + QLatin1String(companion)))
                QFile::rename(path + QLatin1String(companion), aside + QLatin1String(companion));
        m_lastImportSummary
            = QStringLiteral("The browsing history could not be read and started fresh; the old file was kept as ")
            + aside + QStringLiteral(".");
    }
    try {
        m_database = std::make_unique<BrowserDatabase>(path);
    } catch (const DatabaseError&) {
        // Without a database this run keeps no history.
    }
}

void BrowserStore::migrateLegacyJSONIfNeeded()
{
    // Without a database the old file is left untouched, so a later start can still migrate it.
    const QString path = AppPaths::support(QStringLiteral("browser.json"));
    if (!m_database || !QFile::exists(path))
        return;
    // Read without waiting: a FIFO in its place must not hold the start.
    const std::optional<QByteArray> bytes = readRegularFile(path);
    if (!bytes)
        return;
    const std::optional<LegacyPayload> payload = decodeLegacyPayload(*bytes);
    if (!payload)
        return;
    m_database->importVisits(payload->history);
    m_database->importBookmarks(payload->bookmarks);
    // Renamed only after both imports, which stops the next start from repeating them. If the
    // rename fails, the repeat adds nothing for addresses already stored.
    QFile::rename(path, path + QLatin1String(".migrated"));
}

const QList<HistoryEntry>& BrowserStore::refreshRecentHistory()
{
    // Without a database the cache becomes an empty list rather than staying unset, so the
    // dereference below is valid.
    m_recentCache = m_database ? m_database->recent(8) : QList<HistoryEntry>();
    return *m_recentCache;
}

// Queries only while the cache is unset. The reference points at the cache itself, so its contents
// change with the next refresh.
const QList<HistoryEntry>& BrowserStore::recentHistory()
{
    return m_recentCache ? *m_recentCache : refreshRecentHistory();
}

void BrowserStore::reloadBookmarks()
{
    m_bookmarks = m_database ? m_database->bookmarks() : QList<Bookmark>();
}

// Compares whole addresses in the loaded list, without a query: a trailing slash makes a different
// bookmark.
bool BrowserStore::isBookmarked(const QString& url) const
{
    return std::any_of(m_bookmarks.begin(), m_bookmarks.end(), [&](const Bookmark& b) { return b.url == url; });
}

void BrowserStore::toggleBookmark(const QString& url, const std::optional<QString>& title)
{
    if (!m_database)
        return;
    if (isBookmarked(url))
        m_database->deleteBookmark(url);
    else
        m_database->insertBookmark({QUuid::createUuid(), url, titleOrHost(title, url)});
    // Reloading shows what the database really holds, even when the write failed.
    reloadBookmarks();
    Q_EMIT changed();
}

void BrowserStore::record(const QString& url, const std::optional<QString>& title)
{
    const QUrl parsed(url);
    if (!parsed.isValid() || !parsed.scheme().startsWith(QLatin1String("http")))
        return;
    if (m_database)
        m_database->recordVisit(url, titleOrHost(title, url), QDateTime::currentDateTimeUtc());
    refreshRecentHistory();
    Q_EMIT changed();
}

QList<HistoryEntry> BrowserStore::suggestions(const QString& text, int limit)
{
    const QString trimmed = trimmedSpacesAndTabs(text);
    // One character would match too much of the history to be useful.
    if (trimmed.size() < 2 || !m_database)
        return {};
    return m_database->suggestions(trimmed, limit);
}

std::optional<QString> BrowserStore::completion(const QString& text)
{
    const QString trimmed = trimmedSpacesAndTabs(text);
    if (trimmed.size() < 2 || trimmed.contains(QLatin1Char(' ')) || !m_database)
        return std::nullopt;
    const std::optional<QString> completed = m_database->completion(BrowserDatabase::displayForm(trimmed));
    if (!completed)
        return std::nullopt;
    // The completion keeps the scheme that was typed.
    const qsizetype scheme = trimmed.indexOf(QLatin1String("://"));
    if (trimmed.startsWith(QLatin1String("http")) && scheme >= 0)
        return trimmed.left(scheme + 3) + *completed;
    return completed;
}

qint64 BrowserStore::historyCount()
{
    return m_database ? m_database->historyCount() : 0;
}

void BrowserStore::clearHistory()
{
    if (m_database)
        m_database->clearHistory();
    // An empty list, not an unset cache, so recentHistory() needs no query.
    m_recentCache = QList<HistoryEntry>();
    Q_EMIT changed();
}

const QList<ImportSource>& BrowserStore::importSources()
{
    // The disk is searched once per store; a browser installed later is not seen until the next
    // store.
    if (!m_importSources)
        m_importSources = BrowserImporter::availableSources();
    return *m_importSources;
}

BrowserStore::ImportResult BrowserStore::merge(const QList<Bookmark>& bookmarks, const QList<HistoryEntry>& history)
{
    if (!m_database)
        return {};
    // Braced initialisers run from left to right, so bookmarks are written before pages. Both
    // numbers count only new rows.
    const ImportResult result {m_database->importBookmarks(bookmarks), m_database->importVisits(history)};
    // Without new pages the recent list cannot have changed.
    if (result.pages > 0)
        refreshRecentHistory();
    reloadBookmarks();
    Q_EMIT changed();
    return result;
}

// Returned by reference, so the reader can be replaced by assignment. The default takes at most
// the 1500 newest pages.
std::function<BrowserStore::ImportRead(const ImportSource&)>& BrowserStore::importRead()
{
    static std::function<ImportRead(const ImportSource&)> read = [](const ImportSource& source) {
        return ImportRead(BrowserImporter::bookmarks(source), BrowserImporter::history(source, 1500));
    };
    return read;
}

// Only the reading happens on the worker; it gets copies of the source and of the reader, so it
// shares no state with the store. The continuation has the store as its context and therefore
// merges on its thread. If two imports overlap, both are merged but only the newer one may set the
// note. `done` runs last, after changed().
void BrowserStore::importFrom(const ImportSource& source, std::function<void()> done)
{
    m_lastImportSummary = QStringLiteral("Importing from %1\u2026").arg(source.name);
    Q_EMIT changed();
    const NewestAnswer::Ticket ticket = m_importSummaries.ask();
    receivedBy(this, QtConcurrent::run([source, read = importRead()] { return read(source); }))
        .then(this, [this, ticket, name = source.name, done = std::move(done)](const ImportRead& read) {
            const ImportResult result = merge(read.first, read.second);
            // What was read is kept; the note tells of the newest import, and a dismissed one stays closed.
            if (m_importSummaries.isCurrent(ticket))
                m_lastImportSummary = result.bookmarks + result.pages > 0
                    ? QStringLiteral("%1: +%2 bookmarks, +%3 pages").arg(name).arg(result.bookmarks).arg(result.pages)
                    : QStringLiteral("Nothing new from %1").arg(name);
            Q_EMIT changed();
            if (done)
                done();
        });
}

void BrowserStore::dismissImportSummary()
{
    // Comes before the early return, so an import still running cannot reopen the note even if
    // none is showing now.
    m_importSummaries.change();
    if (!m_lastImportSummary)
        return;
    m_lastImportSummary.reset();
    Q_EMIT changed();
}

} // namespace mirovanti
