#pragma once

// A project's board as a list of phases, each a header over its task rows;
// the selected row opens the task's detail under it. It keeps no board data:
// it shows the store's board, the selection is the store's `selectedTaskID`,
// and every action is a store operation. Rows that a teammate took carry a
// presence chip while the project's presence connection is live.

#include "app/Views/TaskViews/TaskListRows.h"
#include "app/Widgets/WorkingRing.h"

#include <QPointer>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace mirovanti {

class TaskDetailView;
class TeamPresence;

class TaskListView : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const QString& path)> openFile;
        std::function<void(const ProjectTask& task)> breakDown;
        TaskSelection selection;
    };
    TaskListView(TaskStore& store, TintColor tint, bool hidesDone, Actions actions, QWidget* parent = nullptr);

    void setHidesDone(bool hidesDone);
    // The tasks a meeting's agent added, and the label of their chip.
    // Under reduced motion a newly marked task does not flash.
    void setMeetHighlights(const QSet<QString>& taskIDs, const QString& label, bool reduceMotion = mirovanti::reduceMotion());

    // What the list shows, for readers of the view.
    TaskPhaseSection* section(const QString& phaseID) const { return m_sections.value(phaseID); }
    QList<TaskPhaseSection*> sections() const;
    TaskRowLine* row(const QString& taskID) const;
    TaskDetailView* detail() const;
    QAbstractButton* addPhaseButton() const { return m_addPhase; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // The context menu of a row as it opens.
    QMenu* openRowMenu(const QString& taskID, const QPoint& globalPos);

private:
    void refresh();
    void watchPresence();
    void placeDetail();

    TaskStore& m_store;
    TintColor m_tint;
    bool m_hidesDone;
    Actions m_actions;
    QSet<QString> m_meetHighlighted;
    QString m_meetLabel;
    bool m_meetReduceMotion = true;
    QPointer<TeamPresence> m_presence;
    TaskRowLine::Actions m_rowActions;

    QScrollArea* m_scroll;
    QWidget* m_content;
    QVBoxLayout* m_column;
    QAbstractButton* m_addPhase;
    QHash<QString, TaskPhaseSection*> m_sections;
    QStringList m_order;
    QPointer<TaskDetailView> m_detail;
    QWidget* m_detailFrame = nullptr;
};

} // namespace mirovanti
