#pragma once

#include "core/CLI/ProjectCLIRecord.h"
#include "core/Foundation/Environment.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <vector>

namespace mirovanti::ProjectCLIEnvironment {

// The value of a token variable when there is no token to give.
inline const QString signedOutToken = QStringLiteral("lcxkcledx-ghurzj-dtz");

// Tokens by record id. They are secrets: nothing here logs or quotes them in an error.
using Tokens = QHash<QString, QString>;

// A record id is a folder name: letters, marks, numbers of any script, "-" and "_".
bool validID(const QString& id);
// Where the folders of tools withheld from agents live.
QString agentsOffRoot(const QString& root);

// The project's variables. With agentsOnly, a tool agents may not use gets
// folders under the agents-off root and the placeholder token.
Environment variables(const std::vector<ProjectCLIRecord>& records, const QString& root, const Tokens& tokens,
                      bool agentsOnly);
// Removes the developer's credentials of the project's tools, then sets the project's variables.
void apply(Environment& environment, const std::vector<ProjectCLIRecord>& records, const QString& root,
           const Tokens& tokens, bool agentsOnly);

// The credential names of the tools; one ending in "*" is a prefix pattern.
QSet<QString> credentialKeys(const std::vector<ProjectCLIRecord>& records);
bool credentialKeyMatches(const QString& name, const QString& key);
void removeCredentials(Environment& environment, const std::vector<ProjectCLIRecord>& records);

bool isShellName(const QString& name);
// The same change as `apply`, as "unset" and "export" lines for a POSIX shell.
QString shellScript(const Environment& base, const std::vector<ProjectCLIRecord>& records, const QString& root,
                    const Tokens& tokens, bool agentsOnly);

// The folders under the root to delete when the record leaves the project.
QStringList removalDirectories(const ProjectCLIRecord& record, const std::vector<ProjectCLIRecord>& remaining,
                               const QString& root);

} // namespace mirovanti::ProjectCLIEnvironment
