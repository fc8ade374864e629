/*
 * Exercises the browser's SQLite store of visited pages and bookmarks against real files in
 * temporary folders. Visits are keyed by address: recording one again raises its count, while
 * importing one leaves the known row alone. Recent pages, suggestions and completions are read
 * back from those rows. Bookmarks live in a table of their own, unique by address as well as by
 * id, and are untouched when history is cleared. Some tests open a second connection to the same
 * file to see or alter what is stored.
 */
#include "core/Web/BrowserDatabase.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

QDateTime browserTestTime(int seconds)
{
    // Whole seconds pass through the REAL column without rounding, so entries can be compared for
    // equality.
    return QDateTime::fromSecsSinceEpoch(1700000000 + seconds, Qt::UTC);
}

QStringList browserTestUrls(const QList<HistoryEntry>& entries)
{
    QStringList urls;
    for (const HistoryEntry& entry : entries)
        urls.append(entry.url);
    return urls;
}

TEST(BrowserDatabase, FreshFileHoldsExactlyTheSchemaInWALMode)
{
    QTemporaryDir dir;
    // Neither folder exists yet; opening the database has to create them both.
    const QString path = dir.filePath("nested/folder/browser.sqlite");
    { BrowserDatabase database(path); }
    // Opening again runs the schema again without harm.
    BrowserDatabase again(path);
    SqliteDatabase reader(path, SqliteDatabase::Mode::ReadOnly);
    // Rows are added to sqlite_master as objects are created, so rowid order is creation order.
    SqliteStatement schema = reader.prepare("SELECT sql FROM sqlite_master ORDER BY rowid;");
    QStringList statements;
    // The indexes SQLite makes by itself for TEXT PRIMARY KEY and UNIQUE have a null sql column
    // and are passed over.
    while (schema.step())
        if (!schema.isNull(0))
            statements.append(schema.text(0));
    // SQLite keeps each statement as written, without "IF NOT EXISTS" and the ";".
    const QStringList expected = {
        "CREATE TABLE history (\n    url TEXT PRIMARY KEY,\n    title TEXT NOT NULL DEFAULT '',\n"
        "    visited_at REAL NOT NULL,\n    visit_count INTEGER NOT NULL DEFAULT 1\n)",
        "CREATE INDEX history_visited_at ON history(visited_at DESC)",
        "CREATE TABLE bookmarks (\n    id TEXT PRIMARY KEY,\n    url TEXT NOT NULL UNIQUE,\n"
        "    title TEXT NOT NULL DEFAULT '',\n    created_at REAL NOT NULL\n)",
    };
    EXPECT_EQ(statements, expected);
    // WAL mode is stored in the file, so this separate connection reports it as well.
    SqliteStatement mode = reader.prepare("PRAGMA journal_mode;");
    ASSERT_TRUE(mode.step());
    EXPECT_EQ(mode.text(0), QStringLiteral("wal"));
}

TEST(BrowserDatabase, AFolderThatCannotHoldTheFileFailsToOpen)
{
    QTemporaryDir dir;
    // A plain file stands where the path needs a folder, so the folder cannot be created.
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        BrowserDatabase database(dir.filePath("file/browser.sqlite"));
        ADD_FAILURE() << "opened under a file";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.kind, DatabaseError::Kind::open);
        // A path that cannot be opened must stay distinct from a file that opens but cannot be
        // read as a database.
        EXPECT_FALSE(error.cause.isUnreadableFile());
    }
}

TEST(BrowserDatabase, RecordingAnAddressTwiceKeepsOneRowWithTheLastTitle)
{
    QTemporaryDir dir;
    BrowserDatabase database(dir.filePath("browser.sqlite"));
    database.recordVisit("https://abc/", "A", browserTestTime(1));
    database.recordVisit("https://abc/", "B", browserTestTime(2));
    EXPECT_EQ(database.historyCount(), 1);
    const QList<HistoryEntry> rows = database.recent(10);
    ASSERT_EQ(rows.size(), 1);
    // The second visit replaces title and time and raises the count to 2.
    EXPECT_EQ(rows[0], (HistoryEntry {"https://abc/", "B", browserTestTime(2), 2}));
}

