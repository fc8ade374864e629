/*
 * Puts the application's tool-choice hook into the hooks file of an agy home. `ensure` reads the
 * file, sets the one key that is ours to what `entry` builds, and writes the whole root back.
 */
#include "app/Models/GeminiHooksConfig.h"

#include "core/Foundation/JsonConfigFile.h"
#include "core/Foundation/ShellQuote.h"

#include <QFileInfo>

namespace mirovanti::GeminiHooksConfig {

Json entry(const QString& executable)
{
    // The path is quoted because the command is one shell string, and a space in the path would
    // split it.
    const QString command = shellQuoted(executable) + QStringLiteral(" --agy-hook");
    return {{"PreToolUse",
             Json::array({{{"matcher", "run_command"},
                           {"hooks", Json::array({{{"type", "command"},
                                                   {"command", command.toStdString()},
                                                   {"timeout", 30}}})}}})}};
}

bool ensure(const QString& home, const QString& executable)
{
    // A missing home is not made here: it means the account's home is gone.
    if (!QFileInfo(home).isDir())
        return false;
    const QString path = home + QStringLiteral("/.gemini/config/hooks.json");
    const std::optional<JsonConfigFile::Contents> before = JsonConfigFile::read(path);
    if (!before)
        return false;
    Json root = before->root;
    // Assigning replaces an older entry under this key, such as one with a former executable path;
    // the root's other keys go back as they were read.
    root[key.toStdString()] = entry(executable);
    return JsonConfigFile::update(path, *before, root, 0600);
}

} // namespace mirovanti::GeminiHooksConfig
