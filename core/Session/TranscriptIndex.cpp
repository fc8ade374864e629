/*
 * Maps each row id to its lowest position, catching up with the vector that every lookup passes
 * in.
 */
#include "core/Session/TranscriptIndex.h"

namespace mirovanti {

void TranscriptIndex::sync(const std::vector<HarnessItem>& items)
{
    if (items.size() < m_size || (m_size > 0 && (items.front().id() != m_firstID || items[m_size - 1].id() != m_lastID))) {
        m_first.clear();
        m_size = 0;
    }
    // With 5 rows indexed and 7 passed, only rows 5 and 6 are hashed; a repeated id keeps its
    // lower position.
    for (std::size_t i = m_size; i < items.size(); ++i)
        m_first.insert(items[i].id(), std::min(i, m_first.value(items[i].id(), i)));
    m_size = items.size();
    if (m_size > 0) {
        m_firstID = items.front().id();
        m_lastID = items.back().id();
    }
}

std::optional<std::size_t> TranscriptIndex::first(const std::vector<HarnessItem>& items, const QString& id)
{
    sync(items);
    const auto found = m_first.constFind(id);
    if (found == m_first.cend())
        return std::nullopt;
    return *found;
}

} // namespace mirovanti
