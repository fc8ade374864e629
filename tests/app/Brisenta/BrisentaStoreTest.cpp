/*
 * Checks the SQLite file behind BrisentaStore: values, projects and sessions, the upgrade of an
 * older table, the replacement of an unreadable file, and the file's permissions. Each test uses a
 * file in a temporary folder of its own. Several look past the store with a second, read-only
 * connection, mostly through storeRow, to see what really stands in the columns. Records go in as
 * Json, and the tests pin what becomes of fields that are absent, malformed or given again.
 */
#include "app/Brisenta/BrisentaStore.h"

#include "core/Storage/Sqlite.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace mirovanti;

TEST(BrisentaStore, ValuesSurviveReopeningAndRemoval)
{
    QTemporaryDir folder;
    // The nested folder does not exist yet, so the store has to create it before SQLite can open
    // the file.
    const QString path = folder.filePath(QStringLiteral("nested/app.db"));
    {
        BrisentaStore store(path);
        ASSERT_TRUE(store.isOpen());
        // The value comes first and the key second. Both are strings, so swapping them would
        // compile without complaint.
        store.setValue(QStringLiteral("first"), QStringLiteral("k"));
        // Replaces the first value under the same key. The quotes show that text reaches the
        // database whole and does not end the statement early.
        store.setValue(QStringLiteral("it's \"second\""), QStringLiteral("k"));
    }
    BrisentaStore store(path);
    EXPECT_EQ(store.value(QStringLiteral("k")), QStringLiteral("it's \"second\""));
    store.removeValue(QStringLiteral("k"));
    EXPECT_EQ(store.value(QStringLiteral("k")), std::nullopt);
}

// A database of the first release has sessions without a model column.
TEST(BrisentaStore, AnOldDatabaseGainsTheModelColumnOnce)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("app.db"));
    // The connection is a temporary that closes at the end of the statement, before the store
    // opens the same file.
    SqliteDatabase(path, SqliteDatabase::Mode::ReadWrite)
        .execute("CREATE TABLE sessions (claude_id TEXT PRIMARY KEY, provider TEXT NOT NULL DEFAULT 'claude',"
                 " title TEXT NOT NULL, project_name TEXT, cwd TEXT, updated_at INTEGER NOT NULL, items TEXT NOT NULL);");
    // The braces make a temporary that opens, upgrades and closes at once; with parentheses the
    // line would declare a variable named path. The second opening then meets a table that already
    // has the column, and adding it again would be an error in SQLite.
    BrisentaStore { path };
    BrisentaStore reopened(path);
    ASSERT_TRUE(reopened.isOpen());
    SqliteDatabase database(path, SqliteDatabase::Mode::ReadOnly);
    SqliteStatement columns = database.prepare("SELECT count(*) FROM pragma_table_info('sessions') WHERE name = 'model'");
    ASSERT_TRUE(columns.step());
    EXPECT_EQ(columns.int64(0), 1);
}

namespace {

// Kept outside the test because Qt takes a plain function as message handler, which cannot capture
// a local list.
QStringList storeLog;

void keepStoreLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    storeLog.append(message);
}

// One row of a table, each column as text ("NULL" for NULL).
QStringList storeRow(const QString& path, const char* sql)
{
    SqliteDatabase database(path, SqliteDatabase::Mode::ReadOnly);
    SqliteStatement select = database.prepare(sql);
    // Stays empty when the query finds no row, so a missing row cannot pass for a row of NULLs.
    QStringList row;
    if (select.step())
        for (int column = 0; column < select.columnCount(); ++column)
            row.append(select.isNull(column) ? QStringLiteral("NULL") : select.text(column));
    return row;
}

} // namespace

TEST(BrisentaStore, AFileThatIsNoDatabaseIsSetAsideForAFreshOne)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("app.db"));
    // The write-ahead log and shared memory files are filled too, because SQLite looks for them by
    // name beside whatever database is opened at this path.
    for (const QString& name : {path, path + "-wal", path + "-shm"}) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }
    storeLog.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepStoreLog);
    BrisentaStore store(path);
    // The old handler is put back before the first check, since a failing ASSERT would leave the
    // test with the log still redirected. One message is expected for the whole replacement.
    qInstallMessageHandler(previous);
    EXPECT_EQ(storeLog.size(), 1) << storeLog.join("\n").toStdString();
    ASSERT_TRUE(store.isOpen());
    store.setValue(QStringLiteral("v"), QStringLiteral("k"));
    EXPECT_EQ(store.value(QStringLiteral("k")), QStringLiteral("v"));

    // SQLite itself drops a log and shared memory it cannot use; the file
    // that held the data is kept whole.
    const QStringList aside = QDir(folder.path()).entryList({QStringLiteral("app.db.unreadable-*")}, QDir::Files);
    ASSERT_FALSE(aside.isEmpty());
    QFile file(folder.filePath(aside.first()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray(4096, 'x'));
}

