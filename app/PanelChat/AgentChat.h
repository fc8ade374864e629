#pragma once

// A small agent chat that belongs to one place of the app, its context: a
// section's side pane, a project's editor, its task board (the planner), the
// agent library while a definition is written (the agent builder), the
// desktop panel (the computer) and the manager window. One chat per context
// lives for the run; its messages and engine conversation are kept in
// "agent-chats.json" of the support folder. A turn runs on the chat's own
// engine session and is mirrored into messages and plain-words steps after
// every engine event. Main thread only.

#include "app/Engines/EngineAvailability.h"
#include "app/Models/AgentLibrary.h"
#include "app/Models/Project.h"
#include "app/PanelChat/AgentMessage.h"
#include "app/System/AppSection.h"
#include "core/Brisenta/SpawnArgs.h"
#include "core/Foundation/Json.h"

#include <QObject>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <optional>

namespace mirovanti {

class BrisentaAgentSession;
struct BrisentaItem;

class AgentChat;

// Tells of every panel chat once it is made and restored.
class AgentChatOpened : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void opened(mirovanti::AgentChat* chat);
};

class AgentChat : public QObject {
    Q_OBJECT
public:
    struct Context {
        enum class Kind { pane, editor, planner, agentBuilder, computer, manager };

        Kind kind = Kind::computer;
        AppSection section;                // a pane's
        QUuid projectID;                   // the editor's, the planner's, the agent builder's
        std::optional<QString> agent;      // the agent builder's definition under revision, "project:<slug>"

        static Context pane(const AppSection& section) { return {Kind::pane, section, {}, std::nullopt}; }
        static Context editor(const QUuid& project) { return {Kind::editor, {}, project, std::nullopt}; }
        static Context planner(const QUuid& project) { return {Kind::planner, {}, project, std::nullopt}; }
        static Context agentBuilder(const QUuid& project, std::optional<QString> agent)
        {
            return {Kind::agentBuilder, {}, project, std::move(agent)};
        }
        static Context computer() { return {Kind::computer, {}, {}, std::nullopt}; }
        static Context manager() { return {Kind::manager, {}, {}, std::nullopt}; }

        QString key() const;
        bool operator==(const Context&) const = default;
    };

    // One chat's entry in the store.
    struct Saved {
        std::vector<AgentMessage> messages;
        std::optional<QUuid> sessionID;
        bool sessionStarted = false;
        std::optional<QString> provider;
        // The engine conversations a reset or a change of engine left: still
        // this chat's, never a project's session.
        std::vector<QUuid> formerSessionIDs;
    };

    // The chat of the context: made, restored and announced on first use.
    static AgentChat& chat(const Context& context);
    // The open chat with that key; never makes one.
    static AgentChat* existing(const QString& key);
    // Every chat opened in this run, by title (code points, case first).
    static std::vector<AgentChat*> live();
    static AgentChatOpened& opened();
    // Tests: drops every open chat and the archive read from disk.
    static void forgetAll();
    // The support folder's "agent": where chats without a project work.
    static QString workspace();
    // The folder of the project selected in the store, when it can be worked in.
    static std::optional<QString> projectDirectory();

    ~AgentChat() override;

    const Context& context() const { return m_context; }
    QString key() const { return m_context.key(); }
    QString title() const;
    QString invitation() const;
    QStringList examples() const;
    std::optional<QString> projectName() const;

    const std::vector<AgentMessage>& messages() const { return m_messages; }
    bool isRunning() const { return m_running; }
    const QString& draft() const { return m_draft; }
    void setDraft(const QString& draft);
    const std::optional<QString>& latestStep() const { return m_latestStep; }
    const std::optional<QUuid>& sessionID() const { return m_sessionID; }
    bool sessionStarted() const { return m_sessionStarted; }
    const QString& provider() const { return m_provider; }
    BrisentaAgentSession& transcript() const { return *m_transcript; }

    // ---- Engine and launch ---------------------------------------------------------
    EngineAvailability::Resolution resolution() const;
    bool isAvailable() const { return resolution().selection.has_value(); }
    SpawnArgs spawnArgs(const EngineAvailability::Selection& selection) const;
    // The context's role prompt.
    QString rolePrompt() const;

    // ---- Turns ---------------------------------------------------------------------
    // Sends the draft; nothing while a turn runs or for blank text.
    void send();
    // Sends the text, leaving the draft alone.
    void ask(const QString& text);
    // Ends the running turn; no end-of-turn handling follows.
    void stop();
    // Starts a new conversation: empty messages, a new engine conversation.
    void reset();

    // Called as each turn starts; a non-empty text goes ahead of the person's words.
    std::function<std::optional<QString>()> situation;
    // Told after every finished turn.
    std::function<void()> onTurnEnded;

    // The prompt for `text` with the situation in its envelope (every "</" in
    // it written "&lt;/"): <plan-context> for the planner, else <editor-context>.
    static QString compose(const std::optional<QString>& situation, const QString& text, Context::Kind kind);
    // The step a tool call shows, from {"name": …, "input": {…}}.
    static AgentMessage::Step step(const Json& call);
    // A command line in plain words.
    static QString summarise(const QString& command);
    // The messages of a turn's engine rows; positions that keep their role
    // keep the previous mirror's ids and dates.
    static std::vector<AgentMessage> mirror(const std::vector<BrisentaItem>& rows, qsizetype from,
                                            const std::vector<AgentMessage>& previous, qsizetype previousFrom);

Q_SIGNALS:
    // Messages, draft, running flag or step changed.
    void changed();
private:
    explicit AgentChat(Context context);

    std::optional<Project> project() const;
    // The definition an agent builder revises, when it is still there.
    std::optional<AgentDefinition> builderDefinition() const;
    void setMessages(std::vector<AgentMessage> messages);
    void restore();
    void persist();
    void run(const QString& text);
    void syncTranscript();
    void askTrimmed(const QString& text);
    // Ends the engine conversation, keeping its id among the former ones.
    void leaveSession();

    Context m_context;
    std::vector<AgentMessage> m_messages;
    bool m_running = false;
    QString m_draft;
    std::optional<QUuid> m_sessionID;
    std::vector<QUuid> m_formerSessionIDs;
    BrisentaAgentSession* m_transcript = nullptr;
    qsizetype m_renderedStart = 0;
    qsizetype m_transcriptStart = 0;
    QString m_provider = QStringLiteral("claude");
    bool m_sessionStarted = false;
    std::optional<QString> m_latestStep;
};

} // namespace mirovanti
