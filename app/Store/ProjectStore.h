#pragma once

#include "app/Models/Area.h"
#include "app/Models/Project.h"
#include "core/Foundation/KeptRecordFile.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

template <typename T> class QFuture;

namespace mirovanti {

struct HostdProjectRecord;
struct MoveResult;
struct WorkDesignContext;
class ProjectHost;

// Owner of the user's projects, the sidebar areas and the General project,
// kept in one JSON document that is written 0.3 s after the last change.
// Lives on the main thread; the application object owns the one instance.
class ProjectStore : public QObject {
    Q_OBJECT
public:
    // Loads the document at filePath. A missing file means no projects; a file
    // that is present but cannot be read or decoded makes the store read-only
    // for this run (loadFailure says why) and is never overwritten.
    explicit ProjectStore(const QString& filePath, QObject* parent = nullptr);
    // Writes a pending save before the store goes away.
    ~ProjectStore() override;

    // The most recently constructed store while it lives.
    static ProjectStore* current();

    // ---- State -----------------------------------------------------------------

    const std::vector<Project>& projects() const { return m_projects; }
    void setProjects(std::vector<Project> projects);
    const std::vector<Area>& areas() const { return m_areas; }
    void setAreas(std::vector<Area> areas);
    // The built-in project kept apart from `projects`: always local, never
    // listed, removed, moved or reordered.
    const Project& general() const { return m_general; }
    void setGeneral(Project general);
    // Changing the selection alone writes nothing; it goes out with the next save.
    std::optional<QUuid> selectedProjectID() const { return m_selectedProjectID; }
    void setSelectedProjectID(const std::optional<QUuid>& id);

    // Selected session pane per project; in memory only.
    const QHash<QUuid, QUuid>& selectedSession() const { return m_selectedSession; }
    // Per project, the browser tab each agent (by key) drives; in memory only.
    const QHash<QUuid, QHash<QString, QUuid>>& agentBrowserTabs() const { return m_agentBrowserTabs; }
    void setAgentBrowserTabs(QHash<QUuid, QHash<QString, QUuid>> tabs);

    // Remote projects the user removed, per host id: never imported again.
    const QHash<QString, QSet<QUuid>>& dismissedRemoteIDs() const { return m_dismissedRemoteIDs; }
    const QHash<QString, QSet<QString>>& dismissedRemotePaths() const { return m_dismissedRemotePaths; }

    const QString& filePath() const { return m_file.path(); }
    // Why the document could not be loaded; the store is read-only while set.
    const std::optional<QString>& loadFailure() const { return m_loadFailure; }
    bool isReadOnly() const { return m_loadFailure.has_value(); }
    // The file read as JSON of the document's shape that this build could
    // not decode, as a newer build's may be; not for one that would not open.
    bool loadFailureMayBeNewer() const { return m_loadFailureMayBeNewer; }
    // The projects that could not be read and are kept as they are, and why,
    // until the sidebar has said so.
    QString takeKeptNotice();
    // Why projects can't be added, moved or removed now, where the person
    // looks for it (a disabled button's tooltip or note); none while they can.
    std::optional<QString> projectChangeRefusal() const;
    // Why the last write failed; cleared by the next successful one.
    const std::optional<QString>& saveFailure() const { return m_saveFailure; }
    bool hasPendingSave() const { return m_saveTimer.isActive(); }

    // Presentation state of the project sheets.
    bool isPresentingNewArea() const { return m_isPresentingNewArea; }
    void setPresentingNewArea(bool presenting);
    bool isPresentingAddRemoteProject() const { return m_isPresentingAddRemoteProject; }
    void setPresentingAddRemoteProject(bool presenting);
    std::optional<QUuid> addRemoteProjectAreaID;
    bool isPresentingAddLocalProject() const { return m_isPresentingAddLocalProject; }
    void setPresentingAddLocalProject(bool presenting);
    std::optional<QUuid> addLocalProjectAreaID;
    const std::optional<Project>& movingProject() const { return m_movingProject; }
    void setMovingProject(std::optional<Project> project);
    bool isPresentingQuickOpen() const { return m_isPresentingQuickOpen; }
    void setPresentingQuickOpen(bool presenting);

