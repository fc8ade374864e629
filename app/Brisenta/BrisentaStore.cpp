/*
 * Keeps the canvas's projects, chats and small key-value texts in one SQLite database. The
 * constructor opens it, brings its tables up to date and, when the file itself is unreadable,
 * moves it aside and tries once more. If that fails too, `m_database` stays null: reads then give
 * nothing and writes do nothing. SQLite errors are logged here and do not reach the callers, who
 * cannot tell a failed save from a good one.
 */
#include "app/Brisenta/BrisentaStore.h"

#include "core/Foundation/SupportFiles.h"
#include "core/Models/AppPaths.h"
#include "core/Storage/Sqlite.h"

#include <QDir>
#include <QFileInfo>
#include <charconv>
#include <cmath>
#include <memory>

namespace mirovanti {

namespace {

// Run on each open, so it must stay harmless on existing tables. IF NOT EXISTS also means that an
// edit here does not reach a table already made: a new column needs its own step, as `model` has
// in addBrisentaModelColumn().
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

// `created_at` is left out of the update on purpose of the key's first row: a project saved with
// 100 and later with 900 keeps 100, while the other columns take the new values.
const char* const upsertProjectStatement = R"(INSERT INTO projects (id, name, path, created_at, last_opened_at, workspace_id)
VALUES (?1, ?2, ?3, ?4, ?5, ?6)
ON CONFLICT(id) DO UPDATE SET
    name = excluded.name,
    path = excluded.path,
    last_opened_at = excluded.last_opened_at,
    workspace_id = excluded.workspace_id)";

// A second save replaces the whole row, `items` included, so the record must carry the full chat.
// The statement names `model` and can be prepared only once that column has been added.
const char* const upsertSessionStatement = R"(INSERT INTO sessions (claude_id, provider, title, project_name, cwd, updated_at, items, model)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)
ON CONFLICT(claude_id) DO UPDATE SET
    provider = excluded.provider,
    title = excluded.title,
    project_name = excluded.project_name,
    cwd = excluded.cwd,
    updated_at = excluded.updated_at,
    items = excluded.items,
    model = excluded.model)";

// Sessions gained their model column after the first release. A column list
// that cannot be read counts as one without it.
void addBrisentaModelColumn(SqliteDatabase& database)
{
    // table_info gives one row per column with the name at index 1. SQLite has no "IF NOT EXISTS"
    // for adding a column, and adding it twice is an error, so it is looked up first.
    try {
        SqliteStatement columns = database.prepare("PRAGMA table_info(sessions)");
        while (columns.step())
            if (columns.text(1) == QLatin1String("model"))
                return;
    } catch (const SqliteError&) {
    }
    // Rows that were there before hold NULL in the new column. An error here passes to open() and
    // fails the opening.
    database.execute("ALTER TABLE sessions ADD COLUMN model TEXT;");
}

