/*
 * Turns diff text, or two versions of a text, into lines marked as added, removed, context or
 * marker, and derives row numbers, totals and a file name from them. parse classifies existing
 * diff text, while between computes a line diff itself; both give the same list type, which rows,
 * stat and fileName take. Line texts keep their leading sign throughout. The functions share no
 * state, but the later ones rely on the kinds set earlier.
 */
#include "core/Render/DiffText.h"

#include <QHash>
#include <QStringList>
#include <vector>

namespace mirovanti {

namespace {

using Kind = DiffText::Line::Kind;

// The digits right after the sign of a "-12,7" or "+1" piece.
std::optional<int> signedPieceNumber(QStringView piece)
{
    // Starts past the sign and stops at the first non-digit, so "-12,7" gives 12. A sign with no
    // digits after it fails the conversion and gives none.
    qsizetype end = 1;
    while (end < piece.size() && piece.at(end).isDigit())
        ++end;
    bool ok = false;
    const int value = piece.mid(1, end - 1).toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// Start lines of a hunk header. Every piece is read, the function context git
// prints after the closing "@@" included, and a later piece wins.
std::optional<std::pair<int, int>> hunkStart(const QString& text)
{
    if (!text.startsWith(QLatin1String("@@")))
        return std::nullopt;
    std::optional<int> old, new_;
    for (const QStringView piece : QStringView(text).mid(2).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (piece.front() != QLatin1Char('-') && piece.front() != QLatin1Char('+'))
            continue;
        // A signed piece without a number, such as "-x" in the function context, leaves the
        // earlier value in place.
        if (const auto number = signedPieceNumber(piece))
            (piece.front() == QLatin1Char('-') ? old : new_) = number;
    }
    if (old && new_)
        return std::pair {*old, *new_};
    return std::nullopt;
}

// Line counts of a plain hunk header ("@@ -a,b +c,d @@"), read up to its
// closing "@@"; a count left out is 1.
std::optional<std::pair<int, int>> hunkCounts(const QString& text)
{
    std::optional<int> old, new_;
    const auto pieces = QStringView(text).mid(2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QStringView piece : pieces) {
        if (piece.startsWith(QLatin1String("@@")))
            break;
        const QChar sign = piece.front();
        // An unsigned piece before the closing "@@" means the header has no usable counts, as with
        // "@@ edit @@".
        if (sign != QLatin1Char('-') && sign != QLatin1Char('+'))
            return std::nullopt;
        std::optional<int>& slot = sign == QLatin1Char('-') ? old : new_;
        if (slot)
            return std::nullopt; // a combined diff's several parents
        const qsizetype comma = piece.indexOf(QLatin1Char(','));
        bool ok = true;
        // "@@ -5 +7,2 @@" gives the counts 1 and 2.
        slot = comma < 0 ? 1 : piece.mid(comma + 1).toInt(&ok, 10);
        if (!ok)
            return std::nullopt;
    }
    if (old && new_)
        return std::pair {*old, *new_};
    return std::nullopt;
}

Kind plainKind(const QString& line)
{
    // Headers are tested before single signs, since "+++ b/x" also begins with a plus.
    for (const char* header : {"@@", "+++", "---", "diff ", "index "})
        if (line.startsWith(QLatin1String(header)))
            return Kind::marker;
    if (line.startsWith(QLatin1Char('+')))
        return Kind::added;
    if (line.startsWith(QLatin1Char('-')))
        return Kind::removed;
    return Kind::context;
}

} // namespace

QList<DiffText::Line> DiffText::parse(const QString& text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    QList<Line> out;
    out.reserve(lines.size());
    // Lines still expected in the current hunk; while any are, its body lines
    // are read by their sign alone, so content beginning "--" or "++" stays content.
    int oldLeft = 0, newLeft = 0;
    // A hunk whose header gives no counts (an agent's "@@ edit @@"): only a
    // "---" line followed by a "+++" line is a file header in it.
    bool uncounted = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (oldLeft > 0 || newLeft > 0) {
            // An empty line stands for a blank context line whose leading space was lost.
            const QChar first = line.isEmpty() ? QLatin1Char(' ') : line.front();
            // Each sign uses up its own count and a context line uses both. With one removal still
            // due, "--- x" is therefore removed content, not a file header.
            if (first == QLatin1Char('-') && oldLeft > 0) {
                --oldLeft;
                out.append({Kind::removed, line});
                continue;
            }
            if (first == QLatin1Char('+') && newLeft > 0) {
                --newLeft;
                out.append({Kind::added, line});
                continue;
            }
            if (first == QLatin1Char(' ') && oldLeft > 0 && newLeft > 0) {
                --oldLeft;
                --newLeft;
                out.append({Kind::context, line});
                continue;
            }
            if (first == QLatin1Char('\\')) {
                out.append({Kind::context, line});
                continue;
            }
            // A line that does not fit the remaining counts ends the hunk early and is judged by
            // the plain rules below.
            oldLeft = newLeft = 0;
        }
        Kind kind = plainKind(line);
        const bool minusHeader = line.startsWith(QLatin1String("---"));
        if (uncounted && (minusHeader || line.startsWith(QLatin1String("+++")))) {
            // A "---" line looks ahead for its partner, and a "+++" line looks back at the line
            // just stored. The second test works because the "---" was kept as a marker only when
            // this "+++" followed.
            const bool header = minusHeader
                ? i + 1 < lines.size() && lines.at(i + 1).startsWith(QLatin1String("+++"))
                : !out.isEmpty() && out.back().kind == Kind::marker && out.back().text.startsWith(QLatin1String("---"));
            if (!header)
                kind = minusHeader ? Kind::removed : Kind::added;
        }
        // The next file's headers end a hunk read without counts.
        if (kind == Kind::marker && !minusHeader)
            uncounted = false;
        if (kind == Kind::marker && line.startsWith(QLatin1String("@@"))) {
            if (const auto counts = hunkCounts(line)) {
                // One side may be 0: "@@ -0,0 +1,3 @@" expects three added lines and no removed
                // ones.
                oldLeft = counts->first;
                newLeft = counts->second;
                uncounted = false;
            } else {
                uncounted = true;
            }
        }
        out.append({kind, line});
    }
    return out;
}

bool DiffText::isUnifiedDiff(const QString& text)
{
    // Needs a second "@@" on the same line but no numbers, so "@@ edit @@" counts too.
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("@@")) && line.mid(2).contains(QLatin1String("@@")))
            return true;
    return false;
}

