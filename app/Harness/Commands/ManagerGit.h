#pragma once

// The manager's git runner: git in a folder on the machine a project lives
// on, standard error merged, never waiting for a password.

#include "core/Host/HostValues.h"

#include <QFuture>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace mirovanti {

class ProjectHost;

namespace ManagerGit {

struct Result {
    QString output;
    bool failed = false;
};

// `trimmed` off: only the final line feed is removed, so a first line keeps its leading blank.
// A run past its time limit fails with the host's sentence.
QFuture<Result> run(const QStringList& arguments, const QString& directory, const std::shared_ptr<ProjectHost>& host,
                    bool trimmed = true, HostTimeLimit timeLimit = defaultRunTimeLimit);
// What an agent's own git command (a fetch, a push, a rewrite of a large history) may take.
inline constexpr HostTimeLimit agentCommandTimeLimit = std::chrono::minutes(10);
// The URL of the remote named origin, or none.
QFuture<std::optional<QString>> remote(const QString& directory, const std::shared_ptr<ProjectHost>& host);
// Git's rules for a ref name, and no leading "-", "+" or ":" that git would read as an option or refspec.
bool isBranchName(const QString& name);

} // namespace ManagerGit
} // namespace mirovanti
