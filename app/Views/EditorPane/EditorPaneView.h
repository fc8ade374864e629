#pragma once

#include "app/Models/Project.h"
#include "app/Views/EditorPane/FileTreeView.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class QMessageBox;
class QVariantAnimation;

namespace mirovanti {

class AgentChat;
class AgentChatView;
class CodeEditorHost;
class ConflictBanner;
class EditorAreaFrame;
class EditorDocument;
class EditorStatusBar;
class EditorTabBar;
class FileIndex;
class NoFileOpenView;
class ProjectStore;
class RenameSheet;
class ResizeHandle;
class SettingsModalSurface;
class UnreadableFileView;

// The code editor of one project: its file tree, the tabs of its open files
// over the shown file and the status bar, and the column of its editor agent.
// The open files and the selection are the project's, changed through the
// store; the pane carries out the tree's requests, owns the file index that
// quick open searches and tells the agent the editor's situation at each turn.
class EditorPaneView : public QWidget {
    Q_OBJECT
public:
    // `appearanceToken` changes whenever an appearance setting the editor uses does.
    EditorPaneView(ProjectStore& store, const Project& project, const QString& appearanceToken,
                   QWidget* parent = nullptr);
    ~EditorPaneView() override;

    void setAppearanceToken(const QString& token);

    const Project& project() const { return m_project; }
    // The stored selection while it is open, else the first open file.
    std::optional<QString> selectedPath() const;
    // Its document when the registry holds it; looking never opens one.
    EditorDocument* selectedDocument() const;

    FileTreeModel& tree() const { return *m_tree; }
    FileIndex& index() const { return *m_index; }
    FileTreeView* fileTree() const { return m_fileTree; }
    ResizeHandle* sidebarHandle() const { return m_sidebarHandle; }
    EditorTabBar* tabBar() const { return m_tabBar; }
    EditorStatusBar* statusBar() const { return m_statusBar; }
    // What the editor area shows now: NoFileOpenView, UnreadableFileView or CodeEditorHost.
    QWidget* shownEditorView() const;
    ConflictBanner* conflictBanner() const;
    ResizeHandle* agentHandle() const { return m_agentHandle; }
    QWidget* agentColumn() const { return m_agentColumn; }
    // The editor chat of the project, in the agent column.
    AgentChatView* agentView() const { return m_agentView; }
    SettingsModalSurface* quickOpen() const;
    RenameSheet* nameSheet() const;
    QMessageBox* trashQuestion() const;

    // The tree's and the tabs' actions, as they carry them out; a change to
    // the project's files shows once the host has made it.
    void openFile(const QString& path);
    void apply(const FileTreePrompt& prompt, const QString& name);
    void trash(const FileNode& node);
    // Unsaved edits that no other project of the host lists are settled first.
    void closeTab(const QString& path);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The open files below a renamed entry move to its new path, with their edits and the selection.
    void followRename(const QString& from, const QString& to);
    void projectChanged();
    void refresh();
    void refreshColumns(bool animate);
    void refreshQuickOpen();
    void bindAgentContext();
    void presentPrompt(const FileTreePrompt& prompt);
    void presentTrash(const FileNode& node);
    void noteShown(const EditorDocument* document);
    std::shared_ptr<ProjectHost> host() const;

    ProjectStore& m_store;
    Project m_project;
    QString m_appearanceToken;
    FileTreeModel* m_tree;
    FileIndex* m_index;
    AgentChat& m_agent;
    FileTreeView* m_fileTree;
    ResizeHandle* m_sidebarHandle;
    QWidget* m_editorColumn;
    EditorTabBar* m_tabBar;
    EditorAreaFrame* m_area;
    EditorStatusBar* m_statusBar;
    ResizeHandle* m_agentHandle;
    QWidget* m_agentColumn;
    AgentChatView* m_agentView;
    QVariantAnimation* m_agentSlide = nullptr;
    bool m_agentShown = false;
    // The shown document, whose caret the status bar follows.
    QPointer<EditorDocument> m_watched;
    QMetaObject::Connection m_caretWatch;
    QPointer<SettingsModalSurface> m_quickOpen;
    QPointer<RenameSheet> m_nameSheet;
    QPointer<QMessageBox> m_trashQuestion;
};

} // namespace mirovanti