QList<DiffText::Line> DiffText::between(const QString& old, const QString& new_)
{
    const QStringList a = old.split(QLatin1Char('\n'));
    const QStringList b = new_.split(QLatin1Char('\n'));
    const qsizetype n = a.size(), m = b.size();
    QList<Line> out;
    out.reserve(n + m);
    const auto removed = [&](const QString& line) { out.append({Kind::removed, QLatin1Char('-') + line}); };
    const auto added = [&](const QString& line) { out.append({Kind::added, QLatin1Char('+') + line}); };

    // Bounds the table's memory and time: 500 by 500 lines still get a real comparison, while 501
    // by 500 come out as all old lines removed, then all new lines added.
    if (n * m > 250000) {
        for (const QString& line : a)
            removed(line);
        for (const QString& line : b)
            added(line);
        return out;
    }

    // Lines become small integers once, so the table compares numbers.
    QHash<QString, int> ids;
    const auto idsOf = [&](const QStringList& lines) {
        std::vector<int> out;
        out.reserve(lines.size());
        for (const QString& line : lines) {
            auto known = ids.constFind(line);
            // Both texts share this map, so equal lines get the same number on either side.
            if (known == ids.cend())
                known = ids.insert(line, int(ids.size()));
            out.push_back(known.value());
        }
        return out;
    };
    const std::vector<int> x = idsOf(a), y = idsOf(b);
    const qsizetype width = m + 1;
    std::vector<int> table((n + 1) * width, 0);
    const auto at = [&](qsizetype i, qsizetype j) -> int& { return table[i * width + j]; };
    // Each cell holds the length of the longest common subsequence of the lines from i and from j
    // on. Filling from the end means the cells it reads are ready; the extra row and column stay 0
    // as the base.
    for (qsizetype i = n - 1; i >= 0; --i)
        for (qsizetype j = m - 1; j >= 0; --j)
            at(i, j) = x[i] == y[j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));

    qsizetype i = 0, j = 0;
    while (i < n && j < m) {
        if (x[i] == y[j]) {
            out.append({Kind::context, QLatin1Char(' ') + a.at(i)});
            ++i;
            // On a tie the removal goes first, so a replaced line shows old before new: "a", "b"
            // against "a", "c" gives " a", "-b", "+c".
            ++j;
        } else if (at(i + 1, j) >= at(i, j + 1)) {
            removed(a.at(i++));
        } else {
            added(b.at(j++));
        }
    }
    // At most one of these two loops has lines left, as the walk above stops when either side runs
    // out.
    for (; i < n; ++i)
        removed(a.at(i));
    for (; j < m; ++j)
        added(b.at(j));
    return out;
}

