#pragma once

#include <QSet>
#include <QString>

namespace mirovanti {

// The open editor documents of the app, as far as others must know them:
// which hold unsaved changes. Main thread.
class EditorRegistry {
public:
    static EditorRegistry& shared();

    // Paths of open documents with unsaved changes.
    const QSet<QString>& dirtyPaths() const { return m_dirty; }
    // An open document at `path` gained or lost unsaved changes.
    void setDirty(const QString& path, bool dirty);
    // Open documents reload files changed outside the editor (none is open
    // until the editor keeps documents here).
    void checkForExternalChanges() {}

private:
    QSet<QString> m_dirty;
};

} // namespace mirovanti
