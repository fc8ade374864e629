#include "Editor/EditorRegistry.h"

namespace mirovanti {

EditorRegistry& EditorRegistry::shared()
{
    static EditorRegistry registry;
    return registry;
}

void EditorRegistry::setDirty(const QString& path, bool dirty)
{
    if (dirty)
        m_dirty.insert(path);
    else
        m_dirty.remove(path);
}

} // namespace mirovanti
