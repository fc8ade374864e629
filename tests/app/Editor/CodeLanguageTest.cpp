/*
 * Checks how a path is mapped to a language, and what the editor then derives from that language:
 * symbol, display name, tab style, line comment and indent width. Most checks are tables run
 * through a loop, with the failing row printed where the values alone wouldn't identify it. The
 * last test also walks the complete enum, so a language without a row in the table still has to
 * survive the trip to its string and back.
 */
#include "app/Editor/CodeLanguage.h"

#include <gtest/gtest.h>

using namespace mirovanti;

TEST(CodeLanguage, ComesFromTheExtensionThenTheWholeName)
{
    // Only the part after the last slash counts, so "dir.md/file" isn't Markdown. Letter case is
    // ignored, as "MAKEFILE" and "x.H" show. Only the last extension is looked at, which leaves
    // "archive.tar.gz" plain. Names such as "Dockerfile" or "Podfile" have no extension and are
    // matched whole.
    const std::pair<const char*, CodeLanguage> cases[] = {
        { "src/Makefile", CodeLanguage::makefile },
        { "MAKEFILE", CodeLanguage::makefile },
        { "Dockerfile", CodeLanguage::makefile },
        { "rules.mk", CodeLanguage::makefile },
        { "Podfile", CodeLanguage::ruby },
        { "Package.resolved", CodeLanguage::json },
        { ".editorconfig", CodeLanguage::toml },
        { ".gitignore", CodeLanguage::shell },
        { ".env", CodeLanguage::shell },
        { "settings.zshrc", CodeLanguage::shell },
        { "README", CodeLanguage::plain },
        { "archive.tar.gz", CodeLanguage::plain },
        { "View.SWIFT", CodeLanguage::swift },
        { "x.H", CodeLanguage::c },
        { "x.m", CodeLanguage::objc },
        { "", CodeLanguage::plain },
        { "dir.md/file", CodeLanguage::plain },
    };
    for (const auto& [path, language] : cases)
        EXPECT_EQ(detectCodeLanguage(QLatin1String(path)), language) << path;
}

TEST(CodeLanguage, SymbolsFollowTheLanguageFamily)
{
    // One sample from each group; a language may share its symbol with others.
    EXPECT_EQ(codeLanguageSymbol(CodeLanguage::makefile), QStringLiteral("terminal"));
    EXPECT_EQ(codeLanguageSymbol(CodeLanguage::yaml), QStringLiteral("list.bullet.indent"));
    EXPECT_EQ(codeLanguageSymbol(CodeLanguage::markup), QStringLiteral("chevron.left.slash.chevron.right"));
    EXPECT_EQ(codeLanguageSymbol(CodeLanguage::plain), QStringLiteral("doc.text"));
    EXPECT_EQ(codeLanguageSymbol(CodeLanguage::sql), QStringLiteral("curlybraces"));
}

TEST(CodeLanguage, RawValuesNamesTabsCommentsAndIndents)
{
    struct LanguageCase {
        CodeLanguage language;
        const char* rawValue;
        const char* displayName;
        bool hardTabs;
        // Empty means that the language has no line comment, which leaves comment toggling without
        // effect.
        const char* comment;
        // Set for hard-tab languages as well: Go and makefiles have a width of 4 although Tab
        // inserts a tab character there.
        int indent;
    };
    const LanguageCase cases[] = {
        { CodeLanguage::swift, "swift", "Swift", false, "//", 4 },
        { CodeLanguage::javascript, "javascript", "JavaScript", false, "//", 2 },
        { CodeLanguage::cpp, "cpp", "C++", false, "//", 4 },
        { CodeLanguage::objc, "objc", "Objective-C", false, "//", 4 },
        { CodeLanguage::go, "go", "Go", true, "//", 4 },
        { CodeLanguage::php, "php", "Php", false, "//", 4 },
        { CodeLanguage::shell, "shell", "Shell", false, "#", 4 },
        { CodeLanguage::ruby, "ruby", "Ruby", false, "#", 2 },
        { CodeLanguage::json, "json", "JSON", false, "", 2 },
        { CodeLanguage::sql, "sql", "SQL", false, "--", 4 },
        { CodeLanguage::markdown, "markdown", "Markdown", false, "//", 4 },
        { CodeLanguage::markup, "markup", "Markup", false, "", 2 },
        { CodeLanguage::makefile, "makefile", "Makefile", true, "#", 4 },
        { CodeLanguage::plain, "plain", "Text", false, "", 4 },
    };
    for (const LanguageCase& c : cases) {
        EXPECT_EQ(toString(c.language), QLatin1String(c.rawValue));
        // The raw value must work in both directions, since the string is parsed back into the
        // enum.
        EXPECT_EQ(enumFromString<CodeLanguage>(QString::fromLatin1(c.rawValue)), c.language);
        EXPECT_EQ(codeLanguageDisplayName(c.language), QString::fromUtf8(c.displayName));
        EXPECT_EQ(codeLanguageUsesHardTabs(c.language), c.hardTabs) << c.rawValue;
        EXPECT_EQ(codeLanguageLineComment(c.language), QLatin1String(c.comment)) << c.rawValue;
        EXPECT_EQ(codeLanguageIndentWidth(c.language), c.indent) << c.rawValue;
    }
    // Fails when a language is added or removed, as a reminder to look at the table above, which
    // lists only some of them.
    EXPECT_EQ(allCases<CodeLanguage>().size(), 23u);
    // Counts over the whole enum, so a third hard-tab language beside Go and makefile is noticed
    // even if it has no row in the table.
    int hardTabbed = 0;
    for (const CodeLanguage language : allCases<CodeLanguage>()) {
        hardTabbed += codeLanguageUsesHardTabs(language) ? 1 : 0;
        EXPECT_EQ(enumFromString<CodeLanguage>(toString(language)), language);
        EXPECT_FALSE(codeLanguageDisplayName(language).isEmpty());
    }
    EXPECT_EQ(hardTabbed, 2);
    // Parsing is exact: other letter case, display names, a leading space and the empty string
    // give no value instead of falling back to plain.
    for (const char* notALanguage : { "Swift", "SWIFT", "c++", "text", "", " go" })
        EXPECT_FALSE(enumFromString<CodeLanguage>(QString::fromLatin1(notALanguage))) << notALanguage;
}
