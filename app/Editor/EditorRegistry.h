#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <vector>

namespace mirovanti {

class EditorDocument;
class ProjectStore;
struct Project;

// The open editor documents of the app by path, and which of them hold
// unsaved changes. Main thread.
class EditorRegistry : public QObject {
    Q_OBJECT
public:
    static EditorRegistry& shared();

    // The document of the path, opened (read from disk) on first use.
    EditorDocument& open(const QString& path);
    // The open document of the path, if any.
    EditorDocument* document(const QString& path) const { return m_documents.value(path); }
    // Closes and forgets the document of the path.
    void close(const QString& path);

    // Paths of open documents with unsaved changes.
    const QSet<QString>& dirtyPaths() const { return m_dirty; }
    // An open document at `path` gained or lost unsaved changes.
    void setDirty(const QString& path, bool dirty);

    struct SaveFailure {
        QString path;
        QString reason;
    };
    // Saves every document with unsaved changes; the ones that failed, in path order.
    std::vector<SaveFailure> saveAll();

    // Closes every open document of the project.
    void closeAll(const Project& project);
    // Closes a document when no project lists its file any more, and a
    // project's documents when the project closes.
    void follow(ProjectStore& store);

    // Open documents reload files changed outside the editor (nothing watches
    // them until the editor does).
    void checkForExternalChanges() {}

Q_SIGNALS:
    // A document was opened, closed, or gained or lost unsaved changes.
    void changed();

private:
    QHash<QString, EditorDocument*> m_documents;
    QSet<QString> m_dirty;
};

} // namespace mirovanti
