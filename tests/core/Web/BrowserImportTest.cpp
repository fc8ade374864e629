/*
 * Tests the import of bookmarks and history from other Chromium-style browsers, first through the
 * importer alone and then through the store that merges the result. The fixture points the XDG
 * variables at temporary folders and builds a small Brave profile tree there, so the importer
 * finds made-up profiles and not the user's own. History is read from a copy in the runtime
 * folder, which the tests expect to be empty again afterwards. The store's import is asynchronous
 * and reports through its changed signal and a completion callback.
 */
#include "core/Storage/Sqlite.h"
#include "core/Web/BrowserImporter.h"
#include "core/Web/BrowserStore.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Microseconds since 1601 for a moment given in seconds since 1970.
qint64 chromeTime(qint64 unixSeconds)
{
    // The two epochs lie 11644473600 seconds apart, so 0 becomes 11644473600000000 and a time
    // shortly before 1970 is still positive.
    return (unixSeconds + 11644473600LL) * 1000000LL;
}

void writeImportFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // ASSERT returns from this helper only, which is why it returns void; the calling test runs on
    // with the failure recorded.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Only two entries are importable. "other" stands before the bar to show that file order does not
// decide, one bookmark lies three folders deep, and the rest are traps: a script, an internal
// page, an entry without an address and a root that is no object. The bar entry has an empty name
// to test the fallback title.
const char* const braveBookmarks = R"json({
  "checksum": "x", "version": 1,
  "roots": {
    "other": {"type": "folder", "name": "Other", "children": [
      {"type": "folder", "name": "1", "children": [
        {"type": "folder", "name": "2", "children": [
          {"type": "folder", "name": "3", "children": [
            {"type": "url", "name": "Deep", "url": "https://deep.test/page"}
          ]}
        ]}
      ]},
      {"type": "url", "name": "Script", "url": "javascript:void(0)"}
    ]},
    "bookmark_bar": {"type": "folder", "name": "Bar", "children": [
      {"type": "url", "name": "", "url": "https://bar.test/x"},
      {"type": "url", "name": "Settings", "url": "chrome://settings"},
      {"type": "url", "name": "No address"}
    ]},
    "synced": "not a node"
  }
})json";

// A History database with the other browser's own `urls` columns.
void writeBraveHistory(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    SqliteDatabase history(path, SqliteDatabase::Mode::ReadWrite);
    history.execute("CREATE TABLE urls(id INTEGER PRIMARY KEY AUTOINCREMENT,url LONGVARCHAR,title LONGVARCHAR,"
                    "visit_count INTEGER DEFAULT 0 NOT NULL,typed_count INTEGER DEFAULT 0 NOT NULL,"
                    "last_visit_time INTEGER NOT NULL,hidden INTEGER DEFAULT 0 NOT NULL);");
    // Every row gets 7 visits, so a count carried over from the other browser would be noticed.
    SqliteStatement insert = history.prepare("INSERT INTO urls (url, title, visit_count, last_visit_time) "
                                             "VALUES (?1, ?2, 7, ?3);");
    // Three rows should survive: old, new and untitled. A time of 0 means never visited, another
    // falls before 1970, and the ftp page is the newest of all, so it would take first place if
    // its scheme were let through.
    const struct {
        const char* url;
        const char* title;
        qint64 time;
    } rows[] = {
        {"https://old.test/", "Old", chromeTime(1600000000)},
        {"https://new.test/", "Two\nlines", chromeTime(1700000000)},
        {"http://untitled.test/p", "", chromeTime(1650000000)},
        {"https://never.test/", "Never", 0},
        {"https://before1970.test/", "Early", chromeTime(-1000)},
        {"ftp://files.test/", "FTP", chromeTime(1700000001)},
    };
    for (const auto& row : rows) {
        insert.bind(1, QString::fromUtf8(row.url)).bind(2, QString::fromUtf8(row.title)).bind(3, row.time);
        insert.step();
        // SQLite refuses new bindings on a statement that has been stepped, so it is reset before
        // the next row.
        insert.reset();
    }
}

class BrowserImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The environment belongs to the whole process, so the old values are kept for TearDown to
        // put back.
        m_savedConfig = qgetenv("XDG_CONFIG_HOME");
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
        // A runtime folder is expected to be accessible to its owner alone.
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
        m_brave = m_config.filePath("BraveSoftware/Brave-Browser");
        writeImportFile(m_brave + "/Default/Bookmarks", braveBookmarks);
        writeBraveHistory(m_brave + "/Default/History");
        writeImportFile(m_brave + "/Profile 2/Bookmarks", R"({"roots": {}})");
        // This folder and the bare "Profile" below hold bookmarks too, but neither is Default or
        // "Profile" with a number, so they must not be offered.
        writeImportFile(m_brave + "/Guest Profile/Bookmarks", R"({"roots": {}})");
        writeImportFile(m_brave + "/Profile/Bookmarks", R"({"roots": {}})");
        // History alone offers nothing.
        writeImportFile(m_brave + "/Profile 3/History", "x");
    }
    void TearDown() override
    {
        qputenv("XDG_CONFIG_HOME", m_savedConfig);
        qputenv("XDG_RUNTIME_DIR", m_savedRuntime);
    }
    QStringList runtimeEntries() const
    {
        // Hidden entries are listed as well, so a leftover copy with a dotted name cannot go
        // unnoticed.
        return QDir(m_runtime.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir m_config;
    QTemporaryDir m_runtime;
    QString m_brave;
    QByteArray m_savedConfig;
    QByteArray m_savedRuntime;
};

TEST_F(BrowserImport, OffersTheDefaultAndNumberedProfilesThatHoldBookmarks)
{
    const QList<ImportSource> sources = BrowserImporter::availableSources();
    ASSERT_EQ(sources.size(), 2);
    EXPECT_EQ(sources[0], (ImportSource {"Brave/Default", "Brave", m_brave + "/Default"}));
    // Default goes by the browser's name alone, while a numbered profile has its folder name added
    // to tell them apart.
    EXPECT_EQ(sources[1], (ImportSource {"Brave/Profile 2", QStringLiteral("Brave \u2014 Profile 2"), m_brave + "/Profile 2"}));

    // A browser keeping its data in its own folder is one source named after it.
    writeImportFile(m_config.filePath("vivaldi/Bookmarks"), R"({"roots": {}})");
    const QList<ImportSource> more = BrowserImporter::availableSources();
    ASSERT_EQ(more.size(), 3);
    // With no profile folder the id is just the browser's name, without a slash.
    EXPECT_EQ(more[2], (ImportSource {"Vivaldi", "Vivaldi", m_config.filePath("vivaldi")}));
}

TEST_F(BrowserImport, BookmarksComeFromTheBarFirstAndSkipOtherSchemes)
{
    const QList<Bookmark> found = BrowserImporter::bookmarks({"Brave/Default", "Brave", m_brave + "/Default"});
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].url, QStringLiteral("https://bar.test/x"));
    // An empty name is replaced by the host of the address.
    EXPECT_EQ(found[0].title, QStringLiteral("bar.test"));
    EXPECT_EQ(found[1].url, QStringLiteral("https://deep.test/page"));
    EXPECT_EQ(found[1].title, QStringLiteral("Deep"));
    EXPECT_NE(found[0].id, found[1].id);

    // The three cases fail at different depths: no JSON at all, a top level that is no object, and
    // roots that is no object. Each gives an empty list and no exception.
    for (const QByteArray& broken : {QByteArray("not json"), QByteArray("[]"), QByteArray(R"({"roots": []})")}) {
        writeImportFile(m_brave + "/Profile 2/Bookmarks", broken);
        EXPECT_TRUE(BrowserImporter::bookmarks({"Brave/Profile 2", "", m_brave + "/Profile 2"}).isEmpty());
    }
}

TEST_F(BrowserImport, HistoryKeepsVisitedWebPagesNewestFirstFromAPrivateCopy)
{
    const ImportSource source {"Brave/Default", "Brave", m_brave + "/Default"};
    const QList<HistoryEntry> pages = BrowserImporter::history(source, 1500);
    ASSERT_EQ(pages.size(), 3);
    // The title keeps its line break, and the count is 1 although the other browser stored 7.
    EXPECT_EQ(pages[0], (HistoryEntry {"https://new.test/", "Two\nlines", QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC), 1}));
    EXPECT_EQ(pages[1].url, QStringLiteral("http://untitled.test/p"));
    EXPECT_EQ(pages[1].title, QStringLiteral("untitled.test"));
    EXPECT_EQ(pages[2].url, QStringLiteral("https://old.test/"));
    // The limit applies after the unusable rows are left out: the newest row is the ftp page, yet
    // one page still comes back.
    EXPECT_EQ(BrowserImporter::history(source, 1).size(), 1);
    EXPECT_TRUE(runtimeEntries().isEmpty()) << runtimeEntries().join(", ").toStdString();

    // A history file that is no database gives nothing and leaves nothing behind.
    EXPECT_TRUE(BrowserImporter::history({"Brave/Profile 3", "", m_brave + "/Profile 3"}, 10).isEmpty());
    // This profile has no history file at all, which also gives an empty list.
    EXPECT_TRUE(BrowserImporter::history({"Brave/Profile 2", "", m_brave + "/Profile 2"}, 10).isEmpty());
    EXPECT_TRUE(runtimeEntries().isEmpty());
}

TEST_F(BrowserImport, TheStoreMergesAnImportOnceAndSaysWhatItAdded)
{
    QTemporaryDir data;
    BrowserStore store(data.filePath("browser.sqlite"));
    ASSERT_EQ(store.importSources().size(), 2);
    const ImportSource source = store.importSources().first();
    const struct {
        QString summary;
    } rounds[] = {{"Brave: +2 bookmarks, +3 pages"}, {"Nothing new from Brave"}};
    // The merge may land before importFrom returns (a quick read), so the summaries are
    // read as the store announces them.
    QStringList announced;
    // The signal may fire without a new summary, so a text is noted only when it differs from the
    // last one noted.
    QObject::connect(&store, &BrowserStore::changed, [&] {
        if (const auto& summary = store.lastImportSummary(); summary && (announced.isEmpty() || announced.last() != *summary))
            announced << *summary;
    });
    for (const auto& round : rounds) {
        // Cleared before the import starts, since announcements can arrive while importFrom is
        // still running.
        announced.clear();
        bool done = false;
        store.importFrom(source, [&] { done = true; });
        ASSERT_TRUE(test::waitUntil([&] { return done; }));
        // Both rounds announce the start first and then the outcome. The second finds every
        // address known and says so, without listing zeros.
        EXPECT_EQ(announced, (QStringList {QStringLiteral("Importing from Brave\u2026"), round.summary}));
        EXPECT_EQ(store.lastImportSummary(), round.summary);
    }
    // The totals after two rounds equal those of one, so the repeated import made no duplicates.
    EXPECT_EQ(store.bookmarks().size(), 2);
    EXPECT_EQ(store.historyCount(), 3);
    EXPECT_EQ(store.recentHistory().first().url, QStringLiteral("https://new.test/"));
    EXPECT_TRUE(runtimeEntries().isEmpty());
}

} // namespace
