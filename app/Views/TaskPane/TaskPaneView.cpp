/*
 * Shows a project's task board as a full pane, with the planner agent's chat at its side. The
 * state lies in the TaskStore, the chat and the shared settings; their signals lead to refresh(),
 * which brings the widgets up to date. Most widgets are built once in the constructor, while
 * showContent() makes and retires the list and the board as plan and style ask. Widths are worked
 * out by hand, fitPlanner() going before fitHeader(), which measures by the planner's new width.
 * The static breakDown() and openFile() reach the shared objects directly, so they need no pane.
 */
#include "app/Views/TaskPane/TaskPaneView.h"
#include "app/Views/TaskViews/TaskDetailView.h"

#include "app/PanelChat/AgentChat.h"
#include "app/Diagnostics/Diagnostics.h"
#include "app/Memory/MemoryMCPConfig.h"
#include "app/Store/ProjectStore.h"
#include "app/Style/SystemStyle.h"
#include "app/System/AppActions.h"
#include "app/Tasks/TaskFileTarget.h"
#include "app/Tasks/TaskPlannerText.h"
#include "app/Tasks/TaskPresentation.h"
#include "app/Tasks/TaskStore.h"
#include "app/Tasks/TasksMCPConfig.h"
#include "app/Views/PanelChat/AgentChatView.h"
#include "app/Views/TaskPane/TaskPaneButtons.h"
#include "app/Views/TaskViews/TaskBoardView.h"
#include "app/Views/TaskViews/TaskListView.h"
#include "app/Views/TaskViews/TaskStyleSwitch.h"
#include "app/Views/TaskViews/TaskViewParts.h"
#include "app/Widgets/ResizeHandle.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Harness/HarnessText.h"

#include <QShowEvent>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// This and the next two are plain functions so that they can be passed as a TaskColor and asked
// again with whatever palette holds at the time.
QColor paneSecondary(const QPalette& palette)
{
    return labelColor(LabelLevel::secondary, palette);
}

QColor panePrimary(const QPalette& palette)
{
    return labelColor(LabelLevel::primary, palette);
}

QColor paneOrange(const QPalette& palette)
{
    return systemColor(TintColor::orange, palette);
}

// The line under the header, at half strength.
class TaskPaneDivider : public QWidget {
public:
    explicit TaskPaneDivider(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), withOpacity(palette().color(QPalette::Mid), 0.5));
    }
};

// The unreadable-board banner's ground: orange at 10 %.
class TaskPaneBanner : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), withOpacity(paneOrange(palette()), 0.1));
    }
};

} // namespace

