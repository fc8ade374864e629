/*
 * Runs the SQLite wrapper against real files in a temporary folder that each test makes for
 * itself. A `SqliteDatabase` opens the file and prepares a `SqliteStatement`; `step()` returns
 * true while there is a row to read, and failures arrive as a `SqliteError` carrying SQLite's
 * code. Tests that expect a failure therefore catch it and report a call that returned normally.
 * The folder is declared ahead of the connections, so these are closed before it is removed.
 */
#include "core/Storage/Sqlite.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <sqlite3.h>

using namespace mirovanti;

namespace {

// Includes hidden files, so a journal or another companion beside the database would show up in
// the list.
QStringList folderEntries(const QString& path)
{
    return QDir(path).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

TEST(Sqlite, AStatementRunningPastItsLimitIsInterruptedAndTheConnectionStaysUsable)
{
    QTemporaryDir dir;
    SqliteDatabase opened(dir.filePath("slow.sqlite"), SqliteDatabase::Mode::ReadWrite);
    opened.interruptAfter(std::chrono::milliseconds(50));
    SqliteDatabase database = std::move(opened); // the limit moves with the connection
    // The recursion has no end condition and `count(*)` needs all its rows before it can give one,
    // so the first `step()` cannot finish by itself.
    SqliteStatement endless = database.prepare(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) FROM n;");
    try {
        endless.step();
        FAIL() << "an endless query ended";
    } catch (const SqliteError& error) {
        EXPECT_EQ(error.code(), SQLITE_INTERRUPT);
    }
    // The longer limit replaces the one of 50 milliseconds, so that a slow machine does not fail
    // the query that follows.
    database.interruptAfter(std::chrono::minutes(1));
    SqliteStatement quick = database.prepare("SELECT 7;");
    ASSERT_TRUE(quick.step());
    EXPECT_EQ(quick.int64(0), 7);
}

TEST(Sqlite, BoundValuesRoundTripExactlyAndAreNeverReadAsSQL)
{
    QTemporaryDir dir;
    SqliteDatabase database(dir.filePath("values.sqlite"), SqliteDatabase::Mode::ReadWrite);
    database.execute("CREATE TABLE t (a TEXT, b BLOB, c INTEGER, d REAL, e TEXT);");
    // Pasted into SQL, the quote would close the literal and the rest would run as a statement.
    // The last two characters check the text conversion, one of them needing two UTF-16 units.
    const QString hostile = QStringLiteral("x'); DROP TABLE t; -- ü 😀");
    // The length is given because a plain C string would end at the zero byte.
    const QByteArray bytes("a\0b", 3);
    SqliteStatement insert = database.prepare("INSERT INTO t VALUES (?1, ?2, ?3, ?4, ?5);");
    // Parameters count from 1 and result columns from 0. The integer, 1,099,511,627,776, does not
    // fit in 32 bits, and 0.25 is exact in binary.
    insert.bind(1, hostile).bind(2, bytes).bind(3, qint64(1) << 40).bind(4, 0.25).bindNull(5);
    // False means there is no row to read, which is how an INSERT ends; it does not mean failure.
    EXPECT_FALSE(insert.step());
    EXPECT_EQ(database.changes(), 1);

    SqliteStatement select = database.prepare("SELECT a, b, c, d, e FROM t;");
    ASSERT_TRUE(select.step());
    EXPECT_EQ(select.columnCount(), 5);
    EXPECT_EQ(select.text(0), hostile);
    EXPECT_EQ(select.blob(1), bytes);
    EXPECT_EQ(select.int64(2), qint64(1) << 40);
    EXPECT_DOUBLE_EQ(select.real(3), 0.25);
    EXPECT_TRUE(select.isNull(4));
    // Qt treats a null and an empty string as equal, so `isNull` is what tells NULL from empty
    // text.
    EXPECT_EQ(select.text(4), QString());
    EXPECT_FALSE(select.isNull(0));
    EXPECT_FALSE(select.step());
}

TEST(Sqlite, ResetRunsAStatementAgainWithNewValues)
{
    QTemporaryDir dir;
    SqliteDatabase database(dir.filePath("reset.sqlite"), SqliteDatabase::Mode::ReadWrite);
    database.execute("CREATE TABLE t (k TEXT PRIMARY KEY);");
    SqliteStatement insert = database.prepare("INSERT INTO t VALUES (?1) ON CONFLICT(k) DO NOTHING;");
    int inserted = 0;
    for (const char* key : {"a", "b", "a"}) {
        insert.bind(1, QString::fromLatin1(key));
        insert.step();
        // The second "a" meets the conflict clause and changes nothing, so the sum is 1 + 1 + 0 =
        // 2.
        inserted += int(database.changes());
        // SQLite refuses new values for a statement that has been stepped and not reset, so this
        // has to come before the next `bind`.
        insert.reset();
    }
    EXPECT_EQ(inserted, 2);
    SqliteStatement count = database.prepare("SELECT COUNT(*) FROM t;");
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.int64(0), 2);
}

TEST(Sqlite, ErrorsNameTheOperationAndCarrySQLitesCode)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        std::function<void()> run;
        // The low byte of SQLite's result code, which names the general class of error.
        int primaryCode;
        QString messagePart;
    };
    // The parent folder does not exist either.
    const QString missing = dir.filePath("missing/none.sqlite");
    const std::vector<Case> cases = {
        {"read-only open of a missing file", [&] { SqliteDatabase(missing, SqliteDatabase::Mode::ReadOnly); },
         SQLITE_CANTOPEN, missing},
        {"bad SQL",
         [&] {
             SqliteDatabase database(dir.filePath("bad.sqlite"), SqliteDatabase::Mode::ReadWrite);
             database.prepare("SELEC 1;");
         },
         SQLITE_ERROR, QStringLiteral("syntax error")},
        {"constraint",
         [&] {
             SqliteDatabase database(dir.filePath("unique.sqlite"), SqliteDatabase::Mode::ReadWrite);
             database.execute("CREATE TABLE u (k TEXT UNIQUE); INSERT INTO u VALUES ('x');");
             database.prepare("INSERT INTO u VALUES ('x');").step();
         },
         SQLITE_CONSTRAINT, QStringLiteral("UNIQUE")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stays empty if the case throws nothing, which the assertion below then reports.
        std::optional<SqliteError> caught;
        try {
            c.run();
        } catch (const SqliteError& error) {
            caught = error;
        }
        ASSERT_TRUE(caught);
        // Extended codes keep the primary one in their low eight bits: a UNIQUE violation is 2067,
        // and 2067 & 0xff is 19, SQLITE_CONSTRAINT.
        EXPECT_EQ(caught->code() & 0xff, c.primaryCode);
        EXPECT_TRUE(caught->message().contains(c.messagePart)) << caught->message().toStdString();
        // None of these failures says that the file itself is damaged.
        EXPECT_FALSE(caught->isUnreadableFile());
    }
}

