/*
 * Runs the highlighter over short texts and compares the complete token list, so an extra token
 * fails a case just as a missing one does. Code languages, Markdown and markup each have a table,
 * since their tokens follow different rules. The last test looks at the rule sets behind the code
 * languages: which languages share one, and how many keywords each holds. A change to the keyword
 * lists therefore has to be matched by the counts here.
 */
#include "app/Editor/LanguageRules.h"
#include "app/Editor/SyntaxHighlighter.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

using Role = TokenRole;
using Token = SyntaxHighlighter::Token;

// One text with the tokens expected from it. Locations and lengths count QString's UTF-16 units,
// not the bytes of the literal: "é(x)" expects a function token of length 1, although é takes two
// bytes in UTF-8.
struct TokenCase {
    const char* text;
    CodeLanguage language;
    std::vector<Token> expected;
};

// Writes tokens as (location,length,role) for failure messages. The role appears as its
// enumerator's number, so it has to be looked up in TokenRole.
std::string describeTokens(const std::vector<Token>& tokens)
{
    std::string out;
    for (const Token& token : tokens)
        out += "(" + std::to_string(token.location) + "," + std::to_string(token.length) + ","
            + std::to_string(int(token.role)) + ") ";
    return out;
}

} // namespace

TEST(SyntaxHighlighter, CodeTokensFollowTheLanguageRules)
{
    const TokenCase cases[] = {
        { "a // b\nc", CodeLanguage::swift, { { 2, 4, Role::comment } } },
        { "\"a // b\"", CodeLanguage::javascript, { { 0, 8, Role::string } } },
        { "/* a /* b */ c */", CodeLanguage::swift, { { 0, 17, Role::comment } } },
        { "/* a /* b */ c */", CodeLanguage::c, { { 0, 12, Role::comment } } },
        { "{\"k\": 1, \"v\": \"s\"}", CodeLanguage::json,
          { { 1, 3, Role::type }, { 6, 1, Role::number }, { 9, 3, Role::type }, { 14, 3, Role::string } } },
        { "x::y", CodeLanguage::json, {} },
        { "key  : true", CodeLanguage::json, { { 0, 3, Role::type }, { 7, 4, Role::number } } },
        { "// c\n/* d */", CodeLanguage::json, { { 0, 4, Role::comment }, { 5, 7, Role::comment } } },
        { "@MainActor #if", CodeLanguage::swift, { { 0, 10, Role::attribute }, { 11, 3, Role::attribute } } },
        { "let x = Foo()", CodeLanguage::swift, { { 0, 3, Role::keyword }, { 8, 3, Role::function } } },
        { "let x: Foo", CodeLanguage::swift, { { 0, 3, Role::keyword }, { 7, 3, Role::type } } },
        { "Self Any", CodeLanguage::swift, { { 0, 4, Role::keyword }, { 5, 3, Role::keyword } } },
        { "$HOME ${x} $(y) $1", CodeLanguage::shell,
          { { 0, 5, Role::attribute }, { 6, 2, Role::attribute }, { 11, 2, Role::attribute } } },
        { "$#x", CodeLanguage::shell, { { 1, 2, Role::comment } } },
        { "$(CC) # c", CodeLanguage::makefile, { { 0, 2, Role::attribute }, { 6, 3, Role::comment } } },
        { "0x1F 0b1010_0001 1_000 3.14e-2 .5 10px 1.5f", CodeLanguage::swift,
          { { 0, 4, Role::number }, { 5, 11, Role::number }, { 17, 5, Role::number }, { 23, 7, Role::number },
            { 31, 2, Role::number }, { 34, 4, Role::number }, { 39, 4, Role::number } } },
        { "1..5", CodeLanguage::swift, { { 0, 1, Role::number }, { 2, 2, Role::number } } },
        { "1.2.3", CodeLanguage::swift, { { 0, 3, Role::number }, { 3, 2, Role::number } } },
        { "select SELECT Select", CodeLanguage::sql, { { 0, 6, Role::keyword }, { 7, 6, Role::keyword } } },
        { "-- c\n'a'", CodeLanguage::sql, { { 0, 4, Role::comment }, { 5, 3, Role::string } } },
        { "#fff #123", CodeLanguage::css, { { 0, 4, Role::attribute }, { 6, 3, Role::number } } },
        { "color: rgb(1)", CodeLanguage::css,
          { { 0, 5, Role::type }, { 7, 3, Role::function }, { 11, 1, Role::number } } },
        { "nullptr synthesize YES", CodeLanguage::c,
          { { 0, 7, Role::keyword }, { 8, 10, Role::keyword }, { 19, 3, Role::number } } },
        { "int Reader", CodeLanguage::go, { { 0, 3, Role::keyword }, { 4, 6, Role::type } } },
        { "None Some", CodeLanguage::rust, { { 0, 4, Role::number }, { 5, 4, Role::number } } },
        { "Foo", CodeLanguage::shell, {} },
        { "k: yes", CodeLanguage::yaml, { { 0, 1, Role::type }, { 3, 3, Role::number } } },
        { "k = 1", CodeLanguage::toml, { { 4, 1, Role::number } } },
        { "x =begin y =end z", CodeLanguage::ruby, { { 2, 13, Role::comment } } },
        { "defined?", CodeLanguage::ruby, {} },
        { "'a\nb'", CodeLanguage::rust, { { 0, 2, Role::string }, { 4, 1, Role::string } } },
        { "\"a\\\"b\" 'c\\'d'", CodeLanguage::c, { { 0, 6, Role::string }, { 7, 6, Role::string } } },
        { "\"\"\"a\n\"b\"\"\"", CodeLanguage::python, { { 0, 10, Role::string } } },
        { "x /* open\nnever closed", CodeLanguage::java, { { 2, 20, Role::comment } } },
        { "`a\nb", CodeLanguage::javascript, { { 0, 4, Role::string } } },
        { "\"a\nb", CodeLanguage::javascript, { { 0, 2, Role::string } } },
        { "\"a\\", CodeLanguage::javascript, { { 0, 3, Role::string } } },
        { "if x", CodeLanguage::plain, {} },
        { "", CodeLanguage::swift, {} },
        { "é(x)", CodeLanguage::kotlin, { { 0, 1, Role::function } } },
    };
    for (const TokenCase& c : cases) {
        // The literals hold UTF-8, so they are decoded before the highlighter counts positions in
        // them.
        const auto tokens = SyntaxHighlighter::tokens(QString::fromUtf8(c.text), c.language);
        EXPECT_EQ(tokens, c.expected) << c.text << " as " << toString(c.language).toStdString() << " gave "
                                      << describeTokens(tokens);
    }
}

