/*
 * Keeps a scrolling column of phase sections, with at most one open task detail, in step with the
 * store's plan. Changes to the plan, the store's selection, presence or the view's own settings
 * lead to refresh. It updates the sections first and places the detail last, since that step has
 * to find the task's row. Row actions change the selection or the store and don't touch the rows
 * themselves. Sections and the detail are reused by id, so their widgets last across redraws.
 */
#include "app/Views/TaskViews/TaskListView.h"

#include "app/Team/TeamPresence.h"
#include "app/Views/TeamPresence/TeamPresencePopover.h"
#include "app/Widgets/BareScrollArea.h"
#include "app/Views/TaskViews/TaskDetailView.h"
#include "app/Views/TaskViews/TaskViewParts.h"

#include <QMenu>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mirovanti {

TaskListView::TaskListView(TaskStore& store, TintColor tint, bool hidesDone, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_tint(tint)
    , m_hidesDone(hidesDone)
    , m_actions(std::move(actions))
{
    // Settled before the refresh at the end, which already reads the selection.
    m_actions.selection = m_actions.selection.orStore(store);
    m_rowActions.click = [this](const QString& taskID) {
        // With A selected, a click on A clears the selection and so closes the detail, while a
        // click on B selects B.
        m_actions.selection.set(m_actions.selection.get() == taskID ? std::nullopt : std::optional(taskID));
    };
    // Selects without toggling, so opening a task that is already selected doesn't close it.
    m_rowActions.open = [this](const QString& taskID) { m_actions.selection.set(taskID); };
    m_rowActions.menu = [this](const QString& taskID, const QPoint& at) { openRowMenu(taskID, at); };
    m_rowActions.advance = [this](const QString& taskID) { m_store.advanceStatus(taskID); };
    m_rowActions.setStatus = [this](const QString& taskID, TaskStatus status) { m_store.setStatus(status, taskID); };
    m_rowActions.presence = [this](TaskRowLine& line) {
        if (m_presence)
            TeamPresencePopover::open(*m_presence, &line);
    };

    m_content = new QWidget;
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(16, 14, 16, 14);
    m_column->setSpacing(16);
    auto* addPhaseLine = new QWidget(m_content);
    auto* addPhaseLayout = new QVBoxLayout(addPhaseLine);
    addPhaseLayout->setContentsMargins(0, 2, 0, 0);
    m_addPhase = new TaskPlainAction(
        QStringLiteral("plus"), 11, QStringLiteral("Add phase"), systemFont(11, QFont::Medium), {}, addPhaseLine);
    addPhaseLayout->addWidget(m_addPhase, 0, Qt::AlignLeft);
    connect(m_addPhase, &QAbstractButton::clicked, this, [this] { m_store.addPhase(QStringLiteral("New Phase")); });
    // This line and the stretch stay at the end of the column, because refresh inserts the
    // sections from index 0.
    m_column->addWidget(addPhaseLine);
    m_column->addStretch(1);
    m_scroll = bareScrollArea(m_content, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);

    connect(&store, &TaskStore::planChanged, this, &TaskListView::refresh);
    connect(&store, &TaskStore::selectedTaskIDChanged, this, &TaskListView::refresh);
    refresh();
}

void TaskListView::setHidesDone(bool hidesDone)
{
    if (hidesDone == m_hidesDone)
        return;
    m_hidesDone = hidesDone;
    refresh();
}

void TaskListView::setMeetHighlights(const QSet<QString>& taskIDs, const QString& label, bool reduceMotion)
{
    if (taskIDs == m_meetHighlighted && label == m_meetLabel && reduceMotion == m_meetReduceMotion)
        return;
    m_meetHighlighted = taskIDs;
    m_meetLabel = label;
    m_meetReduceMotion = reduceMotion;
    refresh();
}

QList<TaskPhaseSection*> TaskListView::sections() const
{
    QList<TaskPhaseSection*> sections;
    for (const QString& id : m_order)
        sections << m_sections.value(id);
    return sections;
}

TaskRowLine* TaskListView::row(const QString& taskID) const
{
    // Collapsed sections are searched too, as they keep their rows. Null means the task is not in
    // the plan or is hidden as done.
    for (TaskPhaseSection* section : m_sections)
        if (TaskRowLine* line = section->row(taskID))
            return line;
    return nullptr;
}

void TaskListView::watchPresence()
{
    // While a connection is held the search ends here, so its changed signal isn't connected
    // twice. Until there is one, each refresh looks again.
    if (m_presence)
        return;
    // The project's presence connection, once the project has opened one.
    m_presence = TeamPresence::existing(m_store.projectID());
    if (m_presence)
        connect(m_presence, &TeamPresence::changed, this, &TaskListView::refresh);
}

void TaskListView::refresh()
{
    watchPresence();
    const TaskPlan& plan = m_store.plan();
    // Holds plain pointers to the plan and the presence map, so it serves this pass only and must
    // not be kept.
    TaskListContext context { &plan, m_actions.selection.get(), m_hidesDone,
        m_presence ? &m_presence->tasks() : nullptr, m_meetHighlighted, m_meetLabel, m_meetReduceMotion };
    QStringList order;
    for (const TaskPhase& phase : plan.phases) {
        if (order.contains(phase.id))
            continue; // one section per id
        order << phase.id;
        TaskPhaseSection*& section = m_sections[phase.id];
        if (!section)
            section = new TaskPhaseSection(m_store, phase.id, m_tint, m_rowActions, m_content);
        section->show(phase, context);
    }
    for (auto it = m_sections.begin(); it != m_sections.end();) {
        if (order.contains(it.key())) {
            ++it;
            continue;
        }
        // An open detail is lifted out before its section is retired, which also hides it.
        // placeDetail shows it again if the task has a row in another phase, as when it was moved
        // and its old phase deleted.
        if (m_detailFrame && it.value()->isAncestorOf(m_detailFrame))
            m_detailFrame->setParent(m_content); // kept until placed again or closed
        retireWidget(it.value());
        it = m_sections.erase(it);
    }
    // The layout is touched only when the phases or their order changed. Reinserting from 0 leaves
    // the add-phase line and the stretch behind the sections.
    if (order != m_order) {
        for (const QString& id : order)
            m_column->removeWidget(m_sections.value(id));
        for (int index = 0; index < order.size(); ++index)
            m_column->insertWidget(index, m_sections.value(order[index]));
        m_order = order;
    }
    placeDetail();
}

void TaskListView::placeDetail()
{
    const std::optional<QString> selected = m_actions.selection.get();
    const std::optional<ProjectTask> task = selected ? m_store.plan().task(*selected) : std::nullopt;
    // A selected task can lack a row, such as a done one while done tasks are hidden. Its detail
    // closes but the selection stays, so the detail comes back with the row.
    const bool shown = task && row(task->id);
    // The frame is replaced only for a different task. For the same one setTask updates the detail
    // in place, so a board change doesn't take away the field being typed in.
    if (m_detailFrame && (!shown || !m_detail || m_detail->taskID() != task->id)) {
        retireWidget(m_detailFrame);
        m_detailFrame = nullptr;
        m_detail = nullptr;
    }
    if (!shown)
        return;
    if (!m_detailFrame) {
        m_detailFrame = new QWidget(m_content);
        auto* inset = new QVBoxLayout(m_detailFrame);
        inset->setContentsMargins(26, 4, 2, 4); // 6 below the row, less the rows' own 2
        const QString taskID = task->id;
        TaskDetailView::Actions actions;
        actions.openFile = m_actions.openFile;
        // Looks the task up when the action runs, since the copy the detail was built from may be
        // out of date by then. If the task has gone, nothing happens.
        actions.breakDown = [this, taskID] {
            if (const std::optional<ProjectTask> current = m_store.plan().task(taskID); current && m_actions.breakDown)
                m_actions.breakDown(*current);
        };
        actions.remove = [this, taskID] {
            // Cleared first, so no refresh after the removal finds a selected id that the plan has
            // lost.
            m_actions.selection.set(std::nullopt);
            m_store.removeTask(taskID);
        };
        m_detail = new TaskDetailView(m_store, *task, m_tint, actions, m_detailFrame);
        inset->addWidget(m_detail);
    } else {
        m_detail->setTask(*task);
    }
    // The section with the row takes the frame in, and one that held it before lets it go.
    for (TaskPhaseSection* section : m_sections)
        section->placeDetail(m_detailFrame, section->row(task->id) ? std::optional(task->id) : std::nullopt);
}

QMenu* TaskListView::openRowMenu(const QString& taskID, const QPoint& globalPos)
{
    const std::optional<QString> ownPhase = m_store.plan().phaseID(taskID);
    QMenu* menu = TaskPaint::popupMenu();
    for (TaskStatus status : { TaskStatus::todo, TaskStatus::doing, TaskStatus::blocked, TaskStatus::done })
        menu->addAction(TaskPaint::menuIcon(symbol(status), palette()), label(status), this,
            [this, status, taskID] { m_store.setStatus(status, taskID); });
    menu->addSeparator();
    QMenu* move = menu->addMenu(QStringLiteral("Move to Phase"));
    // A task found in no phase has an empty ownPhase, which differs from each id, so all phases
    // are offered. The action keeps its own copy of the phase id, as the plan can change while the
    // menu is open.
    for (const TaskPhase& phase : m_store.plan().phases)
        if (phase.id != ownPhase)
            move->addAction(menuTitle(phase.title), this,
                [this, taskID, phaseID = phase.id] { m_store.moveTask(taskID, phaseID); });
    menu->addAction(
        TaskPaint::menuIcon(QStringLiteral("sparkle"), palette()), QStringLiteral("Break Down"), this, [this, taskID] {
            if (const std::optional<ProjectTask> task = m_store.plan().task(taskID); task && m_actions.breakDown)
                m_actions.breakDown(*task);
        });
    menu->addSeparator();
    // The selection is left as it is. If this task's detail is open, placeDetail closes it once
    // the plan no longer has the task.
    menu->addAction(QStringLiteral("Delete"), this, [this, taskID] { m_store.removeTask(taskID); });
    menu->popup(globalPos);
    return menu;
}

TaskDetailView* TaskListView::detail() const
{
    // Null while no detail is open. Selecting another task replaces the view, so the pointer
    // should not be kept across a refresh.
    return m_detail;
}

} // namespace mirovanti
