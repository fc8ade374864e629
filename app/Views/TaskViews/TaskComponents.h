#pragma once

// The small controls every task view is made of: progress bar, chips, the
// round status button, the status and priority menus and the inline title
// field. They hold no board state: values come in, actions go out.

#include "app/Tasks/TaskPresentation.h"
#include "app/Tasks/TaskStore.h"
#include "app/Views/Transcript/TranscriptParts.h"

#include <QLineEdit>
#include <QWidget>
#include <functional>
#include <vector>

class QMenu;
class QVariantAnimation;

namespace mirovanti {

// A colour worked out from the palette each time it is drawn, so views follow light and dark.
using TaskColor = std::function<QColor(const QPalette&)>;

// Which task a view shows as selected and where a click on one goes; empty
// functions stand for the store's own selection.
struct TaskSelection {
    std::function<std::optional<QString>()> get;
    std::function<void(const std::optional<QString>&)> set;
    // The store's selection where this one is empty.
    TaskSelection orStore(TaskStore& store) const;
};

namespace TaskPaint {

// The chip: its symbol (8 pt) and text (9.5 pt medium) on a capsule of the tone at 10 %.
QSizeF chipSize(const QString& text);
// The text elided so that its chip is at most `width` wide.
QString chipTextFitting(const QString& text, qreal width);
void paintChip(QPainter& painter, QPointF topLeft, const QString& symbolName, const QString& text, const QColor& tone,
    qreal devicePixelRatio);
// A symbol centred in a rectangle, in a colour.
void paintSymbol(QPainter& painter, const QRectF& rect, const QString& name, qreal size, const QColor& color,
    qreal devicePixelRatio);
// A menu entry's icon: the symbol in the palette's text colour.
QIcon menuIcon(const QString& name, const QPalette& palette);
// A menu that deletes itself once closed and belongs to no control: its
// action may remove the row or card that opened it.
QMenu* popupMenu();

} // namespace TaskPaint

// A capsule track with a fill of done / total; green when everything is done.
class TaskProgressBar : public QWidget {
    Q_OBJECT
public:
    TaskProgressBar(int height, QWidget* parent = nullptr);
    void setProgress(int done, int total);
    void setTint(TaskColor tint);

    // What the fill stands for now: 0 without a total.
    qreal fraction() const;
    QColor fillColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_done = 0;
    int m_total = 0;
    TaskColor m_tint;
    qreal m_shown = 0;
    QVariantAnimation* m_animation = nullptr;
};

// One chip as a widget.
class TaskChip : public QWidget {
    Q_OBJECT
public:
    TaskChip(TaskChipSpec spec, TaskColor tint, QWidget* parent = nullptr);
    const TaskChipSpec& spec() const { return m_spec; }
    // The text as drawn: elided when the chip got less than its width.
    const QString& shownText() const { return m_shown; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TaskChipSpec m_spec;
    TaskColor m_tint;
    QString m_shown;
};

// The row of chips that summarises a task, 4 apart.
class TaskChips : public QWidget {
    Q_OBJECT
public:
    explicit TaskChips(QWidget* parent = nullptr);
    void setTask(const ProjectTask& task, const QStringList& unmetDependencies);
    const std::vector<TaskChipSpec>& chips() const { return m_chips; }
    QSize sizeHint() const override;
    static qreal width(const std::vector<TaskChipSpec>& chips);
    static void paint(QPainter& painter, QPointF topLeft, const std::vector<TaskChipSpec>& chips,
        const QPalette& palette, qreal devicePixelRatio);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<TaskChipSpec> m_chips;
};

// The status symbol in a round, chromeless button: a click asks to advance,
// its context menu sets any status.
class TaskStatusButton : public PlainButton {
    Q_OBJECT
public:
    TaskStatusButton(
        int size, std::function<void()> onAdvance, std::function<void(TaskStatus)> onSet, QWidget* parent = nullptr);
    void setStatus(TaskStatus status);
    TaskStatus status() const { return m_status; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    int m_size;
    TaskStatus m_status = TaskStatus::todo;
    std::function<void(TaskStatus)> m_onSet;
};

// A pill showing a value's symbol and title that opens a menu of every value.
class TaskValueMenu : public PlainButton {
    Q_OBJECT
public:
    struct Choice {
        QString symbol;
        QString title;
    };
    QSize sizeHint() const override;
    // The menu as it opens (for the keyboard and for tests).
    QMenu* openMenu();

protected:
    TaskValueMenu(std::vector<Choice> choices, std::function<void(int)> onChoose, QWidget* parent);
    void setValue(int index, TaskColor color, TaskColor fill);
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<Choice> m_choices;
    std::function<void(int)> m_onChoose;
    int m_index = 0;
    TaskColor m_color;
    TaskColor m_fill;
};

class TaskStatusMenu : public TaskValueMenu {
    Q_OBJECT
public:
    TaskStatusMenu(std::function<void(TaskStatus)> onSet, QWidget* parent = nullptr);
    void setStatus(TaskStatus status);
};

class TaskPriorityMenu : public TaskValueMenu {
    Q_OBJECT
public:
    TaskPriorityMenu(std::function<void(TaskPriority)> onSet, QWidget* parent = nullptr);
    void setPriority(TaskPriority priority);
};

// A borderless single-line field for editing a title in place: plain text
// until it has the keyboard, then a faint rounded box. Every keystroke is
// written through its binding; what the binding refuses (a board that cannot
// be read) stays in the field, its tooltip saying so, and is written once
// the binding takes it again.
class TaskInlineField : public QLineEdit {
    Q_OBJECT
public:
    TaskInlineField(const QString& placeholder, const QFont& font, TaskColor color, QWidget* parent = nullptr);
    void bind(TaskStore::TextBinding binding);
    // Shows the bound value again. While the field has the keyboard, what is
    // typed stays as typed unless the value was changed from elsewhere (a
    // blank title the store refused, white space it trimmed).
    void refresh();
    // The width the field asks for (and grows no wider than); none leaves the line edit's own.
    void setIdealWidth(int width);
    QSize sizeHint() const override;

Q_SIGNALS:
    void focusChanged(bool focused);

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColors();
    TaskStore::TextBinding m_binding;
    QString m_lastStored;
    bool m_unsaved = false;
    TaskColor m_color;
    int m_idealWidth = -1;
    bool m_applying = false;
};

// Shows a text in a field unless the field already shows it (so the cursor stays).
void showBoundText(QLineEdit& field, const QString& text);

} // namespace mirovanti
