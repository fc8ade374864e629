/*
 * Cuts a source or text file into line-based chunks for retrieval, each with its line range,
 * search terms, reuse key and header. chunk() walks the lines once, asking declaration() where a
 * new piece of code starts and braceDelta() how deep the nesting is, so that a header can name the
 * enclosing types. Cuts fall before declarations, at blank lines past a soft size, or at a hard
 * size. Text that is not code goes through the same loop without declarations or nesting, and with
 * smaller limits.
 */
#include "core/Agent/RAGChunker.h"

#include "core/Harness/HarnessText.h"

#include <QCryptographicHash>
#include <QSet>
#include <QStringList>
#include <algorithm>

namespace mirovanti::RAGChunker {

namespace {

// Words that start a declaration, and so may start a chunk.
const QSet<QString>& chunkerBoundaryKeywords()
{
    static const QSet<QString> words { QStringLiteral("func"), QStringLiteral("fn"), QStringLiteral("function"),
        QStringLiteral("def"), QStringLiteral("class"), QStringLiteral("struct"), QStringLiteral("enum"),
        QStringLiteral("protocol"), QStringLiteral("extension"), QStringLiteral("actor"), QStringLiteral("interface"),
        QStringLiteral("namespace"), QStringLiteral("trait"), QStringLiteral("impl"), QStringLiteral("type"),
        QStringLiteral("subroutine") };
    return words;
}

// Declarations whose names qualify those nested in them. Each word must also be a boundary
// keyword, because chunk() tests only keywords that declaration() has returned.
const QSet<QString>& chunkerContainerKeywords()
{
    static const QSet<QString> words { QStringLiteral("class"), QStringLiteral("struct"), QStringLiteral("enum"),
        QStringLiteral("protocol"), QStringLiteral("extension"), QStringLiteral("actor"), QStringLiteral("interface"),
        QStringLiteral("namespace"), QStringLiteral("trait"), QStringLiteral("impl") };
    return words;
}

// Words that declaration() steps over to reach the keyword behind them.
const QSet<QString>& chunkerModifiers()
{
    static const QSet<QString> words { QStringLiteral("public"), QStringLiteral("private"), QStringLiteral("internal"),
        QStringLiteral("fileprivate"), QStringLiteral("open"), QStringLiteral("final"), QStringLiteral("static"),
        QStringLiteral("async"), QStringLiteral("nonisolated"), QStringLiteral("override"), QStringLiteral("required"),
        QStringLiteral("indirect") };
    return words;
}

// Spaces, tabs and the other space separators; never line breaks.
bool chunkerIsHorizontalSpace(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString chunkerTrimmedHorizontal(const QString& line)
{
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && chunkerIsHorizontalSpace(line[start]))
        ++start;
    while (end > start && chunkerIsHorizontalSpace(line[end - 1]))
        --end;
    return line.mid(start, end - start);
}

// Sizes in characters, counting one for each line break: from `soft` on a blank line ends the
// chunk, and a line that would push the size past `hard` starts a new one.
struct ChunkerLimits {
    qsizetype soft;
    qsizetype hard;
};

// The comment and attribute block that ends just above line `i`.
qsizetype chunkerDocumentationStart(const QStringList& lines, qsizetype i)
{
    // Walks upwards until a line does not look like a comment, attribute or # line; a blank line
    // stops it too. With a declaration at index 6 and "/// Loads it" and "@objc" at 4 and 5, the
    // result is 4. Without such a block it is `i` itself.
    if (i < 1)
        return i;
    qsizetype j = i;
    while (j > 0) {
        const QString text = chunkerTrimmedHorizontal(lines[j - 1]);
        const bool belongs = text.startsWith(QLatin1String("//")) || text.startsWith(QLatin1String("/*"))
            || text.startsWith(QLatin1Char('*')) || text.startsWith(QLatin1Char('@'))
            || text.startsWith(QLatin1Char('#'));
        if (!belongs)
            break;
        --j;
    }
    return j;
}

} // namespace

// Expects the extension in lower case and without its dot, as chunk() passes it.
bool isCodeExtension(const QString& extension)
{
    static const QSet<QString> extensions { QStringLiteral("swift"), QStringLiteral("py"), QStringLiteral("js"),
        QStringLiteral("mjs"), QStringLiteral("cjs"), QStringLiteral("ts"), QStringLiteral("tsx"),
        QStringLiteral("jsx"), QStringLiteral("go"), QStringLiteral("rs"), QStringLiteral("java"), QStringLiteral("kt"),
        QStringLiteral("rb"), QStringLiteral("php"), QStringLiteral("c"), QStringLiteral("h"), QStringLiteral("cpp"),
        QStringLiteral("hpp"), QStringLiteral("cc"), QStringLiteral("m"), QStringLiteral("mm") };
    return extensions.contains(extension);
}

// Keeps the leading letters, digits and underscores: "load(id:" gives "load", and "(x" gives an
// empty name. Going by code points rather than QChars keeps letters outside the basic plane whole.
QString identifier(const QString& word)
{
    QString name;
    for (const char32_t c : word.toUcs4()) {
        if (!QChar::isLetterOrNumber(c) && c != U'_')
            break;
        name += QString::fromUcs4(&c, 1);
    }
    return name;
}

// Judges a line by its first word that is neither a modifier nor an @ attribute. "public static
// func load(id: Int)" gives func and load. A const, let or var counts only when the line also
// holds "=>" or "function", so "const run = () => {" gives const and run, while "let total = 3"
// gives nothing. A keyword at the end of the line gives an empty name.
std::optional<Declaration> declaration(const QString& line)
{
    QStringList words;
    QString word;
    for (const QChar c : line) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (!word.isEmpty())
                words.append(std::exchange(word, {}));
        } else {
            word += c;
        }
    }
    if (!word.isEmpty())
        words.append(word);
    if (words.isEmpty() || words[0].startsWith(QLatin1String("//")) || words[0].startsWith(QLatin1Char('#')))
        return std::nullopt;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& current = words[i];
        if (chunkerModifiers().contains(current) || current.startsWith(QLatin1Char('@')))
            continue;
        const QString next = i + 1 < words.size() ? words[i + 1] : QString();
        if (chunkerBoundaryKeywords().contains(current))
            return Declaration { current, i + 1 < words.size() ? identifier(next) : QString() };
        if (current == QLatin1String("const") || current == QLatin1String("let") || current == QLatin1String("var")) {
            if (i + 1 < words.size()
                && (line.contains(QLatin1String("=>")) || line.contains(QLatin1String("function"))))
                return Declaration { QStringLiteral("const"), identifier(next) };
            return std::nullopt;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// Opening minus closing braces, leaving out those in double-quoted strings or after "//". "} else
// {" gives 0 and "if (a) { // }" gives 1. String state is not carried from one line to the next.
int braceDelta(const QString& line)
{
    int count = 0;
    bool inString = false;
    QChar previous = QLatin1Char(' ');
    for (const QChar c : line) {
        if (inString) {
            if (c == QLatin1Char('"') && previous != QLatin1Char('\\'))
                inString = false;
        } else if (c == QLatin1Char('"')) {
            inString = true;
        } else if (c == QLatin1Char('/') && previous == QLatin1Char('/')) {
            break;
        } else if (c == QLatin1Char('{')) {
            ++count;
        } else if (c == QLatin1Char('}')) {
            --count;
        }
        previous = c;
    }
    return count;
}

std::vector<ChunkDraft> chunk(const SourceFile& file, const QString& headerOverride, bool single)
{
    const QStringList lines = file.text.split(QLatin1Char('\n'));
    const QString name = file.path.mid(file.path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at position 0 does not start an extension, so ".gitignore" is handled as plain text,
    // like a name with no dot.
    const QString extension = dot > 0 ? name.mid(dot + 1).toLower() : QString();
    const bool code = isCodeExtension(extension);
    const ChunkerLimits limits = code ? ChunkerLimits { 1600, 3200 } : ChunkerLimits { 900, 2200 };

    std::vector<ChunkDraft> drafts;
    QStringList current;
    qsizetype size = 0;
    qsizetype start = 0;
    std::optional<Declaration> chunkDeclaration;
    QStringList chunkContainers;
    // Each open container with the brace depth at which it was declared.
    std::vector<std::pair<QString, int>> containers;
    int depth = 0;
    bool literal = false;
    // Whether the current chunk began inside a triple-quoted block; `literal` follows the state
    // line by line.
    bool chunkLiteral = false;

    // Builds a draft from the current chunk's state, so it must run before any of that state is
    // reset for the next chunk. A chunk of blank lines is dropped, which means an empty file
    // yields no drafts.
    const auto emitChunk = [&] {
        const bool blank
            = std::all_of(current.begin(), current.end(), [](const QString& line) { return line.trimmed().isEmpty(); });
        if (blank)
            return;
        ChunkDraft draft;
        draft.path = file.path;
        draft.text = current.join(QLatin1Char('\n'));
        draft.startLine = int(start + 1);
        draft.endLine = int(start + current.size());
        // The key covers path, text and override but not the line numbers, so a chunk that only
        // moves within its file keeps its key. Twelve bytes of the digest give 24 hex digits.
        const QString hashed = headerOverride.isEmpty() ? draft.text : headerOverride + QLatin1Char('\n') + draft.text;
        draft.reuseKey = file.path + QLatin1Char('|')
            + QString::fromLatin1(
                QCryptographicHash::hash(hashed.toUtf8(), QCryptographicHash::Sha256).left(12).toHex());
        RAGTerms::Prepared prepared = RAGTerms::prepare(file.path, draft.text, chunkLiteral, headerOverride);
        draft.terms = std::move(prepared.terms);
        draft.descriptor = prepared.descriptor;
        draft.proseFactor = prepared.proseFactor;
        // An override wins, plain text gets no header, and code without a named declaration falls
        // back to its path. Otherwise the containers lead up to the name, as in "[swift func
        // Cache.load]".
        if (!headerOverride.isEmpty())
            draft.header = headerOverride;
        else if (!code)
            draft.header.clear();
        else if (!chunkDeclaration || chunkDeclaration->name.isEmpty())
            draft.header = QLatin1Char('[') + extension + QLatin1Char(' ') + file.path + QLatin1Char(']');
        else
            draft.header = QLatin1Char('[') + extension + QLatin1Char(' ') + chunkDeclaration->keyword
                + QLatin1Char(' ') + (QStringList(chunkContainers) << chunkDeclaration->name).join(QLatin1Char('.'))
                + QLatin1Char(']');
        drafts.push_back(std::move(draft));
    };
    const auto containerNames = [&] {
        QStringList names;
        for (const auto& [containerName, level] : containers)
            names.append(containerName);
        return names;
    };

    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const qsizetype length = text::characterCount(line);
        const std::optional<Declaration> d = code ? declaration(line) : std::nullopt;
        // An empty chunk is never cut, so a line longer than the hard limit stays whole in one
        // chunk.
        if (!single && !current.isEmpty()) {
            // Below 220 characters a declaration joins the running chunk, which keeps short ones
            // together.
            const bool declarationCut = d && size >= 220;
            const bool blankCut = !declarationCut && size >= limits.soft && chunkerTrimmedHorizontal(line).isEmpty();
            const bool hardCut = !declarationCut && !blankCut && size + length > limits.hard;
            if (declarationCut || blankCut || hardCut) {
                QStringList carried;
                if (declarationCut) {
                    const qsizetype c = i - chunkerDocumentationStart(lines, i);
                    // The comments and attributes above a declaration move into its chunk. The
                    // upper bound leaves at least one line for the chunk being emitted.
                    if (c > 0 && c < current.size()) {
                        carried = current.mid(current.size() - c);
                        current.resize(current.size() - c);
                    }
                }
                emitChunk();
                if (declarationCut) {
                    chunkDeclaration = d;
                    chunkContainers = containerNames();
                } else {
                    chunkDeclaration.reset();
                    chunkContainers.clear();
                }
                current = carried;
                size = 0;
                for (const QString& kept : carried)
                    size += text::characterCount(kept) + 1;
                start = i - carried.size();
                chunkLiteral = literal;
            }
        }
        // A chunk not opened by a declaration takes the first one found inside it. The containers
        // are read before this line's own is added below; otherwise a class would be listed as its
        // own parent.
        if (!chunkDeclaration && d) {
            chunkDeclaration = d;
            chunkContainers = containerNames();
        }
        current.append(line);
        size += length + 1;
        if (code) {
            if (d && chunkerContainerKeywords().contains(d->keyword) && !d->name.isEmpty())
                containers.emplace_back(d->name, depth);
            const int delta = braceDelta(line);
            const int newDepth = depth + delta;
            // A container closes when the depth falls back to where it was declared: "class A {"
            // is stored at 0 and raises the depth to 1, and the "}" that returns it to 0 removes
            // A. Requiring a negative delta keeps a container whose opening brace stands on the
            // next line.
            while (!containers.empty() && containers.back().second >= newDepth && delta < 0)
                containers.pop_back();
            depth = newDepth;
        }
        // Each triple quote flips the state, so a block opened and closed on one line leaves it
        // unchanged. Searching on from at + 3 keeps the same quotes from counting twice.
        for (qsizetype at = line.indexOf(QLatin1String("\"\"\"")); at >= 0;
             at = line.indexOf(QLatin1String("\"\"\""), at + 3))
            literal = !literal;
    }
    // The loop emits only at cuts, so the last chunk, or the whole file when `single` is set, is
    // still pending here.
    emitChunk();
    return drafts;
}

} // namespace mirovanti::RAGChunker
