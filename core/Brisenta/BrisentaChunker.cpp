/*
 * Splits file text into lines, marks the line where each piece begins together with its title,
 * then cuts from one mark to the next. The entry point at the end picks the cutter from the file
 * name alone. The cutters fall back on one another: a design system without panels is cut as an
 * artboard, and an artboard without section marks is cut into fixed windows. Inside, ranges are
 * 0-based with an exclusive end; they become 1-based inclusive only when the span text is built.
 */
#include "core/Brisenta/BrisentaChunker.h"

#include <QStringList>
#include <QTextBoundaryFinder>
#include <algorithm>

namespace mirovanti {

namespace {

const QString chunkTitleDash = QStringLiteral(" \u2014 ");
constexpr qsizetype chunkWindowLines = 120;

// Covers tabs and the Unicode space separators, so a no-break space is trimmed as well. Line
// breaks are not included.
bool isChunkHorizontalSpace(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString trimChunkSpaces(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isChunkHorizontalSpace(text[start]))
        ++start;
    while (end > start && isChunkHorizontalSpace(text[end - 1]))
        --end;
    return text.mid(start, end - start).toString();
}

// Strips from both ends whatever occurs in `characters`, in any order and number; the same
// characters inside the text stay, so "-- Sign-up --" keeps its inner hyphen.
QString trimChunkCharacters(QStringView text, QStringView characters)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && characters.contains(text[start]))
        ++start;
    while (end > start && characters.contains(text[end - 1]))
        --end;
    return text.mid(start, end - start).toString();
}

// Characters as a person counts them.
qsizetype chunkCharacterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // The finder returns -1 once it is past the end, which stops the loop; an empty text therefore
    // counts 0. A letter followed by a combining accent counts as one.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString chunkBody(const QStringList& lines, qsizetype start, qsizetype end)
{
    return lines.mid(start, end - start).join(QLatin1Char('\n')).trimmed();
}

// Takes a 0-based start and an exclusive end: 120 and 240 give "121-240". The exclusive end
// already equals the 1-based last line, so only the start is shifted. The max keeps an empty range
// from ending before it begins.
QString chunkSpan(qsizetype start, qsizetype end)
{
    return QString::number(start + 1) + QLatin1Char('-') + QString::number(std::max(end, start + 1));
}

std::vector<BrisentaRawChunk> chunkWindows(const QString& prefix, const QStringList& lines)
{
    std::vector<BrisentaRawChunk> chunks;
    int part = 1;
    for (qsizetype start = 0; start < lines.size(); start += chunkWindowLines) {
        const qsizetype end = std::min(start + chunkWindowLines, lines.size());
        QString body = chunkBody(lines, start, end);
        // A blank window is skipped before `part` is raised, so part numbers stay consecutive
        // while the spans still show the gap. With 250 lines the windows are 1-120, 121-240 and
        // 241-250.
        if (body.isEmpty())
            continue;
        chunks.push_back(
            { BrisentaChunkKind::artboard, prefix + QStringLiteral(" \u2014 part ") + QString::number(part++),
                std::move(body), chunkSpan(start, end) });
    }
    return chunks;
}

