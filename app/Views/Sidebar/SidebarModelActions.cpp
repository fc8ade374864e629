// The sidebar's sections, menus, bottom bar, sheets and project removal.
#include "app/Views/Sidebar/SidebarModel.h"

#include "app/Editor/EditorRegistry.h"
#include "core/Foundation/Json.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Host/HostRegistry.h"
#include "app/Store/ProjectStore.h"
#include "app/Terminal/TerminalRegistry.h"
#include "app/System/AppActions.h"
#include "app/Views/ProjectSettings/ProjectSettingsWindows.h"

#include <QClipboard>
#include <QGuiApplication>

namespace mirovanti {

// ---- Sections ----------------------------------------------------------------------------

std::vector<SidebarSection> SidebarModel::sections() const
{
    // Sections are appended in display order: Active, Pinned, the areas in store order, then the
    // projects outside an area. An empty Active or Pinned section is left out, while an area is
    // listed even without projects.
    std::vector<SidebarSection> list;
    // Builds a row for the sections other than Active. It passes no session items, and
    // std::nullopt instead of false says that the row has no expanded state at all, not that it is
    // collapsed.
    const auto plainRow = [this](const Project& project, SidebarDropTarget drop) {
        return SidebarRow {project, rowActivity(project, nullptr, false), std::nullopt, {}, drop};
    };

    if (const std::vector<Project> active = activeProjects(); !active.empty()) {
        SidebarSection section {SidebarSection::Kind::active, QStringLiteral("Active"), int(active.size())};
        for (const Project& project : active) {
            // value() gives an empty vector for a project without an entry, so a missing key needs
            // no check here.
            const std::vector<SidebarSessionItem> items = m_activeSessions.value(project.id);
            const bool expanded = isExpanded(project.id);
            // The activity is worked out from the full item list even when the row is collapsed.
            // With three sessions, a collapsed row carries the activity of all three but an empty
            // item list. std::monostate means that the row takes no drop.
            section.rows.push_back({project, rowActivity(project, &items, true), expanded,
                                    expanded ? items : std::vector<SidebarSessionItem> {}, std::monostate {}});
        }
        list.push_back(std::move(section));
    }

    if (const std::vector<Project> pinned = pinnedProjects(); !pinned.empty()) {
        // The count is the number of pinned projects, not of rows: with four pinned projects, a
        // collapsed section has count 4 and no rows.
        SidebarSection section {SidebarSection::Kind::pinned, QStringLiteral("Pinned"), int(pinned.size()),
                                m_pinnedCollapsed};
        // Set outside the collapsed check, so the header still takes a drop while its rows are
        // hidden.
        section.drop = SidebarPinDrop {};
        if (!m_pinnedCollapsed)
            for (const Project& project : pinned)
                section.rows.push_back(plainRow(project, SidebarPinDrop {}));
        list.push_back(std::move(section));
    }

    for (const Area& area : m_store.areas()) {
        // The count comes from the store, whereas the rows below come from the model's own
        // projects(). The comparison with the front area's id is true for the first area alone.
        SidebarSection section {SidebarSection::Kind::area, area.name, int(m_store.projects(area.id).size()),
                                area.isCollapsed, area.id == m_store.areas().front().id, area};
        // The header names no project to insert before, so a drop on it goes to the end of the
        // area. Each row below passes its own id, so a drop there lands in front of that row.
        section.drop = SidebarProjectDrop {area.id, std::nullopt};
        if (!area.isCollapsed) {
            for (const Project& project : projects(area.id))
                section.rows.push_back(plainRow(project, SidebarProjectDrop {area.id, project.id}));
            // Set inside this branch because a collapsed area has no rows either, and its empty
            // row list would otherwise bring up the hint.
            section.showsEmptyAreaHint = section.rows.empty();
        }
        list.push_back(std::move(section));
    }

    const std::vector<Project> loose = projects(std::nullopt);
    // As soon as an area exists this section is shown even when empty, because it is the place to
    // drop a project that should leave its area. Without areas and loose projects it is omitted.
    if (!loose.empty() || !m_store.areas().empty()) {
        SidebarSection section {SidebarSection::Kind::noArea,
                                m_store.areas().empty() ? QStringLiteral("Projects") : QStringLiteral("No Area"),
                                int(loose.size())};
        // With both fields unset, the drop takes a project out of its area and puts it last.
        section.drop = SidebarProjectDrop {};
        for (const Project& project : loose)
            section.rows.push_back(plainRow(project, SidebarProjectDrop {std::nullopt, project.id}));
        list.push_back(std::move(section));
    }
    return list;
}

SidebarPlaceholder SidebarModel::placeholder() const
{
    // The order of the checks matters: a load failure is reported even if the store also holds
    // nothing, so an unreadable store is not presented as an empty one.
    if (m_store.loadFailure())
        return SidebarPlaceholder::unreadableStore;
    if (m_store.projects().empty() && m_store.areas().empty())
        return SidebarPlaceholder::emptySidebar;
    if (hasAnyVisibleProject())
        return SidebarPlaceholder::none;
    // Here the store has projects or areas but no project is visible. Areas without projects and
    // no query give none, since the area headers are still there to show; with a query typed, the
    // same state gives noResults.
    return m_query.isEmpty() ? SidebarPlaceholder::none : SidebarPlaceholder::noResults;
}

void SidebarModel::toggleArea(const QUuid& areaID)
{
    // The new state is the opposite of what the store holds now, not of what a caller last saw. An
    // unknown id changes nothing.
    if (const auto area = m_store.area(areaID))
        m_store.setAreaCollapsed(!area->isCollapsed, areaID);
}

// ---- Menus -------------------------------------------------------------------------------

std::vector<SidebarMenuItem> SidebarModel::projectMenuItems(const Project& project)
{
    // The actions below run after this method has returned, so they capture copies of the id or
    // project instead of the reference. They hold the model as a plain pointer and must not be run
    // once it is gone.
    const QUuid id = project.id;
    std::vector<SidebarMenuItem> items;
    items.push_back({QStringLiteral("rename"), QStringLiteral("Rename…"), QStringLiteral("pencil")});
    items.back().action = [this, project] {
        // The text and the pending project are both set before the signal, so a listener that
        // reads them finds a complete rename. saveProjectRename() or endRename() finishes it.
        renameText = project.name;
        m_renamingProject = project;
        Q_EMIT presentationChanged();
    };
    items.push_back({QStringLiteral("pin"), project.isPinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"),
                     project.isPinned ? QStringLiteral("pin.slash") : QStringLiteral("pin")});
    // The pin state is captured when the menu is built, so the action does what its label said. If
    // the project was unpinned then, the label is Pin and the action pins it, even if the state
    // has changed meanwhile.
    items.back().action = [this, id, pinned = project.isPinned] { m_store.setPinned(!pinned, id); };
    items.push_back({QStringLiteral("settings"), QStringLiteral("Project Settings…"), QStringLiteral("gearshape")});
    items.back().action = [this, project] {
        ProjectSettingsWindows::shared().show(project, m_store, ProjectSettingsSection::general);
    };

    SidebarMenuItem move {QStringLiteral("move"), QStringLiteral("Move to Area"), QStringLiteral("folder")};
    for (const Area& area : m_store.areas()) {
        move.children.push_back({uuidText(area.id), area.name, area.symbol, project.areaID == area.id});
        move.children.back().action = [this, id, areaID = area.id] { m_store.moveProject(id, std::optional(areaID)); };
    }
    move.children.push_back({QStringLiteral("none"), QStringLiteral("No Area"), QStringLiteral("tray"), false,
                             !project.areaID.has_value()});
    move.children.back().action = [this, id] { m_store.moveProject(id, std::optional<QUuid>()); };
    items.push_back(std::move(move));

    // A remote project's path is a path on its server: nothing here to reveal or open.
    const size_t folderGroup = items.size();
    if (!project.isRemote()) {
        items.push_back({QStringLiteral("reveal"), QStringLiteral("Show in File Manager"),
                         QStringLiteral("folder.badge.gearshape")});
        items.back().action = [path = project.path] { AppActions::revealInFileManager(path); };
    }
    items.push_back({QStringLiteral("copy"), QStringLiteral("Copy Path"), QStringLiteral("doc.on.doc")});
    items.back().action = [path = project.path] {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(path);
    };
    if (!project.isRemote()) {
        items.push_back({QStringLiteral("terminal"), QStringLiteral("Open in Terminal"), QStringLiteral("terminal")});
        items.back().action = [project] { AppActions::openInTerminalApp(project); };
    }
    // An index is kept because push_back may move the items and leave a pointer dangling. Four
    // items come before the group, so this is items[4]: the reveal entry for a local project, the
    // copy entry for a remote one.
    items[folderGroup].separatorBefore = true;

    items.push_back({QStringLiteral("close"), QStringLiteral("Close All Sessions"), QStringLiteral("xmark.circle")});
    items.back().separatorBefore = true;
    items.back().action = [this, project] { m_terminals.closeAll(project); };
    items.push_back({QStringLiteral("remove"), QStringLiteral("Remove Project"), QStringLiteral("trash")});
    items.back().separatorBefore = true;
    items.back().isDestructive = true;
    // Goes through requestRemoval() instead of the store, so that running work or unsaved files
    // lead to a question first.
    items.back().action = [this, project] { requestRemoval(project); };
    return items;
}

std::vector<SidebarMenuItem> SidebarModel::projectMenu(const Project& project)
{
    std::vector<SidebarMenuItem> items = projectMenuItems(project);
    // The server entry is for local projects and needs at least one host to move to; otherwise the
    // base menu is returned as it is.
    if (project.isRemote() || HostRegistry::shared().hosts.empty())
        return items;
    // The entry is found by its id, so this keeps working when items are added or reordered in
    // projectMenuItems().
    const auto move = std::find_if(items.begin(), items.end(),
                                   [](const SidebarMenuItem& item) { return item.id == QLatin1String("move"); });
    if (move == items.end())
        return items;
    SidebarMenuItem toServer {QStringLiteral("moveToServer"), QStringLiteral("Move to Server…"),
                              QStringLiteral("server.rack")};
    toServer.action = [this, project] { m_store.setMovingProject(project); };
    // The insertion invalidates `move`, so it must not be used afterwards. Separators are stored
    // in the items themselves and stay with them when the later ones shift.
    items.insert(move + 1, std::move(toServer));
    return items;
}

const QStringList& SidebarModel::areaSymbols()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QStringList symbols {
        QStringLiteral("square.stack.3d.up"), QStringLiteral("briefcase"), QStringLiteral("house"),
        QStringLiteral("flask"),              QStringLiteral("hammer"),    QStringLiteral("sparkles"),
        QStringLiteral("book"),               QStringLiteral("cart"),      QStringLiteral("bolt"),
        QStringLiteral("globe")};
    return symbols;
}

