#pragma once

#include "core/Harness/HarnessItem.h"

#include <QHash>

namespace mirovanti {

// Finds the first row with an id without scanning the transcript for every
// engine line. Rows are appended or changed in place and keep their ids, so
// the index extends itself with the rows added since the last lookup, and
// starts over when the transcript was cut or replaced.
class TranscriptIndex {
public:
    std::optional<std::size_t> first(const std::vector<HarnessItem>& items, const QString& id);

private:
    void sync(const std::vector<HarnessItem>& items);

    std::size_t m_size = 0;
    QString m_firstID;
    QString m_lastID;
    QHash<QString, std::size_t> m_first;
};

} // namespace mirovanti
