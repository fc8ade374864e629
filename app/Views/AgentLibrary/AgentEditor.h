#pragma once

// The form in which a definition is written or changed: name, when to use
// it, instructions, and the settings box (appearance, where it lives, what
// it runs on, the briefing it starts from), over a bar with the chat button,
// "Cancel" and "Save". It edits its own copy and hands every change to
// `onChange`; the three buttons only call back.

#include "app/Models/AgentLibrary.h"

#include <QAbstractButton>
#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

namespace mirovanti {

class ComposerPopover;

// The appearance popover's content: the icon grid, a rule, the nine swatches.
class AgentAppearanceGrid : public QWidget {
    Q_OBJECT
public:
    AgentAppearanceGrid(const AgentDefinition& agent, std::function<void(const QString& icon)> chooseIcon,
                        std::function<void(TintColor tint)> chooseTint, QWidget* parent = nullptr);
    // Follows the definition's icon and tint.
    void follow(const AgentDefinition& agent);
    // The cells in order, each with the symbol name as its accessible name.
    QList<QAbstractButton*> iconCells() const;
    QList<QAbstractButton*> swatches() const;

private:
    AgentDefinition m_agent;
    QList<QAbstractButton*> m_icons;
    QList<QAbstractButton*> m_swatches;
};

class AgentEditor : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        AgentDefinition agent;
        QUuid projectID;
        std::function<void(const AgentDefinition&)> onChange;
        std::function<void()> onSave;
        std::function<void()> onCancel;
        // The chat button shows only with an action.
        std::function<void()> onChat;
        QString chatButtonTitle;
    };

    explicit AgentEditor(Inputs inputs, QWidget* parent = nullptr);
    ~AgentEditor() override;

    const AgentDefinition& agent() const { return m_agent; }
    void setChatButtonTitle(const QString& title);

    // ---- Parts, for tests ----------------------------------------------------------
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* descriptionField() const { return m_description; }
    QPlainTextEdit* instructionsField() const { return m_instructions; }
    QAbstractButton* appearanceButton() const { return m_appearance; }
    AgentAppearanceGrid* appearanceGrid() const;
    QAbstractButton* scopeButton() const { return m_scope; }
    QAbstractButton* roleButton() const { return m_role; }
    QAbstractButton* kindButton() const { return m_kind; }
    // The menu open now (scope, engine or kind), or none.
    QMenu* openMenu() const;
    QPushButton* chatButton() const { return m_chat; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* saveButton() const { return m_save; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // The face of the engine menu: its label and effort, as drawn.
    QString roleFaceText() const;
    QColor roleDotColor() const;

    void toggleAppearance();
    // Builds the menu of a control afresh and opens it under its face.
    void openScopeMenu();
    void openRoleMenu();
    void openKindMenu();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void change(const std::function<void(AgentDefinition&)>& edit);
    void showAgent();
    void present(QMenu* menu, QAbstractButton* face);
    void recolor();

    Inputs m_inputs;
    AgentDefinition m_agent;

    QScrollArea* m_scroll;
    QLineEdit* m_name;
    QLineEdit* m_description;
    QPlainTextEdit* m_instructions;
    QAbstractButton* m_appearance;
    QAbstractButton* m_scope;
    QAbstractButton* m_role;
    QAbstractButton* m_kind;
    QList<QLabel*> m_captions;
    QPushButton* m_chat = nullptr;
    QPushButton* m_cancel;
    QPushButton* m_save;
    QPointer<ComposerPopover> m_appearancePopover;
    QPointer<AgentAppearanceGrid> m_grid;
    QPointer<QMenu> m_menu;
};

} // namespace mirovanti
