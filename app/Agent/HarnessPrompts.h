#pragma once

// The briefing blocks of an engine's system prompt that depend on the project
// and the conversation, and the shared findings file the `agent context`
// command writes. Every block carries its own leading line breaks and is empty
// when it has nothing to say; a file that cannot be read gives an empty block.

#include "core/Foundation/Json.h"

#include <QSet>
#include <QString>
#include <QUuid>
#include <optional>

namespace mirovanti {

struct AgentDefinition;
struct DevCommand;

// What an engine's start takes from files (the project's agents, team
// briefing, memory, Expo app and `.mcp.json`, the findings shared with the
// conversation, whether its working folder is there), read together away from
// the window's thread.
struct ProjectPromptFiles {
    QString definedAgents;
    QString teamBriefing;
    QString memory; // starts without line breaks
    QString findings;
    QString phoneStage;
    Json mcpFile = Json::object(); // as ClaudeMCPServers::projectFile reads it
    bool workingFolderThere = true;
};

class HarnessPrompts {
public:
    // What one conversation wrote down for itself and its threads; empty unless
    // included and a conversation id is given.
    static QString findings(const QString& projectPath, const QUuid& contextSessionID, bool includingShared);
    // The project summary and active decisions from ".mirovanti/memory"; starts
    // without line breaks.
    static QString projectMemory(const QString& projectPath);
    // How to look at the project's Expo app in the phone frame.
    static QString phoneStage(const DevCommand& command);
    // The command-line tools the project's agents may use. Main thread; a call
    // from another thread waits for it.
    static QString projectCLIContext(const QString& path);
    static QString definedAgents(const QString& projectPath);
    static QString teamBriefing(const QString& projectPath);
    // Tells a worktree thread whose memory and findings it was given; empty when
    // the code is the project folder itself.
    static QString contextSources(const QString& code, const QString& context);
    // What the session's live MCP servers ask of the agent.
    static QString mcpInstructions(const QSet<QString>& serverNames);

    // "<support>/prompts/shared-<16 hex digits>-<UUID>.md".
    static QString sharedContextURL(const QString& projectPath, const QUuid& sessionID);
    // Writes the trimmed text atomically, or removes the file when nothing is
    // left; true when the file now holds the text, or is gone.
    static bool setSharedContext(const QString& text, const QString& projectPath, const QUuid& sessionID);

    // ---- Blocks whose inputs the conversation gives ----------------------------

    // The whole system prompt of a browser agent that is not a design agent.
    static const QString& browserAgentBriefing();
    // The defined agent a conversation runs as; empty without one or without
    // instructions.
    static QString agentBriefing(const std::optional<AgentDefinition>& agent);
    // The workspace rules of a worker thread: the shared checkout, else its
    // isolated worktree when it has one; empty for a main conversation.
    static QString isolationBriefing(bool isWorker, bool sharedCheckout, const QString& projectPath,
        const std::optional<QString>& isolatedWorkingPath);
};

} // namespace mirovanti
