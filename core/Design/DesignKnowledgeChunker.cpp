/*
 * Turns one Markdown page into search chunks through a chain of text passes that chunk() drives.
 * The front matter comes off first and supplies metadata, then clean() drops navigation, promotion
 * and footer lines, and what remains is cut into sections at level 2 and 3 headings. Sections that
 * are too small are carried into the next one, and large ones go through split(). Code fences are
 * tracked anew in each pass, because a line inside a code block must not be read as a heading, a
 * footer or a place to cut.
 */
#include "core/Design/DesignKnowledgeChunker.h"

#include "core/Design/DesignKnowledgeSites.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace mirovanti::DesignKnowledgeChunker {

namespace {

const QString chunkerFence = QStringLiteral("```");

// Lines that end the useful part of a documentation page.
const QStringList& footerMarkers()
{
    static const QStringList markers {
        QStringLiteral("\\> Newsletter"), QStringLiteral("### Motion is supported by the community"),
        QStringLiteral("Motion++One payment"), QStringLiteral("## Animate faster with Motion+.")};
    return markers;
}

// Site navigation that the Markdown pages carry on lines of their own.
const QStringList& furnitureLines()
{
    static const QStringList lines {
        QStringLiteral("Copy codeCopy code"), QStringLiteral("[Skip to article](#article)"),
        QStringLiteral("[Skip to example](#example)"), QStringLiteral("On this pageLive example"),
        QStringLiteral("[Motion+Motion+](https://%1/plus)").arg(DesignKnowledgeSites::motionHost),
        QStringLiteral("[Motion](https://%1/)").arg(DesignKnowledgeSites::motionHost)};
    return lines;
}

// Blank lines count as grades too, so that clean() can walk back over a list such as "1. S", "2.
// A" and the gaps around it in one loop.
bool isMotionScoreGrade(QStringView line)
{
    static const QRegularExpression grade(QStringLiteral("^\\d\\. [SABCDF]$"));
    return line.isEmpty() || grade.match(line.toString()).hasMatch();
}

// Brackets come off before quotes, so ["spring"] ends as spring. The size check matters for a lone
// quote mark, which both starts and ends with itself and would give a negative length.
QString unwrapValue(QString value)
{
    if (value.startsWith(u'[') && value.endsWith(u']'))
        value = value.sliced(1, value.size() - 2);
    if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
        value = value.sliced(1, value.size() - 2);
    return value;
}

struct ChunkerSection {
    QStringList path;
    QStringList lines;
};

} // namespace

