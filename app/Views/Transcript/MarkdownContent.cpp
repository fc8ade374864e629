/*
 * Turns one Markdown string into a vertical stack of items bound to a host widget, and measures,
 * places, paints and hit-tests that stack. Setting the text splits it into blocks, keeps the items
 * whose block is unchanged, makes new ones for the rest and hands raw pointers to the block
 * layout. Measuring breaks text items into lines and placing gives the items their frames.
 * Painting, link lookup and selection then work from those lines and frames, so they need a
 * measure and a place first. Text items draw themselves, while code blocks and tables wrap child
 * widgets of the host. A new style or project folder rebuilds all items.
 */
#include "app/Views/Transcript/MarkdownContent.h"

#include "app/Models/ReadingEmphasisSetting.h"
#include "core/Render/InlineText.h"
#include "core/Render/ReadingEmphasis.h"
#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/Transcript/CodeBlock.h"
#include "app/Views/Transcript/MarkdownTable.h"
#include "core/Harness/HarnessText.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QWidget>
#include <cmath>

namespace mirovanti {

// One block of the content: measured by the block layout, then drawn (text
// blocks) or moved into place (embedded views).
class MarkdownContentItem : public MarkdownBlockLayout::Child {
public:
    MarkdownContentItem(MarkdownBlocks::Block block, qreal extraAbove, qreal gutter)
        : block(std::move(block)), extraAbove(extraAbove), gutter(gutter) {}

    // The frame is in host coordinates, like the points given to linkAt and offsetAt, and includes
    // the extra space above the block.
    void place(const QRectF& frame) override { m_frame = frame; }
    // `selected`: the selected range of the block's text, if any.
    virtual void paint(QPainter&, std::optional<std::pair<int, int>> selected) const { Q_UNUSED(selected) }
    virtual std::optional<QUrl> linkAt(const QPointF&) const { return std::nullopt; }
    // Selectable text: its length, the offset nearest to a point, and a slice.
    virtual bool isSelectable() const { return false; }
    virtual int textLength() const { return 0; }
    virtual int offsetAt(const QPointF&) const { return 0; }
    virtual QString textSlice(int, int) const { return {}; }
    virtual void restyle() {}
    virtual bool isEmbedded() const { return false; }
    const QRectF& frame() const { return m_frame; }

    // setText compares this field and the two below with the new values to decide whether the item
    // may stay. They are const because a change to one of them calls for a new item.
    const MarkdownBlocks::Block block;
    // Part of the item's own measured height, so the layout needs to know nothing of it.
    const qreal extraAbove;
    const qreal gutter; // of numbered items

protected:
    // Empty until the first place.
    QRectF m_frame;
};

namespace {

using Blocks = MarkdownBlocks;

// The text of a block drawn as text, none for the others.
std::optional<QString> markdownBlockText(const Blocks::Block& block)
{
    return std::visit(
        [](const auto& b) -> std::optional<QString> {
            using T = std::decay_t<decltype(b)>;
            // The discarded branch is not instantiated for these three types. A new block type
            // without a `text` member fails to compile here until it is listed too.
            if constexpr (std::is_same_v<T, Blocks::Code> || std::is_same_v<T, Blocks::Table>
                          || std::is_same_v<T, Blocks::Rule>)
                return std::nullopt;
            else
                return b.text;
        },
        block);
}

// A list item's text starts at depth steps + marker column + gap: a bullet at depth 1 starts 15 +
// 13 + 7 = 35 from the left edge.
constexpr qreal markdownListGap = 7;
constexpr qreal markdownMarkerColumn = 13;
constexpr qreal markdownIndentStep = 15;
constexpr qreal markdownQuoteBar = 2.5;
constexpr qreal markdownQuoteGap = 9;

// Text blocks: headings, paragraphs, list items and quotes.
class MarkdownTextItem final : public MarkdownContentItem {
public:
    enum class Shape { heading, paragraph, bullet, task, numbered, quote };

