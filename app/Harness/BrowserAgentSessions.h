#pragma once

#include "app/Harness/HarnessSession.h"

#include <map>
#include <memory>

namespace mirovanti {

// The browser agent's conversations: one state file each in the "sessions"
// folder of its folder, at most one live object per conversation, and the
// choices new conversations start with. Main thread.
class BrowserAgentSessions {
public:
    // The project id of every browser agent conversation.
    static const QUuid scopeID;

    // The store over "browser-agent" of the support folder, made on first use.
    static BrowserAgentSessions& shared();
    // The store when it exists already; reading it never makes one.
    static BrowserAgentSessions* sharedIfLoaded();

    // Moves a state file of the former layout ("conversation.json" in the
    // folder itself) into "sessions", unless a file of its name is there.
    explicit BrowserAgentSessions(QString directory);

    const QString& directory() const { return m_directory; }
    // The conversations loaded into memory, by id.
    const std::map<QUuid, std::unique_ptr<HarnessSession>>& loaded() const { return m_loaded; }
    // The conversation shown in the agent's column.
    HarnessSession* current() const { return m_current; }
    // The choices a new conversation starts with: the current one's last.
    std::optional<HarnessSession::BrowserChoices> defaults;

    // A new conversation with the remembered choices; it becomes the current one.
    HarnessSession& create();
    // A live conversation, else one rebuilt from its state file; none for an
    // id without one.
    HarnessSession* session(const QUuid& id);

private:
    QString stateFile(const QUuid& id) const;
    HarnessSession& attach(std::unique_ptr<HarnessSession> session);

    QString m_directory;
    std::map<QUuid, std::unique_ptr<HarnessSession>> m_loaded;
    HarnessSession* m_current = nullptr;
};

} // namespace mirovanti
