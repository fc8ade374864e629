/*
 * Puts a browser store through recording, searching, bookmarking, merging and importing, against
 * real files on disk. A test that passes a location works in a temporary folder of its own, so no
 * rows carry over from one to the next. A store made without a location also looks for a JSON file
 * in the shared support folder, so the fixture for those tests clears the browser files there
 * before and after each one. Other tests put garbage, a folder, a FIFO or an ordinary file in the
 * way of the database, and check what the store reports and what it leaves alone.
 */
#include "core/Models/AppPaths.h"
#include "core/Storage/Sqlite.h"
#include "core/Web/BrowserStore.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sys/stat.h>

using namespace mirovanti;

namespace {

// Missing parent folders are made first. The file is closed when the function returns, so a store
// made afterwards finds all the bytes on disk. A failed assertion leaves only this helper, and the
// calling test runs on.
void writeStoreFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(BrowserStore, RecordsOnlyWebAddressesNamedByTitleOrHost)
{
    QTemporaryDir dir;
    BrowserStore store(dir.filePath("browser.sqlite"));
    // A local file, an about page and text without a scheme must each be dropped, so the count
    // stays at zero.
    store.record("file:///srv/x", QStringLiteral("File"));
    store.record("about:blank", std::nullopt);
    store.record("not an address at all", std::nullopt);
    EXPECT_EQ(store.historyCount(), 0);
    // An empty title counts as no title, and the row takes the host as its name.
    store.record("https://abcd/page", QString());
    ASSERT_EQ(store.recentHistory().size(), 1);
    EXPECT_EQ(store.recentHistory()[0].title, QStringLiteral("abcd"));
    // With the page above, eleven addresses are now stored, so the eight returned below show the
    // limit on recent history.
    for (int i = 0; i < 10; ++i)
        store.record(QStringLiteral("https://site.test/%1").arg(i), QStringLiteral("Page %1").arg(i));
    const QList<HistoryEntry> recent = store.recentHistory();
    ASSERT_EQ(recent.size(), 8);
    // Visits made this close together may carry the same time, so equal neighbours are allowed.
    for (qsizetype i = 1; i < recent.size(); ++i)
        EXPECT_GE(recent[i - 1].visitedAt, recent[i].visitedAt);
    store.clearHistory();
    EXPECT_TRUE(store.recentHistory().isEmpty());
    EXPECT_EQ(store.historyCount(), 0);
}

TEST(BrowserStore, SuggestionsAndCompletionTrimBlanksAndNeedTwoCharacters)
{
    QTemporaryDir dir;
    BrowserStore store(dir.filePath("browser.sqlite"));
    store.record("https://www.abcd/efg", QStringLiteral("Alpha"));
    // The length is taken after trimming: " a " has three characters but only one that counts,
    // while "\tab" has two and finds the page.
    EXPECT_TRUE(store.suggestions("a", 6).isEmpty());
    EXPECT_TRUE(store.suggestions(" a ", 6).isEmpty());
    EXPECT_EQ(store.suggestions(" ab ", 6).size(), 1);
    EXPECT_EQ(store.suggestions("\tab", 6).size(), 1);
    const struct {
        QString typed;
        std::optional<QString> expected;
    } cases[] = {
        {"ab", "abcd"},
        {"www.a", "www.abcd"},
        {"abcd/e", "www.abcd/efg"},
        {"ABc", "abcd"},
        {"https://ab", "https://abcd"},
        {"http://www.ab", "http://www.abcd"},
        {" ab ", "abcd"},
        {"ab cd", std::nullopt},
        {"a", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        EXPECT_EQ(store.completion(c.typed), c.expected);
    }
}

TEST(BrowserStore, TogglingABookmarkAddsThenRemovesIt)
{
    QTemporaryDir dir;
    BrowserStore store(dir.filePath("browser.sqlite"));
    int changes = 0;
    QObject::connect(&store, &BrowserStore::changed, [&] { ++changes; });
    store.toggleBookmark("https://host.test/a", std::nullopt);
    ASSERT_EQ(store.bookmarks().size(), 1);
    EXPECT_EQ(store.bookmarks()[0].title, QStringLiteral("host.test"));
    EXPECT_TRUE(store.isBookmarked("https://host.test/a"));
    // Addresses are compared with their trailing slash, so this one is a different page.
    EXPECT_FALSE(store.isBookmarked("https://host.test/a/"));
    // The second toggle finds the address and removes it; the new title neither renames the
    // bookmark nor adds another.
    store.toggleBookmark("https://host.test/a", QStringLiteral("ignored"));
    EXPECT_TRUE(store.bookmarks().isEmpty());
    // One signal for the addition and one for the removal.
    EXPECT_EQ(changes, 2);
}

TEST(BrowserStore, MergingKeepsExistingRowsAndCountsOnlyWhatIsNew)
{
    QTemporaryDir dir;
    BrowserStore store(dir.filePath("browser.sqlite"));
    store.record("https://known.test/", QStringLiteral("Mine"));
    const QList<Bookmark> bookmarks = {{QUuid::createUuid(), "https://b1/", "B1"}, {QUuid::createUuid(), "https://b2/", "B2"}};
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
    // The first page is already stored with one visit, so its imported title and nine visits must
    // lose to the existing row. The second is new but claims no visits, and is stored with one.
    const QList<HistoryEntry> pages = {{"https://known.test/", "Theirs", when, 9}, {"https://zero.test/", "Z", when, 0}};
    const BrowserStore::ImportResult first = store.merge(bookmarks, pages);
    EXPECT_EQ(first.bookmarks, 2);
    EXPECT_EQ(first.pages, 1);
    // The same lists again add nothing, so an import can be repeated without doubling rows.
    const BrowserStore::ImportResult second = store.merge(bookmarks, pages);
    EXPECT_EQ(second.bookmarks, 0);
    EXPECT_EQ(second.pages, 0);
    // Each search matches one page, which fixes the order: the known page is row 0 and the
    // imported one row 1.
    const QList<HistoryEntry> rows = store.suggestions("known", 6) + store.suggestions("zero", 6);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].title, QStringLiteral("Mine"));
    EXPECT_EQ(rows[0].visitCount, 1);
    EXPECT_EQ(rows[1].visitCount, 1);
}

