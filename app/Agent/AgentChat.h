#pragma once

// The agent chat of a panel context: the project's planner beside the Tasks
// pane, the project's editor agent beside its editor, or the agent builder
// beside the agent library (a project, and the
// definition under revision, "project:" or "global:" and its slug, or none
// for a new agent). One chat per context lives for the process. It keeps the
// messages asked, hands each turn to the engine that runs panel chats and
// puts the context provider's text ahead of the message. Until panel chats
// have an engine of their own none is installed: the chat is then
// unavailable and an ask is only recorded. Main thread only.

#include <QObject>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <optional>

namespace mirovanti {

class AgentChat : public QObject {
    Q_OBJECT
public:
    struct Context {
        enum class Kind { planner, agentBuilder, editor };

        Kind kind = Kind::planner;
        QUuid projectID;
        std::optional<QString> agent; // the agent builder's definition under revision

        static Context planner(const QUuid& project) { return {Kind::planner, project, std::nullopt}; }
        static Context editor(const QUuid& project) { return {Kind::editor, project, std::nullopt}; }
        static Context agentBuilder(const QUuid& project, std::optional<QString> agent)
        {
            return {Kind::agentBuilder, project, std::move(agent)};
        }

        // "planner:<PROJECT UUID>", "editor:<PROJECT UUID>", or "agentBuilder:<PROJECT UUID>"
        // then ":" and the agent reference when there is one.
        QString key() const;
        bool operator==(const Context&) const = default;
    };

    // What runs the turns of every panel chat.
    struct Engine {
        std::function<bool()> isAvailable;
        // Starts a turn with the whole message; the chat runs until `finishTurn()`.
        std::function<void(AgentChat& chat, const QString& message)> startTurn;
    };
    static void setEngine(std::optional<Engine> engine);

    // The one chat of the context, made on first use and kept for the run.
    static AgentChat& chat(const Context& context);
    // Drops every chat (tests).
    static void forgetAll();

    const Context& context() const { return m_context; }
    // The agent builder's: "New agent", "Edit <name>", or "Edit agent" when
    // the definition or its project is gone.
    QString title() const;
    bool isAvailable() const;
    bool isRunning() const { return m_running; }
    // The user messages, in order.
    const QStringList& messages() const { return m_messages; }

    // Trims the text; nothing for an empty one or while a turn runs. Else
    // the message is kept and, with an engine, a turn starts with it.
    void ask(const QString& text);
    // A turn ended: the chat is idle again and its owner is told.
    void finishTurn();

    // Called as each turn starts; a non-empty text goes ahead of the message.
    std::function<std::optional<QString>()> situation;
    // Told after each turn, once its messages are kept.
    std::function<void()> onTurnEnded;
    // The message sent for `text`: the context inside a <plan-context> block
    // (<editor-context> for the editor's agent), every "</" in it written
    // "&lt;/" so it cannot end the block, then the text.
    static QString turnMessage(const std::optional<QString>& context, const QString& text,
                               Context::Kind kind = Context::Kind::planner);

Q_SIGNALS:
    void changed();

private:
    explicit AgentChat(Context context);

    Context m_context;
    QStringList m_messages;
    bool m_running = false;
};

} // namespace mirovanti