// The settings are read before any widget is made, since makeHeader() builds the style switch from
// m_style. The first refresh() comes after all parts exist, because it uses them without testing
// for null. The task store and the planner chat are references looked up by project, the same ones
// breakDown() finds for that project.
TaskPaneView::TaskPaneView(ProjectStore& store, const Project& project, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_project(project)
    , m_tasks(TaskStore::store(project))
    , m_planner(AgentChat::chat(AgentChat::Context::planner(project.id)))
{
    TaskViewSettings& settings = TaskViewSettings::shared();
    m_style = settings.style(TaskViewSettings::paneStyleKey);
    m_hidesDone = settings.flag(TaskViewSettings::paneHidesDoneKey, false);
    m_showsPlanner = settings.flag(TaskViewSettings::showsPlannerKey, true);
    m_plannerWidth = settings.plannerWidth();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* main = new QWidget(this);
    // fitPlanner() reads this minimum back as the least the board may be given.
    main->setMinimumWidth(320);
    m_mainColumn = new QVBoxLayout(main);
    m_mainColumn->setContentsMargins(0, 0, 0, 0);
    m_mainColumn->setSpacing(0);
    m_mainColumn->addWidget(makeHeader());
    m_mainColumn->addWidget(new TaskPaneDivider(main));
    m_mainColumn->addWidget(makeBanner());
    m_mainColumn->addWidget(makeNoticeBanner());
    // Holds the empty state for good and, next to it, the list or board of the moment;
    // showContent() sees to it that only one of them shows.
    m_contentHolder = new QWidget(main);
    auto* holder = new QVBoxLayout(m_contentHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    holder->addWidget(makeEmptyState());
    m_mainColumn->addWidget(m_contentHolder, 1);
    row->addWidget(main, 1);

    // Dragging left widens the planner, within its bounds.
    m_handle = new ResizeHandle(
        [this](double dx) {
            // dx is negative to the left, so it is subtracted: at a width of 300 a drag of 20 to
            // the left gives 320, if the bounds allow it.
            m_plannerWidth = std::clamp(
                m_plannerWidth - dx, TaskViewSettings::plannerMinWidth, TaskViewSettings::plannerMaxWidth);
            // The width asked for is saved, not the one fitPlanner() may cut it to, so a planner
            // squeezed by a narrow pane gets its width back when the pane grows.
            TaskViewSettings::shared().setPlannerWidth(m_plannerWidth);
            showPlanner();
        },
        true, this);
    row->addWidget(m_handle);
    m_plannerView = new AgentChatView(m_planner, project.tint, this);
    row->addWidget(m_plannerView);

    connect(&m_tasks, &TaskStore::planChanged, this, &TaskPaneView::refresh);
    connect(&m_tasks, &TaskStore::loadErrorChanged, this, &TaskPaneView::refresh);
    connect(&m_tasks, &TaskStore::noticesChanged, this, &TaskPaneView::refresh);
    connect(&m_planner, &AgentChat::changed, this, &TaskPaneView::refresh);
    // An engine that becomes usable enables planning.
    connect(&EngineAvailability::shared(), &EngineAvailability::changed, this, &TaskPaneView::refresh);
    // The settings aren't kept by project, so a choice made in one pane reaches other open panes
    // through this signal.
    connect(&settings, &TaskViewSettings::changed, this, &TaskPaneView::followSetting);
    refresh();
    showPlanner();
}

// ---- Parts ----------------------------------------------------------------------------------------

QWidget* TaskPaneView::makeHeader()
{
    const TintColor tintColor = m_project.tint;
    const TaskColor tint = [tintColor](const QPalette& palette) { return systemColor(tintColor, palette); };
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 7, 12, 7);
    row->setSpacing(10);
    auto* symbol = new TaskSymbol(QStringLiteral("checklist"), 12, tint, header);
    row->addWidget(symbol, 0, Qt::AlignVCenter);
    m_goal = new TaskInlineField(
        QStringLiteral("What is this project heading toward?"), systemFont(12, QFont::Medium), paneSecondary, header);
    m_goal->setIdealWidth(460);
    m_goal->setMinimumWidth(100);
    // The field is bound to the store's goal, so the pane keeps no copy of it; refresh() has the
    // field look again.
    m_goal->bind(m_tasks.goalBinding());
    // Its own width first, the room beyond it to the stretch: the placeholder shows whole wherever it can.
    row->addWidget(m_goal);
    row->addStretch(1);

    // Count and bar share a parent so that refresh() can hide both when there are no tasks, while
    // fitHeader() hides the bar alone.
    m_progress = new QWidget(header);
    auto* progressRow = new QHBoxLayout(m_progress);
    progressRow->setContentsMargins(0, 0, 0, 0);
    progressRow->setSpacing(6);
    m_progressText = new TaskText(QString(), monospacedFont(10.5, QFont::Medium), paneSecondary, m_progress);
    progressRow->addWidget(m_progressText, 0, Qt::AlignVCenter);
    m_progressBar = new TaskProgressBar(3, m_progress);
    m_progressBar->setTint(tint);
    m_progressBar->setFixedWidth(70);
    progressRow->addWidget(m_progressBar, 0, Qt::AlignVCenter);
    row->addWidget(m_progress, 0, Qt::AlignVCenter);

    m_styleSwitch = new TaskStyleSwitch(m_style, header);
    // This switch and the hide button below only write their setting; m_style and m_hidesDone
    // change in followSetting(), when the settings report it.
    connect(m_styleSwitch, &TaskStyleSwitch::chosen, this,
        [](TaskViewStyle style) { TaskViewSettings::shared().setStyle(TaskViewSettings::paneStyleKey, style); });
    row->addWidget(m_styleSwitch, 0, Qt::AlignVCenter);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    m_hideDone = new TaskHeaderButton(QStringLiteral("eye"), QStringLiteral("Hide finished tasks"), std::nullopt, header);
    connect(m_hideDone, &QAbstractButton::clicked, this,
        [this] { TaskViewSettings::shared().setFlag(TaskViewSettings::paneHidesDoneKey, !m_hidesDone); });
    buttons->addWidget(m_hideDone);
    m_newTask = new TaskHeaderButton(QStringLiteral("plus"), QStringLiteral("New task"), std::nullopt, header);
    connect(m_newTask, &QAbstractButton::clicked, this, &TaskPaneView::newTask);
    // Its place is noted again whenever the header lays it out anew.
    m_newTask->installEventFilter(this);
    buttons->addWidget(m_newTask);
    m_plannerButton = new TaskHeaderButton(QStringLiteral("sparkle"), QStringLiteral("Planner agent"), tint, header);
    // Unlike its neighbours this one goes through setShowsPlanner(), which plan() uses as well and
    // which takes effect at once.
    connect(m_plannerButton, &QAbstractButton::clicked, this, [this] { setShowsPlanner(!m_showsPlanner); });
    buttons->addWidget(m_plannerButton);
    m_options = new TaskHeaderButton(QStringLiteral("ellipsis"), QStringLiteral("Board options"), std::nullopt, header);
    connect(m_options, &QAbstractButton::clicked, this, [this] { openOptionsMenu(); });
    buttons->addWidget(m_options);
    row->addLayout(buttons);
    return header;
}

// Built once; refresh() shows it while the store has a load error and fills in the reason.
QWidget* TaskPaneView::makeBanner()
{
    m_banner = new TaskPaneBanner(this);
    auto* row = new QHBoxLayout(m_banner);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    row->addWidget(new TaskSymbol(QStringLiteral("exclamationmark.triangle.fill"), 11, paneOrange, m_banner), 0,
        Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* sentence = new TaskText(TaskFile::relativePath + QStringLiteral(" couldn't be read \u2014 nothing will be saved until it can."),
        systemFont(11, QFont::Medium), panePrimary, m_banner);
    sentence->setWrapping(true);
    texts->addWidget(sentence);
    m_bannerReason = new TaskText(QString(), systemFont(10), taskMutedColor, m_banner);
    texts->addWidget(m_bannerReason);
    row->addLayout(texts, 1);
    row->addSpacing(8);
    const TintColor tintColor = m_project.tint;
    m_tryAgain = new TaskTextButton(QStringLiteral("Try Again"), systemFont(10.5, QFont::Medium),
        [tintColor](const QPalette& palette) { return systemColor(tintColor, palette); }, m_banner);
    connect(m_tryAgain, &QAbstractButton::clicked, this, [this] { m_tasks.load(); });
    row->addWidget(m_tryAgain, 0, Qt::AlignVCenter);
    return m_banner;
}

// Independent of the read-error banner above it: both stand when the store has an error and
// notices at the same time.
QWidget* TaskPaneView::makeNoticeBanner()
{
    m_noticeBanner = new TaskPaneBanner(this);
    auto* row = new QHBoxLayout(m_noticeBanner);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    row->addWidget(new TaskSymbol(QStringLiteral("info.circle"), 11, paneOrange, m_noticeBanner), 0, Qt::AlignTop);
    m_noticeText = new TaskText(QString(), systemFont(10.5), panePrimary, m_noticeBanner);
    m_noticeText->setWrapping(true);
    row->addWidget(m_noticeText, 1);
    row->addSpacing(8);
    const TintColor tintColor = m_project.tint;
    m_dismissNotices = new TaskTextButton(QStringLiteral("Dismiss"), systemFont(10.5, QFont::Medium),
        [tintColor](const QPalette& palette) { return systemColor(tintColor, palette); }, m_noticeBanner);
    connect(m_dismissNotices, &QAbstractButton::clicked, this, [this] { m_tasks.dismissNotices(); });
    row->addWidget(m_dismissNotices, 0, Qt::AlignTop);
    return m_noticeBanner;
}

// The two buttons differ in what they need: refresh() turns planning off while the planner isn't
// available, but a task can be added by hand without it.
QWidget* TaskPaneView::makeEmptyState()
{
    const TintColor tintColor = m_project.tint;
    const TaskColor tint = [tintColor](const QPalette& palette) { return systemColor(tintColor, palette); };
    m_empty = new QWidget(this);
    auto* column = new QVBoxLayout(m_empty);
    column->setSpacing(10);
    column->addStretch(1);
    column->addWidget(new TaskSymbol(QStringLiteral("checklist"), 26, taskMutedColor, m_empty), 0, Qt::AlignHCenter);
    auto* title = new TaskText(QStringLiteral("No plan yet"), systemFont(13, QFont::Medium), panePrimary, m_empty);
    column->addWidget(title, 0, Qt::AlignHCenter);
    m_emptyText = new TaskText(QStringLiteral("Have the planner read ") + m_project.name
            + QStringLiteral(" and lay the work out in phases, or start a task yourself."),
        systemFont(11.5), taskMutedColor, m_empty);
    m_emptyText->setWrapping(true);
    m_emptyText->setCentred(true);
    m_emptyText->setMaximumWidth(340);
    // Centred by stretches, not by alignment, so its height follows the width it gets.
    auto* textRow = new QHBoxLayout;
    textRow->addStretch(1);
    // Stretches of 1, 4 and 1 give the text about two thirds of the row, until it meets its
    // maximum of 340.
    textRow->addWidget(m_emptyText, 4);
    textRow->addStretch(1);
    column->addLayout(textRow);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->setContentsMargins(0, 2, 0, 0);
    m_planButton = new TaskFilledButton(QStringLiteral("sparkle"), QStringLiteral("Plan with the agent"),
        systemFont(11.5, QFont::Medium), tint,
        [tint](const QPalette& palette) { return withOpacity(tint(palette), 0.16); }, QMargins(11, 6, 11, 6), 8,
        m_empty);
    connect(m_planButton, &QAbstractButton::clicked, this, &TaskPaneView::plan);
    m_addTaskButton = new TaskFilledButton(QStringLiteral("plus"), QStringLiteral("Add a task"),
        systemFont(11.5, QFont::Medium), paneSecondary,
        [](const QPalette& palette) { return withOpacity(panePrimary(palette), 0.05); }, QMargins(11, 6, 11, 6), 8,
        m_empty);
    connect(m_addTaskButton, &QAbstractButton::clicked, this, &TaskPaneView::newTask);
    buttons->addStretch(1);
    buttons->addWidget(m_planButton);
    buttons->addWidget(m_addTaskButton);
    buttons->addStretch(1);
    column->addLayout(buttons);

    column->addSpacing(4);
    auto* where = new TaskText(TaskFile::relativePath, monospacedFont(9.5), taskMutedColor, m_empty);
    where->setToolTip(QStringLiteral("The plan lives in the project, so it travels with the code"));
    column->addWidget(where, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return m_empty;
}

// ---- Following the board and the settings ------------------------------------------------------------

void TaskPaneView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, as when a minimised window is restored. The
    // board isn't read again for that; what is shown is merely noted.
    if (!event->spontaneous())
        appear();
    noteShown();
}

// Runs each time the program itself shows the pane, so the board is read afresh on coming back to
// it. The planner is given a function and not a text, so that it can have the situation as it
// stands when it asks. The function holds only the project's id: the chat isn't owned by the pane,
// and may call it when the pane is gone.
void TaskPaneView::appear()
{
    m_tasks.load();
    const QUuid projectID = m_project.id;
    m_planner.situation = [projectID] { return TaskPlannerText::situation(projectID); };
    // For a project with a host the test stops at the first half, so no local config is looked for
    // under its path.
    m_toolsInTerminals = !m_project.hostID && TasksMCPConfig::isEnabled(m_project.path);
}

// Brings every part in line with the state as it is now, without regard to which signal called it,
// so a new source of change needs only another connection. noteShown() goes last, so that it
// reports the finished pane.
void TaskPaneView::refresh()
{
    const TaskPlan& plan = m_tasks.plan();
    m_goal->refresh();
    // With no tasks the count is hidden, so "0/0" isn't seen; 3 done of 12 reads "3/12".
    m_progress->setVisible(plan.totalCount() >= 1);
    m_progressText->setText(QStringLiteral("%1/%2").arg(plan.doneCount()).arg(plan.totalCount()));
    m_progressBar->setProgress(plan.doneCount(), plan.totalCount());
    m_progress->setToolTip(QStringLiteral("%1 of %2 tasks done").arg(plan.doneCount()).arg(plan.totalCount()));
    m_styleSwitch->setStyle(m_style);
    m_hideDone->setSymbol(m_hidesDone ? QStringLiteral("eye.slash") : QStringLiteral("eye"),
        m_hidesDone ? QStringLiteral("Show finished tasks") : QStringLiteral("Hide finished tasks"));
    m_hideDone->setOn(m_hidesDone);
    m_plannerButton->setOn(m_showsPlanner);

    const std::optional<QString>& error = m_tasks.loadError();
    m_banner->setVisible(bool(error));
    m_bannerReason->setText(error.value_or(QString()));
    m_noticeBanner->setVisible(!m_tasks.notices().isEmpty());
    m_noticeText->setText(m_tasks.notices().join(u'\n'));
    m_planButton->setEnabled(m_planner.isAvailable());
    showContent();
    fitHeader();
    noteShown();
}

void TaskPaneView::noteShown()
{
    // Panes of all projects write under the same keys, so a hidden one must keep quiet or its
    // board would be reported in place of the one on screen.
    if (!isVisible())
        return;
    // What the pane shows and where its add button is, for drivers from outside the program.
    QStringList titles;
    for (const ProjectTask& task : m_tasks.plan().allTasks())
        titles << task.title;
    Diagnostics::note(QStringLiteral("tasksPane"),
        m_tasks.plan().phases.empty() ? QStringLiteral("No plan yet")
                                      : toString(m_style) + QStringLiteral(": ") + titles.join(QStringLiteral(", ")));
    Diagnostics::noteControl(QStringLiteral("place.tasks.newTask"), m_newTask);
    // Written even when there is nothing to tell: the empty text replaces that of a banner that
    // has gone.
    Diagnostics::note(QStringLiteral("tasksPane banner"), m_tasks.loadError().value_or(QString()));
    Diagnostics::note(QStringLiteral("tasksPane notices"), m_tasks.notices().join(u'\n'));
}

// Retires what plan and style no longer want, then makes what they want and isn't there yet. A
// list or board that still fits is kept, so a plan change or a new notice doesn't rebuild it.
void TaskPaneView::showContent()
{
    // Phases decide here, not tasks: a plan with one phase and no tasks in it already shows as a
    // list or board, whereas the tasks card would call it empty.
    const bool empty = m_tasks.plan().phases.empty();
    m_empty->setVisible(empty);
    const bool wantsList = !empty && m_style == TaskViewStyle::list;
    const bool wantsBoard = !empty && m_style == TaskViewStyle::board;
    if (m_list && !wantsList) {
        retireWidget(m_list);
        // Cleared at once, so the tests below don't take the retired list for a standing one.
        m_list = nullptr;
    }
    if (m_board && !wantsBoard) {
        retireWidget(m_board);
        m_board = nullptr;
    }
    const auto openFile = [this](const QString& entry) { TaskPaneView::openFile(m_store, m_project, entry); };
    const auto breakDown = [this](const ProjectTask& task) { TaskPaneView::breakDown(m_store, m_project, task); };
    if (wantsList && !m_list) {
        // No selection is passed, where the tasks card passes its own: in the pane the selected
        // task is the store's, as newTask() and breakDown() set it.
        m_list = new TaskListView(m_tasks, m_project.tint, m_hidesDone, {openFile, breakDown, {}}, m_contentHolder);
        m_contentHolder->layout()->addWidget(m_list);
        // A child made while its parent is visible starts out hidden, and the layout would show it
        // only at a later turn of the event loop.
        m_list->show();
    }
    if (wantsBoard && !m_board) {
        m_board = new TaskBoardView(m_tasks, m_project.tint, m_hidesDone, {openFile, breakDown, {}}, m_contentHolder);
        m_contentHolder->layout()->addWidget(m_board);
        m_board->show();
    }
    // One that stayed was built with the flag of its time, so the present one is handed over.
    if (m_list)
        m_list->setHidesDone(m_hidesDone);
    if (m_board)
        m_board->setHidesDone(m_hidesDone);
}

// Handle and planner come and go together, as a handle alone would have nothing to resize. The
// planner is fitted even while hidden, since the pane's least width depends on whether it shows.
void TaskPaneView::showPlanner()
{
    m_handle->setVisible(m_showsPlanner);
    m_plannerView->setVisible(m_showsPlanner);
    fitPlanner();
    fitHeader();
}

void TaskPaneView::fitPlanner()
{
    // Its own width where the pane has room for it beside the board, else what the board leaves, down to a
    // least width: the planner stays inside the pane rather than running past its edge.
    constexpr int leastPlannerWidth = 160;
    const QWidget* board = m_mainColumn->parentWidget();
    // The larger of the minimum set in the constructor and what the board's contents need, so a
    // header that can't shrink to 320 isn't cut.
    const int boardWidth = std::max(board->minimumWidth(), board->minimumSizeHint().width());
    const int room = width() - boardWidth - ResizeHandle::stripWidth;
    // Say the strip were 8 wide: a pane of 700 with a board of 320 leaves 372, so a planner set to
    // 420 gets 372 and one set to 300 keeps 300. If only 72 were left, it would still get 160.
    m_plannerView->setFixedWidth(std::max(leastPlannerWidth, std::min(int(std::lround(m_plannerWidth)), room)));
    // Laid out now, not at the loop's next turn: meanwhile a widened planner would stand where the narrower
    // one stood, past the pane's edge, and be drawn and noted there.
    layout()->activate();
    // Set here, the pane's least width is not the one its layout would take from the planner's present width.
    setMinimumWidth(boardWidth + (m_showsPlanner ? ResizeHandle::stripWidth + leastPlannerWidth : 0));
}

// The members are copies of the settings and are renewed here, key by key; the defaults given must
// match those in the constructor. Keys the pane has no use for, the tasks card's among them,
// return before the refresh.
void TaskPaneView::followSetting(const QString& key)
{
    TaskViewSettings& settings = TaskViewSettings::shared();
    if (key == TaskViewSettings::paneStyleKey)
        m_style = settings.style(key);
    else if (key == TaskViewSettings::paneHidesDoneKey)
        m_hidesDone = settings.flag(key, false);
    else if (key == TaskViewSettings::showsPlannerKey)
        m_showsPlanner = settings.flag(key, true);
    else if (key == TaskViewSettings::plannerWidthKey)
        m_plannerWidth = settings.plannerWidth();
    else
        return;
    refresh();
    showPlanner();
}

// Needed because noteShown() can run before the layout has put the button in its final place. The
// event isn't held back: the base class returns false and the button goes on to handle it.
bool TaskPaneView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_newTask && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        Diagnostics::noteControl(QStringLiteral("place.tasks.newTask"), m_newTask);
    return QWidget::eventFilter(watched, event);
}

// The room left for the planner depends on the pane's width, so both fits are made again, the
// planner's first.
void TaskPaneView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitPlanner();
    fitHeader();
}

