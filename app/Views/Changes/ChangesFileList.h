#pragma once

// The changed files of the Changes panel, flat ("Changes") or as the folder
// tree of every file ("All files"). Rows are painted, so a tree of a hundred
// thousand files shows at once; the one open file's diff (ChangesInlineDiff)
// stands below its row.

#include "core/Git/FileTreeNode.h"

#include <QAbstractScrollArea>
#include <QFuture>
#include <QPointer>
#include <QSet>
#include <functional>

namespace mirovanti {

using ChangesDiffLoader = std::function<QFuture<QString>(const ChangedFile&)>;

// A file's diff: "Loading…", then the diff, or a note when there is none.
// Loads once per file value; a load that ends after the view changed is dropped.
class ChangesInlineDiff : public QWidget {
public:
    ChangesInlineDiff(const ChangedFile& file, ChangesDiffLoader load, QWidget* parent = nullptr);
    const ChangedFile& file() const { return m_file; }
    // None while loading.
    const std::optional<QString>& text() const { return m_text; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // How far the diff's lines are scrolled; scrolls there once they are in.
    int scrollOffset() const;
    void scrollWhenReady(int offset);

private:
    void showText(std::optional<QString> text);

    ChangedFile m_file;
    std::optional<QString> m_text;
    QWidget* m_content = nullptr;
    int m_wantedScroll = 0;
};

// Counts and kind mark of a changed file, laid out once and painted.
struct ChangesFileStats {
    QString added;   // "+N", empty when none
    QString removed; // "−N", empty when none
    bool binary = false;
    ChangeKind kind = ChangeKind::modified;

    static ChangesFileStats of(const ChangedFile& file);
    // The mark's symbol name and accessibility label.
    static QString symbol(ChangeKind kind);
    static QString label(ChangeKind kind);
    int width(const QFontMetrics& metrics) const;
    void paint(QPainter& painter, const QRect& rect, const QFontMetrics& metrics, const QWidget& widget) const;
};

class ChangesFileList : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int rowHeight = 24;
    static constexpr int indentStep = 14;

    enum class Mode { tree, flat };
    ChangesFileList(Mode mode, ChangesDiffLoader load, QWidget* parent = nullptr);
    ~ChangesFileList() override;

    void setTree(std::shared_ptr<const std::vector<FileTreeNode>> tree);
    void setFiles(std::vector<ChangedFile> files);
    const std::optional<QString>& expandedFile() const { return m_expanded; }
    void setExpandedFile(const std::optional<QString>& path);
    int scrollOffset() const;
    // How far the open diff's own lines are scrolled; 0 without one.
    int diffScrollOffset() const;
    // Scrolls the list, and the open diff within it, there as soon as the
    // rows and the diff reach that far (the diff loads later); a scroll of
    // the person's own comes first.
    void scrollWhenReady(int offset, int diffOffset);

    // What the rows show, for tests and assistive technology: one line each.
    int rowCount() const { return int(m_rows.size()); }
    QString rowText(int row) const;
    // The row's place in the viewport (may lie outside it).
    QRect rowRect(int row) const;
    int rowOf(const QString& path) const;
    ChangesInlineDiff* inlineDiff() const { return m_diff; }

Q_SIGNALS:
    // A click opened or closed a file's diff.
    void expandedFileChanged(const std::optional<QString>& path);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Row {
        const FileTreeNode* node = nullptr; // tree rows
        const ChangedFile* file = nullptr;  // a changed file's row (flat, or a tree file with a change)
        int depth = 0;
    };
    struct Prepared {
        int row = 0;
        QString name;
        QString directory;
        ChangesFileStats stats;
        int statsWidth = 0;
    };

    void flatten();
    void flattenNodes(const std::vector<FileTreeNode>& nodes, int depth);
    void syncDiff();
    void placeDiff();
    void prepare();
    int expandedRow() const;
    int diffHeight() const;
    int rowAt(int y) const;
    void click(int row);
    int contentHeight() const;

    Mode m_mode;
    ChangesDiffLoader m_load;
    std::shared_ptr<const std::vector<FileTreeNode>> m_tree;
    std::vector<ChangedFile> m_files;
    std::vector<Row> m_rows;
    QSet<QString> m_closedFolders;
    std::optional<QString> m_expanded;
    QPointer<ChangesInlineDiff> m_diff;
    std::vector<Prepared> m_prepared;
    int m_hover = -1;
    std::optional<int> m_wantedScroll;
    int m_openRow = -1; // the row whose diff is open
    int m_diffHeight = 0;
};

} // namespace mirovanti
