#pragma once

#include "Harness/HarnessItem.h"
#include "Sessions/SessionRecord.h"

#include <QHash>
#include <QUuid>
#include <optional>
#include <vector>

namespace mirovanti {

// The record of every chat session of one project, newest first, with the
// app's copy of each transcript. Conversations hand their records here at the
// end of every turn. This one keeps them for the program's run; the index
// file and the copies on disk belong to the archive's own store. Main thread.
class SessionArchive {
public:
    // The project's one archive, made on first use.
    static SessionArchive& store(const QUuid& projectID, const QString& projectPath);

    // Inserts the record or updates the one with its id; a record keeps the
    // creation date it was first given and its copy flag.
    void upsert(SessionRecord record);
    // Keeps the app's copy of a session's transcript; unchanged rows are not
    // saved again. Marks the record as having a copy.
    void saveCopy(const QString& id, const std::vector<HarnessItem>& items);
    // Writes what is pending (nothing is, while records live in memory).
    void flush() {}

    std::optional<SessionRecord> record(const QString& id) const;
    std::optional<std::vector<HarnessItem>> copy(const QString& id) const;
    // The text of the last failed write; none after a good one.
    const std::optional<QString>& storageError() const { return m_storageError; }

private:
    SessionArchive() = default;

    std::vector<SessionRecord> m_records;
    QHash<QString, std::vector<HarnessItem>> m_copies;
    std::optional<QString> m_storageError;
};

} // namespace mirovanti
