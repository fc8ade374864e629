#pragma once

// The parts of the task list: a phase's header, a task's row line, and the
// phase section that holds them. They show what the list hands them and
// report clicks back; none of them edits the board itself.

#include "app/Views/TaskViews/TaskComponents.h"

#include "core/Models/TintColor.h"

#include <QHash>
#include <QSet>
#include <optional>

class QVBoxLayout;

namespace mirovanti {

class MeetTaskHighlightFill;
class TaskSymbolButton;
class TaskText;
struct PresenceUser;

// What every row of a redraw shares.
struct TaskListContext {
    const TaskPlan* plan = nullptr;
    std::optional<QString> selectedTaskID;
    bool hidesDone = false;
    // Task id to the teammate who took it; none without a live connection.
    const QHash<QString, PresenceUser>* presence = nullptr;
    QSet<QString> meetHighlighted;
    QString meetLabel;
    bool meetReduceMotion = true;
};

// One task's line, drawn in one piece beside its status button.
class TaskRowLine : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const QString& taskID)> click;
        std::function<void(const QString& taskID, const QPoint& globalPos)> menu;
        std::function<void(const QString& taskID)> advance;
        std::function<void(const QString& taskID, TaskStatus status)> setStatus;
        // A task added in the list opens.
        std::function<void(const QString& taskID)> open;
        // The teammate's chip was clicked: the line shows who is present.
        std::function<void(TaskRowLine& line)> presence;
    };
    TaskRowLine(const Actions& actions, TintColor tint, QWidget* parent = nullptr);

    struct Shown {
        ProjectTask task { QString(), QString() };
        QStringList unmet;
        std::optional<QString> takenBy; // the teammate's name
        bool meetHighlighted = false;
        QString meetLabel;
        bool selected = false;
        bool meetReduceMotion = true;
        bool operator==(const Shown&) const = default;
    };
    void show(Shown shown);
    const Shown& shown() const { return m_shown; }
    TaskStatusButton* statusButton() const { return m_status; }
    const MeetTaskHighlightFill& meetFill() const { return *m_meetFill; }
    // What the line shows, for readers of the view.
    QString presenceChipText() const { return m_presenceText; }
    QString shownTitle() const { return m_shownTitle; }
    const std::vector<TaskChipSpec>& chips() const { return m_chips; }
    QRectF titleRect() const { return m_titleRect; }
    QRectF chipsRect() const;

    static int lineHeight();
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void relayout();
    Actions m_actions;
    TintColor m_tint;
    Shown m_shown;
    TaskStatusButton* m_status;
    std::vector<TaskChipSpec> m_chips;
    QString m_presenceText;
    // Worked out per size and content, drawn as they stand.
    QString m_shownTitle;
    QRectF m_titleRect;
    QRectF m_presenceRect;
    QPointF m_meetChipAt;
    QPointF m_chipsAt;
    MeetTaskHighlightFill* m_meetFill;
};

// A phase's header line: collapse, id, title field, summary, count, bar, menu.
class TaskPhaseHeader : public QWidget {
    Q_OBJECT
public:
    TaskPhaseHeader(TaskStore& store, const QString& phaseID, TintColor tint,
        std::function<void(const QString& taskID)> openAdded, QWidget* parent = nullptr);
    void show(const TaskPhase& phase);

    TaskSymbolButton* collapseButton() const { return m_collapse; }
    TaskInlineField* titleField() const { return m_title; }
    TaskText* summaryText() const { return m_summary; }
    TaskText* countText() const { return m_count; }
    TaskProgressBar* progressBar() const { return m_progress; }
    // The phase menu as it opens.
    QMenu* openMenu();

private:
    void fitTitle();
    TaskStore& m_store;
    QString m_phaseID;
    std::function<void(const QString& taskID)> m_openAdded;
    TaskSymbolButton* m_collapse;
    TaskText* m_id;
    TaskInlineField* m_title;
    TaskText* m_summary;
    TaskText* m_count;
    TaskProgressBar* m_progress;
    TaskSymbolButton* m_menu;
};

// A phase: its header and, while expanded, its rows and the add-task line.
class TaskPhaseSection : public QWidget {
    Q_OBJECT
public:
    TaskPhaseSection(TaskStore& store, const QString& phaseID, TintColor tint, const TaskRowLine::Actions& rowActions,
        QWidget* parent = nullptr);
    void show(const TaskPhase& phase, const TaskListContext& context);
    // Places the open detail under its row (or nowhere when none of this phase's).
    void placeDetail(QWidget* detail, const std::optional<QString>& taskID);

    TaskPhaseHeader* header() const { return m_header; }
    TaskRowLine* row(const QString& taskID) const { return m_rows.value(taskID); }
    // The visible rows in order.
    QList<TaskRowLine*> rows() const;
    QAbstractButton* addTaskButton() const { return m_addTask; }
    bool isExpanded() const;

private:
    TaskStore& m_store;
    QString m_phaseID;
    TaskRowLine::Actions m_rowActions;
    TintColor m_tint;
    TaskPhaseHeader* m_header;
    QWidget* m_body;
    QVBoxLayout* m_bodyLayout;
    QAbstractButton* m_addTask;
    QHash<QString, TaskRowLine*> m_rows;
    QStringList m_order;
};

} // namespace mirovanti
