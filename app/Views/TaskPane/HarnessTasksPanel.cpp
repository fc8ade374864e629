/*
 * Keeps a compact tasks card in step with a shared TaskStore. Store signals, setting changes and
 * the card's own selection all end in refresh(), which looks up the selected task, then has the
 * header and the body rebuilt only when what they stand for has changed. m_headerFor and
 * m_shownBody remember what was last built; resetting m_headerFor forces a new header. The style
 * and hide-finished buttons write a shared setting and leave the widgets alone, and the change
 * comes back through the settings' signal.
 */
#include "app/Views/TaskPane/HarnessTasksPanel.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Harness/Session/HarnessPanels.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Store/ProjectStore.h"
#include "app/Style/SystemStyle.h"
#include "app/Tasks/TaskFileTarget.h"
#include "app/Tasks/TaskStore.h"
#include "app/Tasks/TaskViewSettings.h"
#include "app/Views/Meet/MeetTaskMarks.h"
#include "app/Views/TaskPane/TaskPaneButtons.h"
#include "app/Views/TaskPane/TaskPaneView.h"
#include "app/Views/TaskViews/TaskBoardView.h"
#include "app/Views/TaskViews/TaskDetailView.h"
#include "app/Views/TaskViews/TaskListView.h"
#include "app/Views/TaskViews/TaskStyleSwitch.h"
#include "app/Views/TaskViews/TaskViewParts.h"
#include "app/Views/TerminalCard/SideCardFrame.h"
#include "app/Widgets/BareScrollArea.h"
#include "app/Widgets/SymbolButton.h"
#include "core/Foundation/ReceivedFuture.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// Handed to the strip's parts as a function and not as a colour, so that TaskTextButton, for one,
// asks for it with its current palette at each paint and follows a palette change.
QColor tasksCardOrange(const QPalette& palette)
{
    return systemColor(TintColor::orange, palette);
}

// The read-error strip's ground: orange, faintly.
class TasksCardStrip : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Qt paints a parent before its children, so the symbol, text and button stand on top of this
    // ground.
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), withOpacity(tasksCardOrange(palette()), 0.1));
    }
};

} // namespace

