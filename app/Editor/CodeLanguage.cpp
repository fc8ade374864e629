#include "app/Editor/CodeLanguage.h"

#include <QHash>

namespace mirovanti {

namespace {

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

CodeLanguage detectCodeLanguage(const QString& path)
{
    const QString name = path.section(u'/', -1);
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