// Returns the section title a line announces, or nothing. Comments are tried before tags, because
// their text names the section more closely than a tag's fixed label.
std::optional<QString> chunkAnchorLabel(const QString& line)
{
    qsizetype indentation = 0;
    while (
        indentation < line.size() && (line[indentation] == QLatin1Char(' ') || line[indentation] == QLatin1Char('\t')))
        ++indentation;
    const QStringView rest = QStringView(line).mid(indentation);

    static const QString rules = QStringLiteral("\u2500\u2014-\u2550");
    if (const qsizetype open = rest.indexOf(QLatin1String("{/*")); open >= 0) {
        const QStringView after = rest.mid(open + 3);
        if (const qsizetype close = after.indexOf(QLatin1String("*/")); close >= 0) {
            // Three trims in a row, since spaces surround the rule characters on both sides: " ──
            // Hero ── " loses its outer spaces, then the rules, then the inner spaces, leaving
            // "Hero". A comment made of rules alone ends up empty and is no anchor.
            const QString candidate = trimChunkSpaces(trimChunkCharacters(trimChunkSpaces(after.left(close)), rules));
            if (!candidate.isEmpty())
                return candidate;
        }
    }
    if (rest.startsWith(QLatin1String("// "))) {
        const QStringView text = rest.mid(3);
        static const QString rulesAndSpace = rules + QLatin1Char(' ');
        const QString candidate = trimChunkCharacters(text, rulesAndSpace);
        // An ordinary line comment must not open a section, so at least one U+2500 is required;
        // "// ── Footer" counts, "// Footer" does not.
        if (text.contains(QChar(0x2500)) && !candidate.isEmpty())
            return candidate;
    }
    // Limits the tags below, not the comments above, to shallow nesting. A tab counts as one
    // character here, the same as a space.
    if (indentation > 8)
        return std::nullopt;
    // Matching is case-sensitive, so a component written as "<Header" is not taken for the HTML
    // element.
    static const std::pair<const char*, const char*> tags[] = {
        { "<header", "Header" },
        { "<nav", "Navigation" },
        { "<main", "Main" },
        { "<section", "Section" },
        { "<footer", "Footer" },
        { "<aside", "Sidebar" },
    };
    for (const auto& [prefix, label] : tags)
        if (rest.startsWith(QLatin1String(prefix)))
            return QString::fromLatin1(label);
    return std::nullopt;
}

std::vector<BrisentaRawChunk> chunkArtboard(const QString& prefix, const QString& content)
{
    const QStringList lines = content.split(QLatin1Char('\n'));
    std::vector<std::pair<qsizetype, QString>> anchors;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        std::optional<QString> label = chunkAnchorLabel(lines[index]);
        // Anchors within two lines of the last accepted one are dropped, so a comment right above
        // its tag yields one section under the comment's title. After an anchor at index 10, index
        // 12 is ignored and 13 opens a new section. This has to run before the first anchor is
        // moved to 0, or the distance would be measured from the wrong line.
        if (label && (anchors.empty() || index - anchors.back().first > 2))
            anchors.emplace_back(index, std::move(*label));
    }
    if (anchors.empty())
        return chunkWindows(prefix, lines);
    // The first section takes the lines above it too.
    anchors.front().first = 0;
    std::vector<BrisentaRawChunk> chunks;
    for (size_t i = 0; i < anchors.size(); ++i) {
        const qsizetype start = anchors[i].first;
        const qsizetype end = i + 1 < anchors.size() ? anchors[i + 1].first : lines.size();
        QString body = chunkBody(lines, start, end);
        if (!body.isEmpty())
            chunks.push_back({ BrisentaChunkKind::artboard, prefix + chunkTitleDash + anchors[i].second,
                std::move(body), chunkSpan(start, end) });
    }
    return chunks;
}

// Looks for the title on the panel's opening line only. Without a usable one the panel is named by
// its position among all panels, titled or not: with `found` at 2 it becomes "Panel 3".
QString chunkPanelTitle(const QString& line, int found)
{
    static const QString attribute = QStringLiteral("title=\"");
    const qsizetype at = line.indexOf(attribute);
    if (at >= 0) {
        const qsizetype start = at + attribute.size();
        const qsizetype close = line.indexOf(QLatin1Char('"'), start);
        if (close >= 0) {
            QString title = trimChunkSpaces(QStringView(line).mid(start, close - start));
            if (!title.isEmpty())
                return title;
        }
    }
    return QStringLiteral("Panel ") + QString::number(found + 1);
}

