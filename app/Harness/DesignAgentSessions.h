#pragma once

#include "app/Harness/AgentSessionIndex.h"

#include <QObject>
#include <functional>
#include <map>
#include <memory>

namespace mirovanti {

// The chat sessions of one design on this machine: one state file each in
// the design's "sessions" folder, listed newest first in
// "sessions/index.json", with exactly one current session and the choices
// new sessions start with. Only the current session is loaded at open, the
// others on first use; only the current one is unhidden, and only while the
// set is on screen. Main thread.
class DesignAgentSessions : public QObject {
    Q_OBJECT

public:
    using Entry = AgentSessionEntry;
    using Index = AgentSessionIndex;

    using Clock = std::function<QDateTime()>;
    // Opens the design root's sessions (the "sessions" folder made when the
    // root exists), the index rebuilt from the state files when it cannot be
    // read, and saves the index.
    DesignAgentSessions(QString root, bool onScreen, QStringList linkedFolders,
                        std::optional<WorkDesignContext> designContext, Clock now = {});

    // The local session index of a server's design, in its Work project's mirror folder.
    static QString remoteIndexPath(const WorkDesignContext& context);

    const QString& root() const { return m_root; }
    const std::optional<WorkDesignContext>& designContext() const { return m_designContext; }
    bool isOnScreen() const { return m_onScreen; }
    // Newest first; equal times keep their order.
    const std::vector<Entry>& entries() const { return m_entries; }
    // The session the chat shows; always there.
    HarnessSession* current() const { return m_current; }
    // Every conversation made and not deleted, by id.
    const std::map<QUuid, std::unique_ptr<HarnessSession>>& loaded() const { return m_loaded; }
    const std::optional<HarnessSession::BrowserChoices>& defaults() const { return m_defaults; }
    const QStringList& linkedFolders() const { return m_linkedFolders; }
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
    // Stops the session, removes its state file and its entry; the current
    // one gives way to the newest other session, or to a new one.
    void remove(const QUuid& id);
    // Off screen, the current conversation is hidden and its idle engine
    // process released; on screen it is unhidden and nothing starts.
    void setOnScreen(bool onScreen);
    // For app-level designs: loaded conversations without a Work design
    // take the folders and restart their engine on their next turn.
    void setLinkedFolders(const QStringList& folders);
    // Stops every loaded conversation before the design is renamed, moved or removed.
    void shutdown();

Q_SIGNALS:
    void entriesChanged();
    void currentChanged();

private:
    QString sessionFile(const QUuid& id) const;
    QString indexFile() const;
    QDateTime stamp() const;
    Index readIndex();
    std::unique_ptr<HarnessSession> make(const std::optional<QUuid>& id) const;
    Entry entryFor(const HarnessSession& session) const;
    HarnessSession& attach(std::unique_ptr<HarnessSession> session);
    static void detachCallbacks(HarnessSession& session);
    HarnessSession& create();
    void show(HarnessSession& session);
    void record(HarnessSession& session);
    void save();

    QString m_root;
    bool m_onScreen;
    QStringList m_linkedFolders;
    std::optional<WorkDesignContext> m_designContext;
    std::vector<Entry> m_entries;
    HarnessSession* m_current = nullptr;
    std::map<QUuid, std::unique_ptr<HarnessSession>> m_loaded;
    std::map<QUuid, QString> m_signatures;
    std::optional<HarnessSession::BrowserChoices> m_defaults;
};

} // namespace mirovanti
