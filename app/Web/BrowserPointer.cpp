/*
 * Keeps one optional mark and emits `changed` only when its value differs; both clearing calls go
 * through `set`, so they follow the same rule.
 */
#include "app/Web/BrowserPointer.h"

namespace mirovanti {

BrowserPointer& BrowserPointer::shared()
{
    static BrowserPointer pointer;
    return pointer;
}

void BrowserPointer::set(const std::optional<Mark>& mark)
{
    // Equality covers `at`, so marking the same element at another time publishes again.
    if (mark == m_current)
        return;
    m_current = mark;
    Q_EMIT changed();
}

void BrowserPointer::clear(const std::optional<QUuid>& tabID)
{
    if (m_current && (!tabID || !m_current->tabID || m_current->tabID == tabID))
        set(std::nullopt);
}

void BrowserPointer::clearProject(const std::optional<QUuid>& projectID)
{
    if (m_current && (!projectID || !m_current->projectID || m_current->projectID == projectID))
        set(std::nullopt);
}

} // namespace mirovanti