    // `parsed`: the block's text with its inline markup read (none: shown as written).
    MarkdownTextItem(const Blocks::Block& block, qreal extraAbove, qreal gutter, QWidget* host,
                     const MarkdownContent::Style& style, const QString& projectRoot, std::optional<InlineText> parsed)
        : MarkdownContentItem(block, extraAbove, gutter), m_host(host), m_style(style), m_projectRoot(projectRoot)
    {
        // Copies just the fields that drawing needs. Fields the block type doesn't have keep their
        // defaults, such as depth 0.
        std::visit(
            [this](const auto& b) {
                using T = std::decay_t<decltype(b)>;
                if constexpr (std::is_same_v<T, Blocks::Heading>) {
                    m_shape = Shape::heading;
                    m_level = b.level;
                } else if constexpr (std::is_same_v<T, Blocks::Paragraph>) {
                    m_shape = Shape::paragraph;
                } else if constexpr (std::is_same_v<T, Blocks::Bullet>) {
                    m_shape = Shape::bullet;
                    m_depth = b.depth;
                } else if constexpr (std::is_same_v<T, Blocks::Task>) {
                    m_shape = Shape::task;
                    m_depth = b.depth;
                    m_done = b.done;
                } else if constexpr (std::is_same_v<T, Blocks::Numbered>) {
                    m_shape = Shape::numbered;
                    m_depth = b.depth;
                    m_index = b.index;
                } else if constexpr (std::is_same_v<T, Blocks::Quote>) {
                    m_shape = Shape::quote;
                }
            },
            block);
        // The dereference relies on makeItem sending code, tables and rules to other item classes,
        // since markdownBlockText gives none for them.
        m_parsed = parsed ? std::move(*parsed) : InlineText::plain(*markdownBlockText(block));
        // Must come last: it calls font(), which reads the shape and level set above.
        restyle();
    }

    // Builds the shown text, its formats and the layout's settings from the parsed text. It leaves
    // the layout without usable lines, so a measure has to follow before the next paint.
    void restyle() override
    {
        // Works on a copy so that m_parsed stays as read. A link cleared now can come back at a
        // later restyle, for instance once its file exists, and reading emphasis can be turned off
        // again.
        InlineText styled = m_parsed;
        for (InlineText::Run& run : styled.runs)
            if (!run.link.isEmpty() && !MarkdownContent::linkTarget(run.link, m_projectRoot))
                run.link.clear();
        if (ReadingEmphasisSetting::shared().value())
            ReadingEmphasis::apply(styled);
        m_inline = std::move(styled);

        const QPalette& palette = m_host->palette();
        const QColor primary = labelColor(LabelLevel::primary, palette);
        QList<QTextLayout::FormatRange> formats;
        for (const InlineText::Run& run : std::as_const(m_inline.runs)) {
            // Such runs take the layout's font and the painter's pen, so they need no format of
            // their own.
            if (run.intents == 0 && run.link.isEmpty())
                continue;
            QTextCharFormat format;
            if (run.intents & InlineText::emphasized)
                format.setFontItalic(true);
            if (run.intents & InlineText::stronglyEmphasized)
                format.setFontWeight(QFont::Bold);
            if (run.intents & InlineText::strikethrough)
                format.setFontStrikeOut(true);
            if (run.intents & InlineText::code) {
                // The view's own size, so code in a heading is not enlarged.
                const QFont mono = monospacedFont(m_style.size - 1);
                format.setFontFamilies(mono.families());
                format.setFontPointSize(mono.pointSizeF());
                format.setBackground(withOpacity(primary, 0.055));
                format.setForeground(withOpacity(primary, 0.78));
            }
            // Comes after the code format so that a link inside code gets the link colour; the
            // code background stays.
            if (!run.link.isEmpty())
                format.setForeground(palette.color(QPalette::Link));
            formats.append({int(run.start), int(run.length), format});
        }
        m_layout.setText(m_inline.text);
        m_layout.setFont(font());
        m_layout.setFormats(formats);
        QTextOption option;
        // A word wider than the line, such as a long path, breaks anywhere instead of running out
        // of the frame.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_layout.setTextOption(option);
        // Otherwise layOut would return early for an unchanged width and keep the heights of the
        // old text.
        m_laidOutWidth.reset();
    }

    // With a width, the item reports that same width back even if its text is narrower. Without
    // one it reports the inset plus the widest line.
    QSizeF measure(std::optional<qreal> width) override
    {
        const qreal inset = leadingInset();
        // A bullet at depth 0 offered 300 leaves 300 - 20 = 280 for its text; a width below the
        // inset leaves 0, not a negative one. The huge width stands for no limit, so the text does
        // not wrap.
        const qreal textWidth = width ? std::max<qreal>(0, *width - inset) : 1.0e6;
        layOut(textWidth);
        const qreal height = extraAbove + m_textHeight;
        return {width ? *width : inset + m_naturalWidth, height};
    }

