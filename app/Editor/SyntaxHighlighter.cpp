/*
 * Turns source text into coloured spans, each a start, a length and a role counted in UTF-16
 * units. The entry point wraps the text without copying it and hands it to one of three scanners:
 * one for markup, one that goes through Markdown line by line, and one for all other languages,
 * steered by a LanguageRules table. Each moves a position forward from the start of the text and
 * must advance it at every step, or it would never end. Text that earns no role yields no token.
 * Nothing is kept between calls, so a comment or fence opened earlier is known only if the whole
 * text is passed.
 */
#include "app/Editor/SyntaxHighlighter.h"

#include "app/Editor/LanguageRules.h"

#include <optional>
#include <string_view>

namespace mirovanti {

namespace {

using Token = SyntaxHighlighter::Token;

// The text's UTF-16 units; every test below is on units.
struct Units {
    // Borrowed from the caller's string, which must outlive the scan. The index operator checks
    // nothing, so each reader compares with size first.
    const char16_t* at;
    qsizetype size;
    char16_t operator[](qsizetype i) const { return at[i]; }
};

bool isAsciiLetter(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Any unit from 0x80 up counts as part of a word. That covers accented letters and both halves of
// a surrogate pair, so a character outside the basic plane is never split between tokens;
// non-ASCII punctuation counts as well.
bool isIdentifierStart(char16_t c)
{
    return isAsciiLetter(c) || c == u'$' || c == u'_' || c >= 0x80;
}

bool isIdentifierCharacter(char16_t c)
{
    return isIdentifierStart(c) || isDigit(c);
}

// Adds the two marks that markup names may contain, so that "xlink:href" and "data-id" are each
// one name.
bool isMarkupNameCharacter(char16_t c)
{
    return isIdentifierCharacter(c) || c == u':' || c == u'-';
}

bool isCodeBlank(char16_t c)
{
    return c == u'\t' || c == u'\n' || c == u'\r' || c == u' ';
}

// The units at `pos` begin with the whole pattern.
bool starts(Units s, qsizetype pos, std::u16string_view pattern)
{
    // An empty pattern would match everywhere without moving the scan forward, hence no match. The
    // length test must come before the comparison, which reads pattern.size() units from pos.
    if (pattern.empty() || pos + qsizetype(pattern.size()) > s.size)
        return false;
    return std::u16string_view(s.at + pos, pattern.size()) == pattern;
}

// Looks in [from, end) and gives -1 when the unit is not there. Passing a line's end as the bound
// keeps a search for a closer within that line.
qsizetype findUnit(Units s, qsizetype from, qsizetype end, char16_t unit)
{
    for (qsizetype i = from; i < end; ++i)
        if (s[i] == unit)
            return i;
    return -1;
}

// Stops at a line feed, so a "(" or ":" on the next line does not count as following a word.
qsizetype skipSpacesAndTabs(Units s, qsizetype pos)
{
    while (pos < s.size && (s[pos] == u' ' || s[pos] == u'\t'))
        ++pos;
    return pos;
}

// A single ":" follows; "::" is a scope separator, not a colon.
bool followedByColon(Units s, qsizetype pos)
{
    pos = skipSpacesAndTabs(s, pos);
    return pos < s.size && s[pos] == u':' && !(pos + 1 < s.size && s[pos + 1] == u':');
}

bool followedByOpenParen(Units s, qsizetype pos)
{
    pos = skipSpacesAndTabs(s, pos);
    return pos < s.size && s[pos] == u'(';
}

// The end returned is the line feed itself, which stays outside the comment and is then skipped as
// a blank. On the last line the comment ends with the text.
std::optional<qsizetype> matchLineComment(Units s, qsizetype pos, const LanguageRules& rules)
{
    for (const std::u16string& opener : rules.lineComments) {
        if (!starts(s, pos, opener))
            continue;
        const qsizetype lineFeed = findUnit(s, pos + qsizetype(opener.size()), s.size, u'\n');
        return lineFeed < 0 ? s.size : lineFeed;
    }
    return std::nullopt;
}

std::optional<qsizetype> matchBlockComment(Units s, qsizetype pos, const LanguageRules& rules)
{
    for (const LanguageRules::BlockComment& rule : rules.blockComments) {
        if (!starts(s, pos, rule.open))
            continue;
        int depth = 1;
        // Starting behind the whole opener keeps its star from serving as part of the closer too:
        // a slash, a star and a slash only open a comment.
        qsizetype scan = pos + qsizetype(rule.open.size());
        while (scan < s.size) {
            // Only nesting languages count inner openers. With one comment inside another, depth
            // goes 1, 2, 1, 0 and the outer closer ends the token; without nesting the first
            // closer brings depth to 0.
            if (rule.nests && starts(s, scan, rule.open)) {
                ++depth;
                scan += qsizetype(rule.open.size());
            } else if (starts(s, scan, rule.close)) {
                scan += qsizetype(rule.close.size());
                if (--depth == 0)
                    return scan;
            } else {
                ++scan;
            }
        }
        // A comment that is never closed takes the rest of the text.
        return s.size;
    }
    return std::nullopt;
}

std::optional<qsizetype> matchString(Units s, qsizetype pos, const LanguageRules& rules)
{
    for (const LanguageRules::StringDelimiter& delimiter : rules.strings) {
        if (!starts(s, pos, delimiter.open))
            continue;
        qsizetype scan = pos + qsizetype(delimiter.open.size());
        while (scan < s.size) {
            // The escape is tested before the line feed and the closer, so an escaped quote does
            // not close the string, and a backslash before a line feed carries even a single-line
            // string on to the next line. For "a\"b" the scan goes 1, 2, 4, 5 and the end is 6,
            // just past the last quote.
            if (rules.escapes && s[scan] == u'\\')
                scan += 2;
            else if (!delimiter.multiline && s[scan] == u'\n')
                return scan;
            else if (starts(s, scan, delimiter.close))
                return scan + qsizetype(delimiter.close.size());
            else
                ++scan;
        }
        // Reached when no closer is found, also when the two-unit step over a final backslash has
        // passed the end; the result is then the text's length.
        return s.size;
    }
    return std::nullopt;
}

// The end of a number that starts with a digit or with "." before a digit.
qsizetype consumeNumber(Units s, qsizetype start)
{
    // A base prefix takes every letter, digit, "_" and "." after it without checking them against
    // the base, so "0xFFu" and "0x1.8p3" are each one number.
    if (s[start] == u'0' && start + 1 < s.size) {
        const char16_t base = s[start + 1];
        if (base == u'b' || base == u'B' || base == u'o' || base == u'O' || base == u'x' || base == u'X') {
            qsizetype end = start + 2;
            while (end < s.size
                   && (isAsciiLetter(s[end]) || isDigit(s[end]) || s[end] == u'$' || s[end] == u'_' || s[end] == u'.'
                       || s[end] >= 0x80))
                ++end;
            return end;
        }
    }
    // In "1.5e-3px" the "." is taken because a digit follows, "e-" is taken as a pair, and "px" is
    // added as a suffix, giving 8 units. A "." without a digit behind it ends the number, so
    // "0..<10" yields 0 and 10. A second "." ends it too: "1.2.3" becomes "1.2" and ".3".
    bool inFraction = false;
    qsizetype i = start;
    while (i < s.size) {
        const char16_t c = s[i];
        const bool hasNext = i + 1 < s.size;
        if (isDigit(c) || c == u'_') {
            ++i;
        } else if ((c == u'e' || c == u'E') && hasNext
                   && (isDigit(s[i + 1]) || s[i + 1] == u'+' || s[i + 1] == u'-')) {
            i += 2;
        } else if (c == u'.' && !inFraction && hasNext && isDigit(s[i + 1])) {
            inFraction = true;
            ++i;
        } else {
            // A suffix such as px, f or L goes with the number.
            if (isAsciiLetter(c) || c == u'$' || c >= 0x80)
                while (i < s.size && isIdentifierCharacter(s[i]))
                    ++i;
            return i;
        }
    }
    return i;
}

// The order of the tests decides the colours. Comments and strings come first so that nothing
// inside them is looked at again, then numbers, attributes and words. Each branch that matches
// moves pos past what it consumed, so the tokens come out in ascending order and do not overlap.
std::vector<Token> scanCode(Units s, const LanguageRules& rules)
{
    std::vector<Token> out;
    const auto add = [&out](qsizetype from, qsizetype to, TokenRole role) { out.push_back({ from, to - from, role }); };
    qsizetype pos = 0;
    while (pos < s.size) {
        const char16_t c = s[pos];
        if (isCodeBlank(c)) {
            ++pos;
            continue;
        }
        if (const auto end = matchLineComment(s, pos, rules)) {
            add(pos, *end, TokenRole::comment);
            pos = *end;
            continue;
        }
        if (const auto end = matchBlockComment(s, pos, rules)) {
            add(pos, *end, TokenRole::comment);
            pos = *end;
            continue;
        }
        if (auto end = matchString(s, pos, rules)) {
            // An escape right before the end of the text reaches one unit past it.
            *end = std::min(*end, s.size);
            add(pos, *end, rules.propertyKeys && followedByColon(s, *end) ? TokenRole::type : TokenRole::string);
            pos = *end;
            continue;
        }
        // Digits inside a word, as in "x2", never get here, since the word branch consumes the
        // whole word.
        if (isDigit(c) || (c == u'.' && pos + 1 < s.size && isDigit(s[pos + 1]))) {
            const qsizetype end = consumeNumber(s, pos);
            add(pos, end, TokenRole::number);
            pos = end;
            continue;
        }
        // Has to run before the word test because "$" may also start a word. A prefix with no
        // name, "{" or "(" behind it falls through to the tests below.
        if (pos + 1 < s.size && rules.attributePrefixes.find(c) != std::u16string::npos) {
            const char16_t next = s[pos + 1];
            if (isIdentifierStart(next)) {
                qsizetype end = pos + 2;
                while (end < s.size && isIdentifierCharacter(s[end]))
                    ++end;
                add(pos, end, TokenRole::attribute);
                pos = end;
                continue;
            }
            // Only the two opening units are coloured; what stands between the brackets is scanned
            // as ordinary code.
            if (next == u'{' || next == u'(') {
                add(pos, pos + 2, TokenRole::attribute);
                pos += 2;
                continue;
            }
        }
        if (isIdentifierStart(c)) {
            qsizetype end = pos + 1;
            while (end < s.size && isIdentifierCharacter(s[end]))
                ++end;
            // A view on the text without a copy, enough for the set lookups below; it must not be
            // kept beyond the text.
            const QString word = QString::fromRawData(reinterpret_cast<const QChar*>(s.at + pos), end - pos);
            // The first rule that applies wins: "if (" stays a keyword, "Foo(" is a function
            // although it starts with a capital, and only then does the capital alone make a type.
            std::optional<TokenRole> role;
            if (rules.keywords.contains(word))
                role = TokenRole::keyword;
            else if (rules.constants.contains(word))
                role = TokenRole::number;
            else if (rules.propertyKeys && followedByColon(s, end))
                role = TokenRole::type;
            else if (rules.functions && followedByOpenParen(s, end))
                role = TokenRole::function;
            else if (rules.upperCaseIsType && c >= u'A' && c <= u'Z')
                role = TokenRole::type;
            if (role)
                add(pos, end, *role);
            // A word without a role is also skipped whole; otherwise the next round would start in
            // its middle and could find a keyword or number there.
            pos = end;
            continue;
        }
        ++pos;
    }
    return out;
}

// "*", "+" or "-" before a space, or digits before ".".
std::optional<qsizetype> listMarkerLength(Units s, qsizetype pos, qsizetype lineEnd)
{
    if (pos >= lineEnd)
        return std::nullopt;
    const char16_t c = s[pos];
    // The space is required so that "**bold**" or a "---" line is not taken for a list item.
    if (c == u'*' || c == u'+' || c == u'-')
        return pos + 1 < lineEnd && s[pos + 1] == u' ' ? std::optional<qsizetype>(1) : std::nullopt;
    qsizetype i = pos;
    while (i < lineEnd && isDigit(s[i]))
        ++i;
    // The length covers the digits and the dot: "12. x" gives 3.
    if (i > pos && i < lineEnd && s[i] == u'.')
        return i - pos + 1;
    return std::nullopt;
}

// Works within one line, so no inline form continues on the next. Only the marks of an emphasis
// run are coloured: "**bold**" gives two tokens of two units, and the word between them none.
void scanMarkdownInline(Units s, qsizetype from, qsizetype lineEnd, std::vector<Token>& out)
{
    const auto add = [&out](qsizetype start, qsizetype end, TokenRole role) {
        // A "*" list marker is its own emphasis run: report it once.
        const Token token { start, end - start, role };
        if (out.empty() || out.back() != token)
            out.push_back(token);
    };
    qsizetype i = from;
    while (i < lineEnd) {
        const char16_t c = s[i];
        if (c == u'*' || c == u'_') {
            qsizetype end = i + 1;
            while (end < lineEnd && s[end] == c)
                ++end;
            add(i, end, TokenRole::attribute);
            i = end;
        } else if (c == u'[') {
            const qsizetype close = findUnit(s, i + 1, lineEnd, u']');
            // Without a "]" on the line only the "[" is skipped, and the text after it is still
            // scanned for emphasis and code.
            if (close < 0) {
                ++i;
                continue;
            }
            add(i, close + 1, TokenRole::function);
            i = close + 1;
            // The target counts only directly after the "]": "[a](b)" gives a function token for
            // "[a]" and a string token for "(b)". When ")" is missing the string runs to the end
            // of the line.
            if (i < lineEnd && s[i] == u'(') {
                const qsizetype paren = findUnit(s, i + 1, lineEnd, u')');
                const qsizetype end = paren < 0 ? lineEnd : paren + 1;
                add(i, end, TokenRole::string);
                i = end;
            }
        } else if (c == u'`') {
            const qsizetype tick = findUnit(s, i + 1, lineEnd, u'`');
            const qsizetype end = tick < 0 ? lineEnd : tick + 1;
            add(i, end, TokenRole::string);
            i = end;
        } else {
            ++i;
        }
    }
}

std::vector<Token> scanMarkdown(Units s)
{
    static constexpr std::u16string_view fence = u"```";
    std::vector<Token> out;
    // Carried from line to line. A fence that is never closed leaves all the lines after it
    // uncoloured.
    bool inFence = false;
    qsizetype lineStart = 0;
    while (lineStart < s.size) {
        qsizetype lineEnd = findUnit(s, lineStart, s.size, u'\n');
        if (lineEnd < 0)
            lineEnd = s.size;
        const qsizetype start = std::min(skipSpacesAndTabs(s, lineStart), lineEnd);
        // Tested before anything else, also inside a fence, since the same mark opens and closes
        // it. The whole line is coloured, including a language name after the backticks.
        if (starts(s, start, fence)) {
            out.push_back({ start, lineEnd - start, TokenRole::attribute });
            inFence = !inFence;
        } else if (inFence) {
        } else if (start < lineEnd && s[start] == u'>') {
            out.push_back({ start, lineEnd - start, TokenRole::comment });
        } else if (start < lineEnd && s[start] == u'#') {
            out.push_back({ start, lineEnd - start, TokenRole::keyword });
        } else {
            if (const auto marker = listMarkerLength(s, start, lineEnd))
                out.push_back({ start, *marker, TokenRole::attribute });
            // Starts at the marker and not behind it, so a "*" marker is met again here; the
            // comparison with the last token drops the repeat.
            scanMarkdownInline(s, start, lineEnd, out);
        }
        // Steps over the line feed. After a last line without one this is one past the size, which
        // ends the loop.
        lineStart = lineEnd + 1;
    }
    return out;
}

std::vector<Token> scanMarkup(Units s)
{
    static constexpr std::u16string_view commentOpen = u"<!--";
    static constexpr std::u16string_view commentClose = u"-->";
    std::vector<Token> out;
    const auto add = [&out](qsizetype from, qsizetype to, TokenRole role) { out.push_back({ from, to - from, role }); };
    qsizetype i = 0;
    while (i < s.size) {
        // Must come before the "<" branch, which would take "<!--" for a declaration and end it at
        // the first ">", even one inside the comment.
        if (starts(s, i, commentOpen)) {
            qsizetype end = s.size;
            for (qsizetype k = i + qsizetype(commentOpen.size()); k < s.size; ++k)
                if (starts(s, k, commentClose)) {
                    end = k + qsizetype(commentClose.size());
                    break;
                }
            add(i, end, TokenRole::comment);
            i = end;
        } else if (s[i] == u'<') {
            qsizetype k = i + 1;
            if (k < s.size && s[k] == u'/')
                ++k;
            // Declarations such as "<!DOCTYPE html>" and "<?xml ...?>" are one token up to the
            // first ">", or to the end of the text if there is none.
            if (k < s.size && (s[k] == u'!' || s[k] == u'?')) {
                const qsizetype close = findUnit(s, k, s.size, u'>');
                const qsizetype end = close < 0 ? s.size : close + 1;
                add(i, end, TokenRole::attribute);
                i = end;
                continue;
            }
            qsizetype nameEnd = k;
            while (nameEnd < s.size && isMarkupNameCharacter(s[nameEnd]))
                ++nameEnd;
            // Only the name is coloured, not the brackets or the slash: "</p>" gives one token of
            // one unit.
            if (nameEnd > k)
                add(k, nameEnd, TokenRole::keyword);
            k = nameEnd;
            while (k < s.size && s[k] != u'>') {
                const char16_t c = s[k];
                // Quoted values are consumed whole, so a ">" inside one does not end the tag. A
                // line feed ends an unclosed value, which keeps a missing quote from colouring the
                // rest of the text.
                if (c == u'"' || c == u'\'') {
                    qsizetype end = k + 1;
                    while (end < s.size && s[end] != c && s[end] != u'\n')
                        ++end;
                    // Takes in the closing quote, or the line feed the scan stopped at; at the end
                    // of the text there is nothing to add.
                    end = std::min(end + 1, s.size);
                    add(k, end, TokenRole::string);
                    k = end;
                } else if (isIdentifierStart(c)) {
                    qsizetype end = k + 1;
                    while (end < s.size && isMarkupNameCharacter(s[end]))
                        ++end;
                    add(k, end, TokenRole::attribute);
                    k = end;
                } else {
                    ++k;
                }
            }
            // Steps over the ">"; in a tag cut off by the end of the text k is already the size,
            // hence the limit.
            i = std::min(k + 1, s.size);
        } else if (s[i] == u'&') {
            // An entity: up to eleven units before ";", or ";" as the twelfth.
            qsizetype end = -1;
            // For "&amp;" the ";" is found at i + 4 and the token has 5 units. A space or the
            // length limit stops the search, so a lone "&" in prose is not joined to a distant
            // ";".
            for (qsizetype k = i + 1; k <= i + 12 && k < s.size; ++k) {
                if (s[k] == u';')
                    end = k + 1;
                if (s[k] == u';' || s[k] == u' ')
                    break;
            }
            if (end < 0) {
                ++i;
            } else {
                add(i, end, TokenRole::number);
                i = end;
            }
        } else {
            ++i;
        }
    }
    return out;
}

} // namespace

// The tokens hold offsets and no pointers, so they remain usable after the text is gone, but they
// fit only the text they were made from.
std::vector<Token> SyntaxHighlighter::tokens(const QString& text, CodeLanguage language)
{
    // An empty text has nothing to scan, and plain text is answered here, so it never reaches the
    // default case below.
    if (language == CodeLanguage::plain || text.isEmpty())
        return {};
    // Both types are 16-bit units, so the string's own buffer is read in place; it stays valid
    // because text is not changed during the scan.
    const Units units { reinterpret_cast<const char16_t*>(text.utf16()), text.size() };
    switch (language) {
    case CodeLanguage::markup:
        return scanMarkup(units);
    case CodeLanguage::markdown:
        return scanMarkdown(units);
    default:
        return scanCode(units, LanguageRules::rules(language));
    }
}

} // namespace mirovanti
