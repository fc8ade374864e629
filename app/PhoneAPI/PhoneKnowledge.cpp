#include "app/PhoneAPI/PhoneKnowledge.h"

#include "app/Models/Project.h"
#include "app/Remote/PhoneServer.h"
#include "core/Agent/CodebaseRAGIndex.h"
#include "core/Host/LocalHost.h"
#include "core/Memory/MemoryIndex.h"
#include "core/Memory/MemoryStore.h"

#include <QtConcurrent>

namespace mirovanti::PhoneKnowledge {

QFuture<QString> search(const Project& project, const QString& query)
{
    if (project.isRemote())
        return QtFuture::makeReadyFuture(format({}, {}, {}));
    return QtConcurrent::run(&PhoneServer::pool(), [path = project.path, query] { return answer(path, query); });
}

QString answer(const QString& projectPath, const QString& query)
{
    const QString asked = question(query);
    if (asked.isEmpty())
        return format({}, {}, {});
    std::vector<Item> memory;
    for (const MemoryHit& hit : MemoryIndex::registry().shared(projectPath).search(asked, 2, false).result())
        memory.emplace_back(
            QStringLiteral("memory/") + hit.path, hit.title + QStringLiteral(": ") + prose(hit.excerpt));
    std::vector<Item> docs;
    const std::vector<IndexedFile> files = docFiles(projectPath);
    if (!files.empty()) {
        const std::shared_ptr<CodebaseRAGIndex> index = CodebaseRAGIndex::make(projectPath + QStringLiteral("/docs"),
            CodebaseRAGIndex::Retrieval::local(), [](const QString&, const QString& text) {
                return std::optional(CodebaseRAGIndex::ChunkOverride { prose(text), QString(), false });
            },
            projectPath);
        for (const CodebaseRAGIndex::Result& result : index->search(asked, files, 2).results)
            docs.emplace_back(result.path, prose(result.text));
    }
    QStringList commits;
    if (const std::optional<QString> log = MemoryStore::git(commitArguments(asked), projectPath, LocalHost::shared()))
        commits = log->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return format(memory, docs, commits);
}

} // namespace mirovanti::PhoneKnowledge