    void paint(QPainter& painter, std::optional<std::pair<int, int>> selected) const override
    {
        const QPalette& palette = m_host->palette();
        const QPointF origin = textOrigin();
        // The colour of runs without a foreground of their own; links and inline code bring
        // theirs.
        painter.setPen(textColor(palette));
        QList<QTextLayout::FormatRange> selections;
        // An empty range, as left by a click without a drag, draws no highlight.
        if (selected && selected->second > selected->first) {
            QTextCharFormat format;
            format.setBackground(palette.color(QPalette::Highlight));
            format.setForeground(palette.color(QPalette::HighlightedText));
            selections.append({selected->first, selected->second - selected->first, format});
        }
        // Drawn before the markers, which change the painter's pen and font.
        m_layout.draw(&painter, origin, selections);
        if (m_layout.lineCount() == 0)
            return;
        // Markers align to the first line alone, so an item that wraps keeps its marker at the
        // top.
        const QTextLine first = m_layout.lineAt(0);
        const qreal baseline = origin.y() + first.y() + first.ascent();
        // Markers end at this right edge, one list gap before the text. The sum repeats terms of
        // leadingInset, so the two must change together.
        const qreal markerRight = m_frame.left() + m_depth * markdownIndentStep + markerWidth();
        const qreal size = m_style.size;
        switch (m_shape) {
        case Shape::bullet: {
            const QColor color = m_depth == 0 ? m_style.tint : labelColor(LabelLevel::secondary, palette);
            const QString glyph = m_depth == 0 ? QStringLiteral("\u25cf") : m_depth == 1 ? QStringLiteral("\u25cb")
                                                                                     : QStringLiteral("\u25aa");
            const QFont glyphFont = systemFont(size * (m_depth == 0 ? 0.5 : 0.55), QFont::Black);
            painter.setFont(glyphFont);
            painter.setPen(color);
            const qreal glyphWidth = QFontMetricsF(glyphFont).horizontalAdvance(glyph);
            // The glyph's font is about half the text size and would sit too low on the shared
            // baseline, so it is raised: by 3.64 at size 13.
            painter.drawText(QPointF(markerRight - glyphWidth, baseline - 0.28 * size), glyph);
            break;
        }
        case Shape::task: {
            const QColor color = m_done ? systemColor(TintColor::green, palette) : labelColor(LabelLevel::secondary, palette);
            // At size 13 this is 12.35 rounded to 12. The symbol's lower edge then lies 1.56 below
            // the baseline.
            const qreal side = std::round(size * 0.95);
            const QPixmap symbol = symbolPixmap(m_done ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                                                color, side, painter.device()->devicePixelRatioF());
            painter.drawPixmap(QPointF(markerRight - side, baseline + size * 0.12 - side), symbol);
            if (m_done) {
                // The strike line is secondary while the text keeps its colour.
                painter.setPen(QPen(labelColor(LabelLevel::secondary, palette), 1));
                // One stroke per wrapped line, as wide as that line's text and not as the frame.
                for (int i = 0; i < m_layout.lineCount(); ++i) {
                    const QTextLine line = m_layout.lineAt(i);
                    // Half the x-height above the baseline runs through the middle of the small
                    // letters. The added 0.5 centres the one-wide pen on a pixel row, so it is not
                    // smeared over two.
                    const qreal y = std::round(origin.y() + line.y() + line.ascent() - QFontMetricsF(font()).xHeight() / 2) + 0.5;
                    painter.drawLine(QPointF(origin.x() + line.x(), y), QPointF(origin.x() + line.x() + line.naturalTextWidth(), y));
                }
            }
            break;
        }
        case Shape::numbered: {
            const QFont numberFont = systemFont(size - 0.5, QFont::DemiBold);
            // Right-aligned below, so the dots of "9." and "10." stand under each other in the
            // shared gutter.
            const QString number = QString::number(m_index) + QLatin1Char('.');
            painter.setFont(numberFont);
            painter.setPen(m_style.tint);
            const qreal width = QFontMetricsF(numberFont).horizontalAdvance(number);
            painter.drawText(QPointF(markerRight - width, baseline), number);
            break;
        }
        case Shape::quote: {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(m_style.tint, 0.45));
            // Starts at the text's top, not the frame's, so the bar does not reach into the extra
            // space above.
            painter.drawRoundedRect(QRectF(m_frame.left(), origin.y(), markdownQuoteBar, m_textHeight), 1, 1);
            break;
        }
        case Shape::heading:
        case Shape::paragraph:
            break;
        }
    }

