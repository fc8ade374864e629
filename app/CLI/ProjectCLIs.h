#pragma once

#include "core/CLI/ProjectCLIStatus.h"
#include "core/Foundation/Environment.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUuid>
#include <optional>

namespace mirovanti {

// The logins of a project's command-line tools, as its agents are told of them.
// Lives on the main thread.
class ProjectCLIs : public QObject {
    Q_OBJECT
public:
    static ProjectCLIs& shared();

    // Per project, each tool's status from the last refresh; in memory only.
    const QHash<QUuid, QHash<QString, ProjectCLIStatus>>& status() const { return m_status; }
    void setStatus(const QUuid& projectID, QHash<QString, ProjectCLIStatus> statuses);
    // Probes the project's tools again; finished once `status` holds what the
    // probe found. The probes arrive with the tool catalog: until then there is
    // nothing to probe and it finishes at once.
    QFuture<void> refresh(const QUuid& projectID);

    // "Project CLIs: ..." naming the tools the project's agents may use and
    // their logins; none when there are none (or no such project).
    std::optional<QString> briefingLine(const QUuid& projectID) const;

    // Adds the variables of the tool logins of the local project holding the
    // folder (with agentsOnly, only the tools agents may use). The logins
    // arrive with the tool catalog; until then no project adds any.
    void apply(Environment& environment, const std::optional<QString>& path, bool agentsOnly) const;

Q_SIGNALS:
    void statusChanged();

private:
    QHash<QUuid, QHash<QString, ProjectCLIStatus>> m_status;
};

} // namespace mirovanti
