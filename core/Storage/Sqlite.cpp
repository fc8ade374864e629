/*
 * Wraps SQLite connections, prepared statements and transactions in objects that release them on
 * destruction and report failures as SqliteError. A connection is opened first and prepares
 * statements; each is then bound, stepped row by row and read through the column getters, and
 * needs reset() before it is bound and run again. Statements keep a plain pointer to their
 * connection, which they use to fetch error texts. A transaction works through the connection's
 * execute and tryExecute, and rolls back unless its commit succeeded.
 */
#include "core/Storage/Sqlite.h"

#include <QFile>
#include <QUrl>
#include <sqlite3.h>
#include <utility>

namespace mirovanti {

namespace {

QString sqliteMessage(sqlite3* connection, int result)
{
    // Without a connection there is no stored message, so the general text for the result code is
    // used.
    return QString::fromUtf8(connection ? sqlite3_errmsg(connection) : sqlite3_errstr(result));
}

// Must run before another call on the same connection, because SQLite keeps only the error of the
// latest call there.
SqliteError sqliteFailure(sqlite3* connection, int result, const QString& what)
{
    const int code = connection ? sqlite3_extended_errcode(connection) : result;
    return SqliteError(QStringLiteral("%1: %2").arg(what, sqliteMessage(connection, result)), code);
}

} // namespace

bool SqliteError::isUnreadableFile() const
{
    // The low eight bits of an extended code are its primary code: SQLITE_CORRUPT_VTAB is 267, and
    // 267 & 0xff is 11, SQLITE_CORRUPT.
    const int primary = m_code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// ---- Statement -------------------------------------------------------------------

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_connection(other.m_connection)
    , m_statement(std::exchange(other.m_statement, nullptr))
{
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept
{
    if (this != &other) {
        // The statement held so far is finalized before its pointer is overwritten, otherwise it
        // would leak and keep its connection open. Finalizing null does nothing, so a moved-from
        // target works too.
        sqlite3_finalize(m_statement);
        m_connection = other.m_connection;
        m_statement = std::exchange(other.m_statement, nullptr);
    }
    return *this;
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_statement);
}

// For calls that report success as SQLITE_OK. step() can't use it, since its good results are
// SQLITE_ROW and SQLITE_DONE.
void SqliteStatement::check(int result, const char* what) const
{
    if (result != SQLITE_OK)
        throw sqliteFailure(m_connection, result, QString::fromLatin1(what));
}

SqliteStatement& SqliteStatement::bind(int index, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the text during the call; bytes is gone when this method
    // returns, long before the statement runs.
    check(sqlite3_bind_text(m_statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT),
          "Binding a text parameter failed");
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, const QByteArray& blob)
{
    check(sqlite3_bind_blob(m_statement, index, blob.constData(), int(blob.size()), SQLITE_TRANSIENT),
          "Binding a blob parameter failed");
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, qint64 value)
{
    // SQLite refuses a new value while a statement has been stepped but not reset, and check()
    // turns that into a SqliteError.
    check(sqlite3_bind_int64(m_statement, index, value), "Binding an integer parameter failed");
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, int value)
{
    check(sqlite3_bind_int(m_statement, index, value), "Binding an integer parameter failed");
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, double value)
{
    check(sqlite3_bind_double(m_statement, index, value), "Binding a real parameter failed");
    return *this;
}

SqliteStatement& SqliteStatement::bindNull(int index)
{
    check(sqlite3_bind_null(m_statement, index), "Binding a null parameter failed");
    return *this;
}

bool SqliteStatement::step()
{
    // Results other than a row or the end throw, a busy database and an expired interruptAfter()
    // limit among them.
    const int result = sqlite3_step(m_statement);
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE)
        return false;
    throw sqliteFailure(m_connection, result, QStringLiteral("Running a statement failed"));
}

void SqliteStatement::reset()
{
    // The error of a failed step comes back from reset too; step reported it.
    sqlite3_reset(m_statement);
}

int SqliteStatement::columnCount() const
{
    return sqlite3_column_count(m_statement);
}

bool SqliteStatement::isNull(int column) const
{
    // Ask this before reading the column with another getter: SQLite leaves the reported type
    // undefined once a value has been converted.
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

QString SqliteStatement::text(int column) const
{
    // The text is fetched before its length, because fetching may convert the value to UTF-8 and
    // the byte count must be that of the converted form. Passing the length keeps text after an
    // embedded zero byte.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(m_statement, column)) : QString();
}

QByteArray SqliteStatement::blob(int column) const
{
    // SQLite returns a null pointer for a zero-length blob as well as for NULL; isNull() tells the
    // two apart.
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(m_statement, column));
    return bytes ? QByteArray(bytes, sqlite3_column_bytes(m_statement, column)) : QByteArray();
}

qint64 SqliteStatement::int64(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

double SqliteStatement::real(int column) const
{
    return sqlite3_column_double(m_statement, column);
}

// ---- Database --------------------------------------------------------------------

SqliteDatabase::SqliteDatabase(const QString& path, Mode mode)
{
    QByteArray name = QFile::encodeName(path);
    int flags = SQLITE_OPEN_FULLMUTEX;
    switch (mode) {
    case Mode::ReadWrite: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    case Mode::ReadOnly: flags |= SQLITE_OPEN_READONLY; break;
    case Mode::Immutable:
        // Only a URI carries the flag; every character of the path is encoded.
        flags |= SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
        name = QUrl::fromLocalFile(path).toEncoded() + "?immutable=1";
        break;
    }
    const int result = sqlite3_open_v2(name.constData(), &m_connection, flags, nullptr);
    if (result != SQLITE_OK) {
        // The error is built while the connection is still open, as its message is read from
        // there. The close that follows has to be explicit, since a constructor that throws gets
        // no destructor call.
        SqliteError error = sqliteFailure(m_connection, result, QStringLiteral("Could not open %1").arg(path));
        sqlite3_close(m_connection);
        m_connection = nullptr;
        throw error;
    }
    sqlite3_extended_result_codes(m_connection, 1);
}

SqliteDatabase::SqliteDatabase(SqliteDatabase&& other) noexcept
    : m_connection(std::exchange(other.m_connection, nullptr))
    , m_deadline(std::move(other.m_deadline))
{
}

SqliteDatabase& SqliteDatabase::operator=(SqliteDatabase&& other) noexcept
{
    if (this != &other) {
        sqlite3_close_v2(m_connection);
        m_connection = std::exchange(other.m_connection, nullptr);
        m_deadline = std::move(other.m_deadline);
    }
    return *this;
}

SqliteDatabase::~SqliteDatabase()
{
    // A statement still alive keeps the connection until it is finalized.
    sqlite3_close_v2(m_connection);
}

// The limit runs from this call and is shared by the statements that follow, not granted to each
// anew. Calling again replaces the timer and starts a new limit.
void SqliteDatabase::interruptAfter(std::chrono::milliseconds limit)
{
    m_deadline = std::make_unique<QDeadlineTimer>(limit);
    // Asked every thousand virtual machine steps: well under a millisecond.
    sqlite3_progress_handler(
        m_connection, 1000, [](void* deadline) { return static_cast<QDeadlineTimer*>(deadline)->hasExpired() ? 1 : 0; },
        m_deadline.get());
}

void SqliteDatabase::execute(const char* sql)
{
    char* message = nullptr;
    // Statements run in order and stop at the first failure; those before it keep their effect
    // unless a surrounding transaction is rolled back.
    const int result = sqlite3_exec(m_connection, sql, nullptr, nullptr, &message);
    sqlite3_free(message);
    if (result != SQLITE_OK)
        throw sqliteFailure(m_connection, result, QStringLiteral("Running a statement failed"));
}

bool SqliteDatabase::tryExecute(const char* sql) noexcept
{
    return sqlite3_exec(m_connection, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

SqliteStatement SqliteDatabase::prepare(const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    // Only the first statement of the text is compiled, and the rest is ignored; execute() is the
    // one for several.
    const int result = sqlite3_prepare_v2(m_connection, sql, -1, &statement, nullptr);
    if (result != SQLITE_OK) {
        sqlite3_finalize(statement);
        throw sqliteFailure(m_connection, result, QStringLiteral("Preparing a statement failed"));
    }
    return SqliteStatement(m_connection, statement);
}

qint64 SqliteDatabase::changes() const
{
    return sqlite3_changes64(m_connection);
}

// ---- Transaction -----------------------------------------------------------------

SqliteTransaction::SqliteTransaction(SqliteDatabase& database, Kind kind)
    : m_database(database)
{
    // IMMEDIATE takes the write lock at once, while a plain BEGIN waits until a statement needs a
    // lock. If this throws, the destructor doesn't run, so no ROLLBACK is sent for a transaction
    // that never began.
    m_database.execute(kind == Kind::Immediate ? "BEGIN IMMEDIATE;" : "BEGIN;");
}

SqliteTransaction::~SqliteTransaction()
{
    // Uses the variant that doesn't throw, because this may run while another exception is
    // unwinding, and SQLite may already have rolled back by itself.
    if (m_open)
        m_database.tryExecute("ROLLBACK;");
}

void SqliteTransaction::commit()
{
    // The flag is cleared only after COMMIT succeeded. If it throws, the transaction still counts
    // as open and the destructor rolls it back.
    m_database.execute("COMMIT;");
    m_open = false;
}

} // namespace mirovanti