// Takes the planner's minimumWidth(), which fitPlanner() has just fixed, rather than its width(),
// which may not have followed yet. A hidden planner takes nothing, so the board then has the whole
// pane.
void TaskPaneView::fitHeader()
{
    // A narrow pane keeps the count and leaves the bar out, so the goal keeps room to read.
    const int mainWidth = width() - (m_showsPlanner ? m_plannerView->minimumWidth() + ResizeHandle::stripWidth : 0);
    // At 560 the bar is shown, at 559 it is left out.
    m_progressBar->setVisible(mainWidth >= 560);
    // Measured and shown as a tooltip cut: a goal from a file edited by hand may be a megabyte long.
    const QString goal = text::cutForEliding(m_tasks.plan().goal, Qt::ElideRight, goalToolTipLimit);
    // The full goal is offered as a tooltip only where it doesn't fit, with 12 pixels of
    // allowance: in a field 460 wide a goal measuring 450 gets one, a goal of 440 doesn't.
    m_goal->setToolTip(QFontMetricsF(m_goal->font()).horizontalAdvance(goal) + 12 > m_goal->width()
            ? plainToolTip(goal)
            : QString());
}

// The ground for the whole pane; child widgets that paint no background of their own let it show
// through.
void TaskPaneView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), appSurface(colorScheme(palette())));
}

