#pragma once

#include "core/Foundation/Json.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace mirovanti {

class SqliteDatabase;

// The design canvas's own database, "brisenta/app.db" in the support folder:
// the canvas projects, the canvas agent's chat sessions (written, never read
// back) and a few canvas-wide values. Records go in and out as JSON objects
// with the callers' keys. Every failure is logged and the operation does
// nothing; a database that cannot be opened answers nothing and loses writes.
// A file that holds no database is set aside and a fresh one made, so the
// canvas does not run empty for good. Main thread only.
class BrisentaStore {
public:
    static BrisentaStore& shared();
    explicit BrisentaStore(const QString& filePath);
    ~BrisentaStore();
    BrisentaStore(const BrisentaStore&) = delete;
    BrisentaStore& operator=(const BrisentaStore&) = delete;

    bool isOpen() const { return m_database != nullptr; }
    // Where a file that held no database was kept, in words for the canvas's home.
    const std::optional<QString>& unreadableNotice() const { return m_unreadableNotice; }

    // "id", "name", "path", "createdAt", "lastOpenedAt", and "workspaceId"
    // only for a row that has one; in the order SQLite returns them.
    std::vector<Json> projects() const;
    // An existing id keeps its creation time; a record without a text
    // "workspaceId" clears the stored link.
    void upsertProject(const Json& record);
    void deleteProject(const QString& id);
    // "claudeId", "provider" ("claude" when missing), "title", "projectName",
    // "cwd", "model" ("default" when missing), "updatedAt" and "items" (an
    // array, stored as compact JSON text, "[]" when it cannot be written).
    void upsertSession(const Json& record);

    std::optional<QString> value(const QString& key) const;
    void setValue(const QString& value, const QString& key);
    void removeValue(const QString& key);

    // A record's integer: a number that fits 64 bits (truncated), or a text
    // of base-10 digits with an optional sign; anything else is 0.
    static qint64 int64(const Json& value);

private:
    std::unique_ptr<SqliteDatabase> open(const QString& filePath);

    std::unique_ptr<SqliteDatabase> m_database;
    std::optional<QString> m_unreadableNotice;
};

} // namespace mirovanti
