/*
 * Puts the hook script and its settings file into the support folder, and runs that same script
 * for the "--agy-hook" mode. That mode goes through the installation first, so the script it
 * starts has just been written. The child inherits this process's standard streams, so the request
 * and the answer pass straight through without being read here. When the installation fails or the
 * child cannot be started, an allow answer is printed instead.
 */
#include "core/Agent/ToolChoiceHook.h"

#include "core/Foundation/Json.h"
#include "core/Foundation/ShellQuote.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Models/AppPaths.h"
#include "core/System/ChildProcess.h"

#include <QDir>
#include <cstdio>
#include <cstdlib>

namespace mirovanti::ToolChoiceHook {

namespace {

QString scriptPath()
{
    return AppPaths::support(QStringLiteral("hooks/prefer-file-tools.py"));
}

} // namespace

std::optional<QString> settingsPath()
{
    makePrivateFolder(AppPaths::support(QStringLiteral("hooks")));
    const QString hook = scriptPath();
    const QString settings = AppPaths::support(QStringLiteral("hooks/settings.json"));
    // The command is a shell line, so the script's path is quoted to stay one word even when a
    // folder name has a space.
    const Json root = {{"hooks",
                        {{"PreToolUse",
                          Json::array({{{"matcher", "Bash"},
                                        {"hooks", Json::array({{{"type", "command"},
                                                                {"command", shellQuoted(hook).toStdString()}}})}}})}}}};
    try {
        // Rewritten every time, so the script on disk matches this version.
        writeSupportFile(hook, script(), 0700);
        writeSupportFile(settings, dumpJsonPretty(root) + '\n', 0600);
    } catch (const Error&) {
        return std::nullopt;
    }
    return settings;
}

void runAgyHook()
{
    if (qEnvironmentVariableIsSet("MIROVANTI_HOOKS") && settingsPath()) {
        ChildProcess::Options options;
        options.executable = QStringLiteral("/usr/bin/env");
        options.arguments = {QStringLiteral("python3"), scriptPath(), QStringLiteral("--agy-hook")};
        options.environment = ChildProcess::currentEnvironment();
        options.stdinMode = ChildProcess::Stdio::inherit();
        options.stdoutMode = ChildProcess::Stdio::inherit();
        options.stderrMode = ChildProcess::Stdio::inherit();
        try {
            const auto child = ChildProcess::start(options);
            child->waitForFinished();
            // The child's own status is ignored, and leaving here keeps a second answer from
            // following the one it printed.
            std::exit(0);
        } catch (const Error&) {
            // The script cannot run: fall through and allow.
        }
    }
    // Standard input is not read.
    std::fputs("{\"decision\":\"allow\"}\n", stdout);
    std::fflush(stdout);
    std::exit(0);
}

} // namespace mirovanti::ToolChoiceHook