std::vector<SidebarMenuItem> SidebarModel::areaMenu(const Area& area)
{
    const QUuid id = area.id;
    std::vector<SidebarMenuItem> items;
    items.push_back({QStringLiteral("rename"), QStringLiteral("Rename…"), QStringLiteral("pencil")});
    items.back().action = [this, area] {
        renameText = area.name;
        m_renamingArea = area;
        Q_EMIT presentationChanged();
    };
    SidebarMenuItem icon {QStringLiteral("icon"), QStringLiteral("Icon"), area.symbol};
    for (const QString& symbol : areaSymbols()) {
        // The symbol's name serves as id, label and picture at once, and the entry for the area's
        // current symbol is marked.
        icon.children.push_back({symbol, symbol, symbol, symbol == area.symbol});
        icon.children.back().action = [this, id, symbol] { m_store.setAreaSymbol(symbol, id); };
    }
    items.push_back(std::move(icon));
    items.push_back({QStringLiteral("add"), QStringLiteral("Add Project Here…"), QStringLiteral("folder.badge.plus")});
    items.back().separatorBefore = true;
    items.back().isDisabled = !canChangeProjects();
    items.back().action = [this, id] {
        // The target area is stored before the sheet is presented, so the sheet does not open with
        // the area of an earlier request.
        m_store.addLocalProjectAreaID = id;
        m_store.setPresentingAddLocalProject(true);
    };
    items.push_back({QStringLiteral("addRemote"), QStringLiteral("Add Remote Project Here…"),
                     QStringLiteral("server.rack")});
    items.back().action = [this, id] {
        m_store.addRemoteProjectAreaID = id;
        m_store.setPresentingAddRemoteProject(true);
    };
    items.push_back({QStringLiteral("delete"), QStringLiteral("Delete Area"), QStringLiteral("trash")});
    items.back().separatorBefore = true;
    items.back().isDestructive = true;
    items.back().action = [this, id] { m_store.removeArea(id); };
    return items;
}

