#include "app/Brisenta/BrisentaStore.h"

#include "core/Storage/Sqlite.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;

TEST(BrisentaStore, ValuesSurviveReopeningAndRemoval)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("nested/app.db"));
    {
        BrisentaStore store(path);
        ASSERT_TRUE(store.isOpen());
        store.setValue(QStringLiteral("first"), QStringLiteral("k"));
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
    SqliteDatabase(path, SqliteDatabase::Mode::ReadWrite)
        .execute("CREATE TABLE sessions (claude_id TEXT PRIMARY KEY, provider TEXT NOT NULL DEFAULT 'claude',"
                 " title TEXT NOT NULL, project_name TEXT, cwd TEXT, updated_at INTEGER NOT NULL, items TEXT NOT NULL);");
    BrisentaStore { path };
    BrisentaStore reopened(path);
    ASSERT_TRUE(reopened.isOpen());
    SqliteDatabase database(path, SqliteDatabase::Mode::ReadOnly);
    SqliteStatement columns = database.prepare("SELECT count(*) FROM pragma_table_info('sessions') WHERE name = 'model'");
    ASSERT_TRUE(columns.step());
    EXPECT_EQ(columns.int64(0), 1);
}

TEST(BrisentaStore, AFileThatIsNoDatabaseAnswersNothingAndIsLeftAlone)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("app.db"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    BrisentaStore store(path);
    EXPECT_FALSE(store.isOpen());
    store.setValue(QStringLiteral("v"), QStringLiteral("k"));
    EXPECT_EQ(store.value(QStringLiteral("k")), std::nullopt);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray(4096, 'x'));
}