// The frame, the strip and the body holder are built once and stay; the header and whatever lies
// in the holder are left to refresh(), called last so that the card is complete before it is first
// shown. The project is kept as a copy, but both stores are references and must outlive the panel.
HarnessTasksPanel::HarnessTasksPanel(
    ProjectStore& store, const Project& project, PanelBinding isExpanded, PanelBinding isWide, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_project(project)
    , m_isExpanded(std::move(isExpanded))
    , m_isWide(std::move(isWide))
    , m_tasks(TaskStore::store(project))
    , m_frame(new SideCardFrame(this))
{
    setAccessibleName(QStringLiteral("Tasks"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(m_frame);

    m_strip = new TasksCardStrip(m_frame);
    auto* strip = new QHBoxLayout(m_strip);
    strip->setContentsMargins(10, 5, 10, 5);
    strip->setSpacing(6);
    strip->addWidget(
        new TaskSymbol(QStringLiteral("exclamationmark.triangle.fill"), 10, tasksCardOrange, m_strip), 0,
        Qt::AlignVCenter);
    strip->addWidget(new TaskText(QStringLiteral("Tasks couldn't be read"), systemFont(11), tasksCardOrange, m_strip),
        1, Qt::AlignVCenter);
    m_retry = new TaskTextButton(QStringLiteral("Retry"), systemFont(11, QFont::Medium), tasksCardOrange, m_strip);
    // The strip isn't hidden here: it goes when a later refresh() finds no load error in the
    // store.
    connect(m_retry, &QAbstractButton::clicked, this, [this] { m_tasks.load(); });
    strip->addWidget(m_retry, 0, Qt::AlignVCenter);
    m_frame->body()->addWidget(m_strip);

    m_bodyHolder = new QWidget(m_frame);
    // showBody() casts this layout back to QVBoxLayout without a check, so a change of its type
    // has to be made there too.
    auto* body = new QVBoxLayout(m_bodyHolder);
    body->setContentsMargins(0, 0, 0, 0);
    m_frame->body()->addWidget(m_bodyHolder, 1);

    connect(&m_tasks, &TaskStore::planChanged, this, &HarnessTasksPanel::refresh);
    connect(&m_tasks, &TaskStore::loadErrorChanged, this, &HarnessTasksPanel::refresh);
    // The settings object also reports keys that other views use, such as the Tasks pane's; those
    // are let pass.
    connect(&TaskViewSettings::shared(), &TaskViewSettings::changed, this, [this](const QString& key) {
        if (key == TaskViewSettings::cardStyleKey || key == TaskViewSettings::cardHidesDoneKey) {
            // The header is keyed by the shown task alone, which a setting doesn't alter. Without
            // the reset rebuildHeader() would return early and leave the old eye symbol and style
            // switch standing.
            m_headerFor.reset();
            refresh();
        }
    });
    refresh();
}

// Handing over the same values again costs no refresh. They are kept in the panel and not just
// passed on, so a list or board built later, after a visit to a task's detail for instance, gets
// its marks too.
void HarnessTasksPanel::setMeetHighlights(const QSet<QString>& taskIDs, const QString& label, bool reduceMotion)
{
    if (taskIDs == m_meetHighlighted && label == m_meetLabel && reduceMotion == m_meetReduceMotion)
        return;
    m_meetHighlighted = taskIDs;
    m_meetLabel = label;
    m_meetReduceMotion = reduceMotion;
    refresh();
}

// The wide toggle reads its flag once, when the header is built, so the header has to be built
// anew to show another value.
void HarnessTasksPanel::bindingsChanged()
{
    m_headerFor.reset();
    refresh();
}

// isVisibleTo(this) asks whether the chip would show if the panel did, so a panel that is itself
// hidden still answers by the chip's own state. The list's header has no chip at all and gives
// null.
QWidget* HarnessTasksPanel::meetChip() const
{
    return m_meetChip && m_meetChip->isVisibleTo(this) ? m_meetChip : nullptr;
}

// Null while another body is shown; the same goes for the two getters below.
TaskListView* HarnessTasksPanel::listView() const
{
    return m_list.data();
}

TaskBoardView* HarnessTasksPanel::boardView() const
{
    return m_board.data();
}

TaskDetailView* HarnessTasksPanel::detailView() const
{
    return m_detail.data();
}

// With 12 tasks of which 5 are done this gives 7.
int HarnessTasksPanel::openCount(const TaskPlan& plan)
{
    return plan.totalCount() - plan.doneCount();
}

// Static, so it works from its arguments without a panel. The file is opened in the project's
// editor first, then the editor panel of the project's session is brought up to show it.
void HarnessTasksPanel::openFile(ProjectStore& store, const Project& project, const QString& entry)
{
    const std::optional<QString> path = taskFileTarget(project, entry);
    if (!path)
        return;
    store.openEditorFile(*path, project.id);
    HarnessPanels::shared().open(HarnessPanels::Panel::editor, HarnessSession::session(project).id);
}

// No id means back to the list. The id isn't checked here, since refresh() looks it up in the plan
// each time. A new body retires the old one, so calls that come from a row or a card are queued by
// showBody().
void HarnessTasksPanel::select(const std::optional<QString>& taskID)
{
    m_selectedTaskID = taskID;
    refresh();
}

// Selecting comes before the focus, so that the new task's detail, with its title field, is up
// when the focus is asked for. If the store gives no id, the card stays as it was.
void HarnessTasksPanel::newTask()
{
    // Before the board's first answer the store refuses edits: the task is added once it is in.
    receivedBy(this, m_tasks.answered()).then(this, [this] {
        if (const std::optional<QString> id = m_tasks.addTaskAnywhere(QStringLiteral("New task"))) {
            select(id);
            TaskDetailView::focusTitleSoon(*id);
        }
    });
}

// The header and body builders return early when their key is unchanged, so the lines after them
// are what brings standing widgets up to date. Renaming the shown task, for example, changes
// neither key: the new name arrives through setText() and setTask() alone. The builders must run
// first, as they set the pointers tested here.
void HarnessTasksPanel::refresh()
{
    const TaskPlan& plan = m_tasks.plan();
    // An id whose task left the board shows the list again, and the task's detail if it comes back.
    const std::optional<ProjectTask> shown = m_selectedTaskID ? plan.task(*m_selectedTaskID) : std::nullopt;
    const std::optional<QString> shownID = shown ? std::optional(shown->id) : std::nullopt;
    rebuildHeader(shownID);
    if (m_title && shown)
        m_title->setText(shown->title);
    // The chip exists only in a task's header, where it is built hidden; here it is shown if the
    // task is among the marked ones.
    if (m_meetChip)
        m_meetChip->setVisible(shown && m_meetHighlighted.contains(shown->id));
    const std::optional<QString>& error = m_tasks.loadError();
    m_strip->setVisible(bool(error));
    m_strip->setToolTip(error ? plainToolTip(*error) : QString());

    // A shown task goes before both styles, and the style counts only when there are tasks. A plan
    // that has phases but not one task is empty here, as the test is on the number of tasks.
    Body body = Body::empty;
    if (shown)
        body = Body::detail;
    else if (plan.totalCount() > 0)
        body = TaskViewSettings::shared().style(TaskViewSettings::cardStyleKey) == TaskViewStyle::board ? Body::board
                                                                                                        : Body::list;
    showBody(body, shownID);
    if (m_detail && shown)
        m_detail->setTask(*shown);
    const bool hidesDone = TaskViewSettings::shared().flag(TaskViewSettings::cardHidesDoneKey, false);
    // A list or board that stayed was built with an earlier flag, and a new one hasn't been given
    // the highlights, so both are handed over at each refresh.
    if (m_list) {
        m_list->setHidesDone(hidesDone);
        m_list->setMeetHighlights(m_meetHighlighted, m_meetLabel, m_meetReduceMotion);
    }
    if (m_board) {
        m_board->setHidesDone(hidesDone);
        m_board->setMeetHighlights(m_meetHighlighted, m_meetLabel, m_meetReduceMotion);
    }
    // The titles aren't filtered by the hide-finished flag, so the note can name tasks that the
    // card leaves out.
    QStringList titles;
    for (const ProjectTask& task : plan.allTasks())
        titles << task.title;
    Diagnostics::note(QStringLiteral("tasksCard"),
        shown ? QStringLiteral("task ") + shown->title
              : (body == Body::empty ? QStringLiteral("No tasks yet")
                                     : toString(TaskViewSettings::shared().style(TaskViewSettings::cardStyleKey))
                      + QStringLiteral(": ") + titles.join(QStringLiteral(", "))));
}

// An optional within an optional: the outer one empty means that a header must be built whatever
// is shown, the inner one empty stands for the list's header. That is why the first refresh builds
// a header although no task is selected.
void HarnessTasksPanel::rebuildHeader(const std::optional<QString>& shownTask)
{
    if (m_headerFor && *m_headerFor == shownTask)
        return;
    m_headerFor = shownTask;
    // The old parts go with the header, so the pointers to those that may not be built again are
    // cleared at once. m_newTask, m_wide and m_fold need no clearing: both branches lead on to the
    // lines that assign them.
    m_frame->clearHeader();
    m_styleSwitch = nullptr;
    m_hideDone = nullptr;
    m_back = nullptr;
    m_title = nullptr;
    m_meetChip = nullptr;
    QWidget* header = m_frame->headerWidget();
    const QColor tint = systemColor(m_project.tint, palette());
    if (shownTask) {
        m_back = m_frame->addGlyphButton(
            QStringLiteral("chevron.left"), QStringLiteral("Back to tasks"), [this] { select(std::nullopt); }, 10);
        m_back->setAccessibleName(QStringLiteral("Back to tasks"));
        m_title = new TaskText(QString(), systemFont(12, QFont::Medium),
            [](const QPalette& palette) { return labelColor(LabelLevel::primary, palette); }, header);
        m_title->setMinimumWidth(20);
        // Ignored makes the layout disregard the title's own width. With the stretch of 1 it takes
        // the room the other parts leave, down to 20 pixels, so a long title doesn't press the
        // card wider.
        m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        m_frame->header()->addWidget(m_title, 1);
        m_meetChip = new MeetAgentTaskChipView(QStringLiteral("Added in Meet"), header);
        m_meetChip->hide();
        m_frame->header()->addWidget(m_meetChip, 0, Qt::AlignVCenter);
    } else {
        m_frame->header()->addWidget(new TaskSymbol(QStringLiteral("checklist"), 12,
                                         [](const QPalette& palette) { return labelColor(LabelLevel::secondary, palette); },
                                         header),
            0, Qt::AlignVCenter);
        m_frame->header()->addWidget(new TaskText(QStringLiteral("Tasks"), systemFont(12, QFont::Medium),
            [](const QPalette& palette) { return labelColor(LabelLevel::primary, palette); }, header));
        m_styleSwitch = new TaskStyleSwitch(TaskViewSettings::shared().style(TaskViewSettings::cardStyleKey), header);
        // Only the setting is written; the card changes when the settings report it back.
        connect(m_styleSwitch, &TaskStyleSwitch::chosen, this,
            [](TaskViewStyle style) { TaskViewSettings::shared().setStyle(TaskViewSettings::cardStyleKey, style); });
        m_frame->header()->addWidget(m_styleSwitch, 0, Qt::AlignVCenter);
        const bool hiding = TaskViewSettings::shared().flag(TaskViewSettings::cardHidesDoneKey, false);
        // The click writes the opposite of the flag as it was when the button was built. That
        // stays right because a change of the flag resets the header and so makes a new button.
        m_hideDone = m_frame->addGlyphButton(hiding ? QStringLiteral("eye.slash") : QStringLiteral("eye"),
            hiding ? QStringLiteral("Show finished tasks") : QStringLiteral("Hide finished tasks"), [hiding] {
                TaskViewSettings::shared().setFlag(TaskViewSettings::cardHidesDoneKey, !hiding);
            });
        if (hiding)
            m_hideDone->setTint(tint);
    }
    // From here on both headers are alike.
    m_frame->addGap();
    m_newTask = m_frame->addGlyphButton(QStringLiteral("plus"), QStringLiteral("New task"), [this] { newTask(); });
    m_wide = m_frame->addWidenToggle(m_isWide.get(), QStringLiteral("Give Tasks most of the pane"), tint,
        [this](bool wide) { m_isWide.set(wide); });
    m_fold = m_frame->addFoldButton(QStringLiteral("Fold away"), [this] { m_isExpanded.set(false); });
}

// The detail view and the empty state's button aren't retired by themselves: they lie inside
// m_detailScroll and m_empty and go with them. The pointers are cleared right away, so the getters
// don't hand out a part that is on its way out.
void HarnessTasksPanel::clearBody()
{
    for (QWidget* part : std::initializer_list<QWidget*> {m_empty, m_list, m_board, m_detailScroll})
        if (part)
            retireWidget(part);
    m_empty = nullptr;
    m_list = nullptr;
    m_board = nullptr;
    m_detail = nullptr;
    m_detailScroll = nullptr;
    m_emptyNewTask = nullptr;
}

// The key is the kind of body with the task's id, empty for all but a detail. A plan change that
// leaves a list a list keeps the widget, while going from one task's detail to another's builds a
// new one. For a detail the id must be in the plan, as refresh() sees to, because it and the task
// are read without a test.
void HarnessTasksPanel::showBody(Body body, const std::optional<QString>& shownTask)
{
    const std::pair<Body, QString> key {body, shownTask.value_or(QString())};
    if (m_shownBody == key)
        return;
    m_shownBody = key;
    clearBody();
    auto* holder = static_cast<QVBoxLayout*>(m_bodyHolder->layout());
    // A list or board stands only while no task is shown, so the getter has no selection to
    // report; a choice made there becomes the card's own.
    const TaskSelection selection {[] { return std::optional<QString>(); },
        [this](const std::optional<QString>& taskID) {
            // Queued: the row or card that was clicked goes with the list.
            QMetaObject::invokeMethod(this, [this, taskID] { select(taskID); }, Qt::QueuedConnection);
        }};
    const auto openFile = [this](const QString& entry) { HarnessTasksPanel::openFile(m_store, m_project, entry); };
    const auto breakDown = [this](const ProjectTask& task) { TaskPaneView::breakDown(m_store, m_project, task); };
    const bool hidesDone = TaskViewSettings::shared().flag(TaskViewSettings::cardHidesDoneKey, false);
    switch (body) {
    case Body::detail: {
        const std::optional<ProjectTask> task = m_tasks.plan().task(*shownTask);
        const QString taskID = task->id;
        TaskDetailView::Actions actions;
        actions.openFile = openFile;
        // The task is looked up again at the click, so the planner gets it as it is then and not
        // as it was when the detail was built; a task gone meanwhile does nothing.
        actions.breakDown = [this, taskID, breakDown] {
            if (const std::optional<ProjectTask> current = m_tasks.plan().task(taskID))
                breakDown(*current);
        };
        actions.remove = [this, taskID] {
            m_tasks.removeTask(taskID);
            // Clearing the id matters beside the removal: refresh() keeps an id whose task is
            // gone, and would open the detail again if the task came back.
            QMetaObject::invokeMethod(this, [this] { select(std::nullopt); }, Qt::QueuedConnection);
        };
        auto* content = new QWidget;
        auto* inset = new QVBoxLayout(content);
        inset->setContentsMargins(12, 10, 12, 12);
        m_detail = new TaskDetailView(m_tasks, *task, m_project.tint, actions, content);
        m_detail->setFramed(false);
        inset->addWidget(m_detail);
        // Keeps a short detail at the top instead of spread over the height.
        inset->addStretch(1);
        QScrollArea* scroll = bareScrollArea(content, m_bodyHolder);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_detailScroll = scroll;
        holder->addWidget(scroll);
        break;
    }
    case Body::list:
        m_list = new TaskListView(m_tasks, m_project.tint, hidesDone, {openFile, breakDown, selection}, m_bodyHolder);
        holder->addWidget(m_list);
        break;
    case Body::board:
        m_board = new TaskBoardView(m_tasks, m_project.tint, hidesDone, {openFile, breakDown, selection}, m_bodyHolder);
        holder->addWidget(m_board);
        break;
    case Body::empty: {
        m_empty = new QWidget(m_bodyHolder);
        auto* column = new QVBoxLayout(m_empty);
        column->setSpacing(8);
        column->addStretch(1);
        column->addWidget(new TaskText(QStringLiteral("No tasks yet"), systemFont(12),
                              [](const QPalette& palette) { return labelColor(LabelLevel::secondary, palette); },
                              m_empty),
            0, Qt::AlignHCenter);
        // A copy, so that the colour functions need nothing of the panel when they are called at
        // paint time.
        const TintColor tintColor = m_project.tint;
        const TaskColor tint = [tintColor](const QPalette& palette) { return systemColor(tintColor, palette); };
        m_emptyNewTask = new TaskFilledButton(QStringLiteral("plus"), QStringLiteral("New task"),
            systemFont(11.5, QFont::Medium), tint,
            [tint](const QPalette& palette) { return withOpacity(tint(palette), 0.12); }, QMargins(10, 5, 10, 5), 7,
            m_empty);
        connect(m_emptyNewTask, &QAbstractButton::clicked, this, &HarnessTasksPanel::newTask);
        column->addWidget(m_emptyNewTask, 0, Qt::AlignHCenter);
        column->addStretch(1);
        holder->addWidget(m_empty);
        break;
    }
    }
}

} // namespace mirovanti
