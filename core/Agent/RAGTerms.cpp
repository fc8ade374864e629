/*
 * Turns a chunk's path and text into what the index keeps of it: hashed terms, a short descriptor
 * and a prose factor. prepare() drives the work: it feeds the path, the lexed lines and the
 * declared symbols into one TermCollector, which tags every term with the field it came from.
 * TermLexer carries its state from line to line, so lines must be scanned in order. The index and
 * the prose factor are read from the collector last, once all its counts are final.
 */
#include "core/Agent/RAGTerms.h"

#include "core/Harness/HarnessText.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace mirovanti::RAGTerms {

namespace {

bool termIsDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool termIsUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}
bool termIsLower(char c)
{
    return c >= 'a' && c <= 'z';
}
char termLowered(char c)
{
    return termIsUpper(c) ? char(c - 'A' + 'a') : c;
}

// Holds hashes rather than words, so a caller can test the key it has already computed. A key
// matches only if it was made from a normalised, lowercase word, as these entries are.
const QSet<quint64>& termStopWords()
{
    static const QSet<quint64> keys = [] {
        QSet<quint64> set;
        for (const char* word : { "the", "and", "that", "with", "but", "are", "have", "from", "they", "what", "which",
                 "there", "their", "when", "them", "than", "does", "was", "were", "been", "would", "could", "should",
                 "your", "you", "its", "we", "our", "who", "because", "however", "rather", "very", "just", "only",
                 "also", "about", "these", "those", "such", "more", "most", "much", "many", "few", "again", "still",
                 "even", "never", "always", "often", "usually", "whether", "though", "although", "itself", "themselves",
                 "everything", "something", "anyone", "nobody", "here", "how", "why", "whose", "upon" })
            set.insert(fnv1a(QByteArrayView(word)));
        return set;
    }();
    return keys;
}

const QSet<QString>& termDeclarationKeywords()
{
    static const QSet<QString> words { QStringLiteral("func"), QStringLiteral("class"), QStringLiteral("struct"),
        QStringLiteral("enum"), QStringLiteral("protocol"), QStringLiteral("extension"), QStringLiteral("actor"),
        QStringLiteral("interface"), QStringLiteral("namespace"), QStringLiteral("def") };
    return words;
}

bool termIsNameCharacter(char32_t c)
{
    return QChar::isLetterOrNumber(c) || c == U'_';
}

// Runs of letters, numbers and "_" by their Unicode properties.
QStringList termUnicodeWords(const QString& line)
{
    QStringList words;
    QString word;
    // Walks code points rather than UTF-16 units, so a letter outside the basic plane is
    // classified whole and not as two surrogates.
    for (const char32_t c : line.toUcs4()) {
        if (termIsNameCharacter(c)) {
            word += QString::fromUcs4(&c, 1);
        } else if (!word.isEmpty()) {
            words.append(word);
            word.clear();
        }
    }
    if (!word.isEmpty())
        words.append(word);
    return words;
}

// The words of one piece of a path or symbol: its pieces joined with blanks, or itself.
QString termPieceWords(const QString& text)
{
    // Pieces shorter than two bytes are dropped, so a name such as "x" yields none and is returned
    // unchanged, case included. "RAGTerms" becomes "rag terms".
    const std::vector<QByteArray> found = pieces(text.toUtf8());
    if (found.empty())
        return text;
    QStringList words;
    for (const QByteArray& piece : found)
        words.append(QString::fromUtf8(piece));
    return words.join(QLatin1Char(' '));
}

// Scans a chunk's lines into the collector: code, comments and literals, and
// keeps the first documentation lines of its comments.
class TermLexer {
public:
    // Keeps references to both outputs, which must outlive the lexer. `insideLiteral` is for a
    // chunk that starts in the middle of a triple-quoted literal: without it the text up to the
    // closing quotes would count as code.
    TermLexer(TermCollector& collector, QStringList& documentation, bool insideLiteral)
        : m_collector(collector)
        , m_documentation(documentation)
        , m_mode(insideLiteral ? Mode::literal : Mode::code)
    {
    }

