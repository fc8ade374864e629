#pragma once

#include "core/Render/InlineText.h"
#include "core/Render/MarkdownBlocks.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/Transcript/MarkdownBlockLayout.h"

#include <QColor>
#include <QFont>
#include <QUrl>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QWidget;

namespace mirovanti {

class MarkdownContentItem;

// The Markdown of one text laid out and drawn into a host widget: text
// blocks are drawn by the host's paint, code blocks and tables are child
// widgets of the host. Used by the Markdown view and by each table cell.
class MarkdownContent {
public:
    using Block = MarkdownBlocks::Block;

    struct Style {
        qreal size = 13;
        QFont::Weight weight = QFont::Normal; // of paragraph text only
        QColor tint = QColor(0, 122, 255);     // first-level bullets, numbers, the quote bar
        LabelLevel textLevel = LabelLevel::primary; // paragraphs and list items
        bool operator==(const Style&) const = default;
    };

    explicit MarkdownContent(QWidget* host);
    ~MarkdownContent();
    MarkdownContent(const MarkdownContent&) = delete;
    MarkdownContent& operator=(const MarkdownContent&) = delete;

    // Parses the text; blocks equal to the ones before, in the same place and
    // with the same space above, keep their views and measured sizes. A line
    // longer than `longestShownLine` shows cut there; text() keeps it whole.
    void setText(const QString& text);
    static constexpr qsizetype longestShownLine = 10000;
    void setStyle(const Style& style);
    // Links to files inside this folder open; none without a folder.
    void setProjectRoot(const QString& root);
    // Builds the text again after a change of palette or reading emphasis.
    void restyle();
    // Embedded views (code blocks, tables) changed their wanted size.
    void invalidateEmbedded();

    const QString& text() const { return m_text; }
    const QList<Block>& blocks() const { return m_blocks; }
    const Style& style() const { return m_style; }

    QSizeF sizeThatFits(std::optional<qreal> width);
    void place(const QRectF& bounds);
    void paint(QPainter& painter, const QRectF& exposed) const;
    // The link under a point of the host, when it may be opened.
    std::optional<QUrl> linkAt(const QPointF& point) const;
    int measureCount() const { return m_layout.measureCount(); }
    // Selection of text across text blocks (code blocks and tables keep their own).
    struct TextPosition {
        int block = 0;
        int offset = 0;
        auto operator<=>(const TextPosition&) const = default;
    };
    // The text position nearest to a point, none without text blocks.
    std::optional<TextPosition> positionAt(const QPointF& point) const;
    void setSelection(TextPosition anchor, TextPosition focus);
    void clearSelection();
    void selectAll();
    bool hasSelection() const;
    // The selected text, blocks joined by line feeds.
    QString selectedText() const;

    // Where each block was placed, space above included.
    QList<QRectF> blockFrames() const;

    // Width of the marker column of numbered items: one for the whole text.
    static qreal numberGutter(const QList<Block>& blocks, qreal size);
    // Extra space above a block on top of the stack's spacing.
    static qreal extraSpaceAbove(const Block& block, const Block* previous);
    // Where a link of a reply may lead: http, https and mailto addresses, and
    // files inside the project folder. None for anything else.
    static std::optional<QUrl> linkTarget(const QString& href, const QString& projectRoot);

private:
    void rebuild();
    std::optional<std::pair<int, int>> selectedRange(qsizetype block) const;
    std::unique_ptr<MarkdownContentItem> makeItem(const Block& block, qreal extraAbove, qreal gutter,
                                                  std::optional<InlineText> parsed) const;

    QWidget* m_host;
    QString m_text;
    bool m_parsed = false;
    Style m_style;
    QString m_projectRoot;
    QList<Block> m_blocks;
    std::vector<std::unique_ptr<MarkdownContentItem>> m_items;
    MarkdownBlockLayout m_layout {7};
    std::optional<std::pair<TextPosition, TextPosition>> m_selection;
};

} // namespace mirovanti