    bool isSelectable() const override { return true; }
    int textLength() const override { return int(m_inline.text.size()); }

    // `to` is exclusive, as in the ranges from selectedRange.
    QString textSlice(int from, int to) const override { return m_inline.text.mid(from, to - from); }

    // Gives a position for points outside the text too, so that a drag can go past its edges:
    // above the text it is 0, below it the last line decides.
    int offsetAt(const QPointF& point) const override
    {
        const QPointF local = point - textOrigin();
        if (m_layout.lineCount() == 0 || local.y() < 0)
            return 0;
        for (int i = 0; i < m_layout.lineCount(); ++i) {
            const QTextLine line = m_layout.lineAt(i);
            if (local.y() < line.y() + line.height() || i + 1 == m_layout.lineCount())
                return line.xToCursor(local.x());
        }
        return textLength();
    }

    // Stricter than offsetAt: the gaps between lines and the empty space beside a line's text
    // belong to no link.
    std::optional<QUrl> linkAt(const QPointF& point) const override
    {
        const QPointF local = point - textOrigin();
        for (int i = 0; i < m_layout.lineCount(); ++i) {
            const QTextLine line = m_layout.lineAt(i);
            if (local.y() < line.y() || local.y() >= line.y() + line.height())
                continue;
            if (local.x() < line.x() || local.x() > line.x() + line.naturalTextWidth())
                return std::nullopt;
            // Asks for the character under the point, not the nearest place between two. Otherwise
            // the right half of a link's last letter would count as the position after the link.
            const int position = line.xToCursor(local.x(), QTextLine::CursorOnCharacter);
            // The target is worked out again here, so a project file that has gone since the last
            // restyle no longer opens.
            for (const InlineText::Run& run : m_inline.runs)
                if (!run.link.isEmpty() && position >= run.start && position < run.start + run.length)
                    return MarkdownContent::linkTarget(run.link, m_projectRoot);
            return std::nullopt;
        }
        return std::nullopt;
    }

private:
    // At size 13 headings get 17, 15.5 and, from level 3 on, 14. The style's weight reaches
    // paragraphs alone.
    QFont font() const
    {
        const qreal size = m_style.size;
        switch (m_shape) {
        case Shape::heading:
            if (m_level == 1)
                return systemFont(size + 4, QFont::Bold);
            if (m_level == 2)
                return systemFont(size + 2.5, QFont::Bold);
            return systemFont(size + 1, QFont::DemiBold);
        case Shape::paragraph:
            return systemFont(size, m_style.weight);
        default:
            return systemFont(size);
        }
    }

    // Headings and quotes keep their own level whatever the style asks for.
    QColor textColor(const QPalette& palette) const
    {
        if (m_shape == Shape::heading)
            return labelColor(LabelLevel::primary, palette);
        if (m_shape == Shape::quote)
            return labelColor(LabelLevel::secondary, palette);
        return labelColor(m_style.textLevel, palette);
    }

    // Space between the lines of one block; layOut adds none after the last.
    qreal lineSpacing() const
    {
        switch (m_shape) {
        case Shape::heading: return 0;
        case Shape::paragraph: return 4.5;
        default: return 3;
        }
    }

    qreal markerWidth() const { return m_shape == Shape::numbered ? gutter : markdownMarkerColumn; }

    // The distance from the frame's left edge to the text: 13 + 7 = 20 for a bullet at depth 0,
    // 2.5 + 9 = 11.5 for a quote. Measuring, painting and hit-testing all go through it, so they
    // agree on where the text starts.
    qreal leadingInset() const
    {
        switch (m_shape) {
        case Shape::bullet:
        case Shape::task:
        case Shape::numbered:
            return m_depth * markdownIndentStep + markerWidth() + markdownListGap;
        case Shape::quote:
            return markdownQuoteBar + markdownQuoteGap;
        default:
            return 0;
        }
    }

    QPointF textOrigin() const { return {m_frame.left() + leadingInset(), m_frame.top() + extraAbove}; }