// ---- Actions ----------------------------------------------------------------------------------------

void TaskPaneView::newTask()
{
    // Before the board's first answer the store refuses edits: the task is added once it is in.
    receivedBy(this, m_tasks.answered()).then(this, [this] {
        // The id goes to the store's selection, which other views of the board can share, where
        // the tasks card's newTask() keeps it to itself. Without an id nothing is selected or
        // focused.
        if (const std::optional<QString> id = m_tasks.addTaskAnywhere(QStringLiteral("New task"))) {
            m_tasks.setSelectedTaskID(id);
            TaskDetailView::focusTitleSoon(*id);
        }
    });
}

// The planner is brought out before it is asked, so that the question and the work on it can be
// seen. The prompt is made from the plan as it stands at the click.
void TaskPaneView::plan()
{
    setShowsPlanner(true);
    m_planner.ask(TaskPlannerText::planPrompt(m_project, m_tasks.plan()));
}

// The member is set here and not left to followSetting(), so the calls below work with the new
// value even if the settings report no change.
void TaskPaneView::setShowsPlanner(bool shows)
{
    m_showsPlanner = shows;
    TaskViewSettings::shared().setFlag(TaskViewSettings::showsPlannerKey, shows);
    refresh();
    showPlanner();
}

// Works with no pane standing, as when the tasks card calls it, so all goes through shared
// objects: the setting brings the planner out, the store selects the task, and the project is
// switched to its tasks. The situation is set here too, since appear() may not have run for this
// project. The question is put last, when all that is in place.
void TaskPaneView::breakDown(ProjectStore& store, const Project& project, const ProjectTask& task)
{
    TaskViewSettings::shared().setFlag(TaskViewSettings::showsPlannerKey, true);
    TaskStore::store(project).setSelectedTaskID(task.id);
    AgentChat& planner = AgentChat::chat(AgentChat::Context::planner(project.id));
    const QUuid projectID = project.id;
    planner.situation = [projectID] { return TaskPlannerText::situation(projectID); };
    store.setViewMode(ProjectViewMode::tasks, project.id);
    planner.ask(TaskPlannerText::breakDownPrompt(task));
}

