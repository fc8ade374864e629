#pragma once

// The broker's record of one spawned engine conversation; private to the
// broker's own sources.

#include "core/Brisenta/BrisentaAgent.h"
#include "core/Harness/CLIEvents/EngineEventDecoders.h"

#include <deque>

namespace mirovanti {

// An engine line as a JSON object; null for anything else.
inline Json parseObjectLine(const QString& line)
{
    Json value = Json::parse(line.toStdString(), nullptr, false);
    return value.is_object() ? value : Json(nullptr);
}

// A text field of an engine object; none when missing or of another kind.
inline std::optional<QString> textField(const Json& object, const char* key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

struct BrisentaAgent::Session {
    ClaudeEventDecoder claudeDecoder;
    // Claude: the process. Codex and agy: the running turn's process, if any.
    std::shared_ptr<EngineProcessHandle> handle;
    QSet<AgentProcessPolicy::Identity> processGroups;
    QHash<QString, QString> controls; // request id → operation name
    QHash<QString, UserQuestionRequest> questions;
    QHash<QString, ControlReply> controlReplies;
    QSet<QString> idleReleasableControls;
    Receiver onEvent;
    bool isCodex = false;
    bool isGemini = false;

    // Launch settings of the per-turn engines.
    std::optional<QString> permissionMode;
    std::optional<QUuid> profileID;
    QString command = QStringLiteral("codex");
    std::optional<QString> cwd;
    std::optional<QString> model;
    std::optional<QString> referenceDir;
    QStringList referenceDirs;
    std::optional<QString> threadID; // the engine's thread or conversation to resume
    QString sandbox = QStringLiteral("danger-full-access");
    std::optional<QString> toolDirectory;
    Environment environment;
    QStringList codexMCPConfig;
    std::optional<QString> briefing;
    std::optional<QString> effort;
    std::deque<std::pair<QString, std::vector<HarnessImagePayload>>> pendingTurns;
    bool interrupted = false;

    bool isClaude() const { return !isCodex && !isGemini; }
};

// One turn process of a Codex or agy session.
struct BrisentaAgent::TurnRun {
    QUuid sessionID;
    std::shared_ptr<EngineProcessHandle> handle;
    std::optional<QString> terminal; // the line that ends the turn, held back
};

} // namespace mirovanti
