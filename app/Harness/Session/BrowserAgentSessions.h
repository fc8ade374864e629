#pragma once

#include "app/Harness/Session/AgentSessionIndex.h"

#include <QObject>
#include <functional>
#include <map>
#include <memory>

namespace mirovanti {

// The browser agent's conversations, kept as sessions: one state file each
// in "sessions", listed newest first in the index "sessions.json", with
// exactly one current session and the choices new sessions start with.
// Every other session is loaded on first use and then kept. Main thread.
class BrowserAgentSessions : public QObject {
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
    // rebuilt from the session files when it cannot be read, a former
    // "conversation.json" moved in, and the index saved.
    explicit BrowserAgentSessions(QString directory, Clock now = {});

    const QString& directory() const { return m_directory; }
    // Newest first; equal times keep their order.
    const std::vector<Entry>& entries() const { return m_entries; }
    // The session shown in the agent's column; always there.
    HarnessSession* current() const { return m_current; }
    // Every conversation made and not deleted, by id.
    const std::map<QUuid, std::unique_ptr<HarnessSession>>& loaded() const { return m_loaded; }
    // The choices new sessions start with: those last made in the current one.
    const std::optional<HarnessSession::BrowserChoices>& defaults() const { return m_defaults; }
    // Stamps `updated`.
    Clock now;

    // The current session when it is blank (given the defaults again),
    // otherwise a new one made current.
    HarnessSession& newSession();
    // The listed session's conversation, loaded hidden when needed; none for
    // an id neither current, loaded nor listed.
    HarnessSession* session(const QUuid& id);
    void select(const QUuid& id);
    // A blank name clears the name.
    void rename(const QUuid& id, const QString& name);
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
    HarnessSession& create();
    void show(HarnessSession& session);
    void record(HarnessSession& session);
    void save();

    QString m_directory;
    std::vector<Entry> m_entries;
    HarnessSession* m_current = nullptr;
    std::map<QUuid, std::unique_ptr<HarnessSession>> m_loaded;
    std::map<QUuid, QString> m_signatures;
    std::optional<HarnessSession::BrowserChoices> m_defaults;
};

} // namespace mirovanti