    // ---- Saving and lookups ----------------------------------------------------------

    // Writes the document now (atomically) unless the store is read-only.
    void save();
    // A fresh General project: a shell session in the home folder.
    static Project makeGeneral();
    // The General project or the first listed project with that id.
    std::optional<Project> project(const QUuid& id) const;
    std::optional<Area> area(const std::optional<QUuid>& id) const;
    // Position in `projects`; the General project is never found.
    std::optional<int> index(const QUuid& id) const;
    // The machine the project lives on: this one without a host id, the
    // connected server, else an offline host that answers nothing. Defined
    // together with the project host layer.
    static std::shared_ptr<ProjectHost> host(const Project& project);
    // ".." and "." resolved, no trailing slash; computed here even for host paths.
    static QString standardizedPath(const QString& path);

    // ---- Projects and areas -------------------------------------------------------------

    // Adding, moving and removing projects change nothing while the store is
    // read-only (what they changed could never be saved): an add then answers
    // a project with a null id.

    // Adds a local project for a folder, or selects the one already there.
    Project addProject(const QString& folder, const std::optional<QString>& name = std::nullopt,
                       const std::optional<QUuid>& areaID = std::nullopt);
    // Removes a project and what other parts hold for it; its folder is untouched.
    void removeProject(const QUuid& id);
    void rename(const QUuid& id, const QString& name);
    void setPinned(bool pinned, const QUuid& id);
    void setTint(TintColor tint, const QUuid& id);
    // The projects of an area, or of no area, in list order.
    std::vector<Project> projects(const std::optional<QUuid>& areaID) const;
    void renameArea(const QUuid& id, const QString& name);
    void setAreaSymbol(const QString& symbol, const QUuid& id);
    void setAreaCollapsed(bool collapsed, const QUuid& id);
    void setAreaTint(TintColor tint, const QUuid& id);
    // Its projects stay, in place, without an area.
    void removeArea(const QUuid& id);
    // Puts a project in an area without moving it in the list.
    void moveProject(const QUuid& id, const std::optional<QUuid>& areaID);
    // The sidebar drop: into an area, before a project of it or after its last one.
    bool moveProject(const QUuid& id, const std::optional<QUuid>& areaID, const std::optional<QUuid>& beforeID);

    // ---- Remote projects and moves ------------------------------------------------------

    Project addRemoteProject(const QString& hostID, const QString& path, const QString& name,
                             const std::optional<QUuid>& areaID = std::nullopt);
    // Adds or adopts a project a host lists; none when the user dismissed it or
    // its id belongs elsewhere.
    std::optional<Project> importRemoteProject(const HostdProjectRecord& record, const QString& hostID);
    // Turns a local project into the remote one a finished move produced.
    std::optional<Project> completeMove(const QUuid& id, const QString& hostID, const QString& path,
                                        const MoveResult& result);

    // ---- Sessions, panes and view modes --------------------------------------------------

    // Appends a session with a unique title and selects it; none for an unknown project.
    std::optional<SessionSpec> addSession(const SessionSpec::Kind& kind, const std::optional<QString>& title,
                                          const std::optional<QUuid>& profileID, const QUuid& projectID,
                                          const std::optional<SessionRole>& role = std::nullopt);
    // Selects a session and swaps it into the focused pane when it lies beyond the visible ones.
    void selectSession(const QUuid& sessionID, const QUuid& projectID);
    // The selected session, else the first.
    std::optional<QUuid> selectedSessionID(const Project& project) const;
    // Position of the selected session among the visible panes, else 0.
    int focusedPaneIndex(const Project& project) const;
    void renameSession(const QUuid& sessionID, const QUuid& projectID, const QString& title);
    void closeSession(const QUuid& sessionID, const QUuid& projectID);
    void setLayout(PaneLayout layout, const QUuid& projectID);
    void setViewMode(ProjectViewMode mode, const QUuid& projectID);

