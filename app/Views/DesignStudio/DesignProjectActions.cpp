/*
 * Fills a design's actions menu and carries out the actions that need a sheet or a confirmation
 * first. Menu entries either call the workspace directly or hand a request, with a copy of the
 * design, to a callback; `present` turns such a request into a rename sheet, an export sheet or a
 * delete alert. Sheets and alerts are set to delete themselves on closing, which empties the
 * guarded pointers and lets the next request in. A confirmed delete ends in one of three workspace
 * calls, and the way to the Trash first passes the folder checks in `trashRefusal`.
 */
#include "app/Views/DesignStudio/DesignProjectActions.h"

#include "app/Design/DesignProjectStore.h"
#include "app/Diagnostics/Diagnostics.h"
#include "app/Harness/Workspaces/DesignWorkspace.h"
#include "app/Style/Symbols.h"
#include "app/System/AppActions.h"
#include "app/Views/DesignStudio/DesignStepEnd.h"
#include "app/Views/Sheets/DesignExportSheet.h"
#include "app/Views/Sheets/RenameSheet.h"
#include "app/Widgets/Alerts.h"
#include "app/Widgets/DialogCard.h"
#include "app/Widgets/FolderPanel.h"
#include "core/Host/ProjectHost.h"
#include "core/Models/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

