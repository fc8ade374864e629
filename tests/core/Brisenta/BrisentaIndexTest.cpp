/*
 * Exercises the design memory: an SQLite database, with a full-text table, built from the .tsx and
 * .md files of a design folder. A rebuild splits each changed file into chunks, skips files whose
 * content is unchanged and removes the rows of files that are gone. Search and the list of
 * memories then read those chunks. The tests write files, rebuild, and compare the report's counts
 * with what a separate database connection finds, so stored rows are checked apart from the
 * index's own answers.
 */
#include "core/Brisenta/BrisentaIndex.h"

#include "core/Brisenta/BrisentaFingerprint.h"
#include "core/Storage/Sqlite.h"
#include "tests/core/Brisenta/CanvasFolderFixture.h"
#include "tests/support/TestEnvironment.h"

#include <QStringList>
#include <QThread>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// The tests share no index state: each gets its own BrisentaIndex, and db() names the database
// inside the design folder, which exists once the index has opened it.
class BrisentaIndexTest : public CanvasFolderFixture {
protected:
    BrisentaIndex index;

    QString db() const { return design() + QStringLiteral("/_design/.index/memory.db"); }
    // Takes a path relative to the design folder, the same form in which the files table and the
    // chunk ids hold it.
    void putDesign(const QString& rel, const QByteArray& text) { put(design() + QLatin1Char('/') + rel, text); }

    // Chunk id to its time of writing, read by a second connection as the design server does.
    std::map<QString, qint64> rows() const
    {
        SqliteDatabase reader(db(), SqliteDatabase::Mode::ReadOnly);
        SqliteStatement statement = reader.prepare("SELECT id, updated_at FROM chunks");
        std::map<QString, qint64> found;
        while (statement.step())
            found[statement.text(0)] = statement.int64(1);
        return found;
    }
    // Every row's time set to 0, so a rewrite within the same second shows.
    void ageRows() const
    {
        SqliteDatabase writer(db(), SqliteDatabase::Mode::ReadWrite);
        writer.execute("UPDATE chunks SET updated_at = 0");
    }
    QStringList filesIndexed() const
    {
        SqliteDatabase reader(db(), SqliteDatabase::Mode::ReadOnly);
        SqliteStatement statement = reader.prepare("SELECT path FROM files ORDER BY path");
        QStringList found;
        while (statement.step())
            found.append(statement.text(0));
        return found;
    }
    // Fixes the order of the four numbers compared in the tests: files indexed, chunks written,
    // files skipped, files removed.
    static std::tuple<int, int, int, int> counts(const BrisentaIndexReport& report)
    {
        return { report.filesIndexed, report.chunksWritten, report.skipped, report.removed };
    }
    // Sorted, so the comparisons do not depend on the order in which memories are returned.
    QStringList memoryIDs()
    {
        QStringList ids;
        for (const BrisentaMemoryHit& hit : index.memories(design()))
            ids.append(hit.chunkID);
        ids.sort();
        return ids;
    }
};

// Gives two chunks, one for each section comment. The import line above the first marker does not
// become a chunk of its own.
const QByteArray homeBoard
    = "import x;\n{/* ── Hero ── */}\n<h1>Sign in</h1>\n\n\n{/* ── Form ── */}\n<form>email password</form>\n";
// Gives four chunks, one for each heading, numbered from 0: Decisions, Colour, Type, Spacing.
const QByteArray memoryLog
    = "# Decisions\nWe keep it calm.\n## Colour\nEmerald is the brand.\n## Type\nInter everywhere.\n"
      "## Spacing\nEight point grid.\n";

} // namespace

