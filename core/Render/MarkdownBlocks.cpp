/*
 * Turns reply text into a flat list of blocks and, from those, a one-line preview. The text is cut
 * into lines and walked once, with the line forms tried in a fixed order; a line that fits none is
 * gathered into a paragraph, which is emitted when a blank line, another form or the end of the
 * text comes. The small readers for leads, table cells, indents and numbers work on one string and
 * keep no state. The preview runs the block reader first and then has InlineText strip the markup
 * from each text part.
 */
#include "core/Render/MarkdownBlocks.h"

#include "core/Render/InlineText.h"

#include <QTextBoundaryFinder>

namespace mirovanti {

namespace {

bool isMarkdownLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x85: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

// Every line-break character ends a line on its own, so CR LF gives an empty
// line between the two.
QStringList markdownLines(const QString& text)
{
    // Never ends up empty: empty text gives one empty line, and text that ends in a break gives an
    // empty last line.
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isMarkdownLineBreak(text.at(i))) {
            lines.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    lines.append(text.mid(start));
    return lines;
}

qsizetype graphemeCount(const QString& text)
{
    // Counts characters as a reader sees them, so a letter with combining marks counts once
    // although it takes several code units.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

bool startsWithDashOrStop(const QString& text)
{
    if (text.isEmpty())
        return false;
    switch (text.front().unicode()) {
    case '.': case ':': case '-': case 0x2014: case 0x2013:
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<MarkdownBlocks::Lead> MarkdownBlocks::lead(const QString& paragraph)
{
    if (!paragraph.startsWith(QLatin1String("**")))
        return std::nullopt;
    // The search starts past the opening stars. In "**Summary:** rest" it finds 10, so the lead is
    // the 8 characters from 2, "Summary:" with its colon. In "****" it finds 2, and the empty lead
    // is refused below.
    const qsizetype close = paragraph.indexOf(QLatin1String("**"), 2);
    if (close < 0)
        return std::nullopt;
    const QString lead = paragraph.mid(2, close - 2).trimmed();
    QString rest = paragraph.mid(close + 2).trimmed();
    // Only a long lead needs counting: fewer code units are fewer characters.
    if (lead.isEmpty() || rest.isEmpty() || (lead.size() > 72 && graphemeCount(lead) > 72))
        return std::nullopt;
    // Drops the punctuation that tied the rest to its lead: "**Done** - all good" leaves "all
    // good". Several marks may follow each other and use up the rest, hence the second empty test.
    while (startsWithDashOrStop(rest))
        rest = rest.mid(1).trimmed();
    if (rest.isEmpty())
        return std::nullopt;
    return Lead {lead, rest};
}

bool MarkdownBlocks::isTableSeparator(const QString& line)
{
    const QString trimmed = line.trimmed();
    // One pipe and one dash are enough, so "-|" passes, while a plain "---" has no pipe and is
    // left for the rule test in blocks.
    if (!trimmed.contains(QLatin1Char('|')) || !trimmed.contains(QLatin1Char('-')))
        return false;
    for (const QChar c : trimmed)
        if (c != QLatin1Char('|') && c != QLatin1Char('-') && c != QLatin1Char(':') && c != QLatin1Char(' '))
            return false;
    return true;
}

QStringList MarkdownBlocks::cells(const QString& line)
{
    // At most one outer pipe goes from each end, so empty outer cells survive: "| a | b |" gives
    // "a" and "b", but "|| b |" gives "" and "b".
    QString trimmed = line.trimmed();
    if (trimmed.startsWith(QLatin1Char('|')))
        trimmed.remove(0, 1);
    if (trimmed.endsWith(QLatin1Char('|')))
        trimmed.chop(1);
    QStringList cells = trimmed.split(QLatin1Char('|'));
    for (QString& cell : cells)
        cell = cell.trimmed();
    return cells;
}

QList<MarkdownBlocks::Column> MarkdownBlocks::columnAlignments(const QString& separator)
{
    QList<Column> columns;
    for (const QString& cell : cells(separator)) {
        // The cells come trimmed, so a colon can only be the first or last character: ":-:" is
        // center, "--:" trailing, ":--" and "---" leading.
        if (cell.endsWith(QLatin1Char(':')))
            columns.append(cell.startsWith(QLatin1Char(':')) ? Column::center : Column::trailing);
        else
            columns.append(Column::leading);
    }
    return columns;
}

int MarkdownBlocks::indent(const QString& rawLine)
{
    int count = 0;
    for (const QChar c : rawLine) {
        if (c == QLatin1Char(' '))
            count += 1;
        else if (c == QLatin1Char('\t'))
            count += 4;
        else
            break;
        // Six columns already mean depth 3. A tab can overshoot, as five spaces and a tab make 9
        // and 9 / 2 is 4, so the result is capped as well.
        if (count >= 6)
            break;
    }
    return std::min(count / 2, 3);
}

std::optional<MarkdownBlocks::NumberedItem> MarkdownBlocks::numberedItem(const QString& trimmedLine)
{
    qsizetype run = 0;
    while (run < trimmedLine.size() && trimmedLine.at(run).isNumber())
        ++run;
    if (run == 0)
        return std::nullopt;
    // Other numerals (Arabic-Indic digits, fractions) are numbers but no index.
    for (qsizetype i = 0; i < run; ++i)
        if (trimmedLine.at(i).unicode() < '0' || trimmedLine.at(i).unicode() > '9')
            return std::nullopt;
    bool ok = false;
    const qint64 number = trimmedLine.left(run).toLongLong(&ok, 10);
    // Digits that overflow 64 bits clear ok, and the line stays paragraph text. The length test
    // keeps the access at run + 1 in range, so "12." alone is no item.
    if (!ok || run + 1 >= trimmedLine.size())
        return std::nullopt;
    const QChar mark = trimmedLine.at(run);
    if ((mark != QLatin1Char('.') && mark != QLatin1Char(')')) || trimmedLine.at(run + 1) != QLatin1Char(' '))
        return std::nullopt;
    // "12. Buy" has run 2, its mark at 2 and the space at 3, which gives 12 and "Buy".
    return NumberedItem {number, trimmedLine.mid(run + 1).trimmed()};
}

QList<MarkdownBlocks::Block> MarkdownBlocks::blocks(const QString& text)
{
    const QStringList lines = markdownLines(text);
    QList<Block> out;
    QStringList paragraph;
    // Set while a code fence is open, even before its first line, so an empty fence differs from
    // no fence.
    std::optional<QStringList> fence;
    QString language;

    // Has to run before another kind of block is appended, or the paragraph above would come out
    // after it. The lines are joined before the split, so a bold lead may span two source lines.
    const auto flushParagraph = [&] {
        if (paragraph.isEmpty())
            return;
        const QString joined = paragraph.join(QLatin1Char(' '));
        paragraph.clear();
        if (const auto split = lead(joined)) {
            out.append(Heading {split->lead, 4});
            out.append(Paragraph {split->rest});
        } else {
            out.append(Paragraph {joined});
        }
    };

    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& raw = lines.at(i);
        const QString line = raw.trimmed();

        if (line.startsWith(QLatin1String("```"))) {
            if (fence) {
                out.append(Code {fence->join(QLatin1Char('\n')), language});
                language.clear();
                fence.reset();
            } else {
                flushParagraph();
                language = line.mid(3).trimmed();
                fence.emplace();
            }
            continue;
        }
        // Comes before the other forms so that "# x" or a blank line inside code stays code. The
        // raw line is kept because trimming would lose the indentation.
        if (fence) {
            fence->append(raw);
            continue;
        }
        if (line.isEmpty()) {
            flushParagraph();
            continue;
        }
        // A table shows only in its second line, so this looks one line ahead; the header has to
        // be tested before the forms below could claim it.
        if (line.contains(QLatin1Char('|')) && i + 1 < lines.size() && isTableSeparator(lines.at(i + 1))) {
            flushParagraph();
            Table table {cells(line), {}, columnAlignments(lines.at(i + 1))};
            qsizetype next = i + 2;
            for (; next < lines.size(); ++next) {
                const QString row = lines.at(next).trimmed();
                if (!row.contains(QLatin1Char('|')))
                    break;
                table.rows.append(cells(row));
            }
            // A header without rows is shown as a paragraph of its own, and its separator line is
            // dropped.
            if (table.rows.isEmpty())
                out.append(Paragraph {line});
            else
                out.append(std::move(table));
            // The loop adds one, so reading resumes at the first line that is not part of the
            // table.
            i = next - 1;
            continue;
        }
        if (line == QLatin1String("---") || line == QLatin1String("***") || line == QLatin1String("___")) {
            flushParagraph();
            out.append(Rule {});
            continue;
        }
        if (line.startsWith(QLatin1Char('#'))) {
            flushParagraph();
            // No blank is needed after the signs and the level has no upper limit: "#a" is level
            // 1, seven signs give level 7.
            qsizetype level = 0;
            while (level < line.size() && line.at(level) == QLatin1Char('#'))
                ++level;
            out.append(Heading {line.mid(level).trimmed(), int(level)});
            continue;
        }
        if (line.startsWith(QLatin1String("> ")) || line == QLatin1String(">")) {
            flushParagraph();
            out.append(Quote {line.mid(1).trimmed()});
            continue;
        }
        // Taken from the raw line, since the trimmed one has lost its indent.
        const int depth = indent(raw);
        if (line.startsWith(QLatin1String("- ")) || line.startsWith(QLatin1String("* "))
            || line.startsWith(QStringLiteral("\u2022 "))) {
            flushParagraph();
            const QString item = line.mid(2);
            // Lower case makes "[X] " count as done. The blank belongs to the mark: "- [ ]"
            // without text was trimmed to "[ ]" and becomes a bullet.
            const QString prefix = item.left(4).toLower();
            if (prefix == QLatin1String("[ ] "))
                out.append(Task {item.mid(4), false, depth});
            else if (prefix == QLatin1String("[x] ") || prefix == QStringLiteral("[\u00d7] "))
                out.append(Task {item.mid(4), true, depth});
            else
                out.append(Bullet {item, depth});
            continue;
        }
        if (const auto numbered = numberedItem(line)) {
            flushParagraph();
            out.append(Numbered {numbered->content, numbered->number, depth});
            continue;
        }
        paragraph.append(line);
    }

    // An unclosed fence runs to the end of the text. Opening it flushed the paragraph, so the
    // flush below cannot put older text after this code.
    if (fence && !fence->isEmpty())
        out.append(Code {fence->join(QLatin1Char('\n')), language});
    flushParagraph();
    return out;
}

QString MarkdownBlocks::plainText(const QString& text)
{
    QStringList pieces;
    const auto shown = [&pieces](const QString& markdown) {
        // Folding all whitespace to single spaces also removes line breaks, which InlineText would
        // refuse. If the markup still cannot be read, the text is shown with its signs.
        const QString simple = markdown.simplified();
        if (!simple.isEmpty())
            pieces << InlineText::fromMarkdown(simple).value_or(InlineText::plain(simple)).text;
    };
    for (const Block& block : blocks(text)) {
        std::visit(
            [&](const auto& part) {
                using Part = std::decay_t<decltype(part)>;
                // Code is not read as markup, so its stars and underscores stay.
                if constexpr (std::is_same_v<Part, Code>)
                    pieces << part.content.simplified();
                else if constexpr (std::is_same_v<Part, Table>) {
                    for (const QString& cell : part.header)
                        shown(cell);
                    for (const QStringList& row : part.rows)
                        for (const QString& cell : row)
                            shown(cell);
                } else if constexpr (!std::is_same_v<Part, Rule>)
                    shown(part.text);
            },
            block);
    }
    // Blank code, or markup that shows nothing, leaves empty pieces that would double the spaces
    // in the join.
    pieces.removeAll(QString());
    return pieces.join(QLatin1Char(' '));
}

} // namespace mirovanti
