#pragma once

#include "Render/MarkdownBlocks.h"

#include <QColor>
#include <QWidget>

class QScrollArea;
class QVariantAnimation;

namespace mirovanti {

class MarkdownTableGrid;
class MarkdownTableOverlay;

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
    qreal fontSize() const { return m_size; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void measured();
    void animateTo(QVariantAnimation* animation, qreal target, int milliseconds);
    int noteHeight() const;

    MarkdownBlocks::Table m_table;
    qreal m_size;
    QColor m_tint;
    qreal m_contentWidth = 0;
    qreal m_viewportWidth = 0;
    qreal m_offset = 0;
    bool m_hovering = false;
    QScrollArea* m_scroll;
    MarkdownTableGrid* m_grid;
    MarkdownTableOverlay* m_overlay;
    QVariantAnimation* m_leadingFade;
    QVariantAnimation* m_trailingFade;
    QVariantAnimation* m_bar;
};

} // namespace mirovanti