// The tasks card's function of the same name opens the editor panel of the project's session; this
// one turns the project's whole view to the editor. An entry that leads to no file changes
// nothing.
void TaskPaneView::openFile(ProjectStore& store, const Project& project, const QString& entry)
{
    const std::optional<QString> path = taskFileTarget(project, entry);
    if (!path)
        return;
    store.openEditorFile(*path, project.id);
    store.setViewMode(ProjectViewMode::editor, project.id);
}

// The tasks and memory tools are switched by the one toggle. The answer is read back from the
// tasks config and isn't simply the value asked for, so after a failed write the caller learns
// what really holds.
bool TaskPaneView::setToolsInTerminals(const QString& projectPath, bool on)
{
    try {
        if (on) {
            TasksMCPConfig::enable(projectPath);
            MemoryMCPConfig::enable(projectPath);
        } else {
            TasksMCPConfig::disable(projectPath);
            MemoryMCPConfig::disable(projectPath);
        }
    } catch (const std::exception&) {
        // The toggle shows the file's real state instead.
    }
    return TasksMCPConfig::isEnabled(projectPath);
}

// The menu is made anew at each click and deletes itself when closed. popup() returns at once, so
// the caller gets it while it is still open and mustn't keep the pointer beyond that.
QMenu* TaskPaneView::openOptionsMenu()
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool local = !m_project.hostID;
    QAction* tools = menu->addAction(QStringLiteral("Tasks Tools in Terminal Sessions"));
    tools->setCheckable(true);
    tools->setChecked(m_toolsInTerminals);
    // A server's ".mcp.json" is not a file of this machine.
    tools->setEnabled(local);
    // The result is stored and not the wish, so the next menu opens with the mark that matches the
    // config.
    connect(tools, &QAction::triggered, this,
        [this](bool on) { m_toolsInTerminals = setToolsInTerminals(m_project.path, on); });
    menu->addAction(QStringLiteral("Copy MCP Config"), this, [this] {
        QApplication::clipboard()->setText(TasksMCPConfig::configJSON(m_project.path));
    });
    menu->addSeparator();
    // Only a board on this machine can be shown in its file manager, once
    // the pool has found what of it is there.
    QAction* reveal = menu->addAction(QStringLiteral("Show ") + TaskFile::relativePath + QStringLiteral(" in File Manager"));
    reveal->setEnabled(false);
    // The menu item is itself the context of the wait, so if the menu is closed and deleted before
    // the answer comes, the continuation doesn't run on an item that is gone.
    if (local)
        receivedBy(reveal, m_tasks.file().revealPath()).then(reveal, [reveal](const std::optional<QString>& path) {
            if (!path)
                return;
            reveal->setEnabled(true);
            connect(reveal, &QAction::triggered, reveal, [path = *path] { AppActions::revealInFileManager(path); });
        });
    menu->addAction(QStringLiteral("Reload From Disk"), this, [this] { m_tasks.load(); });
    // Opens 2 pixels below the button, left edges in line.
    menu->popup(m_options->mapToGlobal(QPoint(0, m_options->height() + 2)));
    return menu;
}

} // namespace mirovanti
