#pragma once

#include "core/Foundation/Environment.h"
#include "core/Harness/EngineTurnQueue.h"

#include <QString>
#include <QStringList>
#include <QUuid>
#include <memory>
#include <optional>
#include <vector>

namespace mirovanti {

class TurnLatency;

// Everything a caller can ask of one engine start; callers take the defaults
// and change the fields they need.
struct SpawnArgs {
    QString provider = QStringLiteral("claude"); // raw text of the engine
    std::optional<QUuid> profileID;
    std::optional<QString> command; // runs instead of the looked-up executable
    std::optional<QString> cwd;
    std::optional<QString> permissionMode;
    std::optional<QString> model;
    std::optional<QString> initialPrompt;
    std::vector<HarnessImagePayload> images;
    std::optional<QString> resume;    // the engine's own session or thread id
    std::optional<QString> sessionID; // the engine session id of a new Claude conversation
    std::optional<QString> toolDirectory;
    std::optional<QString> systemPrompt;
    bool allowsSubagents = false;
    bool allowsUserQuestions = false;
    std::shared_ptr<TurnLatency> timing;
    QStringList allowedTools;
    QStringList disallowedTools;
    bool profileConnectors = false;
    std::optional<QString> mcpConfig;
    QStringList codexMCPConfig;
    std::optional<QString> artifactFile;
    std::optional<QString> referenceDir;
    QStringList referenceDirs;
    std::optional<QString> baseURL;
    std::optional<QString> authToken; // reaches the engine only through its environment
    Environment extraEnvironment;
    std::optional<qint64> autocompact;
    std::optional<QString> settings;
    std::optional<QString> reasoningEffort;

    bool operator==(const SpawnArgs&) const = default;
};

} // namespace mirovanti