TEST(SyntaxHighlighter, MarkdownColoursLinesAndInlineMarks)
{
    // Fence lines are coloured whole, and the lines between them get nothing, even when they look
    // like a heading or a quote. With "```sh" at 0 to 4, the closing fence starts at 18. A heading
    // and a numbered item need no space after their mark, but a dash does, so the lone "-" stays
    // plain. Emphasis marks are coloured by themselves, not the words around them: snake_case_name
    // gets tokens at 5 and 10. An unclosed link target or code span runs to the end.
    const TokenCase cases[] = {
        { "```sh\n# not\n> not\n```\n", CodeLanguage::markdown,
          { { 0, 5, Role::attribute }, { 18, 3, Role::attribute } } },
        { "#Title", CodeLanguage::markdown, { { 0, 6, Role::keyword } } },
        { "  > quote", CodeLanguage::markdown, { { 2, 7, Role::comment } } },
        { "1.item", CodeLanguage::markdown, { { 0, 2, Role::attribute } } },
        { "- item\n-", CodeLanguage::markdown, { { 0, 1, Role::attribute } } },
        { "* a", CodeLanguage::markdown, { { 0, 1, Role::attribute } } },
        { "[t](u)", CodeLanguage::markdown, { { 0, 3, Role::function }, { 3, 3, Role::string } } },
        { "[t](u", CodeLanguage::markdown, { { 0, 3, Role::function }, { 3, 2, Role::string } } },
        { "a [b c", CodeLanguage::markdown, {} },
        { "snake_case_name", CodeLanguage::markdown, { { 5, 1, Role::attribute }, { 10, 1, Role::attribute } } },
        { "**b** `c` `d", CodeLanguage::markdown,
          { { 0, 2, Role::attribute }, { 3, 2, Role::attribute }, { 6, 3, Role::string },
            { 10, 2, Role::string } } },
    };
    for (const TokenCase& c : cases) {
        const auto tokens = SyntaxHighlighter::tokens(QString::fromUtf8(c.text), c.language);
        EXPECT_EQ(tokens, c.expected) << c.text << " gave " << describeTokens(tokens);
    }
}