TEST_F(BrisentaIndexTest, TheSchemaIsTheStoredTextInWalMode)
{
    // Compared character by character, so a change of mere spacing in the schema fails too.
    const QStringList lines = {
        "CREATE TABLE IF NOT EXISTS files (",
        "    path TEXT PRIMARY KEY,",
        "    hash TEXT NOT NULL,",
        "    indexed_at INTEGER NOT NULL",
        ");",
        "CREATE TABLE IF NOT EXISTS chunks (",
        "    id          TEXT PRIMARY KEY,",
        "    path        TEXT NOT NULL,",
        "    kind        TEXT NOT NULL,",
        "    title       TEXT NOT NULL,",
        "    span        TEXT,",
        "    body        TEXT NOT NULL,",
        "    updated_at  INTEGER NOT NULL",
        ");",
        "CREATE INDEX IF NOT EXISTS chunks_path ON chunks(path);",
        "CREATE VIRTUAL TABLE IF NOT EXISTS chunks_fts",
        "    USING fts5(title, body, content='chunks', content_rowid='rowid');",
    };
    EXPECT_EQ(QString::fromUtf8(BrisentaIndex::schema), lines.join(QLatin1Char('\n')));

    // Asking for the status is enough to create the database, and an empty one equals a default
    // status.
    EXPECT_EQ(index.status(design()), BrisentaIndexStatus()) << "a folder without _design gets its database";
    ASSERT_TRUE(QFileInfo::exists(db()));
    // WAL mode is stored in the database file, so another connection sees it.
    SqliteDatabase reader(db(), SqliteDatabase::Mode::ReadOnly);
    SqliteStatement mode = reader.prepare("PRAGMA journal_mode");
    ASSERT_TRUE(mode.step());
    EXPECT_EQ(mode.text(0), QStringLiteral("wal"));
    // FTS5 adds shadow tables of its own, so the query names the four expected entries instead of
    // listing the whole schema.
    SqliteStatement tables = reader.prepare(
        "SELECT name FROM sqlite_master WHERE name IN ('files','chunks','chunks_fts','chunks_path') ORDER BY name");
    QStringList names;
    while (tables.step())
        names.append(tables.text(0));
    EXPECT_EQ(names, QStringList({ "chunks", "chunks_fts", "chunks_path", "files" }));
}

TEST_F(BrisentaIndexTest, AnUnchangedFolderIsOnlyRead)
{
    putDesign("Home.tsx", homeBoard);
    putDesign("_design/MEMORY.md", memoryLog);
    // Two files and six chunks: two from the artboard and four from the log.
    EXPECT_EQ(counts(index.rebuild(design())), std::make_tuple(2, 6, 0, 0));
    EXPECT_EQ(counts(index.rebuild(design())), std::make_tuple(0, 0, 2, 0));
    EXPECT_EQ(filesIndexed(), QStringList({ "Home.tsx", "_design/MEMORY.md" }));
    const BrisentaIndexStatus status = index.status(design());
    EXPECT_EQ(status.files, 2);
    EXPECT_EQ(status.chunks, 6);
    // The value is dereferenced next, so the test must stop here when there is none.
    ASSERT_TRUE(status.lastIndexed);
    EXPECT_LE(qAbs(status.lastIndexed->secsTo(QDateTime::currentDateTimeUtc())), 60);
}

TEST_F(BrisentaIndexTest, AnEditRewritesOnlyThatFilesRowsAndADeletionRemovesThem)
{
    putDesign("Home.tsx", homeBoard);
    putDesign("_design/MEMORY.md", memoryLog);
    index.rebuild(design());
    // After this a row's time tells whether it was rewritten: the current time if so, 0 if it was
    // left alone.
    ageRows();

    // The added paragraph falls into the Form section, so the file still has two chunks and the
    // total stays six.
    putDesign("Home.tsx", homeBoard + "<p>more</p>\n");
    EXPECT_EQ(counts(index.rebuild(design())), std::make_tuple(1, 2, 1, 0));
    const auto after = rows();
    ASSERT_EQ(after.size(), 6u);
    for (const auto& [id, written] : after) {
        if (id.startsWith(QStringLiteral("Home.tsx#")))
            EXPECT_GT(written, 0) << id.toStdString();
        else
            EXPECT_EQ(written, 0) << id.toStdString();
    }

    QFile::remove(design() + QStringLiteral("/Home.tsx"));
    // The last number counts files, so it is 1 although two chunks go with Home.tsx.
    EXPECT_EQ(counts(index.rebuild(design())), std::make_tuple(0, 0, 1, 1));
    EXPECT_EQ(filesIndexed(), QStringList({ "_design/MEMORY.md" }));
    // "password" stood in the deleted artboard alone, while "emerald" comes from the log that
    // stays.
    EXPECT_TRUE(index.search(design(), QStringLiteral("password"), 8).empty());
    EXPECT_EQ(index.search(design(), QStringLiteral("emerald"), 8).size(), 1u);
}

