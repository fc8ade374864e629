/*
 * Answers, each time it is asked, what a project's editor is showing right now. The live store
 * gives the project, its selected path gives the open document, and that document writes the note.
 * Any missing link in this chain ends it with no note.
 */
#include "app/Editor/EditorAgentContext.h"

#include "app/Editor/EditorDocument.h"
#include "app/Editor/EditorRegistry.h"
#include "app/Store/ProjectStore.h"

namespace mirovanti {

std::optional<QString> editorSelectedPath(const Project& project)
{
    if (project.selectedEditorFile && project.editorFiles.contains(*project.selectedEditorFile))
        return project.selectedEditorFile;
    // A stored selection that is no longer among the open files falls through to here.
    if (!project.editorFiles.isEmpty())
        return project.editorFiles.first();
    return std::nullopt;
}

QString editorRelativePath(const QString& path, const QString& root)
{
    if (!path.startsWith(root))
        return path;
    QString relative = path.mid(root.size());
    // With root "/p", "/p/src/a.cpp" leaves "/src/a.cpp" and then "src/a.cpp".
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    return relative;
}

EditorAgentContext::EditorAgentContext(const QUuid& projectID, const QString& projectRoot)
    : m_projectID(projectID)
    , m_projectRoot(projectRoot)
{
}

std::optional<QString> EditorAgentContext::note() const
{
    const ProjectStore* store = ProjectStore::current();
    if (!store)
        return std::nullopt;
    const std::optional<Project> project = store->project(m_projectID);
    if (!project)
        return std::nullopt;
    const std::optional<QString> path = editorSelectedPath(*project);
    if (!path)
        return std::nullopt;
    const EditorDocument* document = EditorRegistry::shared().document(*project, *path);
    if (!document)
        return std::nullopt;
    return document->situationNote(m_projectRoot);
}

std::function<std::optional<QString>()> EditorAgentContext::provider() const
{
    // Captures a copy, so the function may outlive this object.
    return [context = *this] { return context.note(); };
}

} // namespace mirovanti
