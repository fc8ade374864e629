#pragma once

// The tasks card beside the agent conversation: the project's board as a
// list or as status columns, one task in full, or "No tasks yet", in the
// side cards' frame. Its selection is its own (never the board's), so a
// click on a row or card always opens that task here; its style and
// hide-finished settings are shared by every project's card, apart from the
// Tasks pane's. Folded, the session pane shows it as a card with the number
// of open tasks.

#include "app/Models/Project.h"
#include "app/Widgets/PanelBinding.h"

#include <QPointer>
#include <QSet>
#include <QWidget>
#include <optional>

namespace mirovanti {

class ProjectStore;
class SideCardFrame;
class SymbolButton;
class TaskBoardView;
class TaskDetailView;
class TaskFilledButton;
class TaskListView;
class TaskStore;
class TaskStyleSwitch;
class TaskText;
class TaskTextButton;
struct TaskPlan;

class HarnessTasksPanel : public QWidget {
    Q_OBJECT
public:
    HarnessTasksPanel(ProjectStore& store, const Project& project, PanelBinding isExpanded, PanelBinding isWide,
        QWidget* parent = nullptr);

    // The tasks whose status is to do, in progress or blocked.
    static int openCount(const TaskPlan& plan);
    // Opens a task's file in the editor card of the project's conversation;
    // nothing unless it lies inside the project (and, on this machine, exists).
    static void openFile(ProjectStore& store, const Project& project, const QString& entry);

    // The tasks a meeting's agent added and its name, handed on to the list
    // and the board; a marked task shown in full carries "Added in Meet".
    void setMeetHighlights(const QSet<QString>& taskIDs, const QString& label, bool reduceMotion);
    // The expanded or wide flag changed where the panel stays: its header shows them again.
    void bindingsChanged();

    // State and parts, for readers of the view.
    const std::optional<QString>& selectedTaskID() const { return m_selectedTaskID; }
    SideCardFrame* frame() const { return m_frame; }
    TaskStyleSwitch* styleSwitch() const { return m_styleSwitch; }
    SymbolButton* hideDoneButton() const { return m_hideDone; }
    SymbolButton* newTaskButton() const { return m_newTask; }
    SymbolButton* backButton() const { return m_back; }
    SymbolButton* foldButton() const { return m_fold; }
    SymbolButton* wideButton() const { return m_wide; }
    TaskText* titleText() const { return m_title; }
    // The header's meeting chip; none unless a marked task is shown.
    QWidget* meetChip() const;
    QWidget* errorStrip() const { return m_strip; }
    TaskTextButton* retryButton() const { return m_retry; }
    QWidget* emptyState() const { return m_empty.data(); }
    TaskFilledButton* emptyNewTaskButton() const { return m_emptyNewTask; }
    TaskListView* listView() const;
    TaskBoardView* boardView() const;
    TaskDetailView* detailView() const;

private:
    enum class Body { detail, list, board, empty };
    void refresh();
    void rebuildHeader(const std::optional<QString>& shownTask);
    void showBody(Body body, const std::optional<QString>& shownTask);
    void clearBody();
    void newTask();
    void select(const std::optional<QString>& taskID);

    ProjectStore& m_store;
    Project m_project;
    PanelBinding m_isExpanded;
    PanelBinding m_isWide;
    TaskStore& m_tasks;
    std::optional<QString> m_selectedTaskID;
    QSet<QString> m_meetHighlighted;
    QString m_meetLabel;
    bool m_meetReduceMotion = true;
    QWidget* m_meetChip = nullptr;

    SideCardFrame* m_frame;
    QWidget* m_strip = nullptr;
    TaskTextButton* m_retry = nullptr;
    QWidget* m_bodyHolder = nullptr;
    std::optional<std::pair<Body, QString>> m_shownBody;
    std::optional<std::optional<QString>> m_headerFor;
    TaskStyleSwitch* m_styleSwitch = nullptr;
    SymbolButton* m_hideDone = nullptr;
    SymbolButton* m_newTask = nullptr;
    SymbolButton* m_back = nullptr;
    SymbolButton* m_fold = nullptr;
    SymbolButton* m_wide = nullptr;
    TaskText* m_title = nullptr;
    QPointer<QWidget> m_empty;
    TaskFilledButton* m_emptyNewTask = nullptr;
    QPointer<TaskListView> m_list;
    QPointer<TaskBoardView> m_board;
    QPointer<TaskDetailView> m_detail;
    QPointer<QWidget> m_detailScroll;
};

} // namespace mirovanti
