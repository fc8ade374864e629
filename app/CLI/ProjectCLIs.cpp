#include "app/CLI/ProjectCLIs.h"

#include "core/Foundation/Overloaded.h"
#include "app/Store/ProjectStore.h"

#include <QStringList>

namespace mirovanti {

namespace {

QString loginText(const std::optional<ProjectCLIStatus>& status)
{
    if (!status)
        return QStringLiteral(" (status not checked)");
    return std::visit(Overloaded {
                          [](const ProjectCLIStatus::SignedIn& in) {
                              return in.detail
                                  ? QStringLiteral(" (signed in as %1 \u00B7 %2)").arg(in.account, *in.detail)
                                  : QStringLiteral(" (signed in as %1)").arg(in.account);
                          },
                          [](const ProjectCLIStatus::NotInstalled&) { return QStringLiteral(" (not installed)"); },
                          [](const ProjectCLIStatus::SignedOut&) { return QStringLiteral(" (not signed in)"); },
                          [](const auto&) { return QStringLiteral(" (status not checked)"); },
                      },
        status->value);
}

} // namespace

ProjectCLIs& ProjectCLIs::shared()
{
    static ProjectCLIs service;
    return service;
}

void ProjectCLIs::setStatus(const QUuid& projectID, QHash<QString, ProjectCLIStatus> statuses)
{
    m_status.insert(projectID, std::move(statuses));
    Q_EMIT statusChanged();
}

QFuture<void> ProjectCLIs::refresh(const QUuid&)
{
    return QtFuture::makeReadyFuture();
}

std::optional<QString> ProjectCLIs::briefingLine(const QUuid& projectID) const
{
    const ProjectStore* store = ProjectStore::current();
    const std::optional<Project> project = store ? store->project(projectID) : std::nullopt;
    if (!project)
        return std::nullopt;
    const QHash<QString, ProjectCLIStatus> statuses = m_status.value(projectID);
    QStringList parts;
    for (const ProjectCLIRecord& record : project->clis) {
        if (!record.agents)
            continue;
        const auto found = statuses.constFind(record.id);
        const auto status = found == statuses.constEnd() ? std::nullopt : std::optional(*found);
        parts << (record.custom ? record.custom->name : record.id) + loginText(status);
    }
    if (parts.isEmpty())
        return std::nullopt;
    return QStringLiteral("Project CLIs: ") + parts.join(QStringLiteral(", "))
        + QStringLiteral(". They use this project's own logins; the same accounts apply in the project's terminals.");
}

void ProjectCLIs::apply(Environment&, const std::optional<QString>&, bool) const {}

} // namespace mirovanti