    // Breaks the text into lines and keeps them in m_layout. Paint and hit-testing use the lines
    // of the last width given here, whatever the frame's width is.
    void layOut(qreal width)
    {
        if (m_laidOutWidth == width)
            return;
        m_laidOutWidth = width;
        const qreal spacing = lineSpacing();
        m_layout.beginLayout();
        qreal y = 0;
        m_naturalWidth = 0;
        // createLine returns an invalid line once the text is used up, which ends the loop.
        for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height() + spacing;
            m_naturalWidth = std::max(m_naturalWidth, line.naturalTextWidth());
        }
        m_layout.endLayout();
        m_textHeight = m_layout.lineCount() > 0 ? std::ceil(y - spacing) : 0;
        // Rounded up, so that the ideal width offered back as a real one does not wrap the last
        // word for a lost fraction.
        m_naturalWidth = std::ceil(m_naturalWidth);
    }

    // Not owned; gives the palette at each paint and restyle.
    QWidget* m_host;
    MarkdownContent::Style m_style;
    QString m_projectRoot;
    Shape m_shape = Shape::paragraph;
    // The text as read, never restyled; restyle starts from it.
    InlineText m_parsed;
    int m_level = 1;
    int m_depth = 0;
    bool m_done = false;
    qint64 m_index = 0;
    // The text as shown. Selection offsets and link runs count in this one.
    InlineText m_inline;
    QTextLayout m_layout;
    std::optional<qreal> m_laidOutWidth;
    // Height and width of the bare text, without the extra space above or the inset.
    qreal m_textHeight = 0;
    qreal m_naturalWidth = 0;
};

class MarkdownRuleItem final : public MarkdownContentItem {
public:
    MarkdownRuleItem(QWidget* host, qreal extraAbove) : MarkdownContentItem(Blocks::Rule {}, extraAbove, 0), m_host(host) {}

    // Three units above the line, one for the line and three below. Without a proposed width the
    // rule asks for none of its own.
    QSizeF measure(std::optional<qreal> width) override { return {width.value_or(0), extraAbove + 7}; }

    void paint(QPainter& painter, std::optional<std::pair<int, int>>) const override
    {
        const QColor color = withOpacity(labelColor(LabelLevel::primary, m_host->palette()), 0.2 * 0.5);
        painter.fillRect(QRectF(m_frame.left(), m_frame.top() + extraAbove + 3, m_frame.width(), 1), color);
    }

private:
    QWidget* m_host;
};

// Code blocks and tables: views of their own inside the host.
class MarkdownEmbeddedItem final : public MarkdownContentItem {
public:
    MarkdownEmbeddedItem(const Blocks::Block& block, qreal extraAbove, QWidget* view, qreal padding)
        : MarkdownContentItem(block, extraAbove, 0), m_view(view), m_padding(padding)
    {
        // Children of a hidden host show with it; a shown host needs them shown.
        if (m_view->parentWidget()->isVisible())
            m_view->show();
    }
    // The item owns the view although the host is its parent, because a block can go while the
    // host stays. The item must be destroyed before the host deletes its children, or the view
    // would be deleted twice.
    ~MarkdownEmbeddedItem() override { delete m_view; }

    QSizeF measure(std::optional<qreal> width) override
    {
        const qreal extra = extraAbove + 2 * m_padding;
        if (!width)
            return QSizeF(m_view->sizeHint()) + QSizeF(0, extra);
        // heightForWidth takes whole numbers. Rounding up could measure for more room than was
        // offered and give too little height.
        return {*width, m_view->heightForWidth(int(std::floor(*width))) + extra};
    }

    void place(const QRectF& frame) override
    {
        MarkdownContentItem::place(frame);
        // Gives the view the frame without the space and padding that measure added. toAlignedRect
        // grows outward to whole pixels, so no fraction of the view is cut off.
        m_view->setGeometry(QRectF(frame.left(), frame.top() + extraAbove + m_padding, frame.width(),
                                   frame.height() - extraAbove - 2 * m_padding)
                                .toAlignedRect());
    }

    bool isEmbedded() const override { return true; }

private:
    QWidget* m_view;
    qreal m_padding;
};

} // namespace

MarkdownContent::MarkdownContent(QWidget* host) : m_host(host) {}

// Defined here because the header knows MarkdownContentItem by name alone, and deleting the items
// needs the full class.
MarkdownContent::~MarkdownContent() = default;

