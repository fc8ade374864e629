#pragma once

// The agent library beside a conversation: the project's and all projects'
// agent definitions, run as threads of the conversation and followed in
// their chat, written in a form or described to the builder, deleted after a
// confirmation, with the project's team briefing. The state and every rule
// live in AgentLibraryPanelModel; this draws it and hands it the person's
// actions. The pane owns whether the panel is open.

#include "app/Harness/Threads/AgentLibraryPanelModel.h"
#include "app/Widgets/PanelBinding.h"

#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QMessageBox;

namespace mirovanti {

class AgentEditor;
class AgentHistory;
class AgentListView;
class ComposerPopover;
class ElidedLabel;
class HarnessThreadChat;
class ProjectHost;
class ProjectStore;
class StatusRing;
class TeamBriefingRow;

class AgentLibraryPanel : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        Project project;
        // The conversation whose pane shows the panel: agent threads are its children.
        QUuid parent;
        PanelBinding isExpanded;
        // The project's machine; none means this one.
        std::shared_ptr<ProjectHost> host;
    };

    AgentLibraryPanel(Inputs inputs, ProjectStore& store, QWidget* parent = nullptr);
    ~AgentLibraryPanel() override;

    AgentLibraryPanelModel& model() { return m_model; }

    // ---- Parts, for tests -------------------------------------------------------------
    bool isListHeader() const;
    QLabel* countLabel() const { return m_count; }
    ElidedLabel* titleLabel() const { return m_title; }
    StatusRing* ring() const { return m_ring; }
    QAbstractButton* backButton() const { return m_back; }
    QAbstractButton* historyButton() const { return m_historyButton; }
    QAbstractButton* editButton() const { return m_editButton; }
    QAbstractButton* newButton() const { return m_new; }
    QAbstractButton* foldButton() const { return m_fold; }
    QLineEdit* searchField() const { return m_search; }
    QAbstractButton* clearSearchButton() const { return m_clearSearch; }
    // The new-agent menu while it is open, and its entries.
    ComposerPopover* newMenu() const;
    QList<QAbstractButton*> newMenuEntries() const;
    TeamBriefingRow* briefingRow() const { return m_briefing; }
    AgentListView* list() const { return m_list; }
    // The form: inline, or in the popover over an agent's chat.
    AgentEditor* editor() const;
    ComposerPopover* editorPopover() const;
    AgentHistory* history() const;
    HarnessThreadChat* chat() const { return m_chat; }
    QWidget* builderView() const { return m_builder; }
    QMessageBox* saveAlert() const;
    QMessageBox* deleteAlert() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* makeHeader();
    void recolor();
    // Once per event-loop turn in which the state, the library or the registry changed.
    void requestRefresh();
    void refresh();
    void showContent();
    void showPopovers();
    void showAlerts();
    AgentEditor* makeEditor();
    void toggleNewMenu();

    Inputs m_inputs;
    ProjectStore& m_store;
    AgentLibraryPanelModel m_model;
    bool m_refreshPending = false;

    // Header.
    QWidget* m_listTitle;
    QLabel* m_count;
    QAbstractButton* m_back;
    StatusRing* m_ring;
    ElidedLabel* m_title;
    QAbstractButton* m_historyButton;
    QAbstractButton* m_editButton;
    QAbstractButton* m_new;
    QAbstractButton* m_fold;
    QWidget* m_searchBar;
    QWidget* m_glass;
    QLineEdit* m_search;
    QAbstractButton* m_clearSearch;
    QPointer<ComposerPopover> m_newMenu;

    // Content.
    QWidget* m_body;
    QWidget* m_listArea = nullptr;
    TeamBriefingRow* m_briefing = nullptr;
    AgentListView* m_list = nullptr;
    QPointer<AgentEditor> m_editor;
    int m_editorGeneration = -1;
    bool m_editorInline = false;
    HarnessThreadChat* m_chat = nullptr;
    QWidget* m_builder = nullptr;
    QString m_builderKey;
    QPointer<ComposerPopover> m_editorPopover;
    QPointer<ComposerPopover> m_historyPopover;
    QPointer<QMessageBox> m_saveAlert;
    QPointer<QMessageBox> m_deleteAlert;
};

} // namespace mirovanti
