#pragma once

// A small owner of the SQLite C API: a connection, its prepared statements and
// transactions, each closed or finished by its destructor. Values are always
// bound as parameters (text copied at bind time), never spliced into SQL.
// A connection and its statements are used by one thread at a time.

#include "core/Foundation/Error.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <chrono>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace mirovanti {

// A failed open, prepare, step or statement: what() names the operation and
// SQLite's own message; code() is SQLite's extended result code.
class SqliteError : public Error {
public:
    SqliteError(const QString& message, int code) : Error(message), m_code(code) {}
    int code() const { return m_code; }
    // SQLITE_NOTADB or SQLITE_CORRUPT: the file holds no readable database.
    bool isUnreadableFile() const;

private:
    int m_code;
};

class SqliteStatement {
public:
    SqliteStatement(SqliteStatement&&) noexcept;
    SqliteStatement& operator=(SqliteStatement&&) noexcept;
    ~SqliteStatement();

    // Parameters count from 1, as in "?1".
    SqliteStatement& bind(int index, const QString& text);
    SqliteStatement& bind(int index, const QByteArray& blob);
    SqliteStatement& bind(int index, qint64 value);
    SqliteStatement& bind(int index, int value);
    SqliteStatement& bind(int index, double value);
    SqliteStatement& bindNull(int index);

    // True while a row is ready, false once the statement is done; throws
    // SqliteError when the step fails.
    bool step();
    // Ready to run again; the bound values stay until bound anew.
    void reset();

    // Columns count from 0; NULL reads as an empty text, 0 or empty bytes.
    int columnCount() const;
    bool isNull(int column) const;
    QString text(int column) const;
    QByteArray blob(int column) const;
    qint64 int64(int column) const;
    double real(int column) const;

private:
    friend class SqliteDatabase;
    SqliteStatement(sqlite3* connection, sqlite3_stmt* statement) : m_connection(connection), m_statement(statement) {}
    void check(int result, const char* what) const;

    sqlite3* m_connection;
    sqlite3_stmt* m_statement;
};

class SqliteDatabase {
public:
    enum class Mode {
        ReadWrite, // created when missing
        ReadOnly,
        // Read-only, and trusted not to change while open: no locks, no
        // journal or WAL files (a copy, or another program's file read once).
        Immutable,
    };

    // Throws SqliteError when the file cannot be opened.
    SqliteDatabase(const QString& path, Mode mode);
    SqliteDatabase(SqliteDatabase&&) noexcept;
    SqliteDatabase& operator=(SqliteDatabase&&) noexcept;
    ~SqliteDatabase();

    // Runs one or more statements without parameters; throws SqliteError.
    void execute(const char* sql);
    // The same, for statements whose failure the caller ignores; false on failure.
    bool tryExecute(const char* sql) noexcept;
    // Throws SqliteError when the text does not compile.
    SqliteStatement prepare(const char* sql);

    // Rows changed by the last INSERT, UPDATE or DELETE.
    qint64 changes() const;

    // Statements still running this long from now are stopped: their step
    // throws SqliteError (SQLITE_INTERRUPT). For files of other programs,
    // whose queries may not be what they seem.
    void interruptAfter(std::chrono::milliseconds limit);

private:
    sqlite3* m_connection = nullptr;
    // On the heap: SQLite holds its address while the connection moves.
    std::unique_ptr<QDeadlineTimer> m_deadline;
};

// BEGIN (IMMEDIATE when asked) on creation; commit() makes it durable, and a
// transaction left without commit() is rolled back by the destructor.
class SqliteTransaction {
public:
    enum class Kind { Deferred, Immediate };
    explicit SqliteTransaction(SqliteDatabase& database, Kind kind = Kind::Deferred);
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;
    ~SqliteTransaction();
    void commit();

private:
    SqliteDatabase& m_database;
    bool m_open = true;
};

} // namespace mirovanti
