#pragma once

#include "app/Design/DesignMigration.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <optional>

class QDialog;
class QMenu;
class QMessageBox;
class QWidget;

namespace mirovanti {

class DesignWorkspace;

// A rename, export or delete of one design that waits for its sheet or
// confirmation; the project as it was when the person asked.
struct DesignProjectAction {
    enum class Kind { rename, export_, delete_ };
    DesignProject project;
    Kind kind;
};

// The entries of one design's actions menu. Those that act at once (locate,
// link, unlink, reveal, remove from the list) do so here; rename, export and
// delete are handed to `request`, for the screen's one presentation.
namespace DesignProjectActions {
void fill(QMenu& menu, DesignWorkspace& workspace, const DesignProject& project,
          std::function<void(const DesignProjectAction&)> request, QWidget* alertParent);
} // namespace DesignProjectActions

// Shows the rename sheet, the export sheet or the delete confirmation of a
// requested action over its host, and carries out the choice. `onDelete`
// runs once the design has left the list. A folder that is the file system's
// root, the home folder, the support folder, or is or holds one of
// `protectedFolders` (the registered projects' folders on the design's
// machine) is never moved to the Trash.
class DesignProjectActionPresentation : public QObject {
    Q_OBJECT
public:
    DesignProjectActionPresentation(DesignWorkspace& workspace, QWidget& host, std::function<void()> onDelete,
                                    std::function<QStringList()> protectedFolders);

    void present(const DesignProjectAction& action);
    // What stands over the host: a sheet or an alert; none when nothing is pending.
    QDialog* sheet() const { return m_sheet; }
    QMessageBox* alert() const { return m_alert; }
    // Why the folder may not go to the Trash; none when it may.
    static std::optional<QString> trashRefusal(const QString& folder, const QStringList& protectedFolders);

private:
    void confirmDelete(const DesignProject& project);
    void moveToTrash(const DesignProject& project);
    void showFailure(const QString& message);

    DesignWorkspace& m_workspace;
    QWidget& m_host;
    std::function<void()> m_onDelete;
    std::function<QStringList()> m_protectedFolders;
    QPointer<QDialog> m_sheet;
    QPointer<QMessageBox> m_alert;
};

} // namespace mirovanti