// At size 13, f is 12.5: one digit needs 12.25 and gets 13, two digits need 20.25 and get 21.
// Without numbered items the result is that for one digit.
qreal MarkdownContent::numberGutter(const QList<Block>& blocks, qreal size)
{
    qsizetype digits = 1;
    for (const Block& block : blocks)
        if (const auto* numbered = std::get_if<Blocks::Numbered>(&block))
            digits = std::max(digits, QString::number(numbered->index).size());
    const qreal f = size - 0.5;
    return std::max<qreal>(13, std::ceil(f * 0.34 + f * 0.64 * qreal(digits)));
}

// Comes on top of the stack's spacing of 7: two paragraphs stand 15 apart, a level 1 heading 17
// below any block, and a list after a paragraph 10. The first block gets nothing, so the text
// starts at the top edge.
qreal MarkdownContent::extraSpaceAbove(const Block& block, const Block* previous)
{
    if (!previous)
        return 0;
    const bool afterParagraph = std::holds_alternative<Blocks::Paragraph>(*previous);
    if (const auto* heading = std::get_if<Blocks::Heading>(&block))
        return heading->level <= 2 ? 10 : 5;
    if (std::holds_alternative<Blocks::Paragraph>(block))
        return afterParagraph ? 8 : 0;
    if (std::holds_alternative<Blocks::Rule>(block))
        return 0;
    return afterParagraph ? 3 : 0;
}