TEST(BrowserDatabase, SuggestionsMatchAddressOrTitleByCountThenRecency)
{
    QTemporaryDir dir;
    BrowserDatabase database(dir.filePath("browser.sqlite"));
    database.recordVisit("https://one.test/abc", "", browserTestTime(1));
    database.recordVisit("https://two.test/", "Title ABC", browserTestTime(5));
    database.recordVisit("https://three.test/xAbCx", "", browserTestTime(3));
    database.recordVisit("https://three.test/xAbCx", "", browserTestTime(4));
    // The most recent visit of all matches no search below, which shows that recency alone never
    // brings a page in.
    database.recordVisit("https://none.test/", "nothing", browserTestTime(9));
    // The page visited twice comes first although a page visited once is newer; the two single
    // visits are then ordered by time, 5 before 1. Matching ignores case, so "abc" finds both
    // "ABC" and "xAbCx".
    const struct {
        QString text;
        int limit;
        QStringList expected;
    } cases[] = {
        {"abc", 6, {"https://three.test/xAbCx", "https://two.test/", "https://one.test/abc"}},
        {"abc", 2, {"https://three.test/xAbCx", "https://two.test/"}},
        // "_" is a LIKE wildcard.
        {"a_c", 6, {"https://three.test/xAbCx", "https://two.test/", "https://one.test/abc"}},
        {"zzz", 6, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(browserTestUrls(database.suggestions(c.text, c.limit)), c.expected);
    }
}

TEST(BrowserDatabase, CompletionPrefersTheHostAndKeepsTheStoredCase)
{
    QTemporaryDir dir;
    BrowserDatabase database(dir.filePath("browser.sqlite"));
    database.recordVisit("https://www.abcd/efg", "", browserTestTime(1));
    const struct {
        QString prefix;
        std::optional<QString> expected;
    } cases[] = {
        {"ab", "abcd"},
        {"www.a", "www.abcd"},
        {"abcd/e", "www.abcd/efg"},
        {"ABc", "abcd"},
        {"bcd", std::nullopt},
        {"efg", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix.toStdString());
        EXPECT_EQ(database.completion(c.prefix), c.expected);
    }
}

TEST(BrowserDatabase, DisplayFormDropsTheSchemeAndOneTrailingSlash)
{
    // Only http and https are dropped, so the ftp address keeps its scheme, and "abc//" loses just
    // one of its two slashes.
    const struct {
        QString address;
        QString expected;
    } cases[] = {
        {"https://www.abc/", "www.abc"}, {"http://abc/d/e", "abc/d/e"}, {"https://abc/", "abc"},
        {"abc//", "abc/"},               {"ftp://x/", "ftp://x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BrowserDatabase::displayForm(c.address), c.expected) << c.address.toStdString();
}

TEST(BrowserDatabase, ImportedVisitsNeverChangeKnownRowsAndCountAtLeastOne)
{
    QTemporaryDir dir;
    BrowserDatabase database(dir.filePath("browser.sqlite"));
    EXPECT_EQ(database.importVisits({}), 0);
    database.recordVisit("https://known/", "Mine", browserTestTime(1));
    // The known address keeps its own title, time and count in spite of a later time and 50
    // visits. The new one arrives with 0 visits and is stored with 1. Only new rows are counted in
    // the result.
    const int added = database.importVisits({
        {"https://known/", "Theirs", browserTestTime(100), 50},
        {"https://new/", "New", browserTestTime(2), 0},
    });
    EXPECT_EQ(added, 1);
    const QList<HistoryEntry> rows = database.recent(10);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], (HistoryEntry {"https://new/", "New", browserTestTime(2), 1}));
    EXPECT_EQ(rows[1], (HistoryEntry {"https://known/", "Mine", browserTestTime(1), 1}));
}

TEST(BrowserDatabase, BookmarksAreUniquePerAddressAndListedInCreationOrder)
{
    QTemporaryDir dir;
    BrowserDatabase database(dir.filePath("browser.sqlite"));
    const Bookmark first {QUuid::createUuid(), "https://a/", "A"};
    EXPECT_TRUE(database.insertBookmark(first));
    EXPECT_FALSE(database.insertBookmark({QUuid::createUuid(), "https://a/", "Other"}));
    // Another address under a taken id fails on the key.
    EXPECT_FALSE(database.insertBookmark({first.id, "https://elsewhere/", "X"}));
    QList<Bookmark> imported;
    for (int i = 0; i < 50; ++i)
        imported.append({QUuid::createUuid(), QStringLiteral("https://b/%1").arg(i), QString::number(i)});
    EXPECT_EQ(database.importBookmarks(imported), 50);
    // Every address is already taken, so a repeated import adds nothing and fails nothing.
    EXPECT_EQ(database.importBookmarks(imported), 0);
    EXPECT_EQ(database.importBookmarks({}), 0);
    const QList<Bookmark> listed = database.bookmarks();
    EXPECT_EQ(listed, QList<Bookmark> {first} + imported);
    // Deletion goes by address, not by id.
    database.deleteBookmark("https://a/");
    EXPECT_EQ(database.bookmarks(), imported);
}

TEST(BrowserDatabase, ABookmarkWithoutAUUIDIsListedWithAFreshId)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("browser.sqlite");
    BrowserDatabase database(path);
    // A second connection plants a row that insertBookmark could not make, as its id is no UUID.
    // The temporary closes at the end of the statement.
    SqliteDatabase(path, SqliteDatabase::Mode::ReadWrite)
        .execute("INSERT INTO bookmarks (id, url, title, created_at) VALUES ('nope', 'https://x/', 'X', 1);");
    const QList<Bookmark> first = database.bookmarks();
    const QList<Bookmark> second = database.bookmarks();
    ASSERT_EQ(first.size(), 1);
    EXPECT_FALSE(first[0].id.isNull());
    // The replacement id is made at each listing and not written back, so it cannot be used to
    // recognise this bookmark later.
    EXPECT_NE(first[0].id, second[0].id);
    EXPECT_EQ(first[0].url, QStringLiteral("https://x/"));
}

TEST(BrowserDatabase, ClearingHistoryKeepsBookmarks)
{
    QTemporaryDir dir;
    BrowserDatabase database(dir.filePath("browser.sqlite"));
    database.recordVisit("https://a/", "", browserTestTime(1));
    // The bookmark shares its address with the visit, so clearing by address would be caught as
    // well.
    database.insertBookmark({QUuid::createUuid(), "https://a/", "A"});
    database.clearHistory();
    EXPECT_EQ(database.historyCount(), 0);
    EXPECT_EQ(database.bookmarks().size(), 1);
}

} // namespace
