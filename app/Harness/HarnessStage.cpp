#include "Harness/HarnessStage.h"

#include "Models/Project.h"

#include <QHash>
#include <QUuid>

namespace mirovanti {

HarnessStage::HarnessStage(QString path)
    : m_path(std::move(path))
{
}

HarnessStage& HarnessStage::stage(const Project& project)
{
    // Stages live as long as the program; one whose folder moved is closed
    // once the event loop is free of whoever still holds it.
    static QHash<QUuid, HarnessStage*> stages;
    HarnessStage*& kept = stages[project.id];
    if (kept && kept->m_path != project.path) {
        kept->deleteLater();
        kept = nullptr;
    }
    if (!kept)
        kept = new HarnessStage(project.path);
    return *kept;
}

void HarnessStage::setKind(Kind kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    Q_EMIT kindChanged();
}

} // namespace mirovanti
