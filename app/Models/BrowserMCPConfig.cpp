/*
 * Keeps the app's browser server registered in the .claude.json of a Claude Code account, and
 * records there which folders are trusted. The public edits pass through editClaudeConfig, where a
 * callback changes the parsed contents and decides whether the file is written. registerIn makes
 * sure an entry exists, while migrateIn only updates what an earlier installation left. Both drop
 * former server names before repointing old executable paths, so an outdated entry is removed
 * rather than repaired.
 */
#include "app/Models/BrowserMCPConfig.h"

#include "core/Agent/MCPServerEntry.h"
#include "core/Engines/GeminiMCPConfigCore.h"
#include "core/Foundation/JsonConfigFile.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Models/AppPaths.h"
#include "app/Models/EngineProfiles.h"

#include <QDir>
#include <QFileInfo>

namespace mirovanti::BrowserMCPConfig {

namespace {

using JsonConfigFile::EditStep;

const std::string browserEntryName = GeminiMCPConfigCore::browserServerName.toStdString();

// Drops the former names' entries; true when one was there.
bool dropLegacyBrowserEntries(Json& servers)
{
    // The erase stands left of the || so that it runs for each name, even after one has been
    // found.
    bool dropped = false;
    for (const QString& name : legacyServerNames)
        dropped = servers.erase(name.toStdString()) > 0 || dropped;
    return dropped;
}

// Claude Code's own form: compact, sorted keys, no final line break.
QByteArray claudeConfigBytes(const Json& root)
{
    return dumpJson(root);
}

// One guarded edit of the account's file, which is written 0600.
bool editClaudeConfig(const QString& file, const std::function<EditStep(JsonConfigFile::Contents&)>& change)
{
    // True means the file was written. Nothing to change and a caught Error both give false, so
    // callers cannot tell them apart.
    try {
        return JsonConfigFile::edit(file, change, claudeConfigBytes, 0600) == JsonConfigFile::EditOutcome::written;
    } catch (const Error&) {
        return false;
    }
}

} // namespace

QString executablePath()
{
    return AppPaths::executable();
}

Json serverEntry(const QString& executable)
{
    return stdioServerEntry(executable, { QStringLiteral("--mcp-browser") });
}

QString configFile(const EngineProfile& profile)
{
    // A profile without a directory of its own uses the file in the home folder.
    return profile.resolvedDirectory().value_or(QDir::homePath()) + QStringLiteral("/.claude.json");
}

bool repoint(Json& servers, const QString& executable)
{
    if (!servers.is_object())
        return false;
    const std::string target = executable.toStdString();
    bool changed = false;
    // The entries are references into the caller's JSON, so the command is changed in place and an
    // entry's arguments and other fields survive.
    for (Json& entry : servers) {
        if (!entry.is_object())
            continue;
        const auto command = entry.find("command");
        if (command == entry.end() || !command->is_string())
            continue;
        const std::string current = command->get<std::string>();
        // Only a command that names a former location of this app is changed. Servers of other
        // programs, and entries already up to date, are left alone.
        if (current != target && AppPaths::isLegacyExecutable(QString::fromStdString(current))) {
            *command = target;
            changed = true;
        }
    }
    return changed;
}

bool migrate(Json& root, const QString& executable)
{
    bool changed = false;
    if (const auto servers = root.find("mcpServers"); servers != root.end() && servers->is_object()) {
        // The drop must come first, because whether anything was dropped decides if an entry is
        // added. A file with only a former name ends with one current entry, one that has both
        // keeps its current entry, and one with neither gains nothing.
        const bool dropped = dropLegacyBrowserEntries(*servers);
        const bool repointed = repoint(*servers, executable);
        if (dropped && !servers->contains(browserEntryName))
            (*servers)[browserEntryName] = serverEntry(executable);
        changed = dropped || repointed;
    }
    // A project's own servers are only repointed; their names stay the person's.
    if (const auto projects = root.find("projects"); projects != root.end() && projects->is_object())
        for (Json& project : *projects)
            if (project.is_object())
                if (const auto servers = project.find("mcpServers"); servers != project.end())
                    changed = repoint(*servers, executable) || changed;
    return changed;
}

bool registerIn(const EngineProfile& profile)
{
    const QString executable = executablePath();
    const QString file = configFile(profile);
    // A new account's folder may not be there yet.
    makeSupportFolder(QFileInfo(file).absolutePath());
    return editClaudeConfig(file, [&](JsonConfigFile::Contents& contents) {
        // Indexing creates a missing key as null, which the check below turns into an object. A
        // value of any other type is replaced too.
        Json& servers = contents.root["mcpServers"];
        if (!servers.is_object())
            servers = Json::object();
        const bool dropped = dropLegacyBrowserEntries(servers);
        const bool repointed = repoint(servers, executable);
        if (servers.contains(browserEntryName)) {
            // An existing current entry is never rebuilt, so a person's changes to it stay. The
            // file is written only if something else was dropped or repointed.
            if (!dropped && !repointed)
                return EditStep::keep;
        } else {
            servers[browserEntryName] = serverEntry(executable);
        }
        return EditStep::write;
    });
}

bool markTrusted(const EngineProfile& profile, const QString& folder)
{
    // Links are resolved so that one folder has one key. The canonical path is empty for a folder
    // that does not exist, and then the cleaned text is used.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    const std::string key = (canonical.isEmpty() ? QDir::cleanPath(folder) : canonical).toStdString();
    const QString file = configFile(profile);
    makeSupportFolder(QFileInfo(file).absolutePath());
    return editClaudeConfig(file, [&](JsonConfigFile::Contents& contents) {
        Json& projects = contents.root["projects"];
        if (!projects.is_object())
            projects = Json::object();
        Json& entry = projects[key];
        if (!entry.is_object())
            entry = Json::object();
        const auto accepted = entry.find("hasTrustDialogAccepted");
        // Only a true boolean counts as accepted; a missing, false or differently typed value is
        // overwritten. Other fields of the project's entry are kept.
        if (accepted != entry.end() && accepted->is_boolean() && accepted->get<bool>())
            return EditStep::keep;
        entry["hasTrustDialogAccepted"] = true;
        return EditStep::write;
    });
}

bool migrateIn(const EngineProfile& profile)
{
    // A copy that is not packaged leaves the file alone, so its own path never replaces the one in
    // the account's settings.
    if (!AppPaths::isPackaged())
        return false;
    const QString executable = executablePath();
    return editClaudeConfig(configFile(profile), [&](JsonConfigFile::Contents& contents) {
        // A missing file is nothing to bring up to date.
        return contents.hadContent && migrate(contents.root, executable) ? EditStep::write : EditStep::keep;
    });
}

} // namespace mirovanti::BrowserMCPConfig
