#pragma once

// The agent library's body under its header: the team briefing row, then
// the definitions as cards in two columns, this project's under "This
// project" and the global ones under "All projects", filtered by the search;
// or the empty and no-match states.

#include "app/Harness/Threads/AgentLibraryPanelModel.h"

#include <QAbstractButton>
#include <QColor>
#include <QWidget>
#include <functional>

class QLabel;
class QVBoxLayout;

namespace mirovanti {

class ElidedLabel;

// The engine and model a definition runs on, as a small tinted capsule.
class RoleChip : public QWidget {
public:
    RoleChip(const ThreadRole& role, QWidget* parent = nullptr);
    const QString& text() const { return m_text; }
    QColor color() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThreadRole m_role;
    QString m_text;
};

// One definition as a card: a click runs it; under the pointer it offers
// run and delete; its context menu runs, edits or deletes.
class AgentRow : public QAbstractButton {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onEdit;
        std::function<void()> onDelete;
        std::function<void()> onRun;
    };
    AgentRow(const AgentDefinition& agent, Actions actions, QWidget* parent = nullptr);

    const AgentDefinition& agent() const { return m_agent; }
    bool isHovering() const { return m_hovering; }
    QColor background() const;
    RoleChip* chip() const { return m_chip; }
    QLabel* descriptionLabel() const { return m_description; }
    QAbstractButton* runButton() const { return m_run; }
    QAbstractButton* deleteButton() const { return m_delete; }
    // The context menu's entries, in order.
    static QStringList menuEntries();
    void openMenu(const QPoint& at);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setHovering(bool hovering);
    void recolor();

    AgentDefinition m_agent;
    Actions m_actions;
    bool m_hovering = false;
    ElidedLabel* m_name;
    RoleChip* m_chip;
    QLabel* m_description = nullptr;
    QAbstractButton* m_run;
    QAbstractButton* m_delete;
};

// The team briefing row: whether the project has one, and Create or Edit.
class TeamBriefingRow : public QWidget {
    Q_OBJECT
public:
    TeamBriefingRow(QColor tint, std::function<void()> open, QWidget* parent = nullptr);
    void set(bool hasBriefing);
    QLabel* stateLabel() const { return m_state; }
    QAbstractButton* button() const { return m_button; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void recolor();

    QColor m_tint;
    bool m_has = false;
    QWidget* m_symbol;
    QLabel* m_title;
    QLabel* m_state;
    QAbstractButton* m_button;
};

// The list area, remade from the model each time what it shows changes.
class AgentListView : public QWidget {
    Q_OBJECT
public:
    AgentListView(AgentLibraryPanelModel& model, QColor tint, QWidget* parent = nullptr);
    void refresh();

    AgentLibraryPanelModel::ListState state() const { return m_state.value_or(AgentLibraryPanelModel::ListState::empty); }
    // The cards shown, in order, and the section titles.
    std::vector<AgentRow*> rows() const;
    QStringList sectionTitles() const;
    QLabel* stateTitle() const { return m_stateTitle; }
    QAbstractButton* clearButton() const { return m_clear; }

protected:
    void changeEvent(QEvent* event) override;

private:
    AgentLibraryPanelModel& m_model;
    QColor m_tint;
    std::optional<AgentLibraryPanelModel::ListState> m_state;
    std::vector<AgentDefinition> m_shown;
    QVBoxLayout* m_column;
    QWidget* m_content = nullptr;
    QLabel* m_stateTitle = nullptr;
    QAbstractButton* m_clear = nullptr;
};

} // namespace mirovanti
