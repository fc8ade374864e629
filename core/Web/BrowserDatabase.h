#pragma once

// History and bookmarks of the in-app browser in one SQLite file: one
// operation per statement. After opening, nothing throws: a statement that
// fails gives its empty result.

#include "core/Foundation/Error.h"
#include "core/Storage/Sqlite.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

namespace mirovanti {

struct HistoryEntry {
    QString url;
    QString title;
    QDateTime visitedAt;
    qint64 visitCount = 1;
    bool operator==(const HistoryEntry&) const = default;
};

struct Bookmark {
    QUuid id;
    QString url;
    QString title;
    bool operator==(const Bookmark&) const = default;
};

class DatabaseError : public Error {
public:
    enum class Kind { open, statement };
    DatabaseError(Kind kind, const SqliteError& cause) : Error(cause.message()), kind(kind), cause(cause) {}
    Kind kind;
    SqliteError cause;
};

class BrowserDatabase {
public:
    // Opens (creating) the file and puts the schema in place; throws DatabaseError.
    explicit BrowserDatabase(const QString& path);

    void recordVisit(const QString& url, const QString& title, const QDateTime& at);
    // Addresses or titles containing the text ("%" and "_" are wildcards),
    // most visited first, then most recent.
    QList<HistoryEntry> suggestions(const QString& text, int limit);
    // The host, or failing that the whole address, of the best visited
    // address that starts with the prefix after a scheme and an optional "www.".
    std::optional<QString> completion(const QString& prefix);
    QList<HistoryEntry> recent(int limit);
    // Known addresses keep their rows; answers how many were added.
    int importVisits(const QList<HistoryEntry>& entries);
    bool insertBookmark(const Bookmark& bookmark);
    int importBookmarks(const QList<Bookmark>& bookmarks);
    // In creation order; an id that is no UUID is listed with a new one.
    QList<Bookmark> bookmarks();
    void deleteBookmark(const QString& url);
    qint64 historyCount();
    void clearHistory();

    // The address without "https://" or "http://" and one trailing "/".
    static QString displayForm(const QString& address);

private:
    SqliteDatabase m_database;
};

} // namespace mirovanti
