// The text form of a memory entry: a "---" block of "key: value" lines, then
// the body. The reader accepts more than the writer writes (quoted and
// single-quoted values, comments, keys in any order, carriage returns).

#include "core/Memory/MemoryStore.h"

#include "core/Foundation/Json.h"
#include "core/Harness/HarnessText.h"

#include <QDate>
#include <QHash>
#include <QLocale>
#include <clocale>
#include <cstdlib>

namespace mirovanti::MemoryStore {

namespace {

// Being noreturn, it lets callers use a value right after the check that guards it, and lets
// functions end on it without a return.
[[noreturn]] void invalidEntry(const QString& text)
{
    throw Failure::invalid(text);
}

// Tabs and Unicode space separators at either end.
QString trimmedSpaces(QStringView text)
{
    return text::trimmedWhiteSpace(text);
}

// ---- Writing ----------------------------------------------------------------------

bool isNumberText(const QString& value)
{
    // Made once and kept for the life of the process. The fixed "C" locale makes "." the decimal
    // point whatever locale the program runs in.
    static const locale_t posix = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    const QByteArray bytes = value.toUtf8();
    char* end = nullptr;
    strtod_l(bytes.constData(), &end, posix);
    // A number only if strtod used the whole text. "4012345", "1e5" and "nan" count; "2024-05-01"
    // does not, as reading stops after "2024", so dates are written plain.
    return end != bytes.constData() && end == bytes.constData() + bytes.size();
}

// Decides whether a value can stand plain or must be written as a JSON string. Quoting too much
// does no harm, since scalar undoes it; quoting too little can change the value or break the line
// when it is read back.
bool needsQuotes(const QString& value, bool inList)
{
    // Must come first: front() and back() below need at least one character.
    if (value.isEmpty())
        return true;
    // Line and paragraph separators count too: the reader trims them off a
    // line's ends, so a plain value ending in one would lose it.
    const auto isEdgeSpace = [](QChar c) {
        return text::isWhiteSpace(c) || c.category() == QChar::Separator_Line
            || c.category() == QChar::Separator_Paragraph;
    };
    if (isEdgeSpace(value.front()) || isEdgeSpace(value.back()))
        return true;
    // A plain value that began with a quote mark would be taken by scalar for a quoted one.
    static const QString leadingIndicators = QStringLiteral("-?:,[]{}#&*!|>'\"%@`");
    if (leadingIndicators.contains(value.front()))
        return true;
    // The format is read line by line, so a line feed inside a value has to become an escape.
    for (QChar c : value)
        if (c.category() == QChar::Other_Control)
            return true;
    // readFrontMatter cuts at the first colon and would take these plain, but in YAML they begin a
    // mapping or a comment.
    if (value.contains(QLatin1String(": ")) || value.contains(QLatin1String(" #")) || value.endsWith(QLatin1Char(':')))
        return true;
    static const QStringList keywords = {QStringLiteral("null"), QStringLiteral("~"), QStringLiteral("true"),
        QStringLiteral("false"), QStringLiteral("yes"), QStringLiteral("no"), QStringLiteral("on"),
        QStringLiteral("off")};
    // parse takes a bare null or ~ as no value, so the text "null" has to be quoted to remain
    // text.
    if (keywords.contains(value.toLower()))
        return true;
    if (isNumberText(value))
        return true;
    // list follows quotes anywhere in an item. Written plain, [don't, x] would open a quote at the
    // apostrophe that never closes, and the whole list would be refused.
    if (inList)
        for (QChar c : value)
            if (QStringLiteral(",[]{}'\"").contains(c))
                return true;
    return false;
}

// The counterpart of parseJson in scalar: whatever is escaped here must be valid JSON. Characters
// from 0x20 up, other than the quote, backslash and slash, are copied unchanged.
QString jsonStringLiteral(const QString& value)
{
    QString out = QStringLiteral("\"");
    for (QChar c : value) {
        switch (c.unicode()) {
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '/':
            out += QLatin1String("\\/");
            break;
        case '\b':
            out += QLatin1String("\\b");
            break;
        case '\f':
            out += QLatin1String("\\f");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out + QLatin1Char('"');
}

QString emit(const QString& value, bool inList = false)
{
    return needsQuotes(value, inList) ? jsonStringLiteral(value) : value;
}

// No items give "[]", which list reads back as an empty list; an item that is itself empty is
// written as "" in quotes and so survives.
QString flowList(const QStringList& items)
{
    QStringList written;
    for (const QString& item : items)
        written << emit(item, true);
    return QLatin1Char('[') + written.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// ---- Reading ----------------------------------------------------------------------

// A value as written: plain, a JSON string, or between apostrophes with "''"
// for one. A bad JSON string fails with the JSON reader's error.
QString scalar(QStringView raw)
{
    const QString value = trimmedSpaces(raw);
    // Text that starts with a double quote can only parse as a JSON string, so get cannot meet
    // another type; anything after the closing quote fails the parse.
    if (value.startsWith(QLatin1Char('"')))
        return QString::fromStdString(parseJson(value.toUtf8()).get<std::string>());
    if (value.startsWith(QLatin1Char('\''))) {
        // A lone apostrophe both starts and ends with one, so only the length test refuses it.
        if (value.size() < 2 || !value.endsWith(QLatin1Char('\'')))
            invalidEntry(value);
        return value.mid(1, value.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
    }
    return value;
}

// "[a, 'b, c', \"d\"]": items cut at commas outside quotes, each unquoted.
QStringList list(QStringView raw)
{
    const QString value = trimmedSpaces(raw);
    if (!value.startsWith(QLatin1Char('[')) || !value.endsWith(QLatin1Char(']')))
        invalidEntry(value);
    // inner and the pieces are views into value, so value must outlive them; scalar makes the
    // copies that are returned.
    const QStringView inner = QStringView(value).mid(1, value.size() - 2);
    QList<QStringView> pieces;
    // Null while outside quotes, otherwise the mark that will close the current one.
    QChar quote;
    qsizetype start = 0;
    for (qsizetype i = 0; i < inner.size(); ++i) {
        const QChar c = inner[i];
        if (quote.isNull()) {
            if (c == QLatin1Char('"') || c == QLatin1Char('\''))
                quote = c;
            else if (c == QLatin1Char(',')) {
                pieces << inner.mid(start, i - start);
                start = i + 1;
            }
        } else if (quote == QLatin1Char('"') && c == QLatin1Char('\\')) {
            // Skips the escaped character, so \" does not end a JSON string.
            ++i;
        } else if (c == quote) {
            // A doubled apostrophe closes the quote and reopens it at once, so the comma in
            // 'it''s, so' is still protected.
            quote = QChar();
        }
    }
    if (!quote.isNull())
        invalidEntry(value);
    pieces << inner.mid(start);
    // Drops the empty piece left by "[]" or by a trailing comma. An empty piece between two commas
    // stays and becomes an empty item.
    if (trimmedSpaces(pieces.last()).isEmpty())
        pieces.removeLast();
    QStringList items;
    for (QStringView piece : pieces)
        items << scalar(piece);
    return items;
}

// The location alone tells the kind: the exact name "project.md", or the first folder. Any other
// path gives none, and parse then needs a kind line that names one.
std::optional<MemoryKind> kindOfPath(const QString& relativePath)
{
    if (relativePath == QLatin1String("project.md"))
        return MemoryKind::project;
    if (relativePath.startsWith(QLatin1String("decisions/")))
        return MemoryKind::decision;
    if (relativePath.startsWith(QLatin1String("facts/")))
        return MemoryKind::fact;
    return std::nullopt;
}

// The key lines of a front matter, read in order.
struct FrontMatter {
    // Values stay as written, quotes included, so that parse can still tell a bare null from a
    // quoted "null". A repeated key replaces the earlier one.
    QHash<QString, QString> values;
    QHash<QString, QString> review;
    std::vector<MemorySource> sources;
};

// Reads line by line, with the last top-level key as the section that nested lines belong to. Only
// "sources" and "review" may have nested lines; sources are decoded here, the rest by parse.
FrontMatter readFrontMatter(const QStringList& lines)
{
    FrontMatter matter;
    QString section;
    bool sawTopLevel = false;
    std::optional<QString> waitingPath; // a "- path" whose "blob" has not come yet
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype colon = trimmed.indexOf(QLatin1Char(':'));
        if (colon < 0)
            invalidEntry(trimmed);
        const QString key = trimmed.left(colon);
        const QStringView value = QStringView(trimmed).mid(colon + 1);
        // A list line counts as nested even without indentation. front() is valid because blank
        // lines were skipped above.
        const bool nested = line.front().isSpace() || trimmed.startsWith(QLatin1String("- "));
        if (!nested) {
            // A new top-level key ends the sources, so a path still waiting for its blob can never
            // get one.
            if (waitingPath)
                invalidEntry(QStringLiteral("Source without blob"));
            matter.values.insert(key, trimmedSpaces(value));
            section = key;
            sawTopLevel = true;
        } else if (sawTopLevel && section == QLatin1String("sources")) {
            // The key keeps its list dash. "- path: a.txt" waits, and the following "blob: 9f2"
            // completes the pair {a.txt, 9f2}; a second path or a commit in between is refused.
            if (key == QLatin1String("- path") && !waitingPath)
                waitingPath = scalar(value);
            else if (key == QLatin1String("blob") && waitingPath) {
                matter.sources.push_back(MemoryFileSource {*waitingPath, scalar(value)});
                waitingPath.reset();
            } else if (key == QLatin1String("- commit") && !waitingPath)
                matter.sources.push_back(MemoryCommitSource {scalar(value)});
            else
                invalidEntry(trimmed);
        } else if (sawTopLevel && section == QLatin1String("review")) {
            matter.review.insert(key, trimmedSpaces(value));
        } else {
            invalidEntry(trimmed);
        }
    }
    // Catches a path on the last source line, with no later key to reveal it.
    if (waitingPath)
        invalidEntry(QStringLiteral("Source without blob"));
    return matter;
}

} // namespace

QString today()
{
    return QLocale::c().toString(QDate::currentDate(), QStringLiteral("yyyy-MM-dd"));
}

QString serialize(const MemoryEntry& entry)
{
    QStringList lines {QStringLiteral("---"), QStringLiteral("id: ") + emit(entry.id)};
    // A project entry stores only its id and update day; parse takes its title from the body and
    // its date from "updated". Other fields set on it are not written.
    if (entry.kind == MemoryKind::project) {
        lines << QStringLiteral("updated: ") + emit(entry.updated);
    } else {
        lines << QStringLiteral("title: ") + emit(entry.title);
        // For a fact, "kind" holds the fact kind, with convention as the default. That a file is a
        // fact or a decision is not written: parse learns it from the path.
        if (entry.kind == MemoryKind::fact)
            lines << QStringLiteral("kind: ") + toString(entry.factKind.value_or(MemoryFactKind::convention));
        lines << QStringLiteral("status: ") + toString(entry.status);
        lines << QStringLiteral("date: ") + emit(entry.date);
        lines << QStringLiteral("updated: ") + emit(entry.updated);
        lines << QStringLiteral("tags: ") + flowList(entry.tags);
        // With sources the value stays empty and the nested lines follow, in the order path, then
        // blob, that readFrontMatter requires.
        lines << (entry.sources.empty() ? QStringLiteral("sources: []") : QStringLiteral("sources:"));
        for (const MemorySource& source : entry.sources) {
            if (const auto* file = std::get_if<MemoryFileSource>(&source))
                lines << QStringLiteral("  - path: ") + emit(file->path) << QStringLiteral("    blob: ") + emit(file->blob);
            else
                lines << QStringLiteral("  - commit: ") + emit(std::get<MemoryCommitSource>(source).commit);
        }
        lines << QStringLiteral("supersedes: ") + flowList(entry.supersedes);
        lines << QStringLiteral("superseded_by: ") + (entry.supersededBy ? emit(*entry.supersededBy) : QStringLiteral("null"));
        if (entry.review)
            lines << QStringLiteral("review:") << QStringLiteral("  at: ") + emit(entry.review->at)
                  << QStringLiteral("  changed: ") + flowList(entry.review->changed)
                  << QStringLiteral("  missing: ") + flowList(entry.review->missing);
        else
            lines << QStringLiteral("review: null");
    }
    lines << QStringLiteral("---");
    // The join puts one line feed between the closing line and the body, and parse removes just
    // that one, so the body comes back unchanged, leading blank lines included.
    if (!entry.body.isEmpty())
        lines << entry.body;
    return lines.join(QLatin1Char('\n'));
}

MemoryEntry parse(const QString& text, const QString& relativePath)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    // trimmed() also removes a carriage return, so files with CR LF line ends are accepted.
    const auto isDelimiter = [](const QString& line) { return line.trimmed() == QLatin1String("---"); };
    qsizetype closing = -1;
    // The search stops at the first closing line, so later "---" lines belong to the body.
    if (isDelimiter(lines.first()))
        for (qsizetype i = 1; i < lines.size() && closing < 0; ++i)
            if (isDelimiter(lines[i]))
                closing = i;
    if (closing < 0)
        invalidEntry(QStringLiteral("Missing frontmatter: ") + relativePath);

    const FrontMatter matter = readFrontMatter(lines.mid(1, closing - 1));
    const QStringList bodyLines = lines.mid(closing + 1);
    // The key must be there, but its value may be empty.
    const auto required = [&](const QString& key) {
        const auto found = matter.values.constFind(key);
        if (found == matter.values.constEnd())
            invalidEntry(QStringLiteral("Missing ") + key + QStringLiteral(": ") + relativePath);
        return scalar(*found);
    };
    const auto optional = [&](const QString& key) -> std::optional<QString> {
        const auto found = matter.values.constFind(key);
        // Compares the text as written, so a quoted "null" passes as a real value.
        if (found == matter.values.constEnd() || *found == QLatin1String("null") || *found == QLatin1String("~"))
            return std::nullopt;
        return scalar(*found);
    };
    // A missing key means an empty list, but a key that is present must hold brackets, so "tags:"
    // alone is refused.
    const auto listOf = [&](const QString& key) {
        const auto found = matter.values.constFind(key);
        return found == matter.values.constEnd() ? QStringList() : list(*found);
    };

    MemoryEntry entry;
    entry.relativePath = relativePath;
    entry.body = bodyLines.join(QLatin1Char('\n'));

    std::optional<QString> factKindText = optional(QStringLiteral("fact_kind"));
    std::optional<MemoryKind> declared;
    // "kind" may name a fact kind, which overrides "fact_kind", or a memory kind, which is then
    // checked against the path. The two sets of names do not overlap, so the order of the tests
    // does not matter.
    if (const auto kind = optional(QStringLiteral("kind"))) {
        if (enumFromString<MemoryFactKind>(*kind))
            factKindText = kind;
        else if (!(declared = enumFromString<MemoryKind>(*kind)))
            invalidEntry(QStringLiteral("kind ") + *kind + QStringLiteral(": ") + relativePath);
    }
    const std::optional<MemoryKind> ofPath = kindOfPath(relativePath);
    // A fact kind declares no memory kind, so "kind: dead-end" still needs a path that tells one.
    if (!declared && !ofPath)
        invalidEntry(QStringLiteral("Unknown memory path: ") + relativePath);
    if (declared && ofPath && declared != ofPath)
        invalidEntry(QStringLiteral("kind ") + toString(*declared) + QStringLiteral(" in ") + relativePath);
    entry.kind = declared ? *declared : *ofPath;

    if (entry.kind == MemoryKind::project) {
        entry.updated = required(QStringLiteral("updated"));
        entry.title = QStringLiteral("Project");
        // The first "# " heading of the body is the title; "Project" stays when there is none.
        for (const QString& line : bodyLines)
            if (line.startsWith(QLatin1String("# "))) {
                entry.title = trimmedSpaces(QStringView(line).mid(2));
                break;
            }
        entry.id = required(QStringLiteral("id"));
        entry.date = entry.updated;
        // Returns before status, tags, sources and review are looked at, so these keep their
        // defaults even if the file has such lines.
        return entry;
    }

    const auto status = enumFromString<MemoryStatus>(required(QStringLiteral("status")));
    if (!status)
        invalidEntry(QStringLiteral("status: ") + relativePath);
    entry.status = *status;
    if (entry.kind == MemoryKind::fact) {
        // factKindText is used for facts alone; an unknown "fact_kind" is first refused here.
        const QString kindText = factKindText.value_or(QStringLiteral("convention"));
        entry.factKind = enumFromString<MemoryFactKind>(kindText);
        if (!entry.factKind)
            invalidEntry(QStringLiteral("kind ") + kindText + QStringLiteral(": ") + relativePath);
    }
    // Only an empty "review:" opens a review, whose fields are the nested lines; "review: null"
    // has a value and leaves the entry without one. Once opened, "at" is required, while a missing
    // "changed" or "missing" means an empty list.
    if (const auto review = matter.values.constFind(QStringLiteral("review"));
        review != matter.values.constEnd() && review->isEmpty()) {
        const auto at = matter.review.constFind(QStringLiteral("at"));
        if (at == matter.review.constEnd())
            invalidEntry(QStringLiteral("review.at"));
        const auto reviewList = [&](const QString& key) {
            const auto found = matter.review.constFind(key);
            return found == matter.review.constEnd() ? QStringList() : list(*found);
        };
        entry.review = MemoryReview {scalar(*at), reviewList(QStringLiteral("changed")), reviewList(QStringLiteral("missing"))};
    }
    entry.id = required(QStringLiteral("id"));
    entry.title = required(QStringLiteral("title"));
    entry.date = required(QStringLiteral("date"));
    entry.updated = required(QStringLiteral("updated"));
    entry.tags = listOf(QStringLiteral("tags"));
    entry.supersedes = listOf(QStringLiteral("supersedes"));
    entry.supersededBy = optional(QStringLiteral("superseded_by"));
    entry.sources = matter.sources;
    return entry;
}

} // namespace mirovanti::MemoryStore