    // Splits one line into code, literal and comment ranges. Only a triple-quoted literal and a
    // block comment carry over to the next line, through m_mode; a plain string ends with its
    // line. First the state left by the previous line is closed, if its end is found here. Then
    // `b` marks the start of code not yet handed over while `k` looks ahead, and each opening
    // delimiter flushes b..k as code before its own range is recorded.
    void scan(const QByteArray& line)
    {
        const qsizetype n = line.size();
        qsizetype b = 0;
        if (m_mode == Mode::literal) {
            const qsizetype k = findTriple(line, 0);
            if (k < 0) {
                literal(line, 0, n);
                return;
            }
            literal(line, 0, k);
            m_mode = Mode::code;
            b = k + 3;
        } else if (m_mode == Mode::blockComment) {
            const qsizetype q = line.indexOf("*/");
            if (q < 0) {
                comment(line, 0, n);
                return;
            }
            comment(line, 0, q);
            m_mode = Mode::code;
            b = q + 2;
        }
        qsizetype k = b;
        while (k < n) {
            const char c = line[k];
            if (c == '"') {
                code(line, b, k);
                // Tested before the plain string, since the first two of three quotes would
                // otherwise read as an empty string.
                if (k + 2 < n && line[k + 1] == '"' && line[k + 2] == '"') {
                    const qsizetype p = findTriple(line, k + 3);
                    if (p < 0) {
                        literal(line, k + 3, n);
                        m_mode = Mode::literal;
                        return;
                    }
                    literal(line, k + 3, p);
                    b = k = p + 3;
                    continue;
                }
                // A backslash skips the character after it, so an escaped quote does not end the
                // string. A backslash at the end of the line takes `end` to n + 1, which the min
                // below brings back to n.
                qsizetype end = k + 1;
                while (end < n && line[end] != '"')
                    end += line[end] == '\\' ? 2 : 1;
                end = std::min(end, n);
                literal(line, k + 1, end);
                // Steps over the closing quote; an unclosed string has none, and the limit keeps
                // both positions within the line.
                b = k = std::min(end + 1, n);
                continue;
            }
            if (c == '/' && k + 1 < n && line[k + 1] == '*') {
                code(line, b, k);
                const qsizetype q = line.indexOf("*/", k + 2);
                if (q < 0) {
                    comment(line, k + 2, n);
                    m_mode = Mode::blockComment;
                    return;
                }
                comment(line, k + 2, q);
                b = k = q + 2;
                continue;
            }
            if (c == '/' && k + 1 < n && line[k + 1] == '/') {
                code(line, b, k);
                comment(line, k + 2, n);
                return;
            }
            ++k;
        }
        code(line, b, n);
    }

private:
    enum class Mode { code, literal, blockComment };

    static qsizetype findTriple(const QByteArray& line, qsizetype from) { return line.indexOf("\"\"\"", from); }
    void code(const QByteArray& line, qsizetype from, qsizetype to)
    {
        if (to > from)
            m_collector.add(QByteArrayView(line).sliced(from, to - from), codeField);
    }
    void literal(const QByteArray& line, qsizetype from, qsizetype to)
    {
        if (to > from)
            m_collector.add(QByteArrayView(line).sliced(from, to - from), literalField);
    }
    void comment(const QByteArray& line, qsizetype from, qsizetype to)
    {
        if (to <= from)
            return;
        const QByteArrayView range = QByteArrayView(line).sliced(from, to - from);
        // Every comment feeds the terms; the limit of four below applies only to the documentation
        // kept for the descriptor.
        m_collector.add(range, commentField);
        if (m_documentation.size() >= 4)
            return;
        QString text = QString::fromUtf8(range);
        // Also strips what is left of comment decoration, such as the third slash of "///" or the
        // leading star of a block comment's line. Rulers made of slashes and stars shrink to
        // nothing and fail the length test.
        const auto trimmable = [](QChar c) {
            return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('/') || c == QLatin1Char('*');
        };
        qsizetype start = 0;
        qsizetype end = text.size();
        while (start < end && trimmable(text[start]))
            ++start;
        while (end > start && trimmable(text[end - 1]))
            --end;
        text = text.mid(start, end - start);
        if (text::characterCount(text) >= 12)
            m_documentation.append(text);
    }

    TermCollector& m_collector;
    QStringList& m_documentation;
    Mode m_mode;
};

} // namespace

