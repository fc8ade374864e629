#pragma once

// The full-size view of a project's task board, shown while the project's
// view mode is Tasks: a header with the goal, progress and controls, the
// board as a list or as status columns (a start screen while it has no
// phases), a banner while the board cannot be read, and the project's
// planner agent chat in a resizable side panel. The planner is handed the
// board and the selected task before every turn. The pane keeps no board
// data: it shows the project's TaskStore and edits through it.

#include "app/Models/Project.h"
#include "app/Tasks/TaskViewSettings.h"

#include <QWidget>
#include <optional>

class QLabel;
class QMenu;
class QVBoxLayout;

namespace mirovanti {

class AgentChat;
class AgentChatView;
class ProjectStore;
class ResizeHandle;
class TaskBoardView;
class TaskFilledButton;
class TaskHeaderButton;
class TaskInlineField;
class TaskListView;
class TaskProgressBar;
class TaskStore;
class TaskStyleSwitch;
class TaskText;
class TaskTextButton;
struct ProjectTask;

class TaskPaneView : public QWidget {
    Q_OBJECT
public:
    TaskPaneView(ProjectStore& store, const Project& project, QWidget* parent = nullptr);

    // The most of the goal its tooltip holds.
    static constexpr qsizetype goalToolTipLimit = 2000;

    // Shows the planner and sends it the break-down prompt for the task, which
    // becomes the board's selection. Also what the tasks card asks, with the
    // project's Tasks pane shown for it.
    static void breakDown(ProjectStore& store, const Project& project, const ProjectTask& task);
    // Opens a task's file in the project's editor view; nothing unless it lies
    // inside the project (and, on this machine, exists).
    static void openFile(ProjectStore& store, const Project& project, const QString& entry);
    // "Tasks Tools in Terminal Sessions": registers (or removes) the tasks and
    // memory servers in the project's ".mcp.json"; answers whether the tasks
    // server is registered afterwards. A failure is dropped: the answer tells.
    static bool setToolsInTerminals(const QString& projectPath, bool on);

    // State and parts, for readers of the view.
    TaskViewStyle style() const { return m_style; }
    bool hidesDone() const { return m_hidesDone; }
    bool showsPlanner() const { return m_showsPlanner; }
    double plannerWidth() const { return m_plannerWidth; }
    bool toolsInTerminals() const { return m_toolsInTerminals; }
    TaskInlineField* goalField() const { return m_goal; }
    QWidget* progress() const { return m_progress; }
    TaskStyleSwitch* styleSwitch() const { return m_styleSwitch; }
    TaskHeaderButton* hideDoneButton() const { return m_hideDone; }
    TaskHeaderButton* newTaskButton() const { return m_newTask; }
    TaskHeaderButton* plannerButton() const { return m_plannerButton; }
    TaskHeaderButton* optionsButton() const { return m_options; }
    QWidget* banner() const { return m_banner; }
    TaskText* bannerReason() const { return m_bannerReason; }
    TaskTextButton* tryAgainButton() const { return m_tryAgain; }
    // What the board's writes said of changes made here and elsewhere at once.
    QWidget* noticeBanner() const { return m_noticeBanner; }
    TaskText* noticeText() const { return m_noticeText; }
    TaskTextButton* dismissNoticesButton() const { return m_dismissNotices; }
    QWidget* emptyState() const { return m_empty; }
    TaskFilledButton* planButton() const { return m_planButton; }
    TaskFilledButton* addTaskButton() const { return m_addTaskButton; }
    TaskListView* listView() const { return m_list; }
    TaskBoardView* boardView() const { return m_board; }
    ResizeHandle* plannerHandle() const { return m_handle; }
    AgentChatView* plannerView() const { return m_plannerView; }
    // The options menu as it opens.
    QMenu* openOptionsMenu();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeBanner();
    QWidget* makeNoticeBanner();
    QWidget* makeEmptyState();
    void appear();
    void refresh();
    void showContent();
    void showPlanner();
    void noteShown();
    void fitPlanner();
    void fitHeader();
    void followSetting(const QString& key);
    void newTask();
    void plan();
    void setShowsPlanner(bool shows);

    ProjectStore& m_store;
    Project m_project;
    TaskStore& m_tasks;
    AgentChat& m_planner;
    TaskViewStyle m_style;
    bool m_hidesDone;
    bool m_showsPlanner;
    double m_plannerWidth;
    bool m_toolsInTerminals = false;

    QVBoxLayout* m_mainColumn = nullptr;
    TaskInlineField* m_goal = nullptr;
    QWidget* m_progress = nullptr;
    TaskText* m_progressText = nullptr;
    TaskProgressBar* m_progressBar = nullptr;
    TaskStyleSwitch* m_styleSwitch = nullptr;
    TaskHeaderButton* m_hideDone = nullptr;
    TaskHeaderButton* m_newTask = nullptr;
    TaskHeaderButton* m_plannerButton = nullptr;
    TaskHeaderButton* m_options = nullptr;
    QWidget* m_banner = nullptr;
    TaskText* m_bannerReason = nullptr;
    TaskTextButton* m_tryAgain = nullptr;
    QWidget* m_noticeBanner = nullptr;
    TaskText* m_noticeText = nullptr;
    TaskTextButton* m_dismissNotices = nullptr;
    QWidget* m_contentHolder = nullptr;
    QWidget* m_empty = nullptr;
    TaskText* m_emptyText = nullptr;
    TaskFilledButton* m_planButton = nullptr;
    TaskFilledButton* m_addTaskButton = nullptr;
    TaskListView* m_list = nullptr;
    TaskBoardView* m_board = nullptr;
    ResizeHandle* m_handle = nullptr;
    AgentChatView* m_plannerView = nullptr;
};

} // namespace mirovanti
