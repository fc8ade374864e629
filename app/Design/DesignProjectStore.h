#pragma once

#include "app/Design/DesignMigration.h"
#include "core/Design/WorkDesignCatalog.h"
#include "core/Foundation/KeptRecords.h"
#include "core/Foundation/NewestAnswer.h"

#include <QFuture>
#include <QObject>
#include <functional>
#include <optional>
#include <vector>

namespace mirovanti {

class ProjectHost;

// The design projects the studio shows and works on, in one of two modes
// fixed at creation: the older app-level list ("projects.json" beside the
// folder "projects" in its directory), or the designs of one Work project's
// catalog, on this machine or a server. Main thread; every change of the
// published state emits `changed`.
class DesignProjectStore : public QObject {
    Q_OBJECT
public:
    // App-level: loads the list (or rebuilds it from the project folders) and saves it.
    explicit DesignProjectStore(const QString& directory, QObject* parent = nullptr);
    // Over a Work project's catalog; empty until the first reload.
    DesignProjectStore(const QString& workRoot, std::shared_ptr<ProjectHost> host, const QUuid& workProjectID,
                       QObject* parent = nullptr);

    // What "projects.json" holds; the one reader of the file, for the
    // store and the migration.
    struct Index {
        std::optional<QUuid> current;
        std::vector<DesignProject> projects;
        // The entries that do not decode, kept as they are.
        KeptRecords kept;
        // None without a file; throws the read or parse error of a file that
        // exists, HostError::permissionDenied for one that cannot be opened.
        static std::optional<Index> read(const QString& directory);
    };

    // The app's one app-level list, in "design" of the support folder; made on first use.
    static DesignProjectStore& shared();

    const QString& directory() const { return m_directory; }
    const std::optional<WorkDesignCatalog>& catalog() const { return m_catalog; }
    const std::shared_ptr<ProjectHost>& host() const { return m_host; }
    const std::optional<WorkDesignContext>& workContext() const { return m_workContext; }
    const std::vector<DesignProject>& projects() const { return m_projects; }
    const QUuid& currentID() const { return m_currentID; }
    const std::optional<QUuid>& selectedID() const { return m_selectedID; }
    const std::optional<QString>& catalogError() const { return m_catalogError; }
    // What the studio says about an app-level list that could not be read at
    // the start, or about the designs the last listing of a catalog left out.
    const std::optional<QString>& unreadableNotice() const { return m_unreadableNotice; }
    // The design folders of a catalog that its last listing left out.
    const std::vector<WorkDesignCatalog::LeftOut>& leftOut() const { return m_leftOut; }
    // The clock of every stamp the store writes.
    std::function<QDateTime()> now;

    // The current entry, else the first; a blank entry for an empty list.
    DesignProject current() const;
    std::optional<DesignProject> selectedProject() const;
    QString root(const QUuid& id) const;
    // Only for a listed design of a Work catalog.
    std::optional<WorkDesignContext> context(const QUuid& id) const;
    bool isMissing(const QUuid& id) const;
    void select(const QUuid& id);

    // ---- App-level ---------------------------------------------------------------------
    // In its default folder; a scaffold failure is logged and the entry added all the same.
    DesignProject create(const QString& name, const QStringList& linkedFolders);
    // In its default folder, or in a new folder under `parent`; throws and adds nothing on failure.
    DesignProject create(const QString& name, const QStringList& linkedFolders, const std::optional<QString>& parent,
                         const std::optional<QString>& templateID, const QUuid& id);
    // A free folder for a new project named so under the parent.
    static QString destination(const QString& name, const QString& parent);
    void rename(const QUuid& id, const QString& name);
    // Re-points a project that has its own folder; the folder must be readable.
    void locate(const QUuid& id, const QString& folder);
    void linkFolder(const QString& path, const QUuid& id);
    void unlinkFolder(const QString& path, const QUuid& id);
    void removeFromList(const QUuid& id);
    // Deletes the default folder (a project with its own folder keeps it) and drops the entry.
    void deleteProject(const QUuid& id);
    using Recycle = std::function<QFuture<void>(const QString& folder)>;
    // Moves a project's own folder to the trash (off the main thread by
    // default), then drops the entry; a failure keeps it.
    QFuture<void> moveToTrash(const QUuid& id, Recycle recycle = {});
    // A typed or chosen folder path: trimmed, "~" expanded, "." and ".." and repeated separators removed.
    static QString standardized(const QString& path);
    // The starting folders and files of a design; existing files are kept.
    static void scaffold(const QString& root, const QString& name);

    // ---- Work catalog ------------------------------------------------------------------
    // Nothing for an app-level store. Offline, a server's designs come from its mirror.
    virtual QFuture<void> reload();
    QFuture<DesignProject> createWorkProject(const QString& name, const std::optional<QString>& templateID,
                                             const QUuid& id);
    QFuture<void> renameWorkProject(const QUuid& id, const QString& name);
    QFuture<void> removeWorkProject(const QUuid& id, bool trash);

Q_SIGNALS:
    void changed();

private:
    DesignProject* entry(const QUuid& id);
    void save();
    void publishDesigns(const std::vector<DesignMetadata>& designs);

    QString m_directory;
    std::optional<WorkDesignCatalog> m_catalog;
    NewestAnswer m_listings;
    std::shared_ptr<ProjectHost> m_host;
    std::optional<WorkDesignContext> m_workContext;
    std::vector<DesignProject> m_projects;
    // The app-level list's entries that could not be read, written back with every save.
    KeptRecords m_keptProjects;
    // The app-level list could not be opened: it is not written over this run.
    bool m_readOnly = false;
    QUuid m_currentID = QUuid::createUuid();
    std::optional<QUuid> m_selectedID;
    std::optional<QString> m_catalogError;
    std::optional<QString> m_unreadableNotice;
    std::vector<WorkDesignCatalog::LeftOut> m_leftOut;
};

} // namespace mirovanti
