#include "app/Brisenta/BrisentaStore.h"

#include "core/Models/AppPaths.h"
#include "core/Storage/Sqlite.h"

#include <QDir>
#include <QFileInfo>
#include <memory>

namespace mirovanti {

namespace {

const char* const brisentaSchema = R"(CREATE TABLE IF NOT EXISTS projects (
    id             TEXT PRIMARY KEY,
    name           TEXT NOT NULL,
    path           TEXT NOT NULL,
    created_at     INTEGER NOT NULL,
    last_opened_at INTEGER NOT NULL,
    workspace_id   TEXT
);
CREATE TABLE IF NOT EXISTS sessions (
    claude_id    TEXT PRIMARY KEY,
    provider     TEXT NOT NULL DEFAULT 'claude',
    title        TEXT NOT NULL,
    project_name TEXT,
    cwd          TEXT,
    updated_at   INTEGER NOT NULL,
    items        TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS kv (
    k TEXT PRIMARY KEY,
    v TEXT NOT NULL
);)";

// Sessions gained their model column after the first release.
void addBrisentaModelColumn(SqliteDatabase& database)
{
    SqliteStatement columns = database.prepare("PRAGMA table_info(sessions)");
    while (columns.step())
        if (columns.text(1) == QLatin1String("model"))
            return;
    database.execute("ALTER TABLE sessions ADD COLUMN model TEXT;");
}

} // namespace

BrisentaStore& BrisentaStore::shared()
{
    static BrisentaStore store(AppPaths::support(QStringLiteral("brisenta"), true) + QStringLiteral("/app.db"));
    return store;
}

BrisentaStore::BrisentaStore(const QString& filePath)
{
    QDir().mkpath(QFileInfo(filePath).path());
    try {
        auto database = std::make_unique<SqliteDatabase>(filePath, SqliteDatabase::Mode::ReadWrite);
        database->tryExecute("PRAGMA journal_mode=WAL;");
        database->tryExecute("PRAGMA synchronous=NORMAL;");
        database->execute(brisentaSchema);
        addBrisentaModelColumn(*database);
        m_database = std::move(database);
    } catch (const SqliteError& error) {
        qWarning("The design canvas's database %s cannot be used: %s", qUtf8Printable(filePath), error.what());
    }
}

BrisentaStore::~BrisentaStore() = default;

std::optional<QString> BrisentaStore::value(const QString& key) const
{
    if (!m_database)
        return std::nullopt;
    try {
        SqliteStatement select = m_database->prepare("SELECT v FROM kv WHERE k = ?1");
        select.bind(1, key);
        if (select.step())
            return select.text(0);
    } catch (const SqliteError& error) {
        qWarning("Reading the design canvas's value %s failed: %s", qUtf8Printable(key), error.what());
    }
    return std::nullopt;
}

void BrisentaStore::setValue(const QString& value, const QString& key)
{
    if (!m_database)
        return;
    try {
        m_database->prepare("INSERT INTO kv (k, v) VALUES (?1, ?2) ON CONFLICT(k) DO UPDATE SET v = excluded.v")
            .bind(1, key)
            .bind(2, value)
            .step();
    } catch (const SqliteError& error) {
        qWarning("Saving the design canvas's value %s failed: %s", qUtf8Printable(key), error.what());
    }
}

void BrisentaStore::removeValue(const QString& key)
{
    if (!m_database)
        return;
    try {
        m_database->prepare("DELETE FROM kv WHERE k = ?1").bind(1, key).step();
    } catch (const SqliteError& error) {
        qWarning("Removing the design canvas's value %s failed: %s", qUtf8Printable(key), error.what());
    }
}

} // namespace mirovanti
