#pragma once

#include <QString>
#include <memory>
#include <optional>

namespace mirovanti {

class SqliteDatabase;

// The design canvas's own database, "brisenta/app.db" in the support folder.
// Of it, the key-value table of canvas-wide values is in use so far. A
// database that cannot be opened answers nothing and ignores writes.
class BrisentaStore {
public:
    static BrisentaStore& shared();
    explicit BrisentaStore(const QString& filePath);
    ~BrisentaStore();
    BrisentaStore(const BrisentaStore&) = delete;
    BrisentaStore& operator=(const BrisentaStore&) = delete;

    bool isOpen() const { return m_database != nullptr; }
    std::optional<QString> value(const QString& key) const;
    void setValue(const QString& value, const QString& key);
    void removeValue(const QString& key);

private:
    std::unique_ptr<SqliteDatabase> m_database;
};

} // namespace mirovanti
