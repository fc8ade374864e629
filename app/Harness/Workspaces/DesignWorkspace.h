#pragma once

#include "app/Design/DesignMigration.h"
#include "app/Design/DesignPicker.h"
#include "core/Design/WorkDesignContext.h"

#include <QFuture>
#include <QObject>
#include <QUuid>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace mirovanti {

class DesignAgentSessions;
class DesignProjectStore;
class HarnessSession;
class ProjectHost;
struct WorkDesignContext;

// The live model behind one design studio: its design list, the selected
// design's chat sessions, the folder the studio renders, its pick question
// and the last failed design operation. A Work project's workspace (one per
// host and project, kept for the app's life) runs over its catalog; the one
// app-level workspace over the older design projects. Each design keeps its
// session set until it is renamed, removed or moved. Main thread; every
// change emits `changed`.
class DesignWorkspace : public QObject {
    Q_OBJECT
public:
    // Does not take the store; a Work project's workspace owns its own.
    explicit DesignWorkspace(DesignProjectStore& store, QObject* parent = nullptr);
    ~DesignWorkspace() override;

    static DesignWorkspace& shared();
    // The Work project's workspace, one per host id and project while the
    // host object stays the same; another host object replaces it.
    static DesignWorkspace& workspace(const QString& workRoot, const std::shared_ptr<ProjectHost>& host,
                                      const QUuid& workProjectID);
    // Every design conversation of every workspace, local before remote and
    // the app-level workspace's last, each once.
    static std::vector<HarnessSession*> liveSessions();
    // A conversation running on a host, into its Work project's workspace.
    static void registerRemote(const std::shared_ptr<HarnessSession>& session, const QUuid& designID,
                               const WorkDesignContext& context);
    static void removeRemote(HarnessSession& session);
    // The open remote conversation with this id, in any workspace.
    static std::shared_ptr<HarnessSession> liveRemoteSession(const QUuid& id);
    // The design's context as its open workspace knows it, else one with the
    // catalog folder as its root.
    static WorkDesignContext remoteContext(const QString& hostID, const QUuid& workProjectID, const QString& workRoot,
                                           const QUuid& designID);
    // Opens the Work project's studio on the design that holds the chat and
    // makes it current; a failure lands in the workspace's service error.
    static QFuture<void> openLiveSession(const QUuid& sessionID, const QUuid& workProjectID);
    // The picker of the Work project's studio rendering exactly this folder.
    static DesignPicker* picker(const QString& root);
    // Lets the design services make design agents; at launch.
    static void installSessionMaker();

    DesignPicker& picker() { return m_picker; }
    DesignProjectStore& store() { return m_store; }
    DesignAgentSessions* selectedSessions() const { return m_selectedSessions; }
    HarnessSession* selectedSession() const;
    // Virtual for the design panel's tests.
    virtual std::optional<QString> presentationRoot() const { return m_presentationRoot; }
    const std::optional<QString>& serviceError() const { return m_serviceError; }
    const std::optional<QString>& selectedArtboard() const { return m_selectedArtboard; }
    void setSelectedArtboard(const std::optional<QString>& artboard);

    // ---- Work catalog ----------------------------------------------------------------------
    // Prepares the design through its host's services and shows its sessions;
    // failures also land in the service error.
    virtual QFuture<void> selectWorkProject(const QUuid& designID);
    // Reloads the store and presents its selected design, or nothing.
    QFuture<void> preparePresentation();
    // Refused while a turn runs in the design; its sessions are shut down.
    QFuture<void> renameWorkProject(const QUuid& designID, const QString& name);
    QFuture<void> removeWorkProject(const QUuid& designID, bool trash);
    // Once per conversation id, the latest object last.
    void adoptRemote(const std::shared_ptr<HarnessSession>& session, const QUuid& designID);

    // ---- Both modes; a catalog's operations report through the service error --------------
    void selectProject(const QUuid& id);
    void renameProject(const QUuid& id, const QString& name);
    void removeProject(const QUuid& id);
    void deleteProject(const QUuid& id);
    QFuture<void> trashProject(const QUuid& id);
    void linkFolder(const QString& path, const QUuid& id);
    void unlinkFolder(const QString& path, const QUuid& id);
    // ---- App-level -------------------------------------------------------------------------
    void locateProject(const QUuid& id, const QString& folder);
    DesignProject createProject(const QString& name, const QStringList& linkedFolders,
                                const std::optional<QString>& parent, const std::optional<QString>& templateID,
                                const QUuid& id);

Q_SIGNALS:
    void changed();

private:
    QFuture<void> prepareWorkProject(const QUuid& designID);
    void ensureIdle(const QUuid& designID) const;
    // The design's open server set, still over the same context.
    bool reusableRemoteSessions(const QUuid& designID, const WorkDesignContext& context) const;
    void showCurrentProject();
    void observeSessions();
    void refreshLinkedFolders(const QUuid& id);
    void perform(std::function<QFuture<void>()> operation);
    void setServiceError(const std::optional<QString>& error);
    // Out of the cache, shut down and let go once views are done with it.
    void dropSessions(const QUuid& designID);
    void hideSelected();

    DesignPicker m_picker;
    DesignProjectStore& m_store;
    DesignAgentSessions* m_selectedSessions = nullptr;
    std::optional<QString> m_presentationRoot;
    std::optional<QString> m_serviceError;
    // Conversations running on a host, per design; the registry owns those it mirrors.
    std::map<QUuid, std::vector<std::shared_ptr<HarnessSession>>> m_remoteSessions;
    std::optional<QString> m_selectedArtboard;
    std::map<QUuid, std::unique_ptr<DesignAgentSessions>> m_cached;
    QMetaObject::Connection m_sessionChanges[2];
};

} // namespace mirovanti
