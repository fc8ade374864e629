#pragma once

#include "Brisenta/EngineEnvironmentHooks.h"
#include "Brisenta/SpawnArgs.h"
#include "Foundation/Json.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace mirovanti {

// The agent process broker: the one owner of every engine child process.
class BrisentaAgent {
public:
    using SpawnArgs = mirovanti::SpawnArgs;

    // Called whenever the broker builds an engine launch's environment; the
    // application replaces them at start-up.
    static EngineEnvironmentHooks& environmentHooks();

    // ---- Claude command line and tool rules ----------------------------------

    // The whole command line of a long-lived Claude process (no executable).
    static QStringList claudeArguments(const SpawnArgs& args);
    // The briefing as a file in the support folder's "prompts" (named by its
    // digest), or on the command line when that file cannot be written.
    static QStringList systemPromptArguments(const QString& prompt);
    // `dir` then `dirs`, non-empty ones, each once, in order.
    static QStringList referenceDirectories(const std::optional<QString>& dir, const QStringList& dirs);
    static QStringList addDirArguments(const QStringList& dirs);
    // Deny rules making `paths` read-only except `writableRoot` and below it.
    static QStringList readOnlyRules(const QStringList& paths, const std::optional<QString>& writableRoot);

    // ---- Codex turns -----------------------------------------------------------

    struct CodexSpawnMapping {
        QStringList overrides;   // "-c" values
        QStringList unsupported; // requested options Codex cannot honour
    };
    // `profile`: MCP server name to its transport in the account's config.toml.
    static CodexSpawnMapping codexSpawnMapping(const SpawnArgs& args, const QMap<QString, QString>& profile);
    static QStringList codexArguments(const std::optional<QString>& threadID, const QString& sandbox,
                                      const std::optional<QString>& effort, const std::optional<QString>& model,
                                      const std::optional<QString>& cwd, const std::optional<QString>& referenceDir,
                                      const QStringList& mcpConfig, const std::vector<HarnessImagePayload>& images,
                                      const QString& text);
    // The event that closes a Codex turn, from its last "turn.completed" or
    // "turn.failed" line and the exit status.
    static QString codexExitEvent(const std::optional<QString>& terminal, qint32 status);

    // ---- agy turns -------------------------------------------------------------

    struct GeminiSpawnMapping {
        QStringList unsupported;
    };
    static GeminiSpawnMapping geminiSpawnMapping(const SpawnArgs& args);
    // One turn's command line; `currentDirectory` stands in for an absent `cwd`.
    static QStringList geminiArguments(const QString& prompt, const std::optional<QString>& model,
                                       const std::optional<QString>& effort, const std::optional<QString>& threadID,
                                       const std::optional<QString>& cwd, const std::optional<QString>& referenceDir,
                                       const QStringList& referenceDirs, const QString& currentDirectory);
    // The event that closes an agy turn, from its last "result" line and the exit status.
    static QString geminiExitEvent(const std::optional<QString>& terminal, qint32 status);

private:
    static QStringList sharedUnsupported(const SpawnArgs& args, bool toolChoiceHook);
};

} // namespace mirovanti
