#pragma once

#include "app/Editor/FileIndex.h"

#include <QColor>
#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QProgressBar;
class QScrollArea;

namespace mirovanti {

class QuickOpenList;

// Opens one of a project's files by a few letters of its name or path: a
// search field over the project's file index and the best 40 matches, moved
// through with the arrow keys and opened with Return or a click.
class QuickOpenSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int limit = 40;
    static constexpr QSize sheetSize { 560, 380 };

    QuickOpenSheet(FileIndex& index, QColor tint, std::function<void(const QString&)> onOpen,
        std::function<void()> dismiss, QWidget* parent = nullptr);

    QString query() const;
    void setQuery(const QString& query);
    const std::vector<IndexedFile>& results() const { return m_results; }
    int highlighted() const { return m_highlighted; }
    void move(int step);
    void openHighlighted();
    // The texts of the empty state, or empty while there are results.
    QStringList emptyTexts() const;
    QLineEdit* field() const { return m_field; }
    QuickOpenList* list() const { return m_list; }
    QSize sizeHint() const override { return sheetSize; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class QuickOpenList;
    void fetch();
    void indexChanged();
    void refresh();
    void setHighlighted(int index);

    FileIndex& m_index;
    QColor m_tint;
    std::function<void(const QString&)> m_onOpen;
    std::function<void()> m_dismiss;
    std::vector<IndexedFile> m_results;
    int m_highlighted = 0;
    size_t m_fileCount = 0;
    QLineEdit* m_field;
    QProgressBar* m_scanning;
    QScrollArea* m_scroll;
    QuickOpenList* m_list;
    QWidget* m_empty;
    QLabel* m_emptyText;
    QLabel* m_truncated;
};

// The result rows, 28 points high, drawn only where they are in view.
class QuickOpenList : public QWidget {
public:
    static constexpr int rowHeight = 28;
    static constexpr int padding = 4;

    explicit QuickOpenList(QuickOpenSheet& sheet);

    QRect rowRect(int index) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QuickOpenSheet& m_sheet;
};

} // namespace mirovanti
