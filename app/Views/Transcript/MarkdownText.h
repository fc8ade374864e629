#pragma once

#include "app/Views/Transcript/MarkdownContent.h"

#include <QWidget>

namespace mirovanti {

// The Markdown view of agent text: headings, paragraphs, lists, quotes, rules,
// code blocks and tables stacked with the reply's spacing. Its height follows
// its width (heightForWidth); each block is measured once per width, and a new
// text (a streaming reply) keeps the blocks that did not change.
class MarkdownText : public QWidget {
    Q_OBJECT
public:
    using Block = MarkdownBlocks::Block;
    using Column = MarkdownBlocks::Column;

    explicit MarkdownText(QWidget* parent = nullptr);
    MarkdownText(const QString& text, qreal size, QFont::Weight weight, const QColor& tint, QWidget* parent = nullptr);

    static QList<Block> blocks(const QString& text) { return MarkdownBlocks::blocks(text); }
    static qreal numberGutter(const QList<Block>& blocks, qreal size)
    {
        return MarkdownContent::numberGutter(blocks, size);
    }

    QString text() const { return m_content.text(); }
    void setText(const QString& text);
    qreal size() const { return m_content.style().size; }
    void setSize(qreal size);
    void setWeight(QFont::Weight weight);
    void setTint(const QColor& tint);
    // Links to files inside this folder open too.
    void setProjectRoot(const QString& root);

    const QList<Block>& parsedBlocks() const { return m_content.blocks(); }
    // Child measurements made so far (each block once per width).
    int measureCount() const { return m_content.measureCount(); }
    // Where each block sits in the view, the space above it included.
    QList<QRectF> blockFrames();

    // Text selected with the mouse across text blocks; Ctrl+C copies it.
    bool hasSelection() const { return m_content.hasSelection(); }
    QString selectedText() const { return m_content.selectedText(); }
    void copySelection() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // A link was clicked and handed to the desktop to open.
    void linkActivated(const QUrl& url);

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setStyle(const MarkdownContent::Style& style);
    void contentChanged();
    void ensurePlaced();

    // Measuring fills caches, which const callers (heightForWidth) may do.
    mutable MarkdownContent m_content {this};
    bool m_placed = false;
    std::optional<MarkdownContent::TextPosition> m_selectionAnchor;
    QPointF m_pressPoint;
};

} // namespace mirovanti
