/*
 * Chooses the engine, the model and the process environment for a single run outside a
 * conversation. resolve() feeds the project's stored role and profiles to the shared availability;
 * model() and environment() then work from a selection. The model choice is split in two: one
 * overload gathers the listed models, the other picks from them and depends only on its arguments.
 */
#include "app/Harness/Parts/OneShotEngine.h"

#include "core/Agent/ProjectMCPTokens.h"
#include "core/Agent/ShellEnvironment.h"
#include "core/Brisenta/ExecutableLookup.h"
#include "core/Engines/CodexModels.h"
#include "app/CLI/ProjectCLIs.h"
#include "app/Engines/GeminiModels.h"
#include "app/Models/EngineProfiles.h"
#include "app/Models/Project.h"
#include "core/Foundation/Defaults.h"

#include <QDir>
#include <QFileInfo>

namespace mirovanti::OneShotEngine {

// Without a project the role, id and profiles are all passed empty, so nothing project-specific
// steers the choice.
EngineAvailability::Resolution resolve(const std::optional<Project>& project)
{
    return EngineAvailability::shared().resolve(project ? preferred(*project) : std::nullopt, std::nullopt,
                                                project ? std::optional(project->id) : std::nullopt,
                                                project ? profiles(*project) : QMap<HarnessProvider, QUuid> {}, true,
                                                true, false);
}

QString model(const EngineAvailability::Selection& selection)
{
    QStringList available;
    switch (selection.role.provider) {
    // No list is gathered here because the choice for this provider does not look at one.
    case HarnessProvider::claude:
        break;
    case HarnessProvider::codex:
        // When no models are discovered the list is empty, and the choice falls back to the model
        // the selection already holds.
        for (const CodexModels::Model& listed :
             CodexModels::discovered(QDir::home().filePath(QStringLiteral(".codex"))).value_or(std::vector<CodexModels::Model> {}))
            available << listed.slug;
        break;
    case HarnessProvider::gemini:
        for (const GeminiModels::Model& listed : GeminiModels::catalog(std::nullopt, Environment {}).models)
            available << listed.slug;
        break;
    }
    return model(selection.role.provider, selection.role.model, available);
}

// The first match in list order wins: with "a-large", "b-mini" and "c-mini" listed, Codex gets
// "b-mini". Gemini needs both words in the same slug. Without a match the resolved model is
// returned unchanged.
QString model(HarnessProvider provider, const QString& resolved, const QStringList& available)
{
    switch (provider) {
    case HarnessProvider::claude:
        return QStringLiteral("haiku");
    case HarnessProvider::codex:
        for (const QString& slug : available)
            if (slug.contains(QLatin1String("mini")))
                return slug;
        break;
    case HarnessProvider::gemini:
        for (const QString& slug : available)
            if (slug.contains(QLatin1String("flash")) && slug.contains(QLatin1String("low")))
                return slug;
        break;
    }
    return resolved;
}

// The order matters: the profile is applied to an environment whose PATH is already set, and the
// session variables are removed after it, so they are gone whether inherited or set by the
// profile. The project's own settings come last.
Environment environment(const EngineAvailability::Selection& selection, const std::optional<QString>& path)
{
    Environment environment = processEnvironment();
    const QString searchPath = ShellEnvironment::pathForThisThread();
    // The CLI where the availability finds it, which may be an install folder
    // the login shell lacks (npm's for one user): /usr/bin/env then starts
    // the same program as a conversation does.
    const QString cli = command(selection.role.provider, QString(), QString(), {}).arguments.constFirst();
    // Only the program's name is needed from the command, so it is built with empty texts. If the
    // lookup finds nothing, PATH is the plain search path.
    const std::optional<QString> program = ExecutableLookup::which(cli, searchPath, QDir::homePath());
    environment.insert(QStringLiteral("PATH"),
                       program ? ShellEnvironment::merged(searchPath, {QFileInfo(*program).path()}) : searchPath);
    EngineProfileStore::of(selection.role.provider).apply(selection.profileID, environment);
    // Left in place, these would pass the session of the surrounding process on to the CLI started
    // here.
    for (const char* inherited : {"CLAUDECODE", "CLAUDE_CODE_CHILD_SESSION", "CLAUDE_CODE_SESSION_ID",
                                  "CLAUDE_CODE_ENTRYPOINT", "CLAUDE_CODE_EXECPATH"})
        environment.remove(QLatin1String(inherited));
    if (selection.role.provider == HarnessProvider::codex)
        ProjectMCPTokens::shared().applyForPath(environment, path);
    ProjectCLIs::shared().apply(environment, path, true);
    return environment;
}

std::optional<ThreadRole> preferred(const Project& project)
{
    const std::optional<QString> stored
        = Defaults::standard().storedString(QStringLiteral("harnessMainRole.") + uuidText(project.id));
    // None means that no role was stored for this project, which leaves the choice to the
    // availability.
    return stored ? std::optional(ThreadRole::fromStored(*stored)) : std::nullopt;
}

QMap<HarnessProvider, QUuid> profiles(const Project& project)
{
    // Providers without a chosen profile are left out of the map instead of getting an empty id.
    QMap<HarnessProvider, QUuid> chosen;
    for (const HarnessProvider provider : allCases<HarnessProvider>())
        if (const std::optional<QUuid>& id = project.profileID(provider))
            chosen.insert(provider, *id);
    return chosen;
}

} // namespace mirovanti::OneShotEngine