std::optional<QString> recordText(const Json& record, const char* key)
{
    const auto it = record.find(key);
    if (it == record.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// An absent text is stored as NULL, not as empty text, which lets projects() leave the field out
// again.
void bindText(SqliteStatement& statement, int index, const std::optional<QString>& text)
{
    if (text)
        statement.bind(index, *text);
    else
        statement.bindNull(index);
}

// The database file beside its write-ahead log and shared memory, which
// belong to it and go with it.
QString setBrisentaFileAside(const QString& filePath)
{
    // An empty name leaves nowhere to move the log and shared memory to, so they stay beside the
    // file.
    const QString aside = setAsideUnreadable(filePath, QStringLiteral("the design canvas's database"));
    if (aside.isEmpty())
        return aside;
    // They take the new name with their own suffix, since SQLite looks for them by the database's
    // name. Changes that are still only in the log thus stay with the database they belong to.
    for (const char* suffix : {"-wal", "-shm"})
        if (QFile::exists(filePath + QLatin1String(suffix)))
            QFile::rename(filePath + QLatin1String(suffix), aside + QLatin1String(suffix));
    return aside;
}

} // namespace

BrisentaStore& BrisentaStore::shared()
{
    static BrisentaStore store(AppPaths::support(QStringLiteral("brisenta"), true) + QStringLiteral("/app.db"));
    return store;
}

BrisentaStore::BrisentaStore(const QString& filePath)
{
    // SQLite can create the database file but not the folder it lies in.
    makeSupportFolder(QFileInfo(filePath).path());
    try {
        m_database = open(filePath);
    } catch (const SqliteError& error) {
        // Only an unreadable file is set aside. After any other error it stays in place, so a
        // later start can still use it, and this run goes on without a database.
        if (!error.isUnreadableFile()) {
            qWarning("The design canvas's database %s cannot be used: %s", qUtf8Printable(filePath), error.what());
            return;
        }
        const QString aside = setBrisentaFileAside(filePath);
        if (!aside.isEmpty())
            m_unreadableNotice
                = QStringLiteral(
                      "The canvas projects could not be read and the list started fresh; the old file was kept as ")
                + aside + QStringLiteral(".");
        // With the old file moved, the same path gives a new, empty database. If it could not be
        // moved, this meets the old file again and ends in the warning.
        try {
            m_database = open(filePath);
        } catch (const SqliteError& again) {
            qWarning("The design canvas's database %s cannot be used: %s", qUtf8Printable(filePath), again.what());
        }
    }
}

std::unique_ptr<SqliteDatabase> BrisentaStore::open(const QString& filePath)
{
    auto database = std::make_unique<SqliteDatabase>(filePath, SqliteDatabase::Mode::ReadWrite);
    // The sessions hold conversation text; SQLite gives its log and shared
    // memory files the database's own mode.
    QFile::setPermissions(filePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // In WAL mode, NORMAL syncs less often: a power cut can lose the latest commits but does not
    // corrupt the database.
    database->tryExecute("PRAGMA journal_mode=WAL;");
    database->tryExecute("PRAGMA synchronous=NORMAL;");
    // The tables come before the column step, which alters `sessions`. An error in either leaves
    // the constructor without a database, so a half-prepared one is not used.
    database->execute(brisentaSchema);
    addBrisentaModelColumn(*database);
    return database;
}

// Defined here because destroying the unique_ptr needs the complete SqliteDatabase type.
BrisentaStore::~BrisentaStore() = default;

qint64 BrisentaStore::int64(const Json& value)
{
    // The library counts unsigned numbers as integers too, so they are excluded here and get their
    // own range check below.
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<qint64>();
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        return number <= std::uint64_t(std::numeric_limits<qint64>::max()) ? qint64(number) : 0;
    }
    if (value.is_number_float()) {
        // Converting a double outside the target's range is undefined in C++, hence the check
        // before the cast. The lower bound, -2^63, is itself allowed.
        const double number = value.get<double>();
        // 2^63 itself does not fit.
        return std::isfinite(number) && number >= -9223372036854775808.0 && number < 9223372036854775808.0
                   ? qint64(number)
                   : 0;
    }
    if (!value.is_string())
        return 0;
    const std::string& text = value.get_ref<const std::string&>();
    const bool negative = !text.empty() && text[0] == '-';
    // One leading sign is skipped. Text that is empty or only a sign has no digits left and gives
    // 0.
    const size_t digits = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (text.size() == digits)
        return 0;
    // Checking each character also turns away "+-5", which from_chars would read as -5 once the
    // plus is skipped.
    for (size_t i = digits; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return 0;
    // The sign goes with the digits so the most negative number still fits.
    const char* first = text.data() + (negative ? 0 : digits);
    qint64 number = 0;
    // from_chars does not accept a plus sign, so `first` lies past it. "9223372036854775808" is
    // one too large and gives 0 through `failure`.
    const auto [end, failure] = std::from_chars(first, text.data() + text.size(), number);
    return failure == std::errc() && end == text.data() + text.size() ? number : 0;
}

// The query sets no order, so callers must not rely on one. If reading fails midway, the projects
// read so far are still returned.
std::vector<Json> BrisentaStore::projects() const
{
    std::vector<Json> records;
    if (!m_database)
        return records;
    try {
        SqliteStatement select
            = m_database->prepare("SELECT id, name, path, created_at, last_opened_at, workspace_id FROM projects");
        while (select.step()) {
            Json record = {{"id", select.text(0).toStdString()},
                           {"name", select.text(1).toStdString()},
                           {"path", select.text(2).toStdString()},
                           {"createdAt", select.int64(3)},
                           {"lastOpenedAt", select.int64(4)}};
            // A NULL workspace leaves the key out instead of giving a null, matching how
            // upsertProject() stores a missing one.
            if (!select.isNull(5))
                record["workspaceId"] = select.text(5).toStdString();
            records.push_back(std::move(record));
        }
    } catch (const SqliteError& error) {
        qWarning("Reading the design canvas's projects failed: %s", error.what());
    }
    return records;
}

void BrisentaStore::upsertProject(const Json& record)
{
    if (!m_database)
        return;
    // Indexing a const Json with a missing key is undefined, so `contains` is asked first. A
    // missing time becomes null and is stored as 0.
    const auto field = [&](const char* key) { return record.contains(key) ? record[key] : Json(); };
    try {
        SqliteStatement upsert = m_database->prepare(upsertProjectStatement);
        upsert.bind(1, recordText(record, "id").value_or(QString()))
            .bind(2, recordText(record, "name").value_or(QString()))
            .bind(3, recordText(record, "path").value_or(QString()))
            .bind(4, int64(field("createdAt")))
            .bind(5, int64(field("lastOpenedAt")));
        bindText(upsert, 6, recordText(record, "workspaceId"));
        upsert.step();
    } catch (const SqliteError& error) {
        qWarning("Saving a design canvas project failed: %s", error.what());
    }
}

void BrisentaStore::deleteProject(const QString& id)
{
    if (!m_database)
        return;
    try {
        // An id that matches no row deletes nothing and raises no error.
        m_database->prepare("DELETE FROM projects WHERE id = ?1").bind(1, id).step();
    } catch (const SqliteError& error) {
        qWarning("Removing a design canvas project failed: %s", error.what());
    }
}

void BrisentaStore::upsertSession(const Json& record)
{
    if (!m_database)
        return;
    // This stays the stored text if dump() throws below, so the chat's other fields are still
    // saved, but with an empty list of items.
    QString items = QStringLiteral("[]");
    try {
        items = QString::fromStdString(record.value("items", Json::array()).dump());
    } catch (const Json::exception&) {
        // Text that is not UTF-8 cannot be written as JSON.
    }
    try {
        SqliteStatement upsert = m_database->prepare(upsertSessionStatement);
        upsert.bind(1, recordText(record, "claudeId").value_or(QString()))
            .bind(2, recordText(record, "provider").value_or(QStringLiteral("claude")))
            .bind(3, recordText(record, "title").value_or(QString()));
        bindText(upsert, 4, recordText(record, "projectName"));
        bindText(upsert, 5, recordText(record, "cwd"));
        // A chat without a model is stored as "default", whereas rows from before the column hold
        // NULL until they are saved again.
        upsert.bind(6, int64(record.contains("updatedAt") ? record["updatedAt"] : Json()))
            .bind(7, items)
            .bind(8, recordText(record, "model").value_or(QStringLiteral("default")));
        upsert.step();
    } catch (const SqliteError& error) {
        qWarning("Saving a design canvas chat failed: %s", error.what());
    }
}

std::optional<QString> BrisentaStore::value(const QString& key) const
{
    if (!m_database)
        return std::nullopt;
    try {
        SqliteStatement select = m_database->prepare("SELECT v FROM kv WHERE k = ?1");
        select.bind(1, key);
        std::optional<QString> last;
        // `k` is the primary key, so there is at most one row. With none, `last` stays empty,
        // which tells a missing key from a stored empty text.
        while (select.step())
            last = select.text(0);
        return last;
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
        // The method takes the value before the key, while the statement binds the key first; both
        // are QStrings, so the compiler would not notice a swap.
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
        // Afterwards value() gives none for this key. Removing a key that is not there is no
        // error.
        m_database->prepare("DELETE FROM kv WHERE k = ?1").bind(1, key).step();
    } catch (const SqliteError& error) {
        qWarning("Removing the design canvas's value %s failed: %s", qUtf8Printable(key), error.what());
    }
}

} // namespace mirovanti