QList<DiffText::Row> DiffText::rows(const QList<Line>& lines)
{
    QList<Row> out;
    out.reserve(lines.size());
    // Without a hunk header, as in the output of between, numbering starts at 1 on both sides.
    int old = 1, new_ = 1;
    for (qsizetype id = 0; id < lines.size(); ++id) {
        const Line& line = lines.at(id);
        Row row {int(id), line, std::nullopt, std::nullopt};
        switch (line.kind) {
        case Kind::removed:
            row.old = old++;
            break;
        case Kind::added:
            row.new_ = new_++;
            break;
        case Kind::context:
            row.old = old++;
            row.new_ = new_++;
            break;
        case Kind::marker:
            if (const auto start = hunkStart(line.text)) {
                old = start->first;
                new_ = start->second;
            }
            break;
        }
        out.append(std::move(row));
    }
    return out;
}

DiffText::Stat DiffText::stat(const QList<Line>& lines)
{
    Stat stat;
    for (const Line& line : lines) {
        // Markers are left out, so a "+++" file header does not count as an addition.
        if (line.kind == Kind::added)
            ++stat.added;
        else if (line.kind == Kind::removed)
            ++stat.removed;
    }
    return stat;
}

std::optional<QString> DiffText::fileName(const QList<Line>& lines)
{
    const auto withoutB = [](QString name) { return name.startsWith(QLatin1String("b/")) ? name.mid(2) : name; };
    const auto trimBlanks = [](QStringView text) {
        qsizetype start = 0, end = text.size();
        while (start < end && (text.at(start) == QLatin1Char(' ') || text.at(start) == QLatin1Char('\t')))
            ++start;
        while (end > start && (text.at(end - 1) == QLatin1Char(' ') || text.at(end - 1) == QLatin1Char('\t')))
            --end;
        return text.mid(start, end - start).toString();
    };
    // The first marker that yields a name decides, so a "diff --git" line ahead of the "+++" line
    // is used first.
    for (const Line& line : lines) {
        if (line.kind != Kind::marker)
            continue;
        if (line.text.startsWith(QLatin1String("+++ "))) {
            const QString name = trimBlanks(QStringView(line.text).mid(4));
            // This path stands for a deleted file's new side, so the search goes on.
            if (name != QLatin1String("/dev/null"))
                return withoutB(name);
        } else if (line.text.startsWith(QLatin1String("diff --git "))) {
            // "a/<path> b/<path>": a path with blanks keeps them. The two
            // halves are equal unless the file was renamed; then the new one counts.
            const QString rest = trimBlanks(QStringView(line.text).mid(11));
            // Equal halves have odd total length with the blank in the middle: "a/x y b/x y" has
            // 11 characters, the blank at index 5, and gives "x y".
            const qsizetype half = (rest.size() - 1) / 2;
            if (rest.size() % 2 == 1 && rest.at(half) == QLatin1Char(' ') && rest.startsWith(QLatin1String("a/"))
                && QStringView(rest).mid(half + 1).startsWith(QLatin1String("b/"))
                && QStringView(rest).mid(2, half - 2) == QStringView(rest).mid(half + 3))
                return rest.mid(half + 3);
            // For a rename the last " b/" splits the names: "a/old b/new" gives "new".
            const qsizetype renamed = rest.lastIndexOf(QLatin1String(" b/"));
            if (rest.startsWith(QLatin1String("a/")) && renamed > 0)
                return rest.mid(renamed + 3);
            // Without the usual prefixes the last word is taken, so "old new" gives "new".
            const QStringList pieces = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (!pieces.isEmpty())
                return withoutB(pieces.back());
        }
    }
    return std::nullopt;
}

} // namespace mirovanti