TEST(BrowserStore, AnUnreadableFileIsSetAsideAndHistoryStartsFresh)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("browser.sqlite");
    // These bytes lack the header of an SQLite database, so the file exists and can be read but
    // not used.
    const QByteArray garbage(8192, 'g');
    writeStoreFile(path, garbage);
    // The write-ahead log belongs to the old database and has to move away with it, or it would
    // lie beside the fresh one.
    writeStoreFile(path + "-wal", "stale");
    BrowserStore store(path);
    ASSERT_TRUE(store.hasDatabase());
    store.record("https://works.test/", std::nullopt);
    EXPECT_EQ(store.historyCount(), 1);
    // Sorting by name puts the database before its log, whose name is the same with -wal added, so
    // aside[0] is the file the summary names.
    const QStringList aside = QDir(dir.path()).entryList({"browser.sqlite.unreadable-*"}, QDir::Files, QDir::Name);
    ASSERT_EQ(aside.size(), 2);
    EXPECT_EQ(store.lastImportSummary(),
        "The browsing history could not be read and started fresh; the old file was kept as " + dir.filePath(aside[0])
            + ".");
    EXPECT_FALSE(aside[0].endsWith("-wal"));
    EXPECT_TRUE(aside[1].endsWith("-wal"));
    QFile kept(dir.filePath(aside[0]));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), garbage);
}

TEST(BrowserStore, AFileThatCannotBeOpenedLeavesAStoreWithoutHistory)
{
    QTemporaryDir dir;
    // An ordinary file stands where the parent folder would have to be, so no database can be
    // created below it.
    writeStoreFile(dir.filePath("blocker"), "x");
    BrowserStore store(dir.filePath("blocker/browser.sqlite"));
    EXPECT_FALSE(store.hasDatabase());
    EXPECT_FALSE(store.lastImportSummary());
    // Without a database, writes are dropped and reads come back empty; neither may fail.
    store.record("https://a.test/", std::nullopt);
    store.toggleBookmark("https://a.test/", std::nullopt);
    EXPECT_EQ(store.historyCount(), 0);
    EXPECT_TRUE(store.bookmarks().isEmpty());
    EXPECT_FALSE(store.completion("a.test"));
}

// The legacy file lies in the support folder, which only the store made
// without a location reads.
class BrowserStoreLegacy : public ::testing::Test {
protected:
    // Clearing beforehand as well keeps files left by an interrupted run from being imported.
    void SetUp() override { removeSupportFiles(); }
    void TearDown() override { removeSupportFiles(); }
    static void removeSupportFiles()
    {
        // The pattern takes in the JSON file, its .migrated copy and any database files beside
        // them.
        for (const QString& name : QDir(AppPaths::support()).entryList({"browser.*"}, QDir::Files))
            QFile::remove(AppPaths::support(name));
    }
    static QString legacy() { return AppPaths::support(QStringLiteral("browser.json")); }
};