// Below U+0300 there are no combining marks, so each UTF-16 unit is one character and the size is
// the answer. A carriage return leaves this fast path because CR LF counts as a single character.
// An "e" followed by U+0301 has size 2 but counts as 1.
qsizetype characterCount(QStringView text)
{
    bool simple = true;
    for (QChar c : text) {
        if (c.unicode() >= 0x300 || c == u'\r') {
            simple = false;
            break;
        }
    }
    if (simple)
        return text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

// Text without an opening "---" line or without a closing one comes back whole as the body, with
// no values. In "---\ntitle: A\n---\nBody" the closing marker is found at 12, the values are the 8
// characters from 4, and the body starts at 17.
FrontMatter frontmatter(const QString& text)
{
    if (!text.startsWith(QLatin1String("---\n")))
        return {{}, text};
    // Starting at 4 skips the opening marker and keeps the length close - 4 from going negative.
    const qsizetype close = text.indexOf(QLatin1String("\n---"), 4);
    if (close < 0)
        return {{}, text};
    FrontMatter result;
    const qsizetype lineEnd = text.indexOf(u'\n', close + 4);
    result.body = lineEnd < 0 ? text.mid(close + 4) : text.mid(lineEnd + 1);
    for (QStringView line : QStringView(text).sliced(4, close - 4).split(u'\n')) {
        // Only the first colon separates key and value, so an address as value keeps its own
        // colons. Lines without a colon are passed over, and a repeated key takes its last value.
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            continue;
        const QString key = trimBlanks(line.first(colon)).toString();
        if (key.isEmpty())
            continue;
        result.values[key] = unwrapValue(trimBlanks(line.sliced(colon + 1)).toString());
    }
    return result;
}

// Line-by-line state machine. Inside a fence lines are kept as they are, apart from the structured
// data block, so sample code that happens to equal a footer or navigation line survives.
QString clean(const QString& body)
{
    QStringList retained;
    bool skippingData = false;
    bool inCode = false;
    bool skippingPromotion = false;
    for (const QString& line : body.split(u'\n')) {
        const QStringView trimmed = trimBlanks(line);
        const bool fenceLine = trimmed.startsWith(chunkerFence);
        if (skippingData) {
            skippingData = !fenceLine;
            continue;
        }
        if (fenceLine && !inCode) {
            retained.append(line);
            inCode = true;
            continue;
        }
        if (inCode && !fenceLine) {
            // The opening fence has already been kept when the first line reveals a structured
            // data block, so it is taken back here and the rest is skipped through the closing
            // fence. Other JSON blocks stay.
            if (!retained.isEmpty() && trimBlanks(retained.last()) == QLatin1String("```json")
                && trimmed.startsWith(QLatin1String("{\"@context\""))) {
                retained.removeLast();
                inCode = false;
                skippingData = true;
            } else {
                retained.append(line);
            }
            continue;
        }
        // A closing fence also reaches this point, leaves code mode and is then handled like an
        // ordinary line.
        inCode = false;
        if (footerMarkers().contains(trimmed))
            break;
        // The grades stand above the line that identifies the promotion, so they are already in
        // the result and have to be removed backwards.
        if (trimmed == QLatin1String("\\> MotionScore for Agents")) {
            while (!retained.isEmpty() && isMotionScoreGrade(trimBlanks(retained.last())))
                retained.removeLast();
            skippingPromotion = true;
            continue;
        }
        // The line that ends the promotion is dropped with it.
        if (skippingPromotion) {
            skippingPromotion = !trimmed.startsWith(QLatin1String("[Get the AI Kit]"));
            continue;
        }
        if (furnitureLines().contains(trimmed))
            continue;
        retained.append(line);
    }
    return retained.join(u'\n');
}

// The ampersand is decoded last. Otherwise "&amp;lt;" would become "&lt;" and then "<", decoding
// the text twice.
QString decodeEntities(QString text)
{
    return text.replace(QLatin1String("&#x27;"), QLatin1String("'"))
        .replace(QLatin1String("&quot;"), QLatin1String("\""))
        .replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&amp;"), QLatin1String("&"));
}

// Keeps what stands before the first spaced bar, so "Spring | Motion" gives "Spring". A bar
// without spaces around it stays.
QString cleanTitle(const QString& title)
{
    QString decoded = decodeEntities(title);
    const qsizetype bar = decoded.indexOf(QLatin1String(" | "));
    if (bar >= 0)
        decoded.truncate(bar);
    return trimBlanks(decoded).toString();
}

// Takes one to six "#" at the very start of the line followed by a space; "##Title" is plain text.
// The link to itself that follows a heading is cut off along with bold and code marks, and a
// heading left empty by this is none at all.
std::optional<Heading> heading(const QString& line)
{
    qsizetype level = 0;
    while (level < line.size() && line[level] == u'#')
        ++level;
    if (level == 0 || level > 6 || level == line.size() || line[level] != u' ')
        return std::nullopt;
    QString text = line.mid(level + 1);
    const qsizetype anchor = text.indexOf(QStringLiteral("[\u200B](#"));
    if (anchor >= 0)
        text.truncate(anchor);
    text.remove(QLatin1String("**")).remove(u'`');
    text = trimBlanks(text).toString();
    if (text.isEmpty())
        return std::nullopt;
    return Heading {int(level), decodeEntities(text)};
}

// The limit is the size from which a cut is looked for, not a hard cap. A part ends at the first
// blank line outside a fence once it has reached the limit, so a long paragraph or code block
// stays in one piece.
QStringList split(const QString& text)
{
    if (characterCount(text) <= maxCharacters)
        return {text};
    QStringList parts;
    QStringList current;
    qsizetype size = 0;
    bool inFence = false;
    for (const QString& line : text.split(u'\n')) {
        current.append(line);
        // The extra one stands for the line break that split() took away.
        size += characterCount(line) + 1;
        const QStringView trimmed = trimBlanks(line);
        if (trimmed.startsWith(chunkerFence))
            inFence = !inFence;
        if (!inFence && trimmed.isEmpty() && size >= maxCharacters) {
            parts.append(current.join(u'\n').trimmed());
            current.clear();
            size = 0;
        }
    }
    const QString rest = current.join(u'\n').trimmed();
    if (!rest.isEmpty())
        parts.append(rest);
    return parts;
}

std::vector<DesignKnowledgeChunk> chunk(const QString& text, const Page& page)
{
    const FrontMatter front = frontmatter(text);
    const QString body = clean(front.body);
    const auto value = [&](const char* key) -> std::optional<QString> {
        const auto found = front.values.find(QLatin1String(key));
        return found == front.values.end() ? std::nullopt : std::optional(found->second);
    };
    QString title = value("title") ? cleanTitle(*value("title")) : QString();
    const QString library = value("library").value_or(page.library);
    // The default follows the library the caller gave, not one that the front matter puts in its
    // place.
    const QString kind = value("kind").value_or(page.library == QLatin1String("guide") ? QStringLiteral("guide")
                                                                                        : QStringLiteral("doc"));
    const std::optional<QString> url = value("url") ? value("url") : page.url;
    // Looked up in the whole body, so one mention marks every chunk of the page.
    const bool motionPlus = body.contains(QLatin1String("This feature is available with [Motion+]"))
        || body.contains(QStringLiteral("This feature is in [Motion+](https://%1/plus) early access")
                             .arg(DesignKnowledgeSites::motionHost));
    QStringList tagParts;
    for (const char* key : {"tags", "aliases", "when_to_use"})
        if (const auto tag = value(key))
            tagParts.append(*tag);
    QString tags = tagParts.join(u' ');
    if (motionPlus)
        tags += tags.isEmpty() ? QStringLiteral("motionplus paid") : QStringLiteral(" motionplus paid");

    std::vector<ChunkerSection> sections;
    ChunkerSection current;
    // Stores the section gathered so far unless it is blank. The path is left alone, since the
    // next heading derives its own from it.
    const auto close = [&] {
        if (!current.lines.join(u'\n').trimmed().isEmpty())
            sections.push_back(current);
        current.lines.clear();
    };
    bool inFence = false;
    for (const QString& line : body.split(u'\n')) {
        if (trimBlanks(line).startsWith(chunkerFence))
            inFence = !inFence;
        // At a closing fence the flag has just been cleared, so the second test is what keeps that
        // line from being read as text.
        if (inFence || trimBlanks(line).startsWith(chunkerFence)) {
            current.lines.append(line);
            continue;
        }
        const std::optional<Heading> found = heading(line);
        // Level 1 headings never enter the chunks. The first one becomes the title only when the
        // front matter gave none.
        if (found && found->level == 1) {
            if (title.isEmpty())
                title = found->text;
            continue;
        }
        if (found && (found->level == 2 || found->level == 3)) {
            close();
            // Level 2 keeps nothing of the old path and level 3 keeps its first entry. After "##
            // Springs" and "### Bounce", a "### Damping" gives Springs, Damping. Deeper headings
            // stay as text in their section.
            current.path = current.path.mid(0, found->level - 2);
            current.path.append(found->text);
            current.lines = {QString(found->level, u'#') + u' ' + found->text};
            continue;
        }
        current.lines.append(line);
    }
    close();
    if (title.isEmpty())
        title = page.fallbackTitle;
    const std::optional<QString> description = value("description") ? std::optional(decodeEntities(*value("description")))
                                                                      : std::nullopt;

    std::vector<DesignKnowledgeChunk> chunks;
    QString carried;
    bool first = true;
    for (size_t i = 0; i < sections.size(); ++i) {
        QString piece = sections[i].lines.join(u'\n').trimmed();
        if (!carried.isEmpty())
            piece = carried + QLatin1String("\n\n") + piece;
        // A short section is put in front of the next one and appears under that one's title. The
        // last section has no successor and is stored however short it is.
        if (characterCount(piece) < minCharacters && i + 1 < sections.size()) {
            carried = piece;
            continue;
        }
        carried.clear();
        // Added after the size test, so the description cannot lift a short section over the
        // minimum.
        if (first && description && !description->isEmpty())
            piece = *description + QLatin1String("\n\n") + piece;
        first = false;
        const QString chunkTitle = (QStringList {title} + sections[i].path).join(QStringLiteral(" \u203A "));
        // The notice is added after splitting, so every part carries it and it does not count
        // towards the limit.
        for (const QString& part : split(piece)) {
            const QString partBody = motionPlus
                ? QStringLiteral("\u26A0 Motion+ (paid membership) only — not available in the free `motion` package or "
                                 "the design preview.\n\n")
                    + part
                : part;
            chunks.push_back({library, kind, chunkTitle, partBody, tags, url});
        }
    }
    return chunks;
}

// The result points into the caller's text and must not outlive it.
QStringView trimBlanks(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.sliced(start, end - start);
}

} // namespace mirovanti::DesignKnowledgeChunker
