#pragma once

#include "app/Editor/FileTreeModel.h"
#include "core/Models/TintColor.h"

#include <QSet>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QMenu;
class QScrollArea;

namespace mirovanti {

class FileTreeList;
class PaneText;
class SymbolButton;

// The file tree's request for a name: a new file or folder in `path` (a
// folder), or a new name for the entry at `path`.
struct FileTreePrompt {
    enum class Kind { newFile, newFolder, rename };
    QUuid id;
    Kind kind = Kind::newFile;
    QString path;

    static FileTreePrompt make(Kind kind, const QString& path) { return {QUuid::createUuid(), kind, path}; }
};

// The left column of the editor: the project folder's name with its actions,
// and the folders and files of the project's tree model, indented by depth.
// It marks the shown file and the open ones, opens and closes folders, and
// hands every change of the files to its host as a request.
class FileTreeView : public QWidget {
    Q_OBJECT
public:
    // `revealable`: the files are on this machine, where the file manager can show them.
    FileTreeView(FileTreeModel& tree, bool revealable, QWidget* parent = nullptr);

    void setMarks(TintColor tint, const std::optional<QString>& selectedPath, const QSet<QString>& openPaths);

    std::function<void(const QString&)> onOpen;
    std::function<void(const FileTreePrompt&)> onPrompt;
    std::function<void(const FileNode&)> onDelete;
    // Off: no new file or folder, rename or trash is offered (a host that carries none of them out).
    void setChangesFiles(bool changes);
    bool changesFiles() const { return m_changesFiles; }

    FileTreeModel& tree() const { return m_tree; }
    TintColor tint() const { return m_tint; }
    const std::optional<QString>& selectedPath() const { return m_selected; }
    const QSet<QString>& openPaths() const { return m_open; }
    bool isRevealable() const { return m_revealable; }

    QString title() const;
    SymbolButton* newFileButton() const { return m_newFile; }
    SymbolButton* actionsButton() const { return m_actions; }
    FileTreeList* list() const { return m_list; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // The menus, as they open; the caller owns them.
    QMenu* headerMenu();
    QMenu* rowMenu(const FileNode& node);
    QMenu* listMenu();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void addNewItems(QMenu& menu, const QString& folder);
    void addReveal(QMenu& menu, const QString& path);

    FileTreeModel& m_tree;
    bool m_revealable;
    bool m_changesFiles = true;
    TintColor m_tint = TintColor::blue;
    std::optional<QString> m_selected;
    QSet<QString> m_open;
    PaneText* m_title;
    SymbolButton* m_newFile;
    SymbolButton* m_actions;
    QScrollArea* m_scroll;
    FileTreeList* m_list;
};

// The rows of the tree, 22 points each, drawn only where they are in view.
class FileTreeList : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 22;
    static constexpr int padding = 4;
    static constexpr int indentStep = 12;

    struct Row {
        FileNode node;
        int depth = 0;
        QString shownName; // cut in the middle to the width
    };

    explicit FileTreeList(FileTreeView& view);

    const std::vector<Row>& rows() const { return m_rows; }
    int rowIndex(const QString& path) const;
    QRect rowRect(int index) const;
    // Where the row's chevron slot starts: 8 points plus a step per level.
    static int leading(int depth) { return 8 + indentStep * depth; }
    int hovered() const { return m_hovered; }
    void rebuild();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    int rowAt(QPoint point) const;
    void cutNames();
    void notePlaces();

    FileTreeView& m_view;
    std::vector<Row> m_rows;
    int m_hovered = -1;
};

} // namespace mirovanti
