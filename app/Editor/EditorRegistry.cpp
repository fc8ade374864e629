#include "app/Editor/EditorRegistry.h"

#include "app/Editor/EditorDocument.h"
#include "app/Models/Project.h"
#include "app/Store/ProjectStore.h"

#include <algorithm>

namespace mirovanti {

EditorRegistry& EditorRegistry::shared()
{
    static EditorRegistry registry;
    return registry;
}

EditorDocument& EditorRegistry::open(const QString& path)
{
    if (EditorDocument* existing = m_documents.value(path))
        return *existing;
    auto* document = new EditorDocument(path, this);
    m_documents.insert(path, document);
    connect(document, &EditorDocument::changed, this,
            [this, document] { setDirty(document->path(), document->isDirty()); });
    Q_EMIT changed();
    return *document;
}

void EditorRegistry::close(const QString& path)
{
    delete m_documents.take(path);
    m_dirty.remove(path);
    Q_EMIT changed();
}

void EditorRegistry::closeAll(const Project& project)
{
    for (const QString& path : project.editorFiles)
        if (m_documents.contains(path))
            close(path);
}

void EditorRegistry::follow(ProjectStore& store)
{
    connect(&store, &ProjectStore::editorFileReleased, this, &EditorRegistry::close);
    connect(&store, &ProjectStore::projectClosing, this, &EditorRegistry::closeAll);
}

void EditorRegistry::setDirty(const QString& path, bool dirty)
{
    if (m_dirty.contains(path) == dirty)
        return;
    if (dirty)
        m_dirty.insert(path);
    else
        m_dirty.remove(path);
    Q_EMIT changed();
}

std::vector<EditorRegistry::SaveFailure> EditorRegistry::saveAll()
{
    QStringList paths(m_dirty.begin(), m_dirty.end());
    std::sort(paths.begin(), paths.end());
    std::vector<SaveFailure> failures;
    for (const QString& path : paths) {
        EditorDocument* document = m_documents.value(path);
        if (document && !document->save())
            failures.push_back({path, document->saveError().value_or(QString())});
    }
    return failures;
}

} // namespace mirovanti
