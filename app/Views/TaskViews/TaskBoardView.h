#pragma once

// A project's board as status columns of cards, from every phase in board
// order. A card dropped on a column takes its status (a drag carries task ids
// as plain text, one per line); clicking a card selects it and opens its
// detail in a popover beside it. The selection is the store's
// `selectedTaskID`; every change is a store operation.

#include "app/Views/TaskViews/TaskComponents.h"
#include "app/Widgets/WorkingRing.h"

#include "core/Models/TintColor.h"

#include <QFrame>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <optional>

class QMimeData;
class QScrollArea;
class QVBoxLayout;

namespace mirovanti {

class MeetTaskHighlightFill;
class TaskBoardView;
class TaskDetailView;
class TaskText;

// One task's card, drawn in one piece; its height follows its width.
class TaskBoardCard : public QWidget {
    Q_OBJECT
public:
    struct Shown {
        ProjectTask task { QString(), QString() };
        QString phaseTitle;
        QStringList unmet;
        bool meetHighlighted = false;
        QString meetLabel;
        bool selected = false;
        bool meetReduceMotion = true;
        bool operator==(const Shown&) const = default;
    };
    TaskBoardCard(TaskBoardView& board, QWidget* parent);
    void show(Shown shown);
    const Shown& shown() const { return m_shown; }
    const MeetTaskHighlightFill& meetFill() const { return *m_meetFill; }
    const QString& taskID() const { return m_shown.task.id; }
    // What a drag of the card carries.
    QMimeData* dragData() const;
    // What the card shows, for readers of the view.
    const std::vector<TaskChipSpec>& chips() const { return m_chips; }
    // The chips as laid out at the card's width, each elided to fit it.
    const std::vector<TaskChipSpec>& shownChips() const { return m_layout.chips; }
    bool showsStepBar() const { return !m_shown.task.subtasks.empty(); }
    QColor borderColor() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct Layout {
        int width = -1;
        int height = 0;
        QRectF phaseRect;
        QString phaseShown;
        QRectF titleRect;
        // The chips, each elided to the card's width, and where they stand.
        std::vector<TaskChipSpec> chips;
        std::vector<QPointF> chipCorners;
        QRectF barRect;
        QPointF meetChipAt;
    };
    Layout layoutFor(int width) const;
    void startDrag();

    TaskBoardView& m_board;
    Shown m_shown;
    MeetTaskHighlightFill* m_meetFill;
    std::vector<TaskChipSpec> m_chips;
    Layout m_layout;
    // The title as the card shows it.
    QString m_title;
    std::optional<QPoint> m_pressedAt;
};

// One status's column: header, cards, and a drop target for task ids.
class TaskBoardColumn : public QWidget {
    Q_OBJECT
public:
    TaskBoardColumn(TaskBoardView& board, TaskStatus status, QWidget* parent);
    void show(const std::vector<TaskBoardCard::Shown>& cards);
    TaskStatus status() const { return m_status; }
    TaskBoardCard* card(const QString& taskID) const { return m_cards.value(taskID); }
    QList<TaskBoardCard*> cards() const;
    TaskText* countText() const { return m_count; }
    TaskText* emptyText() const { return m_empty; }
    bool isDropTarget() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    TaskBoardView& m_board;
    TaskStatus m_status;
    TaskText* m_count;
    TaskText* m_empty;
    QWidget* m_cardBox;
    QVBoxLayout* m_cardLayout;
    QHash<QString, TaskBoardCard*> m_cards;
    QStringList m_order;
};

// The popover beside a selected card, holding its detail.
class TaskDetailPopover : public QFrame {
    Q_OBJECT
public:
    TaskDetailPopover(TaskDetailView* detail, QWidget* anchor, std::function<void()> onDismiss);
    TaskDetailView* detail() const { return m_detail; }
    // Beside the anchor's trailing edge (its leading edge when there is no room).
    void present(QWidget* anchor);
    // Closes without counting as a dismissal.
    void retire();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TaskDetailView* m_detail;
    std::function<void()> m_onDismiss;
};

class TaskBoardView : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const QString& path)> openFile;
        std::function<void(const ProjectTask& task)> breakDown;
        TaskSelection selection;
    };
    TaskBoardView(TaskStore& store, TintColor tint, bool hidesDone, Actions actions, QWidget* parent = nullptr);
    ~TaskBoardView() override;

    void setHidesDone(bool hidesDone);
    // Under reduced motion a newly marked task does not flash.
    void setMeetHighlights(const QSet<QString>& taskIDs, const QString& label, bool reduceMotion = mirovanti::reduceMotion());

    TaskStore& store() const { return m_store; }
    TintColor tint() const { return m_tint; }
    // The column a drag hovers over.
    std::optional<TaskStatus> dropTarget() const { return m_dropTarget; }
    void setDropTarget(std::optional<TaskStatus> target);
    // A drag left a column: the highlight goes only if it is still that column's.
    void leaveDropTarget(TaskStatus status);

    QList<TaskBoardColumn*> columns() const; // the shown ones, in order
    TaskBoardColumn* column(TaskStatus status) const;
    TaskBoardCard* card(const QString& taskID) const;
    TaskDetailPopover* popover() const { return m_popover; }
    QMenu* openCardMenu(const QString& taskID, const QPoint& globalPos);
    void select(const QString& taskID);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void placePopover();

    TaskStore& m_store;
    TintColor m_tint;
    bool m_hidesDone;
    Actions m_actions;
    QSet<QString> m_meetHighlighted;
    QString m_meetLabel;
    bool m_meetReduceMotion = true;
    std::optional<TaskStatus> m_dropTarget;
    std::vector<TaskBoardColumn*> m_columns;
    QPointer<TaskDetailPopover> m_popover;
};

} // namespace mirovanti
