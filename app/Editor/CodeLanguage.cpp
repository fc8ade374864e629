/*
 * Works out a file's language from its path and answers how that language is shown and edited.
 * Detection takes the last path component and asks two lookup tables in turn, by extension and
 * then by whole name; both are built on first use and stay unchanged. The other functions are
 * plain switches over the enum and hold no state. CodeTextView takes its tab kind, indentation
 * width and comment token from them.
 */
#include "app/Editor/CodeLanguage.h"

#include <QHash>

namespace mirovanti {

namespace {

// Keys are lower case and carry no dot, because detectCodeLanguage looks up the lower-cased text
// after the last dot; a key such as ".Py" would not be found. An extension listed twice would end
// up with the language added last, since insert replaces the earlier value.
const QHash<QString, CodeLanguage>& languagesByExtension()
{
    static const QHash<QString, CodeLanguage> table = [] {
        QHash<QString, CodeLanguage> out;
        const auto add = [&](CodeLanguage language, std::initializer_list<const char*> extensions) {
            for (const char* extension : extensions)
                out.insert(QString::fromLatin1(extension), language);
        };
        add(CodeLanguage::swift, { "swift" });
        add(CodeLanguage::javascript, { "js", "jsx", "mjs", "cjs" });
        add(CodeLanguage::typescript, { "ts", "tsx", "mts", "cts" });
        add(CodeLanguage::python, { "py", "pyi" });
        add(CodeLanguage::ruby, { "rb", "gemspec" });
        add(CodeLanguage::go, { "go" });
        add(CodeLanguage::rust, { "rs" });
        // Headers ending in .h count as C whatever they hold, since the content is not looked at.
        add(CodeLanguage::c, { "c", "h" });
        add(CodeLanguage::cpp, { "cc", "cpp", "cxx", "hpp", "hh", "hxx" });
        add(CodeLanguage::objc, { "m", "mm" });
        add(CodeLanguage::java, { "java" });
        add(CodeLanguage::kotlin, { "kt", "kts" });
        add(CodeLanguage::php, { "php" });
        add(CodeLanguage::shell, { "sh", "bash", "zsh", "fish", "zshrc" });
        add(CodeLanguage::json, { "json", "jsonc", "json5", "resolved" });
        add(CodeLanguage::yaml, { "yml", "yaml" });
        add(CodeLanguage::toml, { "toml" });
        add(CodeLanguage::markdown, { "md", "markdown", "mdx" });
        add(CodeLanguage::markup,
            { "html", "htm", "xml", "svg", "vue", "svelte", "xib", "storyboard", "plist", "entitlements" });
        add(CodeLanguage::css, { "css", "scss", "sass", "less" });
        add(CodeLanguage::sql, { "sql" });
        add(CodeLanguage::makefile, { "mk" });
        return out;
    }();
    return table;
}

// Asked with the whole name once the extension table has failed. Keys are lower case and keep
// their leading dot: ".gitignore" first yields the extension "gitignore", which is not listed, and
// is then found here.
const QHash<QString, CodeLanguage>& languagesByName()
{
    static const QHash<QString, CodeLanguage> table {
        { QStringLiteral("makefile"), CodeLanguage::makefile },
        { QStringLiteral("dockerfile"), CodeLanguage::makefile },
        { QStringLiteral(".gitignore"), CodeLanguage::shell },
        { QStringLiteral(".env"), CodeLanguage::shell },
        { QStringLiteral(".zshrc"), CodeLanguage::shell },
        { QStringLiteral(".bashrc"), CodeLanguage::shell },
        { QStringLiteral(".profile"), CodeLanguage::shell },
        { QStringLiteral("podfile"), CodeLanguage::ruby },
        { QStringLiteral("rakefile"), CodeLanguage::ruby },
        { QStringLiteral("brewfile"), CodeLanguage::ruby },
        { QStringLiteral(".editorconfig"), CodeLanguage::toml },
        { QStringLiteral(".gitattributes"), CodeLanguage::shell },
    };
    return table;
}

} // namespace

// A language needs a case here when a capital first letter would give the wrong spelling: "cpp"
// would turn into "Cpp", and plain shows as "Text".
QString codeLanguageDisplayName(CodeLanguage language)
{
    switch (language) {
    case CodeLanguage::javascript:
        return QStringLiteral("JavaScript");
    case CodeLanguage::typescript:
        return QStringLiteral("TypeScript");
    case CodeLanguage::c:
        return QStringLiteral("C");
    case CodeLanguage::cpp:
        return QStringLiteral("C++");
    case CodeLanguage::objc:
        return QStringLiteral("Objective-C");
    case CodeLanguage::json:
        return QStringLiteral("JSON");
    case CodeLanguage::yaml:
        return QStringLiteral("YAML");
    case CodeLanguage::toml:
        return QStringLiteral("TOML");
    case CodeLanguage::markup:
        return QStringLiteral("Markup");
    case CodeLanguage::css:
        return QStringLiteral("CSS");
    case CodeLanguage::sql:
        return QStringLiteral("SQL");
    case CodeLanguage::plain:
        return QStringLiteral("Text");
    default:
        break;
    }
    // The other single words show as their raw value with a capital: "Php", "Shell".
    const QString raw = toString(language);
    return raw.left(1).toUpper() + raw.mid(1);
}

// Recipe lines in a makefile have to begin with a tab, so spaces would break the file. Dockerfiles
// share the makefile case and get tabs with it.
bool codeLanguageUsesHardTabs(CodeLanguage language)
{
    return language == CodeLanguage::go || language == CodeLanguage::makefile;
}

// The languages that indent with tabs get 4 here as well; CodeTextView still uses that width as
// the limit when it takes leading spaces off a line.
int codeLanguageIndentWidth(CodeLanguage language)
{
    switch (language) {
    case CodeLanguage::javascript:
    case CodeLanguage::typescript:
    case CodeLanguage::ruby:
    case CodeLanguage::json:
    case CodeLanguage::yaml:
    case CodeLanguage::markup:
    case CodeLanguage::css:
        return 2;
    default:
        return 4;
    }
}

// An empty token makes CodeTextView::toggleComment leave the text alone.
QString codeLanguageLineComment(CodeLanguage language)
{
    switch (language) {
    case CodeLanguage::python:
    case CodeLanguage::ruby:
    case CodeLanguage::shell:
    case CodeLanguage::yaml:
    case CodeLanguage::toml:
    case CodeLanguage::makefile:
        return QStringLiteral("#");
    case CodeLanguage::sql:
        return QStringLiteral("--");
    case CodeLanguage::json:
    case CodeLanguage::markup:
    case CodeLanguage::css:
    case CodeLanguage::plain:
        return {};
    default:
        return QStringLiteral("//");
    }
}

// "src/App.TSX" gives the name "App.TSX", the extension "tsx" and so TypeScript; "Makefile" has no
// dot and goes straight to the name table. A path ending in a slash has an empty name and comes
// out as plain.
CodeLanguage detectCodeLanguage(const QString& path)
{
    const QString name = path.section(u'/', -1);
    // A dot in first place counts too, so ".zshrc" is matched as the extension "zshrc" before its
    // entry by name is reached. With several dots the last decides: "a.min.js" is looked up as
    // "js".
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot >= 0) {
        const auto byExtension = languagesByExtension().constFind(name.mid(dot + 1).toLower());
        if (byExtension != languagesByExtension().cend())
            return *byExtension;
    }
    return languagesByName().value(name.toLower(), CodeLanguage::plain);
}

QString codeLanguageSymbol(CodeLanguage language)
{
    switch (language) {
    case CodeLanguage::shell:
    case CodeLanguage::makefile:
        return QStringLiteral("terminal");
    case CodeLanguage::json:
    case CodeLanguage::yaml:
    case CodeLanguage::toml:
        return QStringLiteral("list.bullet.indent");
    case CodeLanguage::markdown:
        return QStringLiteral("text.alignleft");
    case CodeLanguage::markup:
        return QStringLiteral("chevron.left.slash.chevron.right");
    case CodeLanguage::css:
        return QStringLiteral("paintbrush");
    case CodeLanguage::plain:
        return QStringLiteral("doc.text");
    default:
        break;
    }
    return QStringLiteral("curlybraces");
}

} // namespace mirovanti
