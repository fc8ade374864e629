#pragma once

// A small chat over one agent CLI process (Claude Code, Codex or agy) for the
// features beside the conversations: panel chats, the clean-up agent, the
// design canvas, the desktop panel. The process starts with the first
// message, later messages are written into it, and a process idle for 900 s
// is released and its engine conversation resumed with the next message.
// Owners stop it before they drop it. Main thread only.

#include "core/Brisenta/BrisentaAgent.h"
#include "core/Brisenta/BrisentaChat.h"

#include <QSet>

namespace mirovanti {

class BrisentaAgentSession : public BrisentaChat {
    Q_OBJECT
public:
    using Spawner = std::function<QUuid(const SpawnArgs& args, BrisentaAgent::Receiver onEvent)>;

    explicit BrisentaAgentSession(QObject* parent = nullptr);
    ~BrisentaAgentSession() override;

    // Every session alive now.
    static const std::vector<BrisentaAgentSession*>& instances();
    // Offers every session an idle release (the resource monitor, each minute).
    static void reclaimIdleProcesses(const QDateTime& now);

    // With a live process the same as `send(prompt)`; otherwise starts one on
    // the engine `args` names, with `prompt` as its first message.
    void start(SpawnArgs args, const QString& prompt);
    // Writes to the live process, or starts again from the last start; before any start it does nothing.
    void send(const QString& text);
    // Ends the live process and those released while idle.
    void stop();
    // Stops and forgets the conversation; rows ids go on counting.
    void reset();
    // Ends the live process when the chat has been idle 900 s and nothing would be lost.
    bool reclaimIdleProcess(const QDateTime& now);

    // The last start that reached the spawn, as it was before its first prompt.
    const std::optional<SpawnArgs>& lastSpawnArgs() const { return m_lastSpawnArgs; }
    const QSet<QUuid>& retiredProcessIDs() const { return m_retiredProcessIDs; }

    // How a process is started; the broker's spawn.
    Spawner spawner;

    // Seconds without activity before an idle process may be released.
    static constexpr qint64 idleRelease = 900;

private:
    void addUserRow(const QString& text);

    std::optional<SpawnArgs> m_lastSpawnArgs;
    QSet<QUuid> m_retiredProcessIDs;
};

} // namespace mirovanti