std::optional<QUrl> MarkdownContent::linkTarget(const QString& href, const QString& projectRoot)
{
    const QUrl url(href, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Validity counts for web and mail addresses alone. A relative path with a space, which strict
    // parsing refuses, still goes on to the file check below.
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
        return url.host().isEmpty() ? std::nullopt : std::optional<QUrl>(url);
    if (url.isValid() && scheme == QLatin1String("mailto"))
        return url.path().isEmpty() ? std::nullopt : std::optional<QUrl>(url);
    // An empty link would otherwise resolve to the project folder itself.
    if (projectRoot.isEmpty() || href.isEmpty())
        return std::nullopt;
    // A file of the project: a path, absolute or relative to the project, or
    // a file URL; it must stay inside the project once links are resolved.
    QString path;
    if (scheme == QLatin1String("file"))
        path = url.toLocalFile();
    else if (scheme.isEmpty())
        path = href;
    else
        return std::nullopt;
    // The canonical path has symbolic links and ".." resolved and is empty for a file that doesn't
    // exist. A link to a missing file therefore gives none, and so does one that leads out of the
    // folder through "..".
    const QString root = QFileInfo(projectRoot).canonicalFilePath();
    const QFileInfo file(QDir(projectRoot).absoluteFilePath(path));
    const QString canonical = file.canonicalFilePath();
    if (root.isEmpty() || canonical.isEmpty())
        return std::nullopt;
    // The added slash matters: with the root /work/app, a bare prefix test would also accept
    // /work/app2.
    if (canonical != root && !canonical.startsWith(root + QLatin1Char('/')))
        return std::nullopt;
    // Returns the resolved path that was just checked, not the link as written.
    return QUrl::fromLocalFile(canonical);
}

// Code and table views are made as children of the host and owned by their item. `parsed` is used
// for text blocks alone; a text block without it shows as written.
std::unique_ptr<MarkdownContentItem> MarkdownContent::makeItem(const Block& block, qreal extraAbove, qreal gutter,
                                                              std::optional<InlineText> parsed) const
{
    if (const auto* code = std::get_if<Blocks::Code>(&block))
        return std::make_unique<MarkdownEmbeddedItem>(
            block, extraAbove, new CodeBlock(code->content, code->language, m_style.size - 1, m_host), 0);
    // The padding of 2 goes above and below the table, so its item is 4 taller than the view.
    if (const auto* table = std::get_if<Blocks::Table>(&block))
        return std::make_unique<MarkdownEmbeddedItem>(
            block, extraAbove, new MarkdownTable(*table, m_style.size, m_style.tint, m_host), 2);
    if (std::holds_alternative<Blocks::Rule>(block))
        return std::make_unique<MarkdownRuleItem>(m_host, extraAbove);
    return std::make_unique<MarkdownTextItem>(block, extraAbove, gutter, m_host, m_style, m_projectRoot, std::move(parsed));
}

void MarkdownContent::setText(const QString& text)
{
    // m_parsed tells a text not yet read from one that is unchanged, so a first empty text is
    // still read and rebuild can send the same text through again.
    if (m_parsed && text == m_text)
        return;
    m_parsed = true;
    // rebuild passes m_text itself, so this can be a self-assignment, which QString allows.
    m_text = text;
    // Wrapping lays a line out whole: an agent's megabyte held the window.
    QList<Block> blocks = MarkdownBlocks::blocks(text::withLongLinesCut(text, longestShownLine));
    // Shared by the whole text: when a list grows from 9 to 10 items the gutter widens, and all
    // numbered items are made anew.
    const qreal gutter = numberGutter(blocks, m_style.size);
    // Blocks that stay keep their items; the inline markup of the new text
    // blocks is read in one pass.
    std::vector<std::unique_ptr<MarkdownContentItem>> items(size_t(blocks.size()));
    QList<qreal> extras(blocks.size()), gutters(blocks.size());
    QStringList newTexts;
    QList<qsizetype> newTextBlocks;
    // Stays at the block count when nothing differs. If blocks were just dropped from the end, a
    // selection that reaches into them lies at or past this count and is dropped below.
    qsizetype firstChanged = blocks.size();
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        extras[i] = extraSpaceAbove(blocks[i], i > 0 ? &blocks[i - 1] : nullptr);
        gutters[i] = std::holds_alternative<Blocks::Numbered>(blocks[i]) ? gutter : 0;
        // Blocks are matched by position, so one inserted at the front makes the later ones differ
        // unless they happen to equal their predecessors. Text that grows at its end keeps its
        // earlier items.
        if (size_t(i) < m_items.size() && m_items[i] && m_items[i]->extraAbove == extras[i]
            && m_items[i]->gutter == gutters[i] && m_items[i]->block == blocks[i]) {
            // Leaves null in m_items; what is still there after the loop is replaced and dies with
            // the assignment below.
            items[i] = std::move(m_items[i]);
            continue;
        }
        firstChanged = std::min(firstChanged, i);
        if (const auto text = markdownBlockText(blocks[i])) {
            newTexts.append(*text);
            newTextBlocks.append(i);
        }
    }
    // One result per text in the same order, which is what ties parsed[k] to newTextBlocks[k].
    QList<std::optional<InlineText>> parsed = InlineText::fromMarkdown(newTexts);
    for (qsizetype k = 0; k < newTextBlocks.size(); ++k) {
        const qsizetype i = newTextBlocks[k];
        items[i] = makeItem(blocks[i], extras[i], gutters[i], std::move(parsed[k]));
    }
    // Fills the places still empty: new code blocks, tables and rules, which have no inline markup
    // to read.
    for (qsizetype i = 0; i < blocks.size(); ++i)
        if (!items[i])
            items[i] = makeItem(blocks[i], extras[i], gutters[i], std::nullopt);
    // A selection stays while the blocks it covers stay.
    if (m_selection && std::max(m_selection->first.block, m_selection->second.block) >= firstChanged)
        m_selection.reset();
    // Old items live until here, so no new item can have the address of an old one and pass for it
    // in the layout, which holds its children by pointer. The layout's pointers to replaced items
    // dangle until setChildren below.
    m_items = std::move(items);
    m_blocks = std::move(blocks);
    std::vector<MarkdownBlockLayout::Child*> children;
    children.reserve(m_items.size());
    for (const auto& item : m_items)
        children.push_back(item.get());
    m_layout.setChildren(children);
}

void MarkdownContent::setStyle(const Style& style)
{
    // A rebuild makes all code and table views anew and drops the selection, so an equal style
    // must not cause one.
    if (style == m_style)
        return;
    m_style = style;
    rebuild();
}

void MarkdownContent::setProjectRoot(const QString& root)
{
    if (root == m_projectRoot)
        return;
    m_projectRoot = root;
    rebuild();
}

void MarkdownContent::rebuild()
{
    // Every block depends on the style and the links it may open.
    m_layout.setChildren({});
    // The layout let go of these items just above. Otherwise a new item at a freed address could
    // be taken for an old child and keep its size.
    m_items.clear();
    m_selection.reset();
    // Without this setText would return at once, since the text is the same.
    m_parsed = false;
    setText(m_text);
}

// Keeps the items and the selection, unlike rebuild. Embedded views are not restyled here.
void MarkdownContent::restyle()
{
    for (const auto& item : m_items)
        item->restyle();
    // The text items have dropped their lines; with the sizes still kept they would not be
    // measured again and would have no proper lines to draw.
    m_layout.invalidateAll();
}