    // ---- Browser tabs and editor files ---------------------------------------------------

    // Gives the project a tab and a valid selection; returns the selected tab.
    std::optional<BrowserTab> ensureBrowserTab(const QUuid& projectID);
    // The selected tab, else the first; changes nothing.
    static std::optional<BrowserTab> selectedBrowserTab(const Project& project);
    // Without an address the tab opens the chosen search engine's home page.
    std::optional<BrowserTab> addBrowserTab(const QUuid& projectID, const std::optional<QString>& address,
                                            bool select);
    // A project never stays without a tab.
    void closeBrowserTab(const QUuid& tabID, const QUuid& projectID);
    void selectBrowserTab(const QUuid& tabID, const QUuid& projectID);
    void setBrowserAddress(const QString& address, const QUuid& tabID, const QUuid& projectID);
    void openEditorFile(const QString& path, const QUuid& projectID);
    // The document closes when no project lists the file any more.
    void closeEditorFile(const QString& path, const QUuid& projectID);
    void selectEditorFile(const QString& path, const QUuid& projectID);

    // ---- Engine accounts, engine switches and project tools ------------------------------

    // Keep a choice already made by `ProjectEngineChoice`, which asks the
    // project's conversations first. None stores the engine's default account;
    // a Claude account reaches the project's running Claude terminals.
    void storeProfile(HarnessProvider provider, const std::optional<QUuid>& profileID, const QUuid& projectID);
    // Saves at once.
    void storeAgents(HarnessProvider provider, const std::optional<bool>& on, const QUuid& projectID);
    // The permission stored is always full access.
    void setAgentDefaults(HarnessModel model, HarnessPermission permission, const QUuid& projectID);
    void setProfileConnectors(bool on, const QUuid& projectID);
    void addCLI(const ProjectCLIRecord& record, const QUuid& projectID);
    void removeCLI(const QString& cliID, const QUuid& projectID);
    void setCLIAgents(bool agents, const QString& cliID, const QUuid& projectID);

    // ---- Design links ----------------------------------------------------------------------

    // Links a design of the project's catalog (or, on this machine, a design
    // of the older app-level store at `legacyRoot`) to the project, or unlinks
    // with none: the selection file in the project, the record and the design
    // studio's choice together, after every check passed. `host` defaults to
    // the project's own. Fails with WorkDesignCatalog::Failure (wrongHost,
    // missing, unavailable), a catalog or a write error; then nothing changed.
    QFuture<void> setDesignProject(const std::optional<WorkDesignContext>& context, const QUuid& projectID,
                                   std::shared_ptr<ProjectHost> host = nullptr,
                                   const std::optional<QString>& legacyRoot = std::nullopt);

    // The account of a process started in a folder: the first project holding
    // the folder decides, else the selected project.
    static std::optional<QUuid> claudeProfileID(const std::optional<QString>& path);
    static std::optional<QUuid> codexProfileID(const std::optional<QString>& path);
    static std::optional<QUuid> geminiProfileID(const std::optional<QString>& path);
    // The innermost project holding a folder, for tool processes.
    static std::optional<Project> cliProject(const std::optional<QString>& path);

Q_SIGNALS:
    void projectsChanged();
    void areasChanged();
    void generalChanged();
    void selectedProjectIDChanged();
    void selectedSessionChanged();
    void agentBrowserTabsChanged();
    void presentationChanged();
    void saveFailureChanged();

