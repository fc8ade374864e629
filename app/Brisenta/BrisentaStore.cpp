#include "app/Brisenta/BrisentaStore.h"

#include "core/Models/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>
#include <sqlite3.h>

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

using BrisentaStatement = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

BrisentaStatement prepareBrisenta(sqlite3* connection, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    if (!connection || sqlite3_prepare_v2(connection, sql, -1, &statement, nullptr) != SQLITE_OK)
        statement = nullptr;
    return { statement, sqlite3_finalize };
}

void bindBrisentaText(sqlite3_stmt* statement, int index, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    sqlite3_bind_text(statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

// Sessions gained their model column after the first release.
void addBrisentaModelColumn(sqlite3* connection)
{
    const BrisentaStatement columns = prepareBrisenta(connection, "PRAGMA table_info(sessions)");
    if (columns)
        while (sqlite3_step(columns.get()) == SQLITE_ROW)
            if (qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(columns.get(), 1)), "model") == 0)
                return;
    sqlite3_exec(connection, "ALTER TABLE sessions ADD COLUMN model TEXT;", nullptr, nullptr, nullptr);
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
    if (sqlite3_open(QFile::encodeName(filePath).constData(), &m_connection) != SQLITE_OK) {
        sqlite3_close(m_connection);
        m_connection = nullptr;
        return;
    }
    sqlite3_exec(m_connection, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr);
    sqlite3_exec(m_connection, "PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    sqlite3_exec(m_connection, brisentaSchema, nullptr, nullptr, nullptr);
    addBrisentaModelColumn(m_connection);
}

BrisentaStore::~BrisentaStore()
{
    sqlite3_close(m_connection);
}

std::optional<QString> BrisentaStore::value(const QString& key) const
{
    const BrisentaStatement select = prepareBrisenta(m_connection, "SELECT v FROM kv WHERE k = ?1");
    if (!select)
        return std::nullopt;
    bindBrisentaText(select.get(), 1, key);
    if (sqlite3_step(select.get()) != SQLITE_ROW)
        return std::nullopt;
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 0)));
}

void BrisentaStore::setValue(const QString& value, const QString& key)
{
    const BrisentaStatement upsert = prepareBrisenta(
        m_connection, "INSERT INTO kv (k, v) VALUES (?1, ?2) ON CONFLICT(k) DO UPDATE SET v = excluded.v");
    if (!upsert)
        return;
    bindBrisentaText(upsert.get(), 1, key);
    bindBrisentaText(upsert.get(), 2, value);
    sqlite3_step(upsert.get());
}

void BrisentaStore::removeValue(const QString& key)
{
    const BrisentaStatement remove = prepareBrisenta(m_connection, "DELETE FROM kv WHERE k = ?1");
    if (!remove)
        return;
    bindBrisentaText(remove.get(), 1, key);
    sqlite3_step(remove.get());
}

} // namespace mirovanti