// Text blocks keep their measured sizes, so a changed code block costs no new line breaking.
void MarkdownContent::invalidateEmbedded()
{
    for (const auto& item : m_items)
        if (item->isEmbedded())
            m_layout.invalidate(item.get());
}

QSizeF MarkdownContent::sizeThatFits(std::optional<qreal> width)
{
    return m_layout.sizeThatFits(width);
}

void MarkdownContent::place(const QRectF& bounds)
{
    m_layout.placeSubviews(bounds);
}

void MarkdownContent::paint(QPainter& painter, const QRectF& exposed) const
{
    for (const auto& item : m_items) {
        if (item->frame().bottom() < exposed.top())
            continue;
        // Frames run from top to bottom, so nothing after the first block below the exposed area
        // can be visible.
        if (item->frame().top() > exposed.bottom())
            break;
        painter.save();
        // `item` refers to the vector's own element, so the address difference is the block's
        // index.
        item->paint(painter, selectedRange(&item - &m_items.front()));
        painter.restore();
    }
}

// A point in the gap above a text block gives that block's start; one below the last gives its
// end. Over a code block or table it gives the start of the next text block, or the end of the
// previous one if none follows.
std::optional<MarkdownContent::TextPosition> MarkdownContent::positionAt(const QPointF& point) const
{
    std::optional<TextPosition> last;
    for (size_t i = 0; i < m_items.size(); ++i) {
        const MarkdownContentItem& item = *m_items[i];
        if (!item.isSelectable())
            continue;
        if (point.y() < item.frame().top())
            return TextPosition {int(i), 0};
        if (point.y() <= item.frame().bottom())
            return TextPosition {int(i), item.offsetAt(point)};
        last = TextPosition {int(i), item.textLength()};
    }
    return last;
}

// The ends are kept in the order given, so the focus may lie before the anchor; selectedRange
// sorts them.
void MarkdownContent::setSelection(TextPosition anchor, TextPosition focus)
{
    m_selection = std::pair {anchor, focus};
}

void MarkdownContent::clearSelection()
{
    m_selection.reset();
}

void MarkdownContent::selectAll()
{
    // Points far above and below all frames give the start of the first text block and the end of
    // the last. Without text blocks both are none and the selection stays as it was.
    const std::optional<TextPosition> start = positionAt(QPointF(0, -1e9));
    const std::optional<TextPosition> end = positionAt(QPointF(0, 1e9));
    if (start && end)
        m_selection = std::pair {*start, *end};
}

std::optional<std::pair<int, int>> MarkdownContent::selectedRange(qsizetype block) const
{
    if (!m_selection)
        return std::nullopt;
    // Positions compare by block, then by offset. A selection from block 1, offset 4 to block 3,
    // offset 2 gives block 1 from 4 to its end, block 2 whole, and block 3 from 0 to 2.
    const auto [from, to] = std::minmax(m_selection->first, m_selection->second);
    if (block < from.block || block > to.block)
        return std::nullopt;
    return std::pair {block == from.block ? from.offset : 0,
                      block == to.block ? to.offset : m_items[size_t(block)]->textLength()};
}

bool MarkdownContent::hasSelection() const
{
    // Equal ends are a bare caret and count as no selection.
    return m_selection && m_selection->first != m_selection->second;
}

QString MarkdownContent::selectedText() const
{
    // The offsets count in the shown text, so the copy has no Markdown signs. Code blocks and
    // tables inside the range are left out; otherwise each would add an empty line.
    QStringList parts;
    for (size_t i = 0; i < m_items.size(); ++i)
        if (const auto range = selectedRange(qsizetype(i)); range && m_items[i]->isSelectable())
            parts.append(m_items[i]->textSlice(range->first, range->second));
    return hasSelection() ? parts.join(QLatin1Char('\n')) : QString();
}

QList<QRectF> MarkdownContent::blockFrames() const
{
    // In block order, so an index fits blocks() too.
    QList<QRectF> frames;
    for (const auto& item : m_items)
        frames.append(item->frame());
    return frames;
}

std::optional<QUrl> MarkdownContent::linkAt(const QPointF& point) const
{
    // Frames do not overlap, so the first hit decides. Embedded items give no link here.
    for (const auto& item : m_items)
        if (item->frame().contains(point))
            return item->linkAt(point);
    return std::nullopt;
}

} // namespace mirovanti
