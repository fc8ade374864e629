/*
 * Turns git's text listings into one ordered list of changed files. Each listing is cut into lines
 * and parsed into rows, with quoted names and rename notations resolved to plain paths; merge then
 * joins the rows by path and appends the untracked files, and markUnmerged can correct the kinds
 * afterwards. The path is the key throughout, so both parsers must spell a name alike, which is
 * why both read quoted names with the same reader. Lines that do not fit the expected shape are
 * skipped rather than reported.
 */
#include "core/Git/ChangeSet.h"

#include <QSet>
#include <algorithm>
#include <unordered_map>

namespace mirovanti {

QString ChangedFile::fileName() const
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

// The part before the last slash, without the slash itself: "src/git/a.txt" gives "src/git", and a
// file at the top level gives an empty string.
QString ChangedFile::directory() const
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

// Absent optional fields are left out rather than written as null, and fromJson reads the same
// keys as optional, so an unknown count does not come back as 0.
Json ChangedFile::toJson() const
{
    Json json = Json::object();
    json["path"] = path;
    if (oldPath)
        json["oldPath"] = *oldPath;
    json["kind"] = toString(kind);
    if (added)
        json["added"] = *added;
    if (removed)
        json["removed"] = *removed;
    json["binary"] = binary;
    return json;
}

ChangedFile ChangedFile::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    ChangedFile file;
    file.path = keyed.decode<QString>("path");
    file.oldPath = keyed.decodeIfPresent<QString>("oldPath");
    file.kind = keyed.decode<ChangeKind>("kind");
    file.added = keyed.decodeIfPresent<qint64>("added");
    file.removed = keyed.decodeIfPresent<qint64>("removed");
    file.binary = keyed.decode<bool>("binary");
    return file;
}

ChangeSummary::ChangeSummary(std::vector<ChangedFile> list)
    : files(std::move(list))
{
    // The loop reads the member because the parameter has been moved from. Files without counts
    // add 0. The totals are taken once here, so a later change to files does not update them.
    for (const ChangedFile& file : files) {
        added += file.added.value_or(0);
        removed += file.removed.value_or(0);
    }
}

namespace ChangeSetParser {

namespace {

bool isChangeSetLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// An optional sign and ASCII digits within 64 bits; nothing else.
std::optional<qint64> changeSetCount(QStringView field)
{
    QStringView digits = field;
    if (!digits.isEmpty() && (digits.front() == QLatin1Char('+') || digits.front() == QLatin1Char('-')))
        digits = digits.mid(1);
    // Git prints "-" as the count of a binary file: with the sign taken off no digits remain, so
    // the count is absent rather than 0. A number too large for 64 bits is absent too, through ok.
    if (digits.isEmpty()
        || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }))
        return std::nullopt;
    bool ok = false;
    const qint64 value = field.toLongLong(&ok, 10);
    return ok ? std::optional(value) : std::nullopt;
}

// Reads git's C-style quoted name starting at `from` (a '"'); answers the name
// and the index after the closing quote, or nothing when it is not one.
std::optional<std::pair<QString, qsizetype>> readQuoted(const QString& text, qsizetype from)
{
    if (from >= text.size() || text[from] != QLatin1Char('"'))
        return std::nullopt;
    // Gathered as bytes and decoded only at the closing quote, because one character may be spread
    // over several escapes: \303\251 gives the bytes 195 and 169, which together are the UTF-8
    // form of "é".
    QByteArray bytes;
    qsizetype i = from + 1;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == QLatin1Char('"'))
            return std::pair {QString::fromUtf8(bytes), i + 1};
        if (c != QLatin1Char('\\')) {
            bytes += QString(c).toUtf8();
            ++i;
            continue;
        }
        if (++i >= text.size())
            return std::nullopt;
        const char e = char(text[i].unicode());
        switch (e) {
        case 'a': bytes += '\a'; break;
        case 'b': bytes += '\b'; break;
        case 't': bytes += '\t'; break;
        case 'n': bytes += '\n'; break;
        case 'v': bytes += '\v'; break;
        case 'f': bytes += '\f'; break;
        case 'r': bytes += '\r'; break;
        case '"': bytes += '"'; break;
        case '\\': bytes += '\\'; break;
        default: {
            // Three octal digits: one byte of the name.
            if (i + 2 >= text.size())
                return std::nullopt;
            int value = 0;
            for (int k = 0; k < 3; ++k) {
                const QChar d = text[i + k];
                if (d < QLatin1Char('0') || d > QLatin1Char('7'))
                    return std::nullopt;
                value = value * 8 + (d.unicode() - '0');
            }
            // Three octal digits can reach 511 (\777), which is no byte, so the whole name is
            // refused.
            if (value > 255)
                return std::nullopt;
            bytes += char(value);
            // Steps to the third digit; the shared increment after the switch then moves past it,
            // as it does past a one-letter escape.
            i += 2;
        }
        }
        ++i;
    }
    // The text ended before a closing quote, so this is not a quoted name.
    return std::nullopt;
}