TEST_F(BrisentaIndexTest, OnlyRegularTsxAndMdFilesOutsideShotsAndIndexAreRemembered)
{
    // The suffix is case-sensitive here, so Upper.TSX is left out although BrisentaFiles::list
    // accepts C.TSX. Bad.tsx gets a byte that is not UTF-8 and is left out as well.
    for (const char* rel : { "_design/.shots/Shot.tsx", "_design/.index/notes.md", "Upper.TSX", "notes.txt",
             ".hidden.tsx", "deep/er/Card.tsx", "Bad.tsx" })
        putDesign(QString::fromLatin1(rel), QByteArray(rel) == "Bad.tsx" ? "bad \xff bytes" : "<p>hello</p>");
    // Its files are reachable from the design folder through symbolic links alone, one to a file
    // and one to a directory.
    QTemporaryDir outside;
    put(outside.path() + QStringLiteral("/Secret.tsx"), "<p>secret</p>");
    QDir().mkpath(outside.path() + QStringLiteral("/more"));
    put(outside.path() + QStringLiteral("/more/Away.tsx"), "<p>away</p>");
    ASSERT_TRUE(QFile::link(outside.path() + QStringLiteral("/Secret.tsx"), design() + QStringLiteral("/Linked.tsx")));
    ASSERT_TRUE(QFile::link(outside.path() + QStringLiteral("/more"), design() + QStringLiteral("/more")));
    // A link back to the design folder itself: a walk that followed it would enter the same tree
    // again and again.
    ASSERT_TRUE(QFile::link(design(), design() + QStringLiteral("/deep/loop")));
    // A directory with a matching suffix is not a regular file.
    QDir().mkpath(design() + QStringLiteral("/Folder.tsx"));

    index.rebuild(design());
    // A leading dot does not exclude a file, and nested folders are walked.
    EXPECT_EQ(filesIndexed(), QStringList({ ".hidden.tsx", "deep/er/Card.tsx" }));
    EXPECT_TRUE(index.search(design(), QStringLiteral("secret away"), 8).empty());
}

TEST_F(BrisentaIndexTest, AForeignChunksTableIsDroppedAndRefilled)
{
    // SQLite creates a missing database file but not its folder.
    QDir().mkpath(design() + QStringLiteral("/_design/.index"));
    {
        // This chunks table lacks the needed columns, and CREATE TABLE IF NOT EXISTS would keep it
        // as it is. The block closes the connection before the index opens the same file.
        SqliteDatabase other(db(), SqliteDatabase::Mode::ReadWrite);
        other.execute("CREATE TABLE chunks (id TEXT, text TEXT); INSERT INTO chunks VALUES ('x', 'y');"
                      "CREATE TABLE meta (k TEXT);");
    }
    putDesign("Home.tsx", homeBoard);
    EXPECT_EQ(counts(index.rebuild(design())), std::make_tuple(1, 2, 0, 0));
    EXPECT_EQ(rows().size(), 2u);
    SqliteDatabase reader(db(), SqliteDatabase::Mode::ReadOnly);
    // The unrelated meta table must be gone too, so more is dropped than the chunks table.
    SqliteStatement meta = reader.prepare("SELECT COUNT(*) FROM sqlite_master WHERE name = 'meta'");
    ASSERT_TRUE(meta.step());
    EXPECT_EQ(meta.int64(0), 0);
}

TEST_F(BrisentaIndexTest, SearchFindsAnyWordBestFirstAndFiltersByKind)
{
    putDesign("Home.tsx", homeBoard);
    putDesign("_design/MEMORY.md", memoryLog);
    index.rebuild(design());

    // One matching word is enough: the Hero section has "Sign" and "in", the Form section has
    // "form", and the log has none of the three.
    const auto hits = index.search(design(), QStringLiteral("Sign-in form"), 8);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].chunkID.left(9), QStringLiteral("Home.tsx#"));
    EXPECT_EQ(hits[0].sourcePath, QStringLiteral("Home.tsx"));
    EXPECT_EQ(hits[0].kind, BrisentaChunkKind::artboard);
    // Scores lie above 0 and go up to 1.
    EXPECT_GT(hits[0].score, 0);
    EXPECT_LE(hits[0].score, 1);
    EXPECT_EQ(index.search(design(), QStringLiteral("Sign-in form"), 1).size(), 1u);

    // "form" alone would bring in the artboard, so the kind filter is what leaves one hit.
    const auto decisions
        = index.search(design(), QStringLiteral("emerald OR form"), 8, { BrisentaChunkKind::decision });
    ASSERT_EQ(decisions.size(), 1u);
    EXPECT_EQ(decisions[0].title, QStringLiteral("Colour"));
    EXPECT_EQ(decisions[0].span, QStringLiteral("3-4"));
    EXPECT_EQ(decisions[0].body, QStringLiteral("## Colour\nEmerald is the brand."));

    // None of these holds a word of two characters or more, so the search returns nothing instead
    // of passing FTS5 an empty expression.
    for (const char* nothing : { "a, b", "x", "!!", "\"", "" })
        EXPECT_TRUE(index.search(design(), QString::fromLatin1(nothing), 8).empty()) << nothing;
    // Read as FTS5 syntax, this would be a column filter, a prefix match and a NEAR group.
    EXPECT_TRUE(index.search(design(), QStringLiteral("title:zebra* NEAR(a b)"), 8).empty())
        << "operators are words, and those words are not in the memory";
}

