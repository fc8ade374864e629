#pragma once

#include "app/Editor/IgnoreRules.h"
#include "app/Host/HostRegistry.h"
#include "core/Host/HostValues.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QSet>
#include <functional>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace mirovanti {

class HostFiles;
class ProjectHost;
struct Project;

// One entry of a listed folder. A symbolic link is never a folder here.
struct FileNode {
    QString path;
    QString name;
    bool isDirectory = false;
    bool operator==(const FileNode&) const = default;
};

// A project folder listed lazily, folder by folder as folders open, without
// hidden and ignored entries, folders first; files and folders are created,
// renamed and trashed through the project's host. Listings and changes, this
// machine's too, are started by a call and run on the host layer's pool: a
// listing is published, and a change answered, once the host has answered.
// Main thread.
class FileTreeModel : public QObject {
    Q_OBJECT
public:
    // A server project's model moves to the server's new host object each
    // time the server connects.
    explicit FileTreeModel(const Project& project, QObject* parent = nullptr);
    FileTreeModel(QString root, std::shared_ptr<ProjectHost> host, QObject* parent = nullptr);

    const QString& root() const { return m_root; }
    // The loaded children of the root and of folders that were opened, in
    // tree order; a folder without an entry has not been loaded.
    const QHash<QString, std::vector<FileNode>>& childrenByPath() const { return m_childrenByPath; }
    std::vector<FileNode> children(const QString& folder) const { return m_childrenByPath.value(folder); }
    // The folders shown open; the root is open in any case.
    const QSet<QString>& expanded() const { return m_expanded; }
    bool showsHidden() const { return m_showsHidden; }
    // Every assignment reloads the whole tree.
    void setShowsHidden(bool shows);
    const IgnoreRules& rules() const { return m_rules; }
    const std::shared_ptr<ProjectHost>& host() const { return m_host; }

    // Reads the ignore rules, the root and every open folder again.
    void reload();
    // Opens a closed folder, listing it, or closes an open one.
    void toggle(const QString& folder);
    // Opens every folder between the root and the entry; outside the root nothing.
    void reveal(const QString& path);
    // Lists the root or an open folder again; other folders are left alone.
    void refresh(const QString& folder);

    // Answered on this thread once the host has made the entry: its new
    // path, or none when the name was refused or the host failed; never once
    // the model is gone. A name is refused when it is blank, holds "/" or
    // U+0000, is "." or "..", or the host cannot tell that it is free. The
    // folder is listed again when the host has answered.
    QFuture<std::optional<QString>> createFile(const QString& name, const QString& folder);
    QFuture<std::optional<QString>> createFolder(const QString& name, const QString& folder);
    // Renames within the entry's folder; a renamed open folder shows closed.
    QFuture<std::optional<QString>> rename(const QString& path, const QString& newName);
    // Whether the entry went to the host's trash.
    QFuture<bool> moveToTrash(const QString& path);

Q_SIGNALS:
    void changed();

private:
    using Listing = std::optional<std::vector<HostFileEntry>>;
    struct ReloadRun;

    std::vector<FileNode> nodes(const Listing& listing, const IgnoreRules& rules) const;
    // The listing, or none when it failed, delivered later on this thread with
    // the number of its asking: a later one is newer.
    void listAsync(const QString& folder, std::function<void(const Listing&, quint64 asked)> done);
    bool showListing(const QString& folder, const Listing& listing, quint64 asked);
    // Runs a change of the project's files on the host layer's pool; answered
    // on this thread with whether the host made it.
    QFuture<bool> change(std::function<void(HostFiles&)> work);
    void reloadAsync(int generation);
    void continueReload(const std::shared_ptr<ReloadRun>& run);
    void revealAsync(std::shared_ptr<QStringList> folders);
    void afterRemoval(const QString& path);
    std::optional<QString> preparedPath(const QString& name, const QString& folder) const;

    QString m_root;
    QHash<QString, std::vector<FileNode>> m_childrenByPath;
    QSet<QString> m_expanded;
    bool m_showsHidden = false;
    IgnoreRules m_rules;
    std::shared_ptr<ProjectHost> m_host;
    int m_reloadGeneration = 0;
    quint64 m_listingsAsked = 0;
    // The asking of each folder's listing shown.
    QHash<QString, quint64> m_listingShown;
    HostRegistry::Subscription m_hostObservation;
};

} // namespace mirovanti
