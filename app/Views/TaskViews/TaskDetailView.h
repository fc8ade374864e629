#pragma once

// One task in full, edited where it stands: title, status, priority,
// estimate, description, what it waits on, steps, checks, files, and a footer
// with its id and the break-down and delete actions. It keeps no board data:
// its three text fields read and write the live board through the store's
// bindings, the rest shows the task the host gives it, and every edit is a
// store operation.

#include "app/Views/TaskViews/TaskComponents.h"

#include "core/Models/TintColor.h"

#include <QWidget>
#include <functional>

class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace mirovanti {

class FlowRow;
class TaskText;

class TaskDetailView : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const QString& path)> openFile;
        std::function<void()> breakDown;
        std::function<void()> remove;
    };
    TaskDetailView(
        TaskStore& store, const ProjectTask& task, TintColor tint, Actions actions, QWidget* parent = nullptr);

    // The task as the host last read it from the board.
    void setTask(const ProjectTask& task);
    const QString& taskID() const { return m_task.id; }
    // Drawn on a card of its own (under a list row), or bare inside a host's frame.
    void setFramed(bool framed);
    bool isFramed() const { return m_framed; }

    // A task the person just added: once its detail is on screen, the
    // keyboard goes to its title, selected, so typing names it.
    static void focusTitleSoon(const QString& taskID);

    TaskInlineField* titleField() const { return m_title; }
    QPlainTextEdit* descriptionField() const { return m_description; }
    QLineEdit* estimateField() const { return m_estimate; }
    QLineEdit* stepField() const { return m_stepField; }
    QLineEdit* checkField() const { return m_checkField; }
    TaskStatusMenu* statusMenu() const { return m_statusMenu; }
    TaskPriorityMenu* priorityMenu() const { return m_priorityMenu; }
    // The section headers shown, in order ("WAITING ON", "STEPS", ...).
    QStringList sectionTitles() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeSection(const QString& title, const QString& symbolName, QLayout* content);
    QWidget* makeAddField(const QString& placeholder, QLineEdit*& field);
    void rebuildDependencies();
    void rebuildSteps();
    void rebuildChecks();
    void rebuildFiles();
    void refreshLive();
    void refreshEstimate();
    void refreshDescription();
    void fitDescription();

    TaskStore& m_store;
    ProjectTask m_task;
    TintColor m_tint;
    Actions m_actions;
    bool m_framed = true;

    TaskInlineField* m_title = nullptr;
    TaskStatusMenu* m_statusMenu = nullptr;
    TaskPriorityMenu* m_priorityMenu = nullptr;
    QLineEdit* m_estimate = nullptr;
    QPlainTextEdit* m_description = nullptr;
    bool m_showingDescription = false;
    QWidget* m_dependencySection = nullptr;
    FlowRow* m_dependencyChips = nullptr;
    std::vector<TaskChipSpec> m_dependencySpecs;
    QVBoxLayout* m_stepRows = nullptr;
    QLineEdit* m_stepField = nullptr;
    QVBoxLayout* m_checkRows = nullptr;
    QLineEdit* m_checkField = nullptr;
    QWidget* m_fileSection = nullptr;
    FlowRow* m_fileChips = nullptr;
    TaskText* m_idText = nullptr;
    std::vector<QWidget*> m_sections;
};

} // namespace mirovanti