// ---- Bottom bar and sheets ----------------------------------------------------------------

std::optional<QUuid> SidebarModel::currentAreaID() const
{
    // The result is none in three cases that callers can't tell apart: nothing selected, a
    // selected id the store doesn't know, and a project outside an area. For adding a project,
    // they all mean no area.
    const auto selected = m_store.selectedProjectID();
    const auto project = selected ? m_store.project(*selected) : std::nullopt;
    return project ? project->areaID : std::nullopt;
}

bool SidebarModel::canChangeProjects() const
{
    return !m_store.isReadOnly();
}

void SidebarModel::addProject()
{
    // Checked here too, so a caller that skipped canChangeProjects() gets no sheet that a
    // read-only store couldn't serve.
    if (!canChangeProjects())
        return;
    m_store.addLocalProjectAreaID = currentAreaID();
    m_store.setPresentingAddLocalProject(true);
}

void SidebarModel::addRemoteProject()
{
    if (!canChangeProjects())
        return;
    m_store.addRemoteProjectAreaID = currentAreaID();
    m_store.setPresentingAddRemoteProject(true);
}

void SidebarModel::newArea()
{
    if (!canChangeProjects())
        return;
    // Drops the name left over from the last time, so the sheet starts empty.
    newAreaName.clear();
    m_store.setPresentingNewArea(true);
}