TEST(BrisentaStore, TheFileIsTheOwnersAlone)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("app.db"));
    BrisentaStore store(path);
    store.setValue(QStringLiteral("v"), QStringLiteral("k"));
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    // The mask leaves only the permission bits: the owner may read and write, group and others
    // have no access.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(BrisentaStore, AProjectKeepsItsCreationTimeAndLosesAMissingLink)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("app.db"));
    BrisentaStore store(path);
    store.upsertProject(Json::parse(R"({"id":"p1","name":"One","path":"/a","createdAt":10,"lastOpenedAt":20,
                                        "workspaceId":"w1"})"));
    // The second save changes name, path and opening time but keeps the creation time of 10
    // instead of 99. The absent workspaceId clears the link, so a caller that wants to keep it has
    // to send it again.
    store.upsertProject(Json::parse(R"({"id":"p1","name":"Uno","path":"/b","createdAt":99,"lastOpenedAt":30})"));
    const std::vector<Json> projects = store.projects();
    ASSERT_EQ(projects.size(), 1u);
    EXPECT_EQ(projects[0], Json::parse(R"({"id":"p1","name":"Uno","path":"/b","createdAt":10,"lastOpenedAt":30})"));
    // The column must hold a real NULL, not an empty text; the record read back simply lacks the
    // key.
    EXPECT_EQ(storeRow(path, "SELECT workspace_id FROM projects"), QStringList {"NULL"});

    store.upsertProject(Json::parse(R"({"id":"p2","name":"Two","path":"/c","createdAt":1,"lastOpenedAt":2,
                                        "workspaceId":"w2"})"));
    store.deleteProject(QStringLiteral("p1"));
    ASSERT_EQ(store.projects().size(), 1u);
    EXPECT_EQ(store.projects()[0]["workspaceId"], "w2");
}

TEST(BrisentaStore, ASessionWithoutItsTextsGetsTheirDefaults)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("app.db"));
    BrisentaStore store(path);
    // The absent claudeId is stored as empty text, not NULL. Provider and model get their
    // defaults, while project name and folder stay NULL.
    store.upsertSession(Json::parse(R"({"title":"Hero","updatedAt":5,"items":[{"role":"user","text":"hi"}]})"));
    EXPECT_EQ(storeRow(path, "SELECT claude_id, provider, title, project_name, cwd, updated_at, items, model FROM sessions"),
              (QStringList {"", "claude", "Hero", "NULL", "NULL", "5", R"([{"role":"user","text":"hi"}])", "default"}));
    // Without a conversation id every save shares the one row.
    store.upsertSession(Json::parse(R"({"title":"Again","provider":"codex","model":"m","projectName":"P","cwd":"/p"})"));
    // A save replaces the whole row: the absent updatedAt and items become 0 and an empty list,
    // and do not keep the 5 and the message saved before.
    EXPECT_EQ(storeRow(path, "SELECT count(*), provider, title, project_name, cwd, updated_at, items, model FROM sessions"),
              (QStringList {"1", "codex", "Again", "P", "/p", "0", "[]", "m"}));

    // These bytes are not valid UTF-8, so the items cannot be written as JSON text. The session is
    // saved all the same, with an empty list.
    Json broken = Json::parse(R"({"claudeId":"c2","title":"t"})");
    broken["items"] = Json::array({std::string("\xff\xfe")});
    store.upsertSession(broken);
    EXPECT_EQ(storeRow(path, "SELECT items FROM sessions WHERE claude_id = 'c2'"), QStringList {"[]"});
}

TEST(BrisentaStore, IntegersOfARecord)
{
    // Text counts only if it is one optional sign followed by digits, with nothing around them.
    // Fractions are cut, so 12.9 gives 12. Whatever does not fit into 64 signed bits gives 0 and
    // is neither wrapped nor clamped: 9223372036854775807 is kept, one more is 0.
    const struct {
        const char* json;
        qint64 expected;
    } cases[] = {
        {"123", 123},
        {"-5", -5},
        {R"("123")", 123},
        {R"("-5")", -5},
        {R"("+7")", 7},
        {R"("1x")", 0},
        {R"("")", 0},
        {R"("-")", 0},
        {R"("+-5")", 0},
        {R"(" 5")", 0},
        {R"("9223372036854775807")", 9223372036854775807LL},
        {R"("-9223372036854775808")", std::numeric_limits<qint64>::min()},
        {R"("9223372036854775808")", 0},
        {"1e20", 0},
        {"18446744073709551615", 0},
        {"12.9", 12},
        {"true", 0},
        {"null", 0},
        {"[1]", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BrisentaStore::int64(Json::parse(c.json)), c.expected) << c.json;

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("app.db"));
    BrisentaStore store(path);
    // The same rule holds on the way into a column: a time sent as text is stored as the number
    // -5.
    store.upsertSession(Json::parse(R"({"claudeId":"a","title":"t","updatedAt":"-5"})"));
    EXPECT_EQ(storeRow(path, "SELECT updated_at FROM sessions"), QStringList {"-5"});
}
