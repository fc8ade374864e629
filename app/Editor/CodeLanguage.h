#pragma once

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

// By the lower-cased extension of the last path component, else its whole
// lower-cased name, else plain text.
CodeLanguage detectCodeLanguage(const QString& path);
// The symbol lists show beside a file of the language.
QString codeLanguageSymbol(CodeLanguage language);

} // namespace mirovanti