TEST_F(BrisentaIndexTest, QueriesAreOneWordPhrasesJoinedByOr)
{
    // Text splits at characters that are neither letters nor digits, and single characters are
    // dropped. Quoting turns a typed OR into a search word, while the OR between phrases stays an
    // operator.
    const struct {
        const char* query;
        const char* fts;
    } cases[] = {
        { "Sign-in form", R"("Sign" OR "in" OR "form")" },
        { "a, b", "" },
        { "card OR title", R"("card" OR "OR" OR "title")" },
        { "\"quoted\" x*", R"("quoted")" },
        { "Grüße 42", R"("Grüße" OR "42")" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(BrisentaIndex::ftsQuery(QString::fromUtf8(c.query)), QString::fromUtf8(c.fts)) << c.query;
}

TEST_F(BrisentaIndexTest, TheFingerprintIsFnv1aOverUtf16WithTheCanvasBasis)
{
    // Empty text leaves the hash at its starting value, so this row pins the basis.
    EXPECT_EQ(brisentaFingerprint(u""), QStringLiteral("cbf29ce4"));
    EXPECT_EQ(brisentaFingerprint(u"abc"), QStringLiteral("89af2a6c"));
    // The precomposed letter and the letter with a combining accent look alike but differ in
    // UTF-16, and the text is not normalised first.
    EXPECT_NE(brisentaFingerprint(u"é"), brisentaFingerprint(u"e\u0301"));
}

TEST_F(BrisentaIndexTest, AForgottenDecisionStaysAwayUntilItsFileChanges)
{
    putDesign("_design/MEMORY.md", memoryLog);
    index.rebuild(design());
    // An id is the file's path and the chunk's position in it, so #2 is the section on type.
    EXPECT_EQ(memoryIDs(),
        QStringList({ "_design/MEMORY.md#0", "_design/MEMORY.md#1", "_design/MEMORY.md#2", "_design/MEMORY.md#3" }));
    index.deleteMemory(design(), QStringLiteral("_design/MEMORY.md#2"));
    EXPECT_FALSE(memoryIDs().contains(QStringLiteral("_design/MEMORY.md#2")));
    EXPECT_TRUE(index.search(design(), QStringLiteral("Inter everywhere"), 8).empty());
    // An unchanged file is skipped whole, so no rebuild writes the deleted row again, however
    // often it runs.
    index.rebuild(design());
    index.rebuild(design());
    EXPECT_FALSE(memoryIDs().contains(QStringLiteral("_design/MEMORY.md#2")));
    // One more line feed changes the file's content, so all its chunks are written anew, the
    // forgotten one included.
    putDesign("_design/MEMORY.md", memoryLog + "\n");
    index.rebuild(design());
    EXPECT_TRUE(memoryIDs().contains(QStringLiteral("_design/MEMORY.md#2")));
}

TEST_F(BrisentaIndexTest, ABackgroundRebuildRunsOffTheCallersThreadAndReportsOnIt)
{
    putDesign("Home.tsx", homeBoard);
    putDesign("_design/MEMORY.md", memoryLog);
    QObject context;
    std::vector<BrisentaIndexReport> reports;
    QThread* reportedOn = nullptr;
    // The callback holds references to locals of this test, so the test has to wait for the report
    // before it ends.
    index.rebuildInBackground(design(), &context, [&](BrisentaIndexReport report) {
        reports.push_back(report);
        reportedOn = QThread::currentThread();
    });
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 1; }));
    EXPECT_EQ(counts(reports[0]), std::make_tuple(2, 6, 0, 0));
    // The report arrives on the thread that asked for it, so the callback can touch the vector
    // without a lock.
    EXPECT_EQ(reportedOn, QThread::currentThread());
    EXPECT_EQ(index.search(design(), QStringLiteral("Sign-in form"), 8).size(), 2u);

    // A file gone leaves nothing of itself in the full-text index either.
    QFile::remove(design() + QStringLiteral("/Home.tsx"));
    index.rebuildInBackground(design(), &context, [&](BrisentaIndexReport report) { reports.push_back(report); });
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 2; }));
    EXPECT_EQ(counts(reports[1]), std::make_tuple(0, 0, 1, 1));
    // An FTS5 table with external content does not follow deletions from chunks by itself: its
    // entries must be removed explicitly. The table is therefore queried directly, without going
    // through search.
    SqliteDatabase reader(db(), SqliteDatabase::Mode::ReadOnly);
    SqliteStatement entries = reader.prepare("SELECT count(*) FROM chunks_fts WHERE chunks_fts MATCH '\"form\"'");
    ASSERT_TRUE(entries.step());
    EXPECT_EQ(entries.int64(0), 0);
}