TEST(Sqlite, ReadOnlyConnectionsRefuseWrites)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ro.sqlite");
    // The writing connection is a temporary and closes at the end of this statement, before the
    // file is opened for reading.
    SqliteDatabase(path, SqliteDatabase::Mode::ReadWrite).execute("CREATE TABLE t (v); INSERT INTO t VALUES (1);");
    for (const auto mode : {SqliteDatabase::Mode::ReadOnly, SqliteDatabase::Mode::Immutable}) {
        SqliteDatabase database(path, mode);
        SqliteStatement select = database.prepare("SELECT v FROM t;");
        ASSERT_TRUE(select.step());
        EXPECT_EQ(select.int64(0), 1);
        try {
            database.execute("INSERT INTO t VALUES (2);");
            // Unlike FAIL, this does not leave the test, so the second mode is still tried.
            ADD_FAILURE() << "a write went through";
        } catch (const SqliteError& error) {
            EXPECT_EQ(error.code() & 0xff, SQLITE_READONLY);
        }
    }
}

TEST(Sqlite, ImmutableOpenTakesAnyPathAndLeavesNoCompanionFiles)
{
    QTemporaryDir dir;
    // Characters that mean something in a URI must stay part of the name.
    const QString folder = dir.filePath("a ?b#c%20d");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/copy.sqlite";
    {
        SqliteDatabase writer(path, SqliteDatabase::Mode::ReadWrite);
        writer.execute("CREATE TABLE t (v TEXT); INSERT INTO t VALUES ('kept');");
    }
    SqliteDatabase database(path, SqliteDatabase::Mode::Immutable);
    SqliteStatement select = database.prepare("SELECT v FROM t;");
    ASSERT_TRUE(select.step());
    EXPECT_EQ(select.text(0), QStringLiteral("kept"));
    // Looked at while the connection is still open, when companion files would still be there.
    EXPECT_EQ(folderEntries(folder), QStringList{"copy.sqlite"});
}

TEST(Sqlite, AFileThatIsNoDatabaseIsReportedAsUnreadable)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("garbage.sqlite");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    try {
        SqliteDatabase database(path, SqliteDatabase::Mode::ReadWrite);
        // SQLite may not read the header until the first statement, so opening and executing share
        // one try block.
        database.execute("CREATE TABLE IF NOT EXISTS t (v);");
        ADD_FAILURE() << "garbage read as a database";
    } catch (const SqliteError& error) {
        EXPECT_TRUE(error.isUnreadableFile()) << error.message().toStdString();
    }
}

TEST(Sqlite, TransactionsCommitOrRollBackWhenLeft)
{
    QTemporaryDir dir;
    SqliteDatabase database(dir.filePath("tx.sqlite"), SqliteDatabase::Mode::ReadWrite);
    database.execute("CREATE TABLE t (v);");
    {
        SqliteTransaction transaction(database, SqliteTransaction::Kind::Immediate);
        database.execute("INSERT INTO t VALUES (1);");
        transaction.commit();
    }
    try {
        // The insert of 2 succeeds, then the unknown table throws and `commit()` is skipped.
        // Leaving the block has to undo the 2, so count and maximum both stay at 1.
        SqliteTransaction transaction(database);
        database.execute("INSERT INTO t VALUES (2);");
        database.execute("INSERT INTO nowhere VALUES (3);");
        transaction.commit();
    } catch (const SqliteError&) {
    }
    SqliteStatement count = database.prepare("SELECT COUNT(*), MAX(v) FROM t;");
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.int64(0), 1);
    EXPECT_EQ(count.int64(1), 1);
    // The connection is usable again: no transaction was left open.
    EXPECT_TRUE(database.tryExecute("BEGIN; COMMIT;"));
}

TEST(Sqlite, AStatementFinalizedAfterItsConnectionLeavesNoFileOpen)
{
    QTemporaryDir dir;
    const qsizetype before = test::openDescriptorCount();
    // Lives outside the block below, so the statement outlasts its connection.
    std::optional<SqliteStatement> kept;
    {
        SqliteDatabase database(dir.filePath("order.sqlite"), SqliteDatabase::Mode::ReadWrite);
        database.execute("CREATE TABLE t (v); INSERT INTO t VALUES (7);");
        kept.emplace(database.prepare("SELECT v FROM t;"));
    }
    // Finalizing the statement is the last thing that can still hold the file, so the descriptor
    // count must be back where it began.
    kept.reset();
    EXPECT_EQ(test::openDescriptorCount(), before);
}

} // namespace
