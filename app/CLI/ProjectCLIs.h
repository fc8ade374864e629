#pragma once

#include "core/CLI/ProjectCLIStatus.h"
#include "core/Foundation/Environment.h"

#include <QHash>
#include <QString>
#include <QUuid>
#include <optional>

namespace mirovanti {

// The logins of a project's command-line tools, as its agents are told of them.
// Lives on the main thread.
class ProjectCLIs {
public:
    static ProjectCLIs& shared();

    // Per project, each tool's status from the last refresh; in memory only.
    const QHash<QUuid, QHash<QString, ProjectCLIStatus>>& status() const { return m_status; }
    void setStatus(const QUuid& projectID, QHash<QString, ProjectCLIStatus> statuses);

    // "Project CLIs: ..." naming the tools the project's agents may use and
    // their logins; none when there are none (or no such project).
    std::optional<QString> briefingLine(const QUuid& projectID) const;

    // Adds the variables of the tool logins of the local project holding the
    // folder (with agentsOnly, only the tools agents may use). The logins
    // arrive with the tool catalog; until then no project adds any.
    void apply(Environment& environment, const std::optional<QString>& path, bool agentsOnly) const;

private:
    QHash<QUuid, QHash<QString, ProjectCLIStatus>> m_status;
};

} // namespace mirovanti
