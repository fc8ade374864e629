/*
 * Takes the import lines out of design sources and replaces them with constants read from global
 * JavaScript objects. rewrite goes through a source line by line: Lexer tells whether a line is
 * ordinary top-level code, tokenize and Parser read an import line, and check accepts or refuses
 * its module. Import lines are blanked, and their names are returned as bindings beside the list
 * of problems. preamble then takes collected bindings, settles clashes between local names and
 * writes the declarations. Bad input is reported as problems in the results rather than thrown to
 * the caller.
 */
#include "core/Design/DesignImports.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <map>
#include <optional>
#include <variant>

namespace mirovanti::DesignImports {

// Feeds the lists shown in messages; whether an import is accepted is decided in check by globals
// and designSystem. A new module has to be added in both places for message and behaviour to
// agree.
const QStringList allowedModules {QStringLiteral("react"), QStringLiteral("./design-system"), QStringLiteral("motion"),
                                  QStringLiteral("motion/react"), QStringLiteral("motion/react-animate-view")};

// Maps a module to the JavaScript expression that holds it at run time. preamble writes the value
// into its code unchanged, and a module without an entry gets no binding.
const QMap<QString, QString> globals {{QStringLiteral("react"), QStringLiteral("React")},
                                      {QStringLiteral("motion"), QStringLiteral("window.__MOTION")},
                                      {QStringLiteral("motion/react"), QStringLiteral("window.__MOTION_REACT")},
                                      {QStringLiteral("motion/react-animate-view"),
                                       QStringLiteral("window.__MOTION_ANIMATE_VIEW")}};

// preamble declares these React names even when no source imports them, unless a source uses the
// name for something else.
const QStringList baseReact {QStringLiteral("useState"),    QStringLiteral("useEffect"),     QStringLiteral("useRef"),
                             QStringLiteral("useMemo"),     QStringLiteral("useCallback"),   QStringLiteral("useContext"),
                             QStringLiteral("useReducer"),  QStringLiteral("useLayoutEffect"), QStringLiteral("useId"),
                             QStringLiteral("Fragment"),    QStringLiteral("createContext"), QStringLiteral("memo"),
                             QStringLiteral("forwardRef")};

namespace {

// Spellings check accepts although globals has no entry for them: the import line is blanked
// without a problem and without a binding.
const QStringList designSystem {QStringLiteral("./design-system"), QStringLiteral("./design-system.tsx"),
                                QStringLiteral("../design-system"), QStringLiteral("../design-system.tsx")};

const QString generalForm = QStringLiteral(
    "Write imports as `import X from \"m\"`, `import { a, b as c } from \"m\"` or `import * as N from \"m\"`.");

QString allowedList()
{
    QStringList quoted;
    for (const QString& module : allowedModules)
        quoted.append(u'`' + module + u'`');
    return quoted.join(QStringLiteral(", "));
}

bool isWordCharacter(QChar c)
{
    // Limited to ASCII, so any other letter becomes a symbol token of its own and an import that
    // uses one as a name is refused.
    return c.unicode() < 0x80 && (c.isLetterOrNumber() || c == u'_' || c == u'$');
}

bool isLineBreakCharacter(QChar c)
{
    const char16_t u = c.unicode();
    // rewrite splits at line feeds alone, so a carriage return or another of these separators can
    // still stand inside a line.
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// One piece of an import line. The kind keeps a quoted "from" apart from the word from; a text
// value comes without its quotes.
struct Token {
    enum class Kind { word, symbol, text };
    Kind kind;
    QString value;
    bool is(Kind wanted, QStringView text) const { return kind == wanted && value == text; }
};

// A parsed import. `import D, { a as b } from "m"` gives the specifiers (default, D) and (a, b);
// `* as N` gives (*, N). Type-only names inside braces are left out.
struct Statement {
    QString module;
    bool typeOnly = false;
    std::vector<std::pair<QString, QString>> specifiers; // imported, local
};

// Serves both as an exception inside Parser and as an alternative of Parsed, which is how it
// leaves parse.
struct Refusal {
    QString message;
};
// The tokens ran out before the statement was complete, so it probably continues on the next line.
// rewrite answers this differently from a Refusal.
struct Incomplete {};
using Parsed = std::variant<Statement, Refusal, Incomplete>;

// The text after `import` on an import line; none for any other line.
std::optional<QString> importRest(const QString& line)
{
    qsizetype at = 0;
    while (at < line.size() && (line[at] == u' ' || line[at] == u'\t'))
        ++at;
    if (!QStringView(line).mid(at).startsWith(u"import"))
        return std::nullopt;
    at += 6;
    // A bare `import` gives an empty text, not none: the statement goes on below and is to be
    // reported as spread over lines.
    if (at == line.size() || isLineBreakCharacter(line[at]))
        return QString();
    const QChar next = line[at];
    // Other characters mean this is no import statement: `important`, `import(` and `import.meta`
    // go back as none and are left to Lexer::scan.
    if (next == u' ' || next == u'\t' || next == u'{' || next == u'*' || next == u'"' || next == u'\'')
        return line.mid(at);
    return std::nullopt;
}

// The tokens, or the refusal of an unterminated string.
std::variant<std::vector<Token>, Refusal> tokenize(const QString& text)
{
    std::vector<Token> tokens;
    qsizetype at = 0;
    while (at < text.size()) {
        const QChar c = text[at];
        if (c.isSpace()) {
            ++at;
        } else if (c == u'/' && at + 1 < text.size() && text[at + 1] == u'/') {
            // A line comment ends the statement's text, so a remark after an import does not count
            // as unexpected text.
            break;
        } else if (c == u'/' && at + 1 < text.size() && text[at + 1] == u'*') {
            const qsizetype end = text.indexOf(QStringLiteral("*/"), at + 2);
            // A block comment left open on this line hides the rest of it, so the tokens gathered
            // so far are all there is.
            if (end < 0)
                break;
            at = end + 2;
        } else if (c == u'"' || c == u'\'') {
            QString value;
            ++at;
            bool closed = false;
            while (at < text.size()) {
                // The backslash is dropped and the next character taken as it is, so an escaped
                // quote does not close the string. As the last character it moves past the end,
                // and the string counts as unterminated.
                if (text[at] == u'\\') {
                    if (at + 1 < text.size())
                        value += text[at + 1];
                    at += 2;
                } else if (text[at] == c) {
                    closed = true;
                    ++at;
                    break;
                } else {
                    value += text[at++];
                }
            }
            if (!closed)
                return Refusal {QStringLiteral("This import has an unterminated string. ") + generalForm};
            tokens.push_back({Token::Kind::text, value});
        } else if (isWordCharacter(c)) {
            const qsizetype start = at;
            while (at < text.size() && isWordCharacter(text[at]))
                ++at;
            tokens.push_back({Token::Kind::word, text.mid(start, at - start)});
        } else {
            tokens.push_back({Token::Kind::symbol, QString(c)});
            ++at;
        }
    }
    return tokens;
}

// Reads one import statement from its tokens with a cursor that moves forward. The helpers throw
// Refusal for a wrong token and Incomplete when none is left, so the grammar code needs no error
// checks of its own. Create one parser for each statement: the cursor is not reset.
class Parser {
public:
    explicit Parser(std::vector<Token> tokens)
        : m_tokens(std::move(tokens))
    {
    }

    // The boundary for the exceptions: the two used inside come out as values of Parsed.
    Parsed parse()
    {
        try {
            return statement();
        } catch (const Refusal& refusal) {
            return refusal;
        } catch (const Incomplete& incomplete) {
            return incomplete;
        }
    }

private:
    // Looks ahead without moving; null past the end, so callers test the pointer before use.
    const Token* peek(size_t ahead = 0) const
    {
        return m_at + ahead < m_tokens.size() ? &m_tokens[m_at + ahead] : nullptr;
    }
    // Takes a token or throws Incomplete. The reference stays valid because the token list is not
    // changed after construction.
    const Token& next()
    {
        if (m_at >= m_tokens.size())
            throw Incomplete {};
        return m_tokens[m_at++];
    }
    QString word()
    {
        const Token& token = next();
        if (token.kind != Token::Kind::word)
            throw Refusal {generalForm};
        return token.value;
    }
    void expect(Token::Kind kind, QStringView text)
    {
        if (!next().is(kind, text))
            throw Refusal {generalForm};
    }

    Statement statement()
    {
        Statement result;
        if (m_tokens.empty())
            throw Incomplete {};
        // `import "m"` brings in no names, so the statement has a module and no specifiers.
        if (m_tokens[0].kind == Token::Kind::text) {
            result.module = m_tokens[0].value;
            m_at = 1;
            finish();
            return result;
        }
        // Tells the keyword type from a default import of that name. `import type X from "m"` is
        // type-only, while in `import type, { a } from "m"` and `import type from "m"` it is the
        // local name. With `import type from from "m"` the third token is a word, so type is the
        // keyword and from the name.
        if (m_tokens[0].is(Token::Kind::word, u"type") && m_tokens.size() >= 2
            && !m_tokens[1].is(Token::Kind::symbol, u",")
            && !(m_tokens[1].is(Token::Kind::word, u"from") && m_tokens.size() >= 3
                 && m_tokens[2].kind == Token::Kind::text)) {
            result.typeOnly = true;
            m_at = 1;
        }
        bool specified = false;
        // A first word is the default import's local name. The word from counts as a name just
        // when another from follows, so `import from "m"` falls through to the refusal below.
        if (const Token* first = peek(); first && first->kind == Token::Kind::word
            && (first->value != u"from" || (peek(1) && peek(1)->is(Token::Kind::word, u"from")))) {
            result.specifiers.emplace_back(QStringLiteral("default"), next().value);
            specified = true;
            // After a default name and a comma, a star or an opening brace has to follow. A line
            // ending at the comma is incomplete rather than wrong.
            if (const Token* comma = peek(); comma && comma->is(Token::Kind::symbol, u",")) {
                ++m_at;
                const Token* after = peek();
                if (!after)
                    throw Incomplete {};
                if (!after->is(Token::Kind::symbol, u"*") && !after->is(Token::Kind::symbol, u"{"))
                    throw Refusal {generalForm};
            }
        }
        // Star and braces exclude each other: after `* as N` or a closing brace the next word has
        // to be from.
        if (const Token* star = peek(); star && star->is(Token::Kind::symbol, u"*")) {
            ++m_at;
            expect(Token::Kind::word, u"as");
            result.specifiers.emplace_back(QStringLiteral("*"), word());
            specified = true;
        } else if (const Token* brace = peek(); brace && brace->is(Token::Kind::symbol, u"{")) {
            ++m_at;
            specifiers(result.specifiers);
            specified = true;
        }
        if (!specified) {
            if (peek())
                throw Refusal {generalForm};
            throw Incomplete {};
        }
        expect(Token::Kind::word, u"from");
        const Token& module = next();
        if (module.kind != Token::Kind::text)
            throw Refusal {generalForm};
        result.module = module.value;
        finish();
        return result;
    }

    // Reads the entries up to the closing brace; the opening one is already taken. The brace is
    // accepted where an entry could start, so `{}` and a trailing comma as in `{ a, }` are fine. A
    // line that ends inside the braces throws Incomplete through next().
    void specifiers(std::vector<std::pair<QString, QString>>& into)
    {
        for (;;) {
            const Token& entry = next();
            if (entry.is(Token::Kind::symbol, u"}"))
                return;
            if (entry.kind != Token::Kind::word)
                throw Refusal {generalForm};
            QString imported = entry.value;
            bool typeOnly = false;
            if (imported == u"type") {
                const Token* after = peek();
                // In `{ type A }` the word marks a type, while in `{ type as t }` or `{ type, a }`
                // it is the imported name itself.
                if (after && after->kind == Token::Kind::word && after->value != u"as") {
                    typeOnly = true;
                    imported = next().value;
                }
            }
            QString local = imported;
            if (const Token* as = peek(); as && as->is(Token::Kind::word, u"as")) {
                ++m_at;
                local = word();
            }
            // A type exists for the type checker alone and has no value to bind, so it is parsed
            // to keep the position right and then dropped.
            if (!typeOnly)
                into.emplace_back(imported, local);
            const Token& separator = next();
            if (separator.is(Token::Kind::symbol, u"}"))
                return;
            if (!separator.is(Token::Kind::symbol, u","))
                throw Refusal {generalForm};
        }
    }

    // Accepts one optional semicolon and then demands the end of the line. For `import a from "x";
    // import b from "y"` the leftover tokens contain the word import, which selects the message
    // about one import per line.
    void finish()
    {
        if (const Token* semicolon = peek(); semicolon && semicolon->is(Token::Kind::symbol, u";"))
            ++m_at;
        if (m_at >= m_tokens.size())
            return;
        const bool another = std::any_of(m_tokens.begin() + qsizetype(m_at), m_tokens.end(),
                                         [](const Token& token) { return token.is(Token::Kind::word, u"import"); });
        throw Refusal {another ? QStringLiteral("Write one import per line.")
                               : QStringLiteral("Unexpected text after the import. ") + generalForm};
    }

    std::vector<Token> m_tokens;
    // Index of the next unread token; equal to the size once all are taken.
    size_t m_at = 0;
};

// Block comments and template literals over lines, so import-looking text in
// them is left alone, and the dynamic imports of ordinary code.
class Lexer {
public:
    // Braces of ordinary code raise a depth without adding to the stack, so a line inside a
    // function body still counts. Block comments, template literals and their `${}` parts do not.
    bool atTopLevel() const { return !m_inComment && m_stack.size() == 1; }

    // The dynamic imports of one line, each with its module when it names one.
    std::vector<std::optional<QString>> scan(const QString& line)
    {
        std::vector<std::optional<QString>> found;
        qsizetype at = 0;
        // Gives a null character past the end, so looking one character ahead needs no bounds
        // check.
        const auto charAt = [&line](qsizetype i) { return i < line.size() ? line[i] : QChar(); };
        while (at < line.size()) {
            const QChar c = line[at];
            // An open comment carries over to the next call, so the lines of a source have to be
            // scanned in order.
            if (m_inComment) {
                if (c == u'*' && charAt(at + 1) == u'/') {
                    m_inComment = false;
                    at += 2;
                } else {
                    ++at;
                }
                continue;
            }
            // Refers into the stack, so pushing or popping may leave it dangling; no branch uses
            // it after doing so.
            Mode& top = m_stack.back();
            // In template text just three things matter: a backslash skips the character after it,
            // a backtick closes the literal, and `${` starts a nested stretch of code with its own
            // brace count.
            if (top.templateLiteral) {
                if (c == u'\\')
                    at += 2;
                else if (c == u'`')
                    m_stack.pop_back(), ++at;
                else if (c == u'$' && charAt(at + 1) == u'{')
                    m_stack.push_back({false, 0}), at += 2;
                else
                    ++at;
                continue;
            }
            if (c == u'/' && charAt(at + 1) == u'/')
                break;
            if (c == u'/' && charAt(at + 1) == u'*') {
                m_inComment = true;
                at += 2;
            } else if (c == u'"' || c == u'\'') {
                // A quote without a partner on the line, such as an apostrophe in JSX text, ends
                // the scan of that line. No string state carries over to the next.
                const qsizetype end = stringEnd(line, at);
                if (end < 0)
                    break;
                at = end + 1;
            } else if (c == u'`') {
                m_stack.push_back({true, 0});
                ++at;
            } else if (c == u'{') {
                ++top.depth;
                ++at;
            } else if (c == u'}') {
                // At depth 0 the brace closes a `${` and returns to the template. In `${ {a: 1} }`
                // the depth goes 0, 1, 0 and the second closing brace pops. The bottom mode is
                // kept on a surplus brace, so the stack does not become empty.
                if (top.depth > 0)
                    --top.depth;
                else if (m_stack.size() > 1)
                    m_stack.pop_back();
                ++at;
            } else if (isWordCharacter(c)) {
                const qsizetype start = at;
                while (at < line.size() && isWordCharacter(line[at]))
                    ++at;
                // The whole word is compared, so `imports` does not match, and a dot before it
                // marks a method of that name. The position stays right after the word, so the
                // argument is then scanned like other code.
                if (QStringView(line).mid(start, at - start) == u"import" && (start == 0 || line[start - 1] != u'.'))
                    if (const auto module = dynamicModule(line, at))
                        found.push_back(*module);
            } else {
                ++at;
            }
        }
        return found;
    }

private:
    // One level of nesting: template text, or code with the number of its open braces. A template
    // inside a `${}` part adds a further level.
    struct Mode {
        bool templateLiteral = false;
        int depth = 0;
    };

    // The index of the quote that closes the string opened at `open`; -1 when the line ends first.
    static qsizetype stringEnd(const QString& line, qsizetype open)
    {
        // Skips the character after a backslash: in "a\"b" the quote at index 3 is passed over and
        // the result is 5.
        for (qsizetype at = open + 1; at < line.size(); ++at) {
            if (line[at] == u'\\')
                ++at;
            else if (line[at] == line[open])
                return at;
        }
        return -1;
    }

    // After the word `import`: none when no call follows; a call without a module, or with one.
    static std::optional<std::optional<QString>> dynamicModule(const QString& line, qsizetype at)
    {
        while (at < line.size() && (line[at] == u' ' || line[at] == u'\t'))
            ++at;
        // No parenthesis means no call; the outer optional is empty and scan records nothing.
        if (at >= line.size() || line[at] != u'(')
            return std::nullopt;
        ++at;
        while (at < line.size() && (line[at] == u' ' || line[at] == u'\t'))
            ++at;
        if (at < line.size() && (line[at] == u'"' || line[at] == u'\'')) {
            // Takes the text between the quotes as written, with escapes left in. A string not
            // closed on this line falls through to the call without a module.
            if (const qsizetype end = stringEnd(line, at); end >= 0)
                return std::optional<QString>(line.mid(at + 1, end - at - 1));
        }
        // Here the outer optional is filled and the inner one empty: a call was found, but its
        // module is not a plain string. Returning nullopt would hide the call.
        return std::optional<QString>();
    }

    // Starts with ordinary code at depth 0, the level atTopLevel compares against.
    std::vector<Mode> m_stack {Mode {}};
    bool m_inComment = false;
};

// Returns the problem with an import, or none when it is accepted. The order matters: the specific
// answers have to come before the general one for unknown modules.
std::optional<Problem> check(const Statement& statement, const QString& place, int line)
{
    const QString& module = statement.module;
    // Type imports vanish before the code runs, so they pass whatever module they name.
    if (statement.typeOnly)
        return std::nullopt;
    // The slash in the prefix keeps the match to the package and its subpaths; a different package
    // such as `gsap-extra` gets the general message.
    if (module == u"gsap" || module.startsWith(QStringLiteral("gsap/")) || module.startsWith(QStringLiteral("@gsap/")))
        return Problem {Problem::Kind::license, line,
                        u'`' + module
                            + QStringLiteral("` is not allowed in the design preview. GSAP's licence forbids running it "
                                             "inside a visual builder (a preview, canvas or animation editor) without "
                                             "written permission from Webflow; use `motion` / `motion/react`, CSS or "
                                             "WAAPI here. GSAP may only be written into the person's own project. ")
                            + place};
    if (module == u"motion-plus" || module.startsWith(QStringLiteral("motion-plus/")))
        return Problem {Problem::Kind::license, line,
                        u'`' + module
                            + QStringLiteral("` is not allowed in the design preview. Motion+ is a paid membership, "
                                             "separate from the free MIT `motion` package; use `motion` / "
                                             "`motion/react`, CSS or WAAPI here (split text into spans, count numbers "
                                             "with `animate`, build marquees and carousels yourself). ")
                            + place};
    if (globals.contains(module) || designSystem.contains(module))
        return std::nullopt;
    // Known under another name, so the message gives the replacement instead of the whole list.
    if (module == u"framer-motion")
        return Problem {Problem::Kind::unknown, line,
                        QStringLiteral("`framer-motion` is not available in the design preview: use `motion/react` "
                                       "instead, it is the same library under its current name. ")
                            + place};
    return Problem {Problem::Kind::unknown, line,
                    u'`' + module + QStringLiteral("` is not available in the design preview. Allowed imports: ")
                        + allowedList() + QStringLiteral(". ") + place};
}

// Finds the end of an import spread over lines. The word boundary keeps a name that merely ends in
// "from" out; the expression is built once and shared.
const QRegularExpression& fromQuote()
{
    static const QRegularExpression expression(QStringLiteral("\\bfrom\\s*[\"']"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

// Matches the first quoted text of a line; there is no check that both quotes are of the same
// kind.
const QRegularExpression& quotedText()
{
    static const QRegularExpression expression(QStringLiteral("[\"'][^\"']*[\"']"));
    return expression;
}

// preamble writes local names into JavaScript code, so a name has to have this form before it gets
// there.
bool isIdentifier(const QString& name)
{
    static const QRegularExpression expression(QStringLiteral("^[A-Za-z_$][A-Za-z0-9_$]*$"));
    return expression.match(name).hasMatch();
}

} // namespace

// The returned code has as many lines as the source: import lines become empty rather than
// disappear, so line numbers in messages and later errors still fit the file. Bindings come in
// source order, repeats included, and are left for preamble to sort out.
Result rewrite(const QString& source, const QString& file)
{
    QStringList lines = source.split(u'\n');
    Result result;
    Lexer lexer;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const int line = int(index) + 1;
        const QString place = u'(' + file + u':' + QString::number(line) + u')';
        // Asked before the line is scanned, so the answer describes the state left by the lines
        // above. An import line is not given to the lexer at all.
        const std::optional<QString> rest = lexer.atTopLevel() ? importRest(lines[index]) : std::nullopt;
        if (!rest) {
            for (const std::optional<QString>& module : lexer.scan(lines[index]))
                result.problems.push_back(
                    {Problem::Kind::unknown, line,
                     QStringLiteral("Dynamic ")
                         + (module ? QStringLiteral("`import(\"") + *module + QStringLiteral("\")`") : QStringLiteral("`import()`"))
                         + QStringLiteral(" is not available in the design preview. Allowed imports: ") + allowedList()
                         + QStringLiteral(", each on one line at the top of the file. ") + place});
            continue;
        }
        // Blanked before the parse, so a refused import is gone from the code as well and remains
        // as a problem.
        lines[index] = QString();
        auto tokens = tokenize(*rest);
        // A refusal from tokenize takes the same way as one from the parser, so the branches below
        // handle both alike.
        const Parsed parsed = std::holds_alternative<Refusal>(tokens) ? Parsed(std::get<Refusal>(tokens))
                                                                       : Parser(std::get<0>(std::move(tokens))).parse();
        if (const auto* statement = std::get_if<Statement>(&parsed)) {
            // A refused module yields its problem and no bindings; an accepted one adds a binding
            // for each name, so `import "motion"` adds none.
            if (auto problem = check(*statement, place, line))
                result.problems.push_back(std::move(*problem));
            else if (!statement->typeOnly && globals.contains(statement->module))
                for (const auto& [imported, local] : statement->specifiers)
                    result.bindings.push_back({statement->module, imported, local});
        } else if (const auto* refusal = std::get_if<Refusal>(&parsed)) {
            result.problems.push_back({Problem::Kind::unsupported, line, refusal->message + u' ' + place});
        } else {
            // Shown in the message when the module's name is not found in the lines below.
            QString module = QStringLiteral("\u2026");
            // Looks at no more than 40 following lines for the end of the statement. If none is
            // found, just the first line stays blanked and the following ones are handled as
            // ordinary lines.
            for (qsizetype end = index + 1; end < lines.size() && end <= index + 40; ++end) {
                const QString trimmed = QString(lines[end]).remove(QRegularExpression(QStringLiteral("^[ \\t]+")));
                // The end is a line with from and a quote, or one that starts with a quote because
                // from stood on the line before.
                if (!fromQuote().match(lines[end]).hasMatch() && !trimmed.startsWith(u'"') && !trimmed.startsWith(u'\''))
                    continue;
                // Cuts the quotes off: "react" in quotes has length 7, so five characters from
                // index 1 remain.
                if (const auto quoted = quotedText().match(lines[end]); quoted.hasMatch())
                    module = quoted.captured().mid(1, quoted.capturedLength() - 2);
                for (qsizetype blank = index + 1; blank <= end; ++blank)
                    lines[blank] = QString();
                index = end;
                break;
            }
            result.problems.push_back({Problem::Kind::multiline, line,
                                       QStringLiteral("Imports must be on one line: write `import { a, b } from \"")
                                           + module + QStringLiteral("\"` on a single line ") + place + u'.'});
        }
    }
    result.code = lines.join(u'\n');
    return result;
}

// Turns bindings into declarations for one shared scope, so a local name can have a single meaning
// there. Names that cannot be declared are left out and reported.
Preamble preamble(const std::vector<Binding>& bindings)
{
    Preamble result;
    // Bindings carry no position, so the line is 0. An equal problem is added once, however many
    // bindings cause it.
    const auto report = [&result](Problem::Kind kind, const QString& message) {
        const Problem problem {kind, 0, message};
        if (std::find(result.problems.begin(), result.problems.end(), problem) == result.problems.end())
            result.problems.push_back(problem);
    };
    // Sorted by local name, so the same set of bindings gives the same code whatever order they
    // came in.
    std::map<QString, Binding> chosen;
    QSet<QString> conflicted;
    // A copy, because the imported name may be rewritten below.
    for (Binding binding : bindings) {
        if (!globals.contains(binding.module)) {
            report(Problem::Kind::unknown, u'`' + binding.module + QStringLiteral("` is not available in the design preview."));
            continue;
        }
        if (!isIdentifier(binding.local)) {
            report(Problem::Kind::unsupported,
                   u'`' + binding.local + QStringLiteral("` is not a JavaScript name; import it under one with `as`."));
            continue;
        }
        // A default import and `* as` both bind the whole global object. Made equal here, `import
        // M from "motion"` and `import * as M from "motion"` do not clash.
        if (binding.imported == u"default")
            binding.imported = QStringLiteral("*");
        // React may be imported under its own name as the whole module; anything else would give
        // the name a second meaning.
        if (binding.local == u"React" && !(binding.module == u"react" && binding.imported == u"*")) {
            report(Problem::Kind::conflict, QStringLiteral("`React` is already in scope; import from `") + binding.module
                                                + QStringLiteral("` under another name with `as`."));
            continue;
        }
        // The first binding of a name stays in the map even after a clash, so later ones are
        // compared with it too. An exact repeat, such as useState imported by two files, passes
        // silently.
        if (const auto held = chosen.find(binding.local); held != chosen.end()) {
            if (held->second == binding)
                continue;
            conflicted.insert(binding.local);
            const QString source = held->second.module == binding.module
                ? QStringLiteral("two different exports of `") + binding.module + u'`'
                : QStringLiteral("both `") + held->second.module + QStringLiteral("` and `") + binding.module + u'`';
            report(Problem::Kind::conflict,
                   u'`' + binding.local + QStringLiteral("` is imported from ") + source + QStringLiteral("; rename one with `as`."));
            continue;
        }
        chosen.emplace(binding.local, binding);
    }
    // Adds the base names without overriding: a source that binds memo from another module keeps
    // its own. Names in conflict are skipped as well, so React's version does not quietly take
    // their place.
    for (const QString& name : baseReact)
        if (!chosen.contains(name) && !conflicted.contains(name))
            chosen.emplace(name, Binding {QStringLiteral("react"), name, name});
    // Neither side of a clash is declared, since choosing one would give the other source the
    // wrong value.
    for (const QString& name : conflicted)
        chosen.erase(name);
    std::map<QString, std::vector<Binding>> byModule;
    for (const auto& [local, binding] : chosen)
        byModule[binding.module].push_back(binding); // sorted by local already
    QStringList lines;
    for (const auto& [module, moduleBindings] : byModule) {
        const QString global = globals.value(module);
        QStringList entries;
        for (const Binding& binding : moduleBindings) {
            // The whole module becomes a constant of its own, except React, which is already in
            // scope under that name.
            if (binding.imported == u"*") {
                if (!(binding.local == u"React" && module == u"react"))
                    lines.append(QStringLiteral("const ") + binding.local + QStringLiteral(" = ") + global + u';');
            } else {
                // Renaming in JavaScript destructuring uses a colon: `useState as s` becomes
                // `useState: s`.
                entries.append(binding.imported == binding.local ? binding.local : binding.imported + QStringLiteral(": ") + binding.local);
            }
        }
        // Skipped for a module bound just as a whole. Without any bindings the result is a single
        // line that starts `const { Fragment, createContext, forwardRef` and ends `} = React;`, as
        // capitals sort before small letters.
        if (!entries.isEmpty())
            lines.append(QStringLiteral("const { ") + entries.join(QStringLiteral(", ")) + QStringLiteral(" } = ") + global + u';');
    }
    result.code = lines.join(u'\n');
    return result;
}

} // namespace mirovanti::DesignImports