const QString kRenameArrow = QStringLiteral(" => ");

// The numstat path field with git's quoted names read: a quoted name alone,
// or a rename whose sides git quoted (it then prints them without braces).
std::pair<QString, std::optional<QString>> numstatPaths(const QString& field)
{
    if (field.startsWith(QLatin1Char('"'))) {
        if (const auto left = readQuoted(field, 0)) {
            if (left->second == field.size())
                return {left->first, std::nullopt};
            // The old side was quoted; the new side may or may not be, and unquoted handles both.
            // For "a\tb" => c.txt the quoted part ends at index 6, the new name starts at 10, and
            // the result is c.txt with the old name a, tab, b.
            if (QStringView(field).mid(left->second).startsWith(kRenameArrow))
                return {unquoted(field.mid(left->second + kRenameArrow.size())), left->first};
        }
    } else if (field.endsWith(QLatin1Char('"'))) {
        // Only the new side is quoted. The bare old name may itself contain the arrow text, so
        // each arrow is tried until one is followed by a quoted name that ends exactly at the end
        // of the field.
        for (qsizetype at = field.indexOf(kRenameArrow); at >= 0; at = field.indexOf(kRenameArrow, at + 1)) {
            const qsizetype quote = at + kRenameArrow.size();
            if (const auto right = readQuoted(field, quote); right && right->second == field.size())
                return {right->first, field.left(at)};
        }
    }
    return splitRename(field);
}

QString tidyRenamePath(QString s)
{
    // An empty side of a brace rename leaves a doubled slash: src/{ => core}/a.txt gives the old
    // path "src//a.txt", tidied to "src/a.txt". With the brace at the very start a leading slash
    // is left instead, removed below.
    while (s.contains(QLatin1String("//")))
        s.replace(QLatin1String("//"), QLatin1String("/"));
    if (s.startsWith(QLatin1Char('/')))
        s.remove(0, 1);
    return s;
}

// Only the first letter of the status counts, so the similarity score in "R100" is ignored. Any
// letter not listed, "M" among them, reads as modified.
ChangeKind kindOfStatus(QChar letter)
{
    switch (letter.unicode()) {
    case 'A': return ChangeKind::added;
    case 'D': return ChangeKind::deleted;
    case 'R': return ChangeKind::renamed;
    case 'C': return ChangeKind::copied;
    case 'T': return ChangeKind::typeChanged;
    case 'U': return ChangeKind::unmerged;
    default: return ChangeKind::modified;
    }
}

} // namespace

QString unquoted(const QString& field)
{
    // The quoted name must fill the whole field; when text follows the closing quote, or an escape
    // is malformed, the field is returned as it came.
    if (field.size() >= 2 && field.startsWith(QLatin1Char('"')))
        if (const auto name = readQuoted(field, 0); name && name->second == field.size())
            return name->first;
    return field;
}

QStringList lines(const QString& text)
{
    QStringList result;
    qsizetype start = 0;
    // Runs one step past the last character so that a final line without a break is still added.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isChangeSetLineBreak(text[i]))
            continue;
        if (i > start)
            result << text.mid(start, i - start);
        if (i + 1 < text.size() && text[i] == QLatin1Char('\r') && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    return result;
}

QStringList listedPaths(const QString& text)
{
    QStringList paths = lines(text);
    for (QString& path : paths)
        if (path.startsWith(QLatin1Char('"')))
            path = unquoted(path);
    return paths;
}

std::pair<QString, std::optional<QString>> splitRename(const QString& text)
{
    const qsizetype open = text.indexOf(QLatin1Char('{'));
    const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char('}'), open + 1);
    const qsizetype arrow = close < 0 ? -1 : text.indexOf(kRenameArrow, open + 1);
    // The arrow must lie wholly inside the braces, otherwise they are ordinary characters of a
    // name. In src/{a => b}/x.c the brace opens at 4, the arrow starts at 6 and the brace closes
    // at 11, giving the new path src/b/x.c and the old path src/a/x.c.
    if (arrow >= 0 && arrow + kRenameArrow.size() <= close) {
        const QString prefix = text.left(open);
        const QString suffix = text.mid(close + 1);
        const QString oldPart = text.mid(open + 1, arrow - open - 1);
        const QString newPart = text.mid(arrow + kRenameArrow.size(), close - arrow - kRenameArrow.size());
        return {tidyRenamePath(prefix + newPart + suffix), tidyRenamePath(prefix + oldPart + suffix)};
    }
    if (const qsizetype plain = text.indexOf(kRenameArrow); plain >= 0)
        return {text.mid(plain + kRenameArrow.size()), text.left(plain)};
    return {text, std::nullopt};
}

