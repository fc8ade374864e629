#pragma once

// The editor card beside the agent conversation: the project's open files
// as tabs over the selected file's editor, with its file tree (laid over the
// editor while narrow, beside it while wide), quick open and "Save". The
// files, the selection and the documents are the project store's and the
// editor registry's: every view of the project shows the same. The tree's
// file changes (new, rename, trash) belong to the editor pane, not here.

#include "app/Models/Project.h"
#include "app/Widgets/PanelBinding.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class QAbstractButton;

namespace mirovanti {

class ConflictBanner;
class EditorAreaFrame;
class EditorCardBody;
class EditorDocument;
class EditorStatusBar;
class EditorTabBar;
class FileIndex;
class FileTreeModel;
class FileTreeView;
class ProjectStore;
class SettingsModalSurface;
class SideCardFrame;
class SymbolButton;

class HarnessEditorPanel : public QWidget {
    Q_OBJECT
public:
    HarnessEditorPanel(ProjectStore& store, const Project& project, PanelBinding isExpanded, PanelBinding isWide,
                       QWidget* parent = nullptr);
    ~HarnessEditorPanel() override;

    // The stored selection while it is open, else the first open file.
    std::optional<QString> selectedPath() const;
    // Its open document; looking never opens one.
    EditorDocument* selectedDocument() const;

    // The tree's, the quick-open sheet's and "Open a file"'s way to a file.
    void openFile(const QString& path);
    void save();

    bool showsSidebar() const { return m_showsSidebar; }
    FileTreeModel& tree() const { return *m_tree; }
    FileIndex& index() const { return *m_index; }
    SideCardFrame* frame() const { return m_frame; }
    SymbolButton* sidebarButton() const { return m_sidebarButton; }
    SymbolButton* quickOpenButton() const { return m_quickOpenButton; }
    QAbstractButton* saveButton() const { return m_save; }
    SymbolButton* wideButton() const { return m_wide; }
    SymbolButton* foldButton() const { return m_fold; }
    FileTreeView* fileTree() const { return m_fileTree; }
    EditorTabBar* tabBar() const { return m_tabBar; }
    // Only in the wide form.
    EditorStatusBar* statusBar() const { return m_statusBar; }
    // What the editor area shows: the empty state, UnreadableFileView or CodeEditorHost.
    QWidget* shownEditorView() const;
    ConflictBanner* conflictBanner() const;
    SettingsModalSurface* quickOpen() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildHeader();
    void appeared();
    void projectChanged();
    void settingsChanged();
    void refresh();
    void setShowsSidebar(bool shows);
    void showQuickOpen();
    void focusTextSoon();
    void noteShown(const EditorDocument* document);
    bool wideForm() const;

    ProjectStore& m_store;
    Project m_project;
    PanelBinding m_isExpanded;
    PanelBinding m_isWide;
    FileTreeModel* m_tree;
    FileIndex* m_index;
    QString m_appearanceToken;
    bool m_showsSidebar = false;
    std::optional<bool> m_headerWide;

    SideCardFrame* m_frame;
    SymbolButton* m_sidebarButton = nullptr;
    SymbolButton* m_quickOpenButton = nullptr;
    QAbstractButton* m_save = nullptr;
    SymbolButton* m_wide = nullptr;
    SymbolButton* m_fold = nullptr;
    EditorCardBody* m_body;
    FileTreeView* m_fileTree;
    EditorTabBar* m_tabBar;
    EditorAreaFrame* m_area;
    EditorStatusBar* m_statusBar;
    QPointer<EditorDocument> m_watched;
    QMetaObject::Connection m_caretWatch;
    QPointer<SettingsModalSurface> m_quickOpen;
};

} // namespace mirovanti
