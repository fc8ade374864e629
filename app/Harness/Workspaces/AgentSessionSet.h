#pragma once

#include "app/Harness/Workspaces/AgentSessionIndex.h"

namespace mirovanti {

// How a set of agent chat sessions (the browser agent's, a design's) finds,
// shows and names its sessions: exactly one current session among the listed
// ones, the others taken from those loaded or opened on first use. Each set
// decides how a session is kept, opened, shown and made. Main thread.
class AgentSessionSet {
public:
    // Newest first; equal times keep their order.
    const std::vector<AgentSessionEntry>& entries() const { return m_entries; }
    // The session on screen; always there.
    HarnessSession* current() const { return m_current; }
    // The choices new sessions start with: those last made in the current one.
    const std::optional<HarnessSession::BrowserChoices>& defaults() const { return m_defaults; }

    // The listed session's conversation, loaded hidden when needed; none for
    // an id neither current, loaded nor listed.
    HarnessSession* session(const QUuid& id);
    void select(const QUuid& id);
    // A blank name clears the name.
    void rename(const QUuid& id, const QString& name);
    // What the person is told of the index, once, where the list is shown:
    // the sessions it keeps and why, that it was rebuilt, or that it is left
    // as it is; empty after.
    QString takeNotice() { return std::exchange(m_notice, QString()); }

protected:
    virtual ~AgentSessionSet() = default;

    // The conversation of `id` when loaded already.
    virtual HarnessSession* loadedSession(const QUuid& id) const = 0;
    // A listed session not loaded yet, loaded hidden; none when the set cannot.
    virtual HarnessSession* open(const QUuid& id) = 0;
    virtual void show(HarnessSession& session) = 0;
    // A new session, listed first and not shown.
    virtual HarnessSession& create() = 0;
    virtual void record(HarnessSession& session) = 0;
    virtual void save() = 0;
    // A session that keeps its own state file reports to the set while
    // `owner` lives: its listing, and its choices when it is the current one.
    void follow(HarnessSession& session, QObject* owner);
    static void unfollow(HarnessSession& session);
    // Before a listed session goes: the current one gives way to the newest
    // other session, or to a new one. False for an id not listed.
    bool giveWay(const QUuid& id);
    // The index `file` holds (AgentSessionIndex::read, inside `project`);
    // the set keeps the file for its saves and what is to be told of it.
    std::optional<AgentSessionIndex> readIndex(KeptRecordFile file, const std::optional<QString>& project = std::nullopt);
    // Saves `index` through the set's file; why it is not saved is logged as `what`'s.
    void saveIndex(const AgentSessionIndex& index, const char* what);

    std::vector<AgentSessionEntry> m_entries;
    HarnessSession* m_current = nullptr;
    std::optional<HarnessSession::BrowserChoices> m_defaults;
    std::optional<KeptRecordFile> m_indexFile;
    std::optional<QString> m_indexProject;
    QString m_notice;
};

} // namespace mirovanti