void SidebarModel::saveProjectRename(const QString& name)
{
    // The name is passed on as typed; unlike saveNewArea(), nothing is trimmed here. Without a
    // pending rename the store is left alone.
    if (m_renamingProject)
        m_store.rename(m_renamingProject->id, name);
    endRename();
}

void SidebarModel::saveAreaRename(const QString& name)
{
    if (m_renamingArea)
        m_store.renameArea(m_renamingArea->id, name);
    endRename();
}

void SidebarModel::endRename()
{
    // Makes repeated calls quiet: after a save has ended the rename, another call from a closing
    // sheet emits no second signal.
    if (!m_renamingProject && !m_renamingArea)
        return;
    m_renamingProject.reset();
    m_renamingArea.reset();
    Q_EMIT presentationChanged();
}

void SidebarModel::saveNewArea(const QString& name)
{
    const QString trimmed = name.trimmed();
    // A blank name adds nothing, yet the sheet is closed below all the same. Write access is
    // checked again because it may have changed since newArea() opened the sheet.
    if (!trimmed.isEmpty() && canChangeProjects()) {
        // The list is copied, extended and written back whole, so the new area comes last. A name
        // typed as "  Work " is stored as "Work".
        std::vector<Area> areas = m_store.areas();
        areas.push_back(Area {QUuid::createUuid(), trimmed, QStringLiteral("square.stack.3d.up"), TintColor::gray, false});
        m_store.setAreas(std::move(areas));
    }
    m_store.setPresentingNewArea(false);
}

// ---- Removing a project ----------------------------------------------------------------------

std::optional<SidebarRemovalQuestion> SidebarModel::removalQuestion(const Project& project) const
{
    const QSet<QString> dirty = EditorRegistry::shared().dirtyPaths(EditorRegistry::hostID(project));
    // The dirty set covers the project's whole host, so it is narrowed to the project's own editor
    // files. With a, b and c dirty and the project listing a and d, the count is 1.
    const int unsaved = int(std::count_if(project.editorFiles.begin(), project.editorFiles.end(),
                                          [&](const QString& path) { return dirty.contains(path); }));
    const int terminals = m_terminals.liveCount(project);
    const int agents = HarnessSession::workingCount(project.id);
    // None means that nothing would be lost, and requestRemoval() then removes the project without
    // asking.
    if (unsaved == 0 && terminals == 0 && agents == 0)
        return std::nullopt;

    // Each nonzero count adds a sentence. Two unsaved files and one terminal give "2 files have
    // unsaved changes. 1 terminal session is still running." followed by the closing sentence.
    QStringList sentences;
    if (unsaved > 0)
        sentences << QString::number(unsaved)
                + (unsaved == 1 ? QStringLiteral(" file has unsaved changes.") : QStringLiteral(" files have unsaved changes."));
    if (terminals > 0)
        sentences << QString::number(terminals)
                + (terminals == 1 ? QStringLiteral(" terminal session is still running.")
                                  : QStringLiteral(" terminal sessions are still running."));
    if (agents > 0)
        sentences << QString::number(agents)
                + (agents == 1 ? QStringLiteral(" agent is still working.") : QStringLiteral(" agents are still working."));
    sentences << QStringLiteral("Removing the project ends them; its folder stays on disk.");
    return SidebarRemovalQuestion {QStringLiteral("Remove “%1”?").arg(project.name), sentences.join(QLatin1Char(' '))};
}

void SidebarModel::requestRemoval(const Project& project)
{
    if (!removalQuestion(project)) {
        m_store.removeProject(project.id);
        return;
    }
    // A copy of the project waits here until confirmRemoval() or cancelRemoval() takes it out; the
    // store is not touched before that.
    m_pendingRemoval = project;
    Q_EMIT presentationChanged();
}

void SidebarModel::confirmRemoval()
{
    // Taking the project out and clearing the member in one step means that a second confirmation
    // finds nothing and can't start the removal twice.
    if (const auto project = std::exchange(m_pendingRemoval, std::nullopt)) {
        // Unsaved edits are saved or dropped first, or the project stays.
        AppActions::settleUnsavedDocuments(EditorRegistry::hostID(*project), project->editorFiles, this,
                                           [this, id = project->id] { m_store.removeProject(id); });
        // Emitted whether or not the project ends up removed, because the pending question is gone
        // in either case.
        Q_EMIT presentationChanged();
    }
}

void SidebarModel::cancelRemoval()
{
    // The signal is sent only if a question was pending, so cancelling after a confirmation has no
    // effect.
    if (std::exchange(m_pendingRemoval, std::nullopt))
        Q_EMIT presentationChanged();
}

} // namespace mirovanti
