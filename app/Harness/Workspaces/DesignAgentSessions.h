#pragma once

#include "app/Harness/Workspaces/AgentSessionSet.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>

namespace mirovanti {

// The chat sessions of one design: exactly one current session, the list
// newest first and the choices new sessions start with. A local set keeps one
// state file each in the design's "sessions" folder, listed in
// "sessions/index.json"; only the current session is loaded at open, the
// others on first use. A remote set lists a server design's mirrored
// conversations, all loaded and shared with the workspace, and keeps only
// its list in the local mirror folder. Only the current conversation is
// unhidden, and only while the set is on screen. Main thread.
class DesignAgentSessions : public QObject, public AgentSessionSet {
    Q_OBJECT

public:
    using Entry = AgentSessionEntry;
    using Index = AgentSessionIndex;

    using Clock = std::function<QDateTime()>;
    // Opens the design root's sessions (the "sessions" folder made when the
    // root exists), the index rebuilt from the state files when it does not
    // decode as a whole (left as it is and not saved this run when it cannot
    // be opened), and saves the index.
    DesignAgentSessions(QString root, bool onScreen, QStringList linkedFolders,
                        std::optional<WorkDesignContext> designContext, Clock now = {});

    // A server design's set over its mirrored conversations (the first of
    // each id; those without a host link are not mirrors and are left out),
    // its list kept at `indexPath`, else at remoteIndexPath(). Sends nothing
    // to the host.
    DesignAgentSessions(const WorkDesignContext& remote, QString root,
                        const std::vector<std::shared_ptr<HarnessSession>>& sessions, bool onScreen,
                        std::optional<QString> indexPath = std::nullopt, Clock now = {});

    // The local session index of a server's design, in its Work project's mirror folder.
    static QString remoteIndexPath(const WorkDesignContext& context);

    bool isRemote() const { return m_remoteIndex.has_value(); }

    const QString& root() const { return m_root; }
    const std::optional<WorkDesignContext>& designContext() const { return m_designContext; }
    bool isOnScreen() const { return m_onScreen; }
    // Every conversation made and not deleted, by id; a remote set shares
    // them with its workspace.
    const std::map<QUuid, std::shared_ptr<HarnessSession>>& loaded() const { return m_loaded; }
    const QStringList& linkedFolders() const { return m_linkedFolders; }
    // Stamps `updated`.
    Clock now;

    // The current session when it is blank (given the defaults again),
    // otherwise a new one made current.
    HarnessSession& newSession();
    // Stops the session, removes its state file and its entry; the current
    // one gives way to the newest other session, or to a new one. A remote
    // conversation is closed on the host once it exists there, else its
    // mirror is dropped.
    void remove(const QUuid& id);
    // Off screen, the current conversation is hidden and its idle engine
    // process released; on screen it is unhidden and nothing starts.
    void setOnScreen(bool onScreen);
    // For app-level designs: loaded conversations without a Work design
    // take the folders and restart their engine on their next turn.
    void setLinkedFolders(const QStringList& folders);
    // Stops every loaded conversation before the design is renamed, moved or
    // removed; a remote set only lets go of its conversations.
    void shutdown();

    // ---- Remote sets; a local set ignores these ---------------------------------------
    // A conversation of this design the host reported: listed, or refreshed
    // when already loaded; the current one stays.
    void adoptRemote(const std::shared_ptr<HarnessSession>& session);
    // The host no longer has this very conversation; the current one gives
    // way to the first listed, or to a new one. Sends nothing to the host.
    void forgetRemote(HarnessSession& session);

Q_SIGNALS:
    void entriesChanged();
    void currentChanged();

private:
    QString sessionFile(const QUuid& id) const;
    QString indexFile() const;
    std::unique_ptr<HarnessSession> make(const std::optional<QUuid>& id) const;
    Entry entryFor(const HarnessSession& session, const QDateTime& updated) const;
    HarnessSession& attach(std::shared_ptr<HarnessSession> session);
    // Out of `loaded`, unhooked; the caller decides what becomes of it.
    std::shared_ptr<HarnessSession> detach(const QUuid& id);
    bool isBlank(const HarnessSession& session) const;
    HarnessSession* loadedSession(const QUuid& id) const override;
    // A server's conversation exists only as the mirror the set was given.
    HarnessSession* open(const QUuid& id) override;
    HarnessSession& create() override;
    // A new mirror like the current conversation, not yet created on the host.
    HarnessSession& createRemote();
    // When the host last touched the conversation, else the saved entry's time.
    static QDateTime activity(const HarnessSession& session, const std::optional<Index>& saved);
    static std::optional<QString> remoteProfileName(const HarnessSession& session);
    void show(HarnessSession& session) override;
    void record(HarnessSession& session) override;
    void save() override;
    void saveRemote();

    QString m_root;
    bool m_onScreen;
    QStringList m_linkedFolders;
    std::optional<WorkDesignContext> m_designContext;
    std::map<QUuid, std::shared_ptr<HarnessSession>> m_loaded;
    std::map<QUuid, QString> m_signatures;
    // Remote sets: the index file, and per loaded conversation the debounce
    // of its change notices.
    std::optional<QString> m_remoteIndex;
    std::map<QUuid, std::unique_ptr<QTimer>> m_remoteChanges;
};

} // namespace mirovanti
