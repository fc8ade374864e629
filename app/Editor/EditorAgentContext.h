#pragma once

#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

namespace mirovanti {

struct Project;

// The file a project's editor shows: the stored selection while it is among
// the open files, else the first open file, else none.
std::optional<QString> editorSelectedPath(const Project& project);
// The path below the root, leading "/" dropped; the whole path when it does
// not start with the root (compared as text).
QString editorRelativePath(const QString& path, const QString& root);

// What the editor's agent is told at each turn: the shown file, caret,
// selection and unsaved state of the live project. Holds only the project's
// id and root, so it keeps no store, project or document alive.
class EditorAgentContext {
public:
    EditorAgentContext(const QUuid& projectID, const QString& projectRoot);

    // None without a live store, without the project, without a shown file
    // or while that file's document is not open.
    std::optional<QString> note() const;
    std::function<std::optional<QString>()> provider() const;

private:
    QUuid m_projectID;
    QString m_projectRoot;
};

} // namespace mirovanti