quint64 fnv1a(QByteArrayView bytes)
{
    quint64 hash = 0xcbf29ce484222325ull;
    for (const char c : bytes) {
        // The cast matters: a plain char may be signed, and a byte from 0x80 up would then be
        // sign-extended and flip the upper bits of the hash too.
        hash ^= quint8(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

qsizetype TermIndex::find(quint64 key) const
{
    // The binary search relies on ascending keys, which TermCollector::index() provides. The
    // position found also serves for `masks` and `counts`.
    const auto it = std::lower_bound(keys.begin(), keys.end(), key);
    return it != keys.end() && *it == key ? qsizetype(it - keys.begin()) : -1;
}

bool isWordByte(char byte)
{
    const auto u = quint8(byte);
    // Every byte of a multi-byte UTF-8 character is 0x80 or more, so such characters are never cut
    // in the middle.
    return u >= 0x80 || termIsDigit(byte) || termIsUpper(byte) || termIsLower(byte) || byte == '_';
}

QByteArray normalised(QByteArrayView token)
{
    if (token.size() < 2)
        return {};
    QByteArray word;
    word.reserve(token.size());
    for (const char c : token)
        if (c != '_')
            word += termLowered(c);
    // Measured again because dropping "_" can shorten the word: "_a" and "__" record nothing. Pure
    // numbers are dropped as well, but "0x10" stays. "m_Files" gives "mfiles".
    if (word.size() < 2 || std::all_of(word.begin(), word.end(), termIsDigit))
        return {};
    return word;
}

// Offers candidate stems without choosing between them: the tests are independent, so "files"
// yields both "fil" and "file", and "classes" yields "class" and "classe". The length limits leave
// at least three bytes in each stem. A final "ss" is not taken for a plural, so "class" has no
// stem. Expects lowercase input.
std::vector<QByteArray> stems(QByteArrayView word)
{
    const qsizetype n = word.size();
    std::vector<QByteArray> found;
    if (n < 4)
        return found;
    if (n >= 6 && word.endsWith("ing"))
        found.push_back(word.first(n - 3).toByteArray());
    if (n >= 5 && word.endsWith("ed"))
        found.push_back(word.first(n - 2).toByteArray());
    if (n >= 5 && word.endsWith("es"))
        found.push_back(word.first(n - 2).toByteArray());
    if (word.endsWith('s') && word[n - 2] != 's')
        found.push_back(word.first(n - 1).toByteArray());
    return found;
}

// Cuts an identifier at "_" and at changes of case or between letters and digits, lowering as it
// goes. It needs the raw token, because normalised() has already erased those boundaries.
// "HTTPServer" gives "http" and "server".
std::vector<QByteArray> pieces(QByteArrayView token)
{
    std::vector<QByteArray> found;
    QByteArray piece;
    const auto finish = [&] {
        if (piece.size() >= 2)
            found.push_back(piece);
        piece.clear();
    };
    for (qsizetype i = 0; i < token.size(); ++i) {
        const char c = token[i];
        if (c == '_') {
            finish();
            continue;
        }
        if (i > 0) {
            const char before = token[i - 1];
            const char after = i + 1 < token.size() ? token[i + 1] : '\0';
            bool starts = false;
            // The last test ends a run of capitals one letter early: in "HTTPServer" the S starts
            // a piece since a small letter follows it.
            if (termIsUpper(c))
                starts = termIsLower(before) || termIsDigit(before) || (termIsUpper(before) && termIsLower(after));
            else if (termIsDigit(c))
                starts = !termIsDigit(before) && !termIsUpper(before);
            else
                starts = termIsDigit(before);
            if (starts)
                finish();
        }
        piece += termLowered(c);
    }
    finish();
    return found;
}

bool isStopWord(quint64 key)
{
    return termStopWords().contains(key);
}

// Fields and exactness gather in one mask per key. A term seen exact in a comment and derived in
// code has all four bits set, so the mask no longer tells which field held the exact form.
void TermCollector::note(quint64 key, quint8 bits)
{
    Weight& weight = weights[key];
    weight.mask |= bits;
    ++weight.count;
}

// Records each token whole under exactBit, then its stems, its pieces and their stems under
// derivedBit. "watchedFolders" notes "watchedfolders" as exact, and "watchedfolder", "watched",
// "watch", "folders" and "folder" as derived. One token can therefore raise several counts, but it
// adds just one to the total of its field.
void TermCollector::add(QByteArrayView slice, quint8 field)
{
    qsizetype i = 0;
    while (i < slice.size()) {
        if (!isWordByte(slice[i])) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < slice.size() && isWordByte(slice[end]))
            ++end;
        const QByteArrayView token = slice.sliced(i, end - i);
        i = end;
        const QByteArray word = normalised(token);
        if (word.isEmpty())
            continue;
        const quint64 key = fnv1a(word);
        // Only these three fields are totalled, as proseFactor() weighs them against each other;
        // path and symbol tokens stay out of that balance.
        if (field == literalField) {
            ++literalTokens;
            if (isStopWord(key))
                ++literalStopWords;
        } else if (field == commentField) {
            ++commentTokens;
        } else if (field == codeField) {
            ++codeTokens;
        }
        note(key, field | exactBit);
        for (const QByteArray& stem : stems(word))
            note(fnv1a(stem), field | derivedBit);
        const std::vector<QByteArray> split = pieces(token);
        // A single piece would mostly repeat the word just noted and count it twice.
        if (split.size() < 2)
            continue;
        for (const QByteArray& piece : split) {
            note(fnv1a(piece), field | derivedBit);
            for (const QByteArray& stem : stems(piece))
                note(fnv1a(stem), field | derivedBit);
        }
    }
}

TermIndex TermCollector::index() const
{
    // A QHash has no useful order, so the keys are sorted here, and the three vectors are filled
    // in step to share positions.
    std::vector<quint64> sorted(weights.keyBegin(), weights.keyEnd());
    std::sort(sorted.begin(), sorted.end());
    TermIndex terms;
    terms.keys = sorted;
    for (const quint64 key : sorted) {
        const Weight& weight = weights[key];
        terms.masks.push_back(weight.mask);
        // Capped before narrowing: a count of 300 is stored as 255, where a bare cast would wrap
        // it to 44.
        terms.counts.push_back(quint8(std::min(weight.count, 255)));
    }
    return terms;
}

QStringList declaredSymbols(const QStringList& lines)
{
    QStringList symbols;
    for (const QString& line : lines) {
        const QStringList words = termUnicodeWords(line);
        for (qsizetype i = 0; i < words.size() && symbols.size() < 12; ++i) {
            if (!termDeclarationKeywords().contains(words[i]) || i + 1 >= words.size())
                continue;
            // Takes the word after the keyword and moves past it, so a name is not examined as a
            // keyword in turn. The test above guarantees that it exists.
            const QString& candidate = words[++i];
            const char32_t first = candidate.toUcs4().constFirst();
            if ((QChar::isLetter(first) || first == U'_') && !symbols.contains(candidate))
                symbols.append(candidate);
        }
        if (symbols.size() >= 12)
            break;
    }
    return symbols;
}

// Builds one line of plain words: file name, folders, up to six symbols, then documentation.
// "core/Agent/RAGTerms.cpp" with the symbol "TermIndex" gives "rag terms core agent Defines term
// index." The limit of 260 characters cuts from the end, so documentation is lost first.
QString descriptor(const QString& path, const QStringList& symbols, const QStringList& documentation)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot is not taken for an extension, so ".gitignore" keeps its full name.
    QStringList components { dot > 0 ? name.left(dot) : name };
    if (slash > 0)
        for (const QString& folder : path.left(slash).split(QLatin1Char('/'), Qt::SkipEmptyParts))
            components.append(folder);
    QStringList words;
    for (const QString& component : components)
        words.append(termPieceWords(component));
    QStringList segments { words.join(QLatin1Char(' ')) };
    if (!symbols.isEmpty()) {
        QStringList named;
        for (const QString& symbol : symbols.mid(0, 6))
            named.append(termPieceWords(symbol));
        segments.append(QStringLiteral("Defines ") + named.join(QStringLiteral(", ")) + QLatin1Char('.'));
    }
    if (!documentation.isEmpty())
        segments.append(documentation.join(QLatin1Char(' ')));
    return text::leadingCharacters(segments.join(QLatin1Char(' ')), 260);
}

// Lowers the factor of chunks whose literals read like prose, judged by the share of stop words
// among literal tokens. Up to a share of 0.1 nothing changes; from 0.2 the full reduction applies,
// scaled by how much of the chunk is literal. With 80 literal tokens of 100 and 12 stop words, the
// share is 0.15, g is 0.5 and the result is 1 - 0.45 * 0.8 * 0.5 = 0.82. The result stays between
// 0.55 and 1.
float proseFactor(const TermCollector& collector)
{
    const int total = collector.codeTokens + collector.commentTokens + collector.literalTokens;
    if (collector.literalTokens == 0 || total == 0)
        return 1;
    const float share = float(collector.literalStopWords) / float(collector.literalTokens);
    const float g = std::clamp((share - 0.1f) / 0.1f, 0.0f, 1.0f);
    return 1.0f - 0.45f * (float(collector.literalTokens) / float(total)) * g;
}

Prepared prepare(const QString& path, const QString& text, bool insideLiteral, const QString& symbolsOverride)
{
    TermCollector collector;
    QStringList documentation;
    collector.add(path.toUtf8(), pathField);
    const QStringList lines = text.split(QLatin1Char('\n'));
    TermLexer lexer(collector, documentation, insideLiteral);
    for (const QString& line : lines)
        lexer.scan(line.toUtf8());
    // The override only adds terms. The descriptor's "Defines" part is built from the symbols
    // found in the text itself, so an override does not show there.
    collector.add(symbolsOverride.toUtf8(), symbolField);
    const QStringList symbols = declaredSymbols(lines);
    for (const QString& symbol : symbols)
        collector.add(symbol.toUtf8(), symbolField);
    return { collector.index(), descriptor(path, symbols, documentation), proseFactor(collector) };
}

} // namespace mirovanti::RAGTerms