std::vector<BrisentaRawChunk> chunkDesignSystem(const QString& content)
{
    const QStringList lines = content.split(QLatin1Char('\n'));
    std::vector<std::pair<qsizetype, QString>> panels;
    for (qsizetype index = 0; index < lines.size(); ++index)
        if (trimChunkSpaces(lines[index]).startsWith(QLatin1String("<Panel")))
            panels.emplace_back(index, chunkPanelTitle(lines[index], int(panels.size())));
    // The fallback changes the kind too: these chunks are artboards, not components.
    if (panels.empty())
        return chunkArtboard(QStringLiteral("design-system"), content);

    std::vector<BrisentaRawChunk> chunks;
    QString foundations = chunkBody(lines, 0, panels.front().first);
    // Text above the first panel becomes a chunk of its own from 201 characters on; anything
    // shorter is left out of the result.
    if (chunkCharacterCount(foundations) >= 201)
        chunks.push_back({ BrisentaChunkKind::component, QStringLiteral("design system \u2014 foundations"),
            std::move(foundations), chunkSpan(0, panels.front().first) });
    for (size_t i = 0; i < panels.size(); ++i) {
        const qsizetype start = panels[i].first;
        const qsizetype end = i + 1 < panels.size() ? panels[i + 1].first : lines.size();
        chunks.push_back(
            { BrisentaChunkKind::component, panels[i].second, chunkBody(lines, start, end), chunkSpan(start, end) });
    }
    return chunks;
}

std::vector<BrisentaRawChunk> chunkMarkdown(const QString& content, BrisentaChunkKind kind, const QString& defaultTitle)
{
    const QStringList lines = content.split(QLatin1Char('\n'));
    std::vector<std::pair<qsizetype, QString>> headings;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        // The space after the hashes keeps "### " headings from matching, so deeper levels stay
        // inside their section. A heading with no text starts no section either, and its lines
        // remain with the section before.
        if (!lines[index].startsWith(QLatin1String("## ")))
            continue;
        QString title = trimChunkSpaces(QStringView(lines[index]).mid(3));
        if (!title.isEmpty())
            headings.emplace_back(index, std::move(title));
    }
    std::vector<BrisentaRawChunk> chunks;
    // Without any heading the whole file is the preamble and becomes a single chunk.
    const qsizetype preambleEnd = headings.empty() ? lines.size() : headings.front().first;
    QString preamble = chunkBody(lines, 0, preambleEnd);
    if (!preamble.isEmpty()) {
        QString title = defaultTitle;
        // The search stops at `preambleEnd`, so a "# " line further down cannot name the preamble.
        const auto heading = std::find_if(lines.cbegin(), lines.cbegin() + preambleEnd,
            [](const QString& line) { return line.startsWith(QLatin1String("# ")); });
        if (heading != lines.cbegin() + preambleEnd)
            title = trimChunkSpaces(QStringView(*heading).mid(2));
        chunks.push_back({ kind, std::move(title), std::move(preamble), chunkSpan(0, preambleEnd) });
    }
    for (size_t i = 0; i < headings.size(); ++i) {
        const qsizetype start = headings[i].first;
        const qsizetype end = i + 1 < headings.size() ? headings[i + 1].first : lines.size();
        QString body = chunkBody(lines, start, end);
        // A section that holds only its own heading says nothing.
        if (chunkCharacterCount(body) > chunkCharacterCount(headings[i].second) + 3)
            chunks.push_back({ kind, headings[i].second, std::move(body), chunkSpan(start, end) });
    }
    return chunks;
}

} // namespace

std::vector<BrisentaRawChunk> BrisentaChunker::chunk(const QString& relPath, const QString& content)
{
    QString path = relPath;
    // Separators are unified first, since both the ".index" test and the split below look for "/"
    // alone.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.contains(QLatin1String("/.index/")) || path.startsWith(QLatin1String(".index/")))
        return {};
    const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QString name = segments.isEmpty() ? path : segments.last();
    // The exact names must be tested before the suffixes, which would match them too and give them
    // another cutter, kind or title.
    if (name == QLatin1String("design-system.tsx"))
        return chunkDesignSystem(content);
    if (name == QLatin1String("PROJECT.md"))
        return chunkMarkdown(content, BrisentaChunkKind::brief, QStringLiteral("Project brief"));
    if (name == QLatin1String("MEMORY.md"))
        return chunkMarkdown(content, BrisentaChunkKind::decision, QStringLiteral("Design decisions"));
    if (name.endsWith(QLatin1String(".tsx")))
        return chunkArtboard(name.chopped(4), content);
    if (name.endsWith(QLatin1String(".md")))
        return chunkMarkdown(content, BrisentaChunkKind::brief, name.chopped(3));
    return {};
}

} // namespace mirovanti