TEST_F(BrowserStoreLegacy, ALegacyFileIsImportedOnceAndRenamed)
{
    // The bookmark has no id and there is a key the store does not use; neither may stop the
    // import.
    writeStoreFile(legacy(), R"({
      "history": [{"url": "https://legacy.test/", "title": "Legacy", "visitedAt": 700000000.5}],
      "bookmarks": [{"url": "https://mark.test/", "title": "Mark"}],
      "other": 1
    })");
    {
        // The inner scope destroys this store before the files are checked and a second store
        // opens the same data.
        BrowserStore store;
        ASSERT_EQ(store.recentHistory().size(), 1);
        // Legacy times count seconds from 978307200 seconds after the Unix epoch, so 700000000.5
        // becomes 1678307200 seconds and 500 milliseconds. The cast comes before the
        // multiplication by 1000, which would overflow a 32-bit int.
        EXPECT_EQ(store.recentHistory()[0].visitedAt, QDateTime::fromMSecsSinceEpoch(qint64(978307200 + 700000000) * 1000 + 500, Qt::UTC));
        ASSERT_EQ(store.bookmarks().size(), 1);
        EXPECT_FALSE(store.bookmarks()[0].id.isNull());
        EXPECT_EQ(store.bookmarks()[0].title, QStringLiteral("Mark"));
    }
    EXPECT_FALSE(QFile::exists(legacy()));
    EXPECT_TRUE(QFile::exists(legacy() + ".migrated"));
    // The second store finds the rows already saved and no file under the legacy name, so the
    // counts stay at one.
    BrowserStore again;
    EXPECT_EQ(again.historyCount(), 1);
    EXPECT_EQ(again.bookmarks().size(), 1);
}

TEST_F(BrowserStoreLegacy, ALegacyFileThatDoesNotDecodeStaysUntouched)
{
    // One flaw refuses the whole file: a page without visitedAt, an id that is no UUID, an object
    // where a list belongs, or text that is not JSON.
    const QByteArray cases[] = {
        R"({"history": [{"url": "https://a/", "title": "A"}]})",
        R"({"bookmarks": [{"id": "not-a-uuid", "url": "https://a/", "title": "A"}]})",
        R"({"history": {}})",
        "not json",
    };
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(bytes.toStdString());
        writeStoreFile(legacy(), bytes);
        BrowserStore store;
        EXPECT_EQ(store.historyCount(), 0);
        EXPECT_TRUE(store.bookmarks().isEmpty());
        EXPECT_TRUE(QFile::exists(legacy()));
        EXPECT_FALSE(QFile::exists(legacy() + ".migrated"));
    }
}

TEST(BrowserStore, ADatabaseThatIsNoFileIsLeftWithoutWaitingOnItAndSaid)
{
    for (const bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "a FIFO" : "a folder");
        QTemporaryDir dir;
        const QString path = dir.filePath("browser.sqlite");
        if (fifo)
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else
            ASSERT_TRUE(QDir().mkpath(path));
        std::unique_ptr<BrowserStore> store;
        // Opening a FIFO for reading normally blocks until a writer appears, so a store that
        // opened the path without looking at its type would hang here.
        EXPECT_FALSE(test::waitedOnFifo(path, [&] { store = std::make_unique<BrowserStore>(path); }))
            << "the start waited on the FIFO";
        store->record("https://example.com/", QStringLiteral("Example"));
        EXPECT_EQ(store->historyCount(), 0);
        struct stat entry {};
        // lstat looks at the entry without opening it, so the check itself cannot block on the
        // FIFO.
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &entry), 0);
        EXPECT_TRUE(fifo ? S_ISFIFO(entry.st_mode) : S_ISDIR(entry.st_mode)) << "written over";
        EXPECT_EQ(store->lastImportSummary(),
                  QStringLiteral("browser.sqlite could not be opened (%1), so it is left as it is and nothing is saved "
                                 "to it until the next start.")
                      .arg(fifo ? "it is not a regular file" : "it is a folder"));
    }
}

TEST_F(BrowserStoreLegacy, AFifoInTheLegacyFilesPlaceIsLeftAndTheStartDoesNotWaitOnIt)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(legacy()).constData(), 0600), 0);
    // Left empty until the store has been made and asked, so a start that never finished is not
    // mistaken for a count of zero.
    std::optional<qint64> history;
    EXPECT_FALSE(test::waitedOnFifo(legacy(), [&] { history = BrowserStore().historyCount(); }));
    EXPECT_EQ(history, 0);
    struct stat entry {};
    ASSERT_EQ(::lstat(QFile::encodeName(legacy()).constData(), &entry), 0);
    EXPECT_TRUE(S_ISFIFO(entry.st_mode));
    EXPECT_FALSE(QFile::exists(legacy() + ".migrated"));
    // The fixture's listing asks for QDir::Files, which leaves FIFOs out unless QDir::System is
    // added, so this one has to be removed by hand.
    ASSERT_TRUE(QFile::remove(legacy()));
}

TEST_F(BrowserStoreLegacy, AStoreGivenALocationNeverReadsTheLegacyFile)
{
    // This entry is complete, so an empty history below comes from the given location and not from
    // a file that failed to decode.
    writeStoreFile(legacy(), R"({"history": [{"url": "https://a/", "title": "A", "visitedAt": 1}]})");
    QTemporaryDir dir;
    BrowserStore store(dir.filePath("browser.sqlite"));
    EXPECT_EQ(store.historyCount(), 0);
    EXPECT_TRUE(QFile::exists(legacy()));
}

} // namespace