    // What other parts hold for the store's records, to be released by them.
    // Each is sent before the record changes.
    void sessionClosing(const QUuid& sessionID);       // its live terminal
    void browserTabClosing(const QUuid& tabID);        // its web view
    void editorFileReleased(const QString& hostID, const QString& path); // its document: no project of that host lists it
    void projectClosing(const Project& project);       // its terminals, web views and documents
    void projectForgotten(const QUuid& projectID);     // its per-project state elsewhere
    void claudeProfileApplied(const Project& project); // its running Claude terminals move account

private:
    void load();
    void scheduleSave();
    QByteArray encodeDocument();
    static QByteArray encodedElement(const Json& record);
    void flushPendingSave();
    std::vector<Project> decodeProjects(const JsonDecoder& list);
    static Project sanitized(Project project);
    // Changes the General project or the first listed project with the id,
    // announces it and schedules the save; false when there is none.
    bool update(const QUuid& id, const std::function<void(Project&)>& change);
    // Changes the project list or the area list in place, announces it and
    // schedules the save.
    void editProjects(const std::function<void(std::vector<Project>&)>& change);
    void editAreas(const std::function<void(std::vector<Area>&)>& change);
    // Changes the first area with the id; false when there is none.
    bool changeArea(const QUuid& id, const std::function<void(Area&)>& change);
    void setSelectedSession(const QUuid& projectID, const std::optional<QUuid>& sessionID);
    // Moves or drops a project's in-memory selections when its id changes or it goes.
    void rekeyMemoryState(const QUuid& from, const std::optional<QUuid>& to);
    // A new project at the next position of the tint cycle, with the default model.
    Project newProject(const QString& name, const QString& path) const;
    void registerWithHost(const Project& project);
    // Position of the first entry with the id, or -1.
    template <typename List>
    static int indexOfID(const List& list, const QUuid& id)
    {
        const auto it = std::find_if(list.begin(), list.end(), [&](const auto& entry) { return entry.id == id; });
        return it == list.end() ? -1 : int(it - list.begin());
    }
    // Removes the entry at `at` and gives where a selection of it moves: the
    // entry that took its place, else the new last one, else none.
    template <typename List>
    static std::optional<typename List::value_type> removeAndFollow(List& list, qsizetype at)
    {
        list.erase(list.begin() + at);
        if (list.empty())
            return std::nullopt;
        return list[std::min(at, qsizetype(list.size()) - 1)];
    }
    std::optional<QUuid> profileFor(HarnessProvider provider, const std::optional<QString>& path) const;
    // Writes the selection file, then sets the record and the studio's choice.
    QFuture<void> recordDesignLink(const std::optional<QUuid>& designID, const std::optional<QString>& legacyRoot,
                                   const QString& root, const std::shared_ptr<ProjectHost>& host, const QUuid& projectID);

    // projects.json, with the projects it could not read.
    KeptRecordFile m_file;
    std::vector<Project> m_projects;
    std::vector<Area> m_areas;
    Project m_general;
    std::optional<QUuid> m_selectedProjectID;
    bool m_isPresentingNewArea = false;
    bool m_isPresentingAddRemoteProject = false;
    bool m_isPresentingAddLocalProject = false;
    std::optional<Project> m_movingProject;
    bool m_isPresentingQuickOpen = false;
    QHash<QUuid, QUuid> m_selectedSession;
    QHash<QUuid, QHash<QString, QUuid>> m_agentBrowserTabs;
    std::optional<QString> m_loadFailure;
    bool m_loadFailureMayBeNewer = false;
    QString m_keptNotice;
    std::optional<QString> m_saveFailure;
    QHash<QString, QSet<QUuid>> m_dismissedRemoteIDs;
    QHash<QString, QSet<QString>> m_dismissedRemotePaths;
    QTimer m_saveTimer;
    // The text each project had in the last document written.
    struct EncodedProject {
        Project record;
        QByteArray text;
    };
    QHash<QUuid, EncodedProject> m_encodedProjects;
    qsizetype m_documentSize = 0;

    static QPointer<ProjectStore> s_current;
};

} // namespace mirovanti
