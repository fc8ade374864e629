#pragma once

// A side-panel chat with an agent, by context. Only the agent builder's
// context exists: a project, and the definition under revision ("project:"
// or "global:" and its slug) or none for a new agent. One chat per context
// key lives for the process; its engine and its saved turns come later, and
// until then its owner is told of each turn's end through `onTurnEnded`.

#include <QObject>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

namespace mirovanti {

class AgentChat : public QObject {
    Q_OBJECT
public:
    struct Context {
        QUuid projectID;
        std::optional<QString> agent;

        // "agentBuilder:<PROJECT UUID>", then ":" and the agent reference.
        QString key() const;
        bool operator==(const Context&) const = default;
    };

    static AgentChat& chat(const Context& context);

    const Context& context() const { return m_context; }
    // "New agent", "Edit <name>", or "Edit agent" when the definition or its project is gone.
    QString title() const;

    // Told after each turn, once its messages are kept.
    std::function<void()> onTurnEnded;
    // A turn ended.
    void turnEnded();

private:
    explicit AgentChat(Context context);

    Context m_context;
};

} // namespace mirovanti
