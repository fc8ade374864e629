#pragma once

#include "core/Foundation/EnumNames.h"

#include <QString>

namespace mirovanti {

// The language of a file, from its path alone.
enum class CodeLanguage {
    swift,
    javascript,
    typescript,
    python,
    ruby,
    go,
    rust,
    c,
    cpp,
    objc,
    java,
    kotlin,
    php,
    shell,
    json,
    yaml,
    toml,
    markdown,
    markup,
    css,
    sql,
    makefile,
    plain
};

// The raw value is the case name.
template <> struct EnumNames<CodeLanguage> {
    static constexpr std::pair<CodeLanguage, const char*> table[] = {
        { CodeLanguage::swift, "swift" },
        { CodeLanguage::javascript, "javascript" },
        { CodeLanguage::typescript, "typescript" },
        { CodeLanguage::python, "python" },
        { CodeLanguage::ruby, "ruby" },
        { CodeLanguage::go, "go" },
        { CodeLanguage::rust, "rust" },
        { CodeLanguage::c, "c" },
        { CodeLanguage::cpp, "cpp" },
        { CodeLanguage::objc, "objc" },
        { CodeLanguage::java, "java" },
        { CodeLanguage::kotlin, "kotlin" },
        { CodeLanguage::php, "php" },
        { CodeLanguage::shell, "shell" },
        { CodeLanguage::json, "json" },
        { CodeLanguage::yaml, "yaml" },
        { CodeLanguage::toml, "toml" },
        { CodeLanguage::markdown, "markdown" },
        { CodeLanguage::markup, "markup" },
        { CodeLanguage::css, "css" },
        { CodeLanguage::sql, "sql" },
        { CodeLanguage::makefile, "makefile" },
        { CodeLanguage::plain, "plain" },
    };
};

QString codeLanguageDisplayName(CodeLanguage language);
// Go and makefiles indent with tab characters; every other language with spaces.
bool codeLanguageUsesHardTabs(CodeLanguage language);
// Spaces per indentation step.
int codeLanguageIndentWidth(CodeLanguage language);
// What starts a line comment; empty for languages without one.
QString codeLanguageLineComment(CodeLanguage language);

// By the lower-cased extension of the last path component, else its whole
// lower-cased name, else plain text.
CodeLanguage detectCodeLanguage(const QString& path);
// The symbol lists show beside a file of the language.
QString codeLanguageSymbol(CodeLanguage language);

} // namespace mirovanti