TEST(SyntaxHighlighter, MarkupColoursTagsAttributesValuesAndEntities)
{
    // An entity needs its semicolon and at most 11 characters between the marks: "&abcdefghijk;"
    // is one token of 13, and one letter more gives none. A name right after "<" is the tag, while
    // after a space it is taken as an attribute, as in "a < b > c". A quoted value ends just after
    // a line break, so 'x⏎y'> gives a string at (5,3), then y as an attribute, and the second
    // quote opens a new string that takes the ">" with it.
    const TokenCase cases[] = {
        { "<div class=\"x\">", CodeLanguage::markup,
          { { 1, 3, Role::keyword }, { 5, 5, Role::attribute }, { 11, 3, Role::string } } },
        { "</div>", CodeLanguage::markup, { { 2, 3, Role::keyword } } },
        { "&amp; &nbsp x", CodeLanguage::markup, { { 0, 5, Role::number } } },
        { "&abcdefghijk;", CodeLanguage::markup, { { 0, 13, Role::number } } },
        { "&abcdefghijkl;", CodeLanguage::markup, {} },
        { "<!-- open", CodeLanguage::markup, { { 0, 9, Role::comment } } },
        { "<!-- a --> <!DOCTYPE html>", CodeLanguage::markup,
          { { 0, 10, Role::comment }, { 11, 15, Role::attribute } } },
        { "a < b > c", CodeLanguage::markup, { { 4, 1, Role::attribute } } },
        { "<a v='x\ny'>", CodeLanguage::markup,
          { { 1, 1, Role::keyword }, { 3, 1, Role::attribute }, { 5, 3, Role::string }, { 8, 1, Role::attribute },
            { 9, 2, Role::string } } },
    };
    for (const TokenCase& c : cases) {
        const auto tokens = SyntaxHighlighter::tokens(QString::fromUtf8(c.text), c.language);
        EXPECT_EQ(tokens, c.expected) << c.text << " gave " << describeTokens(tokens);
    }
}

TEST(LanguageRules, LanguagesShareTheirFamilysRuleSet)
{
    // The addresses are compared, not the contents: C++ and Objective-C must return the very same
    // object as C, and a makefile the same one as the shell.
    EXPECT_EQ(&LanguageRules::rules(CodeLanguage::cpp), &LanguageRules::rules(CodeLanguage::c));
    EXPECT_EQ(&LanguageRules::rules(CodeLanguage::objc), &LanguageRules::rules(CodeLanguage::c));
    EXPECT_EQ(&LanguageRules::rules(CodeLanguage::makefile), &LanguageRules::rules(CodeLanguage::shell));
    // TypeScript has a set of its own: it holds "yield" as well as "interface", a word that
    // JavaScript's set must not gain from it.
    const LanguageRules& typescript = LanguageRules::rules(CodeLanguage::typescript);
    EXPECT_TRUE(typescript.keywords.contains(QStringLiteral("interface")));
    EXPECT_TRUE(typescript.keywords.contains(QStringLiteral("yield")));
    EXPECT_FALSE(LanguageRules::rules(CodeLanguage::javascript).keywords.contains(QStringLiteral("interface")));
    // Adding or removing a keyword in one of these sets means changing its number here. C++,
    // Objective-C and makefile need no entry, because they return the objects counted under C and
    // shell.
    const std::pair<CodeLanguage, int> keywordCounts[] = {
        { CodeLanguage::swift, 84 }, { CodeLanguage::javascript, 42 }, { CodeLanguage::typescript, 71 },
        { CodeLanguage::python, 36 }, { CodeLanguage::ruby, 43 }, { CodeLanguage::go, 46 },
        { CodeLanguage::rust, 38 }, { CodeLanguage::c, 73 }, { CodeLanguage::java, 55 },
        { CodeLanguage::kotlin, 71 }, { CodeLanguage::php, 67 }, { CodeLanguage::shell, 36 },
        { CodeLanguage::css, 10 }, { CodeLanguage::sql, 136 },
    };
    for (const auto& [language, count] : keywordCounts)
        EXPECT_EQ(LanguageRules::rules(language).keywords.size(), count) << toString(language).toStdString();
    // The tilde is YAML's short form of null, so it belongs with the constants although it is no
    // word.
    EXPECT_TRUE(LanguageRules::rules(CodeLanguage::yaml).constants.contains(QStringLiteral("~")));
}
