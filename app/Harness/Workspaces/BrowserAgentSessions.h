#pragma once

#include "app/Harness/Workspaces/AgentSessionSet.h"

#include <QObject>
#include <functional>
#include <map>
#include <memory>

namespace mirovanti {

// The browser agent's conversations, kept as sessions: one state file each
// in "sessions", listed newest first in the index "sessions.json", with
// exactly one current session and the choices new sessions start with.
// Every other session is loaded on first use and then kept. Main thread.
class BrowserAgentSessions : public QObject, public AgentSessionSet {
    Q_OBJECT

public:
    using Entry = AgentSessionEntry;
    using Index = AgentSessionIndex;

    // The project id of every browser agent conversation.
    static const QUuid scopeID;

    // The store over "browser-agent" of the support folder, made on first use.
    static BrowserAgentSessions& shared();
    // The store when it exists already; reading it never makes one.
    static BrowserAgentSessions* sharedIfLoaded();

    using Clock = std::function<QDateTime()>;
    // Opens the folder (made 0700) with a current session, the index
    // rebuilt from the session files when it does not decode as a whole
    // (left as it is and not saved this run when it cannot be opened), a
    // former "conversation.json" moved in, and the index saved.
    explicit BrowserAgentSessions(QString directory, Clock now = {});

    const QString& directory() const { return m_directory; }
    // Every conversation made and not deleted, by id.
    const std::map<QUuid, std::unique_ptr<HarnessSession>>& loaded() const { return m_loaded; }
    // Stamps `updated`.
    Clock now;

    // The current session when it is blank (given the defaults again),
    // otherwise a new one made current.
    HarnessSession& newSession();
    // Stops the session, removes its file and its entry; the current one
    // gives way to the newest other session, or to a new one.
    void remove(const QUuid& id);

Q_SIGNALS:
    void entriesChanged();
    void currentChanged();

private:
    QString sessionFile(const QUuid& id) const;
    QString indexFile() const;
    QDateTime stamp() const;
    void moveFormerConversation(Index& index);
    std::unique_ptr<HarnessSession> make(const QUuid& id) const;
    Entry entryFor(const HarnessSession& session) const;
    HarnessSession& attach(std::unique_ptr<HarnessSession> session);
    HarnessSession* loadedSession(const QUuid& id) const override;
    HarnessSession* open(const QUuid& id) override;
    HarnessSession& create() override;
    void show(HarnessSession& session) override;
    void record(HarnessSession& session) override;
    void save() override;

    QString m_directory;
    std::map<QUuid, std::unique_ptr<HarnessSession>> m_loaded;
    std::map<QUuid, QString> m_signatures;
};

} // namespace mirovanti
