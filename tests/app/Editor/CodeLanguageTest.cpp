#include "app/Editor/CodeLanguage.h"

#include <gtest/gtest.h>

using namespace mirovanti;

TEST(CodeLanguage, ComesFromTheExtensionThenTheWholeName)
{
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
    EXPECT_EQ(codeLanguageSymbol(CodeLanguage::makefile), QStringLiteral("terminal"));
    EXPECT_EQ(codeLanguageSymbol(CodeLanguage::yaml), QStringLiteral("list.bullet.indent"));
    EXPECT_EQ(codeLanguageSymbol(CodeLanguage::markup), QStringLiteral("chevron.left.slash.chevron.right"));
    EXPECT_EQ(codeLanguageSymbol(CodeLanguage::plain), QStringLiteral("doc.text"));
    EXPECT_EQ(codeLanguageSymbol(CodeLanguage::sql), QStringLiteral("curlybraces"));
}
