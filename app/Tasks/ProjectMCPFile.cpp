/*
 * Edits one server entry in a project's JSON file. Each edit hands JsonConfigFile::edit a callback
 * that changes the parsed tree and answers whether to keep, write or remove the file. The callback
 * does not throw about a bad "mcpServers"; it sets a captured flag, and requireEdited() turns
 * outcome and flag into an Error after the edit has ended.
 */
#include "app/Tasks/ProjectMCPFile.h"

#include "core/Foundation/JsonConfigFile.h"

namespace mirovanti::ProjectMCPFile {

namespace {

using JsonConfigFile::EditOutcome;
using JsonConfigFile::EditStep;

// Why the edit a person asked for did not happen, as its error.
void requireEdited(EditOutcome outcome, bool serversNotAnObject, const QString& file, const QString& action)
{
    if (outcome == EditOutcome::notAnObject)
        throw Error(QStringLiteral("Could not %1: %2 is not a readable JSON object, so it was left as it is.")
                        .arg(action, file));
    if (outcome == EditOutcome::busy)
        throw Error(QStringLiteral("Could not %1: %2 kept changing while it was being edited.").arg(action, file));
    if (serversNotAnObject)
        throw Error(QStringLiteral("Could not %1: \"mcpServers\" in %2 is not an object, so the file was left as it is.")
                        .arg(action, file));
}

// The file's "mcpServers", made when it is missing; null when it is not an object.
Json* serversOf(Json& root)
{
    // The lookup refers into the root, so an object put here is part of the tree that gets
    // written. A key set to null counts as missing.
    Json& servers = root["mcpServers"];
    if (servers.is_null())
        servers = Json::object();
    return servers.is_object() ? &servers : nullptr;
}

} // namespace

QString path(const QString& projectPath)
{
    return projectPath + QStringLiteral("/.mcp.json");
}

QByteArray encode(const Json& root)
{
    return dumpJsonPretty(root) + '\n';
}

void setServer(const QString& projectPath, const std::string& name, const Json& entry, const QString& action)
{
    const QString file = path(projectPath);
    bool serversNotAnObject = false;
    const EditOutcome outcome = JsonConfigFile::edit(
        file,
        [&](JsonConfigFile::Contents& contents) {
            Json* servers = serversOf(contents.root);
            // The person's value is not ours to replace.
            serversNotAnObject = !servers;
            if (serversNotAnObject)
                return EditStep::keep;
            (*servers)[name] = entry;
            return EditStep::write;
        },
        encode, std::nullopt, JsonConfigFile::Links::refused);
    requireEdited(outcome, serversNotAnObject, file, action);
}

void removeServer(const QString& projectPath, const std::string& name, const QString& action, bool strict)
{
    const QString file = path(projectPath);
    bool serversNotAnObject = false;
    const EditOutcome outcome = JsonConfigFile::edit(
        file,
        [&](JsonConfigFile::Contents& contents) {
            // Leaves before serversOf(), which would add an empty "mcpServers" to a file without
            // content.
            if (!contents.hadContent)
                return EditStep::keep;
            Json* servers = serversOf(contents.root);
            serversNotAnObject = !servers;
            if (serversNotAnObject)
                return EditStep::keep; // there is no entry of ours to take out
            servers->erase(name);
            // serversOf() has made sure the key is there, so a size of 1 means "mcpServers" is the
            // root's one key. With a second key beside it the size is 2 and the file is written
            // instead.
            return servers->empty() && contents.root.size() == 1 ? EditStep::remove : EditStep::write;
        },
        encode, std::nullopt, JsonConfigFile::Links::refused);
    // Without `strict` a busy file still throws, because the entry may still be in it.
    if (strict)
        requireEdited(outcome, serversNotAnObject, file, action);
    else if (outcome == EditOutcome::busy)
        requireEdited(outcome, false, file, action);
}

} // namespace mirovanti::ProjectMCPFile
