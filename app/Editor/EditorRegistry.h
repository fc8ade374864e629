#pragma once

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

namespace mirovanti {

class EditorDocument;
class ProjectHost;
class ProjectStore;
struct Project;

// A file of a host: the host named by its id ("local" for this machine, the
// server's id otherwise), so one path here and on a server are two files.
struct EditorFileKey {
    QString hostID;
    QString path;
    bool operator==(const EditorFileKey&) const = default;
};
size_t qHash(const EditorFileKey& key, size_t seed = 0);

// The open editor documents of the app, one per host and path, and the
// housekeeping over all of them: unsaved files, saving them all, the check
// for changes on disk every 2 seconds, closing, and moving a server's
// documents to its new connection. Main thread.
class EditorRegistry : public QObject {
    Q_OBJECT
public:
    static EditorRegistry& shared();
    static QString hostID(const Project& project);

    // The document of the file, opened on first use. An open file asked for
    // with a new connection of its server moves to it.
    EditorDocument& document(const QString& path, const std::shared_ptr<ProjectHost>& host);
    // The document of a file on this machine, opened on first use.
    EditorDocument& open(const QString& path);
    EditorDocument* find(const QString& hostID, const QString& path) const { return m_documents.value({hostID, path}); }
    // The open document of a file on this machine, if any.
    EditorDocument* document(const QString& path) const;
    // The open document of a file of the project, if any.
    EditorDocument* document(const Project& project, const QString& path) const;
    // Opens the project's open files that have no document yet.
    void openMissingDocuments(const Project& project);
    void close(const QString& hostID, const QString& path);
    void close(const QString& path);
    // Closes the project's documents that no other project of its host lists.
    void closeAll(const Project& project, const std::function<bool(const EditorFileKey&)>& listedElsewhere = {});
    // Closes what the store releases, and a project's documents when it closes.
    void follow(ProjectStore& store);

    // Files with unsaved changes.
    const QSet<EditorFileKey>& dirtyFiles() const { return m_dirty; }
    // Paths of the host's files with unsaved changes.
    QSet<QString> dirtyPaths(const QString& hostID) const;
    // An open document gained or lost unsaved changes.
    void setDirty(const EditorFileKey& key, bool dirty);

    struct SaveFailure {
        QString path;
        QString reason;
    };
    // Saves every document with unsaved changes; finishes once every write
    // has, with the ones that failed (they stay unsaved) in path order.
    QFuture<std::vector<SaveFailure>> saveAll();

    // Starts the 2-second check for changes on disk; once.
    void startWatching();
    bool isWatching() const { return m_watcher != nullptr; }
    void checkForExternalChanges();
    void applyAppearanceToAll();

Q_SIGNALS:
    // A document was opened or closed, or changed its state.
    void changed();
    // Every open document was restyled.
    void appearanceApplied();

private:
    EditorRegistry();
    void hostConnectionChanged(const QString& id);

    QHash<EditorFileKey, EditorDocument*> m_documents;
    QSet<EditorFileKey> m_dirty;
    QTimer* m_watcher = nullptr;
};

} // namespace mirovanti