std::vector<NumstatRow> parseNumstat(const QString& text)
{
    std::vector<NumstatRow> rows;
    for (const QString& line : lines(text)) {
        const qsizetype first = line.indexOf(QLatin1Char('\t'));
        const qsizetype second = first < 0 ? -1 : line.indexOf(QLatin1Char('\t'), first + 1);
        // Needs two tabs and a path that is not empty. Only the first two tabs separate fields;
        // for "3\t1\tsrc/a.c" they are at 1 and 3, and the path starts at 4.
        if (second < 0 || second + 1 >= line.size())
            continue;
        auto [path, oldPath] = numstatPaths(line.mid(second + 1));
        rows.push_back({std::move(path), std::move(oldPath), changeSetCount(QStringView(line).left(first)),
            changeSetCount(QStringView(line).mid(first + 1, second - first - 1))});
    }
    return rows;
}

std::vector<NameStatusRow> parseNameStatus(const QString& text)
{
    std::vector<NameStatusRow> rows;
    for (const QString& line : lines(text)) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() < 2 || fields[0].isEmpty())
            continue;
        const ChangeKind kind = kindOfStatus(fields[0][0]);
        // A rename or copy lists the old path before the new one, the reverse of the row's order.
        // With a single path the row is kept without an old one.
        const bool twoPaths = (kind == ChangeKind::renamed || kind == ChangeKind::copied) && fields.size() >= 3;
        if (twoPaths)
            rows.push_back({unquoted(fields[2]), unquoted(fields[1]), kind});
        else
            rows.push_back({unquoted(fields[1]), std::nullopt, kind});
    }
    return rows;
}

// The name-status rows decide which files appear and in what order; numstat only adds counts, so a
// numstat row whose path has no name-status row is dropped. The map points into numstat, which
// must stay unchanged while it is used.
std::vector<ChangedFile> merge(
    const std::vector<NumstatRow>& numstat, const std::vector<NameStatusRow>& nameStatus, const QStringList& untracked)
{
    std::unordered_map<QString, const NumstatRow*> counts;
    counts.reserve(numstat.size());
    for (const NumstatRow& row : numstat)
        counts[row.path] = &row; // the later row wins
    QSet<QString> emitted;
    std::vector<ChangedFile> files;
    files.reserve(nameStatus.size() + std::size_t(untracked.size()));
    for (const NameStatusRow& row : nameStatus) {
        // The first row for a path wins, and the same set later keeps an untracked path from
        // repeating a file already listed.
        if (emitted.contains(row.path))
            continue;
        emitted.insert(row.path);
        ChangedFile file {row.path, row.oldPath, row.kind, std::nullopt, std::nullopt, false};
        if (const auto found = counts.find(row.path); found != counts.end()) {
            file.added = found->second->added;
            file.removed = found->second->removed;
            file.binary = found->second->binary();
            file.oldPath = row.oldPath ? row.oldPath : found->second->oldPath;
        }
        files.push_back(std::move(file));
    }
    // Code-point order of the composed form, not the locale's.
    std::vector<std::pair<QList<uint>, QString>> sorted;
    // UTF-32 keys are needed because comparing QStrings goes by UTF-16 unit, which would put
    // characters beyond U+FFFF before those from U+E000. The key only orders; the file keeps the
    // path as listed, and paths with equal keys stay in listing order.
    sorted.reserve(std::size_t(untracked.size()));
    for (const QString& path : untracked)
        sorted.emplace_back(path.normalized(QString::NormalizationForm_C).toUcs4(), path);
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [key, path] : sorted) {
        if (emitted.contains(path))
            continue;
        emitted.insert(path);
        files.push_back({path, std::nullopt, ChangeKind::untracked, std::nullopt, std::nullopt, false});
    }
    return files;
}

std::vector<ChangedFile> markUnmerged(std::vector<ChangedFile> files, const QStringList& unmerged)
{
    // Holds the paths not yet accounted for. Removing one both tests and consumes it, so a path
    // repeated in unmerged is added at most once.
    QSet<QString> missing(unmerged.begin(), unmerged.end());
    for (ChangedFile& file : files)
        if (missing.remove(file.path))
            file.kind = ChangeKind::unmerged;
    // Looked up after the marking above, since a file that was untracked may have just become
    // unmerged and no longer starts the untracked group.
    auto untracked = std::find_if(
        files.begin(), files.end(), [](const ChangedFile& file) { return file.kind == ChangeKind::untracked; });
    // Inserting invalidates the iterator, so it is renewed from the result and moved past the new
    // file. With a modified, n untracked and a, b, c unmerged, the list becomes a, b, c, n.
    for (const QString& path : unmerged)
        if (missing.remove(path))
            untracked = std::next(
                files.insert(untracked, {path, std::nullopt, ChangeKind::unmerged, std::nullopt, std::nullopt, false}));
    return files;
}

} // namespace ChangeSetParser

} // namespace mirovanti
