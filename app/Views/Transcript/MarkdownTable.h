#pragma once

#include "core/Render/MarkdownBlocks.h"

#include <QColor>
#include <QUrl>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class QVariantAnimation;

namespace mirovanti {

class MarkdownContent;

// One pipe table of a reply: a grid of Markdown cells in a rounded frame.
// A table wider than the reply scrolls sideways without scroll bars; the edge
// that hides columns fades out, and a thin indicator shows while the pointer
// is over it. At most 60 body rows are shown, with a note of how many more there are.
class MarkdownTable : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxRows = 60;

    MarkdownTable(const MarkdownBlocks::Table& table, qreal size, const QColor& tint, QWidget* parent = nullptr);
    ~MarkdownTable() override;

    qreal contentWidth() const { return m_contentWidth; }
    qreal viewportWidth() const { return m_viewportWidth; }
    qreal offset() const { return m_offset; }
    bool isHovering() const { return m_hovering; }
    bool overflowsRight() const { return m_contentWidth - m_offset - m_viewportWidth > 1; }
    // Opacities the fades and the indicator are drawn with now (animated).
    qreal leadingFade() const;
    qreal trailingFade() const;
    qreal barOpacity() const;
    // The indicator's thumb in the table's coordinates.
    QRectF barRect() const;
    int shownRowCount() const;
    // "… N more rows" when rows were left out, else empty.
    QString moreNote() const;
    void scrollTo(qreal offset);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct Cell {
        std::unique_ptr<MarkdownContent> content;
        qsizetype column;
        MarkdownBlocks::Column alignment;
        QSizeF size;
    };
    struct Row {
        std::vector<Cell> cells;
        qreal top = 0;
        qreal height = 0;
    };

    Row makeRow(const QStringList& texts, bool header);
    void measureCells();
    // Cells built again (palette, font or reading emphasis changed).
    void restyleCells();
    void fitTo(qreal viewport);
    void stateChanged();
    void animateTo(QVariantAnimation* animation, qreal target, int milliseconds);
    std::optional<QUrl> linkAt(const QPointF& point) const;
    int noteHeight() const;

    MarkdownBlocks::Table m_table;
    qreal m_size;
    QColor m_tint;
    qreal m_padding;
    qsizetype m_columnCount;
    std::vector<Row> m_rows;
    std::vector<qreal> m_columnWidths;
    qreal m_naturalWidth = 0;
    qreal m_gridHeight = 0;
    qreal m_contentWidth = 0;
    qreal m_viewportWidth = 0;
    qreal m_offset = 0;
    bool m_hovering = false;
    QVariantAnimation* m_leadingFade;
    QVariantAnimation* m_trailingFade;
    QVariantAnimation* m_bar;
};

} // namespace mirovanti