namespace mirovanti {

namespace {

// Returns while the alert is still on screen, since `open` does not wait for an answer. The alert
// deletes itself on closing, so a caller that keeps the result must hold it in a `QPointer`.
QMessageBox* okAlert(const QString& title, const QString& message, QWidget* parent)
{
    QMessageBox* alert = makeWarningAlert(title, message, parent);
    alert->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->open();
    return alert;
}

// A store without a host counts as local, just like one whose host says it is not remote.
bool isLocal(DesignWorkspace& workspace)
{
    const auto& host = workspace.store().host();
    return !host || !host->isRemote();
}

// Lexical only: it folds `.`, `..` and doubled slashes and drops a trailing slash, but does not
// resolve symbolic links. Both sides of a comparison must go through it, or `/a/b/` and `/a/b`
// would differ.
QString cleanPath(const QString& path) { return QDir::cleanPath(path); }

// True when `inner` is `folder` itself or lies below it. The added slash makes the match stop at
// whole path components: `/work/site` holds `/work/site/img` but not `/work/site-old`. The root
// already ends in a slash, and a second one would give `//`, which `/work` does not start with.
bool holds(const QString& folder, const QString& inner)
{
    return inner == folder || inner.startsWith(folder == QLatin1String("/") ? folder : folder + QLatin1Char('/'));
}

} // namespace

void DesignProjectActions::fill(QMenu& menu, DesignWorkspace& workspace, const DesignProject& project,
                                std::function<void(const DesignProjectAction&)> request, QWidget* alertParent)
{
    DesignProjectStore& store = workspace.store();
    const bool catalog = store.catalog().has_value();
    const bool missing = store.isMissing(project.id);
    // The entries run after this function has returned, so they capture copies of the id and the
    // design, not the `project` reference. The workspace is captured as a bare pointer and must
    // outlive the menu.
    const QUuid id = project.id;
    DesignWorkspace* target = &workspace;
    // Guarded because the widget may be gone by the time an entry runs; the pointer then reads
    // null instead of dangling.
    QPointer<QWidget> parent = alertParent;
    menu.setToolTipsVisible(true);

    // With a catalog these two entries are left out, even when the folder is missing.
    if (!catalog && missing) {
        menu.addAction(QStringLiteral("Locate…"), [target, project, parent] {
            const auto chosen = FolderPanel::choose(
                {QString(), QStringLiteral("Locate"),
                 QStringLiteral("Choose the existing folder for “") + project.name + QStringLiteral("”."), false});
            if (!chosen || chosen->isEmpty())
                return;
            // `locateProject` reports a refusal by throwing. It is caught here and shown as an
            // alert, so that it does not escape into Qt's event handling.
            try {
                target->locateProject(project.id, chosen->first());
            } catch (const std::exception& error) {
                okAlert(QStringLiteral("Cannot locate project"), QString::fromUtf8(error.what()), parent);
            }
        });
        menu.addAction(QStringLiteral("Remove from list"), [target, id] { target->removeProject(id); });
        menu.addSeparator();
    }
    menu.addAction(QStringLiteral("Rename…"), [request, project] {
        request({project, DesignProjectAction::Kind::rename});
    });
    if (!catalog) {
        menu.addAction(symbolIcon(QStringLiteral("folder.badge.plus")), QStringLiteral("Link Folder…"), [target, id] {
            const auto chosen = FolderPanel::choose(
                {QString(), QStringLiteral("Link"),
                 QStringLiteral("The design agent reads linked folders for context and never writes to them."), true});
            if (!chosen)
                return;
            // The panel may return several folders; each is linked by a call of its own.
            for (const QString& folder : *chosen)
                target->linkFolder(folder, id);
        });
        // The submenu title is just the last path component, so `/a/assets` and `/b/assets` both
        // read "assets". The full path in the tooltip tells them apart, which is why tooltips are
        // switched on for the menu above.
        for (const QString& folder : project.linkedFolders) {
            QMenu* linked = menu.addMenu(symbolIcon(QStringLiteral("link")), QFileInfo(folder).fileName());
            linked->menuAction()->setToolTip(folder);
            linked->addAction(QStringLiteral("Show in File Manager"), [folder] { AppActions::revealInFileManager(folder); });
            linked->addAction(QStringLiteral("Unlink"), [target, id, folder] { target->unlinkFolder(folder, id); });
        }
    }
    menu.addSeparator();
    QAction* exportEntry = menu.addAction(symbolIcon(QStringLiteral("square.and.arrow.up")), QStringLiteral("Export…"),
                                          [request, project] {
        request({project, DesignProjectAction::Kind::export_});
    });
    // `missing` was read when the menu was filled; a folder that vanishes while the menu is open
    // does not disable the entry.
    exportEntry->setEnabled(!missing);
    // Only a folder on this machine can be shown in its file manager.
    if (isLocal(workspace)) {
        const QString root = store.root(id);
        menu.addAction(symbolIcon(QStringLiteral("folder")), QStringLiteral("Show in File Manager"),
                       [root] { AppActions::revealInFileManager(root); });
    }
    menu.addSeparator();
    menu.addAction(QStringLiteral("Delete…"), [request, project] {
        request({project, DesignProjectAction::Kind::delete_});
    });
}

// ---- Presentation ------------------------------------------------------------------------------

DesignProjectActionPresentation::DesignProjectActionPresentation(DesignWorkspace& workspace, QWidget& host,
                                                                 std::function<void()> onDelete,
                                                                 std::function<QStringList()> protectedFolders)
    : QObject(&host)
    , m_workspace(workspace)
    , m_host(host)
    , m_onDelete(std::move(onDelete))
    , m_protectedFolders(std::move(protectedFolders))
{
}

// Checks run from the most general folder to the most specific, so the root gets its own message
// although it also holds the others. The test goes one way: with `/work/site` protected, `/work`
// and `/work/site` are refused, while `/work/site/designs` passes because it does not hold the
// project. The home folder is matched exactly, so folders inside it can pass.
std::optional<QString> DesignProjectActionPresentation::trashRefusal(const QString& folder,
                                                                     const QStringList& protectedFolders)
{
    const QString path = cleanPath(folder);
    if (path == QLatin1String("/"))
        return QStringLiteral("The file system's root folder is never moved to the Trash.");
    if (path == cleanPath(QDir::homePath()))
        return QStringLiteral("The home folder is never moved to the Trash.");
    if (holds(path, cleanPath(AppPaths::support())))
        return QStringLiteral("Mirovanti's own data folder is never moved to the Trash.");
    // Empty entries are skipped, as they name no folder to compare with.
    for (const QString& project : protectedFolders)
        if (!project.isEmpty() && holds(path, cleanPath(project)))
            return QStringLiteral("The folder is or holds the folder of the project “%1”.").arg(cleanPath(project));
    return std::nullopt;
}

void DesignProjectActionPresentation::present(const DesignProjectAction& action)
{
    // One sheet or alert at a time: a request that comes while another stands is dropped, not
    // queued.
    if (m_sheet || m_alert)
        return;
    const DesignProject& project = action.project;
    DesignProjectStore& store = m_workspace.store();
    switch (action.kind) {
    case DesignProjectAction::Kind::rename: {
        // The sheet's callback runs later, when `project` may no longer exist, so it takes the id
        // by value.
        DesignWorkspace* workspace = &m_workspace;
        const QUuid id = project.id;
        // The store trims and ignores a blank name; a catalog's refusal lands in the service error.
        m_sheet = new RenameSheet(QStringLiteral("Rename Project"), project.name,
                                  [workspace, id](const QString& name) { workspace->renameProject(id, name); }, &m_host);
        m_sheet->setAttribute(Qt::WA_DeleteOnClose);
        // In the window, no window manager knows of it: its presence is noted for a driver from outside.
        connect(m_sheet, &QDialog::finished, this,
                [] { Diagnostics::note(QStringLiteral("sheet"), QStringLiteral("none")); });
        openAsCard(*m_sheet, *m_host.window());
        Diagnostics::note(QStringLiteral("sheet"), m_sheet->windowTitle());
        // Returns early because this sheet is shown by `openAsCard`; falling through would open it
        // a second time with `open`.
        return;
    }
    case DesignProjectAction::Kind::export_:
        m_sheet = new DesignExportSheet(store.root(project.id), project.linkedFolders, store.context(project.id),
                                        store.host(), &m_host);
        break;
    case DesignProjectAction::Kind::delete_:
        confirmDelete(project);
        // Must return here: `m_sheet` is null on this path, and the shared lines after the switch
        // dereference it.
        return;
    }
    // Reached by the export sheet alone. Deletion on close is what clears `m_sheet` and ends the
    // block at the top of this method.
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet->open();
}

void DesignProjectActionPresentation::confirmDelete(const DesignProject& project)
{
    DesignProjectStore& store = m_workspace.store();
    // Designs with a location of their own, or in a store with a catalog, can leave the list and
    // keep their files. For the rest the one choice is to delete from disk. The message and the
    // buttons both follow this flag and must stay in step.
    const bool keepOrTrash = project.location.has_value() || store.catalog().has_value();
    const QString root = store.root(project.id);
    const QString message = keepOrTrash
        ? QStringLiteral("Remove “%1” from Mirovanti and keep its files, or move its folder and conversations to Trash.")
              .arg(project.name)
        : QStringLiteral("“%1” and all its files and conversations will be deleted from disk.").arg(project.name);
    QMessageBox* alert = makeWarningAlert(QStringLiteral("Delete this project?"), message + QStringLiteral("\n\n") + root,
                                          &m_host);
    // The text contains the design's name and path. As plain text, a name such as `<b>x</b>`
    // appears as typed instead of being read as markup.
    alert->setTextFormat(Qt::PlainText);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    DesignWorkspace* workspace = &m_workspace;
    const QUuid id = project.id;
    if (keepOrTrash) {
        QPushButton* remove = alert->addButton(QStringLiteral("Remove from Mirovanti"), QMessageBox::DestructiveRole);
        // `m_onDelete` is called straight after `removeProject` returns, unlike the Trash button,
        // whose work reports its end later. With `this` as context, the connection goes when the
        // presentation is destroyed.
        connect(remove, &QAbstractButton::clicked, this, [this, workspace, id] {
            workspace->removeProject(id);
            m_onDelete();
        });
        QPushButton* trash = alert->addButton(QStringLiteral("Move Folder to Trash"), QMessageBox::DestructiveRole);
        // A missing folder cannot be moved, but removing the design from the list stays possible.
        trash->setEnabled(!store.isMissing(project.id));
        connect(trash, &QAbstractButton::clicked, this, [this, project] { moveToTrash(project); });
    } else {
        QPushButton* remove = alert->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
        connect(remove, &QAbstractButton::clicked, this, [this, workspace, id] {
            workspace->deleteProject(id);
            m_onDelete();
        });
    }
    alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    markDestructiveButtons(alert);
    m_alert = alert;
    alert->open();
}

void DesignProjectActionPresentation::moveToTrash(const DesignProject& project)
{
    // The root and the protected folders are read at the click, not when the alert was built, so
    // changes made while it was open count. Without a callback the list is empty, and the root,
    // home and support folder checks still apply.
    const QString root = m_workspace.store().root(project.id);
    if (const auto refusal = trashRefusal(root, m_protectedFolders ? m_protectedFolders() : QStringList())) {
        // The alert that asked is closing; the refusal follows it.
        QMetaObject::invokeMethod(this, [this, why = *refusal] { showFailure(why); }, Qt::QueuedConnection);
        return;
    }
    // `m_onDelete` waits for the step to end and runs only if it reports no failure. A failure is
    // shown instead, and the callback is then not called.
    whenStepEnds(m_workspace.trashProject(project.id), this, [this](const std::optional<QString>& failure) {
        if (failure)
            showFailure(*failure);
        else
            m_onDelete();
    });
}

void DesignProjectActionPresentation::showFailure(const QString& message)
{
    // Kept in `m_alert`, so `present` also refuses new requests while the failure is on screen.
    m_alert = okAlert(QStringLiteral("Cannot move folder to Trash"), message, &m_host);
}

} // namespace mirovanti
