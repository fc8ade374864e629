#pragma once

#include "core/Render/DiffText.h"

#include <QWidget>
#include <optional>

class QScrollArea;

namespace mirovanti {

class DiffBlockRows;

// A read-only box showing a diff: a header with the file name and the added
// and removed counts, then numbered, signed and tinted lines that scroll
// inside at most `maxHeight`. At most 400 rows are built; a note tells how
// many more there are.
class DiffBlock : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxRows = 400;

    DiffBlock(QList<DiffText::Line> lines, std::optional<QString> title, qreal maxHeight, QWidget* parent = nullptr);
    ~DiffBlock() override;

    // "…/" and the last three pieces of a path with four or more.
    static QString shorten(const QString& path);

    // One row as shown: empty texts for a hidden header line.
    struct ShownRow {
        DiffText::Line::Kind kind;
        bool hunkHeader = false;
        bool hidden = false;
        QString number;
        QString sign;
        QString content;
    };
    QList<ShownRow> shownRows() const;
    QString headerTitle() const;
    // "+N" and "−N", empty for a zero count.
    QString addedLabel() const;
    QString removedLabel() const;
    // "… N more lines" when rows were left out, else empty.
    QString moreNote() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // How far the lines are scrolled; scrolls there once they reach that far.
    int scrollOffset() const;
    void scrollWhenReady(int offset);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int headerHeight() const;

    QList<DiffText::Line> m_lines;
    std::optional<QString> m_title;
    qreal m_maxHeight;
    DiffText::Stat m_stat;
    QScrollArea* m_scroll;
    DiffBlockRows* m_rows;
    std::optional<int> m_wantedScroll;
};

} // namespace mirovanti
