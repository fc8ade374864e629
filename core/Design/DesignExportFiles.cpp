// The generated files of a design export: pages, theme CSS and the Tailwind module.
#include "core/Design/DesignExport.h"

#include "core/Design/DesignArtboards.h"
#include "core/Design/DesignFiles.h"
#include "core/Design/DesignImports.h"
#include "core/Design/DesignPages.h"
#include "core/Design/DesignPreviewShell.h"
#include "core/Design/DesignRuntimeResources.h"
#include "core/Design/DesignTokens.h"
#include "core/Foundation/Json.h"

#include <QFileInfo>
#include <set>

namespace mirovanti::DesignExport {

namespace {

// ES modules load from the first address through the page's import map; Babel, a classic script
// that sets a global, comes from the second.
const QString moduleCDN = QStringLiteral("https://esm.sh");
const QString packageCDN = QStringLiteral("https://cdn.jsdelivr.net/npm");

// No character that could end a CSS declaration or rule, open a tag, close a
// quoted value or break a line.
bool isSafe(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (c == u';' || c == u'{' || c == u'}' || c == u'<' || c == u'"' || (u >= 0x0A && u <= 0x0D) || u == 0x85
            || u == 0x2028 || u == 0x2029)
            return false;
    }
    return true;
}

// A JSON string literal that cannot close the script it stands in.
QString literal(const QString& text)
{
    // JavaScript reads the escape back as the same character, so the value is unchanged while the
    // HTML parser sees no tag.
    return DesignTheme::jsonString(text).replace(u'<', QStringLiteral("\\u003c"));
}

QString pretty(const Json& value)
{
    return QString::fromUtf8(dumpJsonPretty(value));
}

QMap<QString, QString> importMap(const QMap<QString, QString>& table)
{
    const QString react = table.value(QStringLiteral("react"));
    const QString dom = table.value(QStringLiteral("react-dom"));
    const QString motion = table.value(QStringLiteral("motion"));
    // Tells the module server to leave these two as bare imports, which the import map then points
    // at the page's own copies. A second React in the page would break the hooks inside motion's
    // components.
    const QString external = QStringLiteral("?external=react,react-dom");
    return {{QStringLiteral("react"), moduleCDN + QStringLiteral("/react@") + react},
            {QStringLiteral("react/jsx-runtime"), moduleCDN + QStringLiteral("/react@") + react + QStringLiteral("/jsx-runtime")},
            {QStringLiteral("react-dom"), moduleCDN + QStringLiteral("/react-dom@") + dom + QStringLiteral("?external=react")},
            {QStringLiteral("react-dom/client"),
             moduleCDN + QStringLiteral("/react-dom@") + dom + QStringLiteral("/client?external=react")},
            {QStringLiteral("motion"), moduleCDN + QStringLiteral("/motion@") + motion + external},
            {QStringLiteral("motion/react"), moduleCDN + QStringLiteral("/motion@") + motion + QStringLiteral("/react") + external},
            {QStringLiteral("motion/react-animate-view"),
             moduleCDN + QStringLiteral("/motion@") + motion + QStringLiteral("/react-animate-view") + external}};
}

// Runs after the constants that page() writes above it. The sources are run by new Function, whose
// body cannot hold export, so a default export becomes an assignment and other exports lose the
// keyword. The classic runtime is needed for the same reason: it turns JSX into
// React.createElement calls and adds no import. Preamble, library and artboard are joined into one
// body so that later parts see the names declared earlier. Any error, including a recorded
// problem, is shown in the err box.
const QString fixedScript = QStringLiteral(R"JS(function fail(message) {
  const box = document.getElementById("err");
  box.style.display = "block";
  box.textContent = String(message);
}
function compile(source, file) {
  return Babel.transform(source, { filename: file, presets: [["react", { runtime: "classic" }], "typescript"] }).code;
}
try {
  if (PROBLEMS.length) throw new Error(PROBLEMS.join("\n\n"));
  const lib = LIB ? compile(LIB.replace(/export\s+default\s+/, "const __LIB_DEFAULT = ").replace(/^\s*export\s+/gm, ""), %1) : "";
  const art = compile(CODE.replace(/export\s+default\s+/, "window.__ART_APP = ").replace(/^\s*export\s+/gm, ""), %2);
  new Function(PREAMBLE + "\n" + lib + "\n" + art)();
  const App = window.__ART_APP;
  if (typeof App !== "function") throw new Error("the artboard must export a default React component");
  ReactDOM.createRoot(document.getElementById("root")).render(
    React.createElement(__MOTION_REACT.MotionConfig, { reducedMotion: "user" }, React.createElement(App)));
} catch (e) {
  fail((e && e.stack) || e);
}
</script>
</body>
</html>
)JS");

} // namespace

QString relativeAssets(QString text)
{
    // Only paths that follow a quote directly are changed. "/assets/logo.png" becomes
    // "./assets/logo.png", which from a page in design/ leads to design/assets/logo.png, where
    // plan() puts the image.
    return text.replace(QStringLiteral("\"/assets/"), QStringLiteral("\"./assets/"))
        .replace(QStringLiteral("'/assets/"), QStringLiteral("'./assets/"));
}

QString npmImports(const QString& source)
{
    // In the design, artboards sit one folder below the library; in the export both lie in
    // design/, so each spelling becomes "./design-system". The quotes are part of the match, so a
    // longer path that merely contains one of these is left as it is.
    static const QStringList specifiers {QStringLiteral("../design-system.tsx"), QStringLiteral("./design-system.tsx"),
                                         QStringLiteral("../design-system")};
    QStringList lines = source.split(u'\n');
    for (QString& line : lines) {
        qsizetype start = 0;
        while (start < line.size() && (line[start] == u' ' || line[start] == u'\t'))
            ++start;
        // Other lines stay untouched, so the same text inside markup or a string is kept.
        if (!QStringView(line).mid(start).startsWith(u"import"))
            continue;
        for (const QString& specifier : specifiers)
            for (const QChar quote : {QChar(u'"'), QChar(u'\'')})
                line.replace(quote + specifier + quote, quote + QStringLiteral("./design-system") + quote);
    }
    return lines.join(u'\n');
}

QMap<QString, QString> versions()
{
    QMap<QString, QString> table {{QStringLiteral("react"), QStringLiteral("19.3.0")},
                                  {QStringLiteral("react-dom"), QStringLiteral("19.3.0")},
                                  {QStringLiteral("motion"), QStringLiteral("14.0.0")},
                                  {QStringLiteral("@babel/standalone"), QStringLiteral("7.29.9")}};
    const auto& manifest = DesignRuntimeResources::manifest();
    if (!manifest)
        return table;
    // The manifest can change the version of a package already in the table but cannot add one. If
    // several scripts name the same package, the last one wins.
    for (const auto& script : manifest->scripts)
        for (auto entry = script.packages.begin(); entry != script.packages.end(); ++entry)
            if (table.contains(entry.key()))
                table[entry.key()] = entry.value();
    return table;
}

std::vector<FontFace> fontFaces(const QString& root)
{
    const DesignFiles files(root);
    Json theme;
    try {
        const QByteArray bytes = files.read(QStringLiteral("theme.json"));
        // With exceptions turned off, broken JSON gives a discarded value. That is not an object,
        // so it ends at the next test like a theme without fonts.
        theme = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    } catch (const std::exception&) {
        return {};
    }
    // The order matters: contains() needs an object, and indexing a missing key would insert it.
    if (!theme.is_object() || !theme.contains("font") || !theme["font"].is_object())
        return {};
    const Json custom = theme["font"].value("custom", Json());
    if (!custom.is_array())
        return {};
    // Maps file suffixes to the names CSS expects in format(), which differ for ttf and otf.
    static const QMap<QString, QString> formats {{QStringLiteral("woff2"), QStringLiteral("woff2")},
                                                 {QStringLiteral("woff"), QStringLiteral("woff")},
                                                 {QStringLiteral("ttf"), QStringLiteral("truetype")},
                                                 {QStringLiteral("otf"), QStringLiteral("opentype")}};
    // Takes strings only and needs an object, which the loop checks first. A weight written as the
    // number 700 counts as absent, while "700" is used.
    const auto text = [](const Json& object, const char* key) -> std::optional<QString> {
        const Json value = object.value(key, Json());
        if (!value.is_string())
            return std::nullopt;
        return QString::fromStdString(value.get<std::string>());
    };
    std::vector<FontFace> faces;
    for (const Json& entry : custom) {
        if (!entry.is_object())
            continue;
        const auto family = text(entry, "family");
        const auto file = text(entry, "file");
        // These values are written into CSS, so an entry with an unfit family or file is dropped
        // whole. Refusing a slash keeps the file directly in fonts/.
        if (!family || !isSafe(*family) || !file || file->contains(u'/') || !isSafe(*file))
            continue;
        const QString format = formats.value(QFileInfo(*file).suffix().toLower());
        const QString path = QStringLiteral("fonts/") + *file;
        // Skips suffixes outside the table and files that are not there, so theme.css names no
        // font that plan() could not copy. Inter.TTF passes, since the suffix is lowered first,
        // and gets the format truetype.
        if (format.isEmpty() || !files.exists(path))
            continue;
        FontFace face {*family, path, format, std::nullopt, std::nullopt};
        // An unfit weight or style costs only that value; the face stays and themeCSS() writes
        // normal for it.
        if (const auto weight = text(entry, "weight"); weight && isSafe(*weight))
            face.weight = weight;
        if (const auto style = text(entry, "style"); style && isSafe(*style))
            face.style = style;
        faces.push_back(std::move(face));
    }
    return faces;
}

QStringList fontFiles(const QString& root)
{
    // Several faces may share one file, such as a variable font listed per weight, and it must be
    // planned once.
    std::set<QString> unique;
    for (const FontFace& face : fontFaces(root))
        unique.insert(face.file);
    return QStringList(unique.begin(), unique.end());
}

QString themeCSS(const DesignTheme& theme, const std::vector<FontFace>& fonts)
{
    QStringList lines {QStringLiteral("/* Design tokens from Mirovanti's theme.json. */")};
    // CSS ignores an @import that follows other rules, so these come before the font faces and
    // :root.
    for (const QString& href : theme.googleHrefs)
        lines.append(QStringLiteral("@import url(\"") + href + QStringLiteral("\");"));
    for (const FontFace& face : fonts)
        lines.append(QStringLiteral("@font-face { font-family: ") + DesignTheme::jsonString(face.family)
                     + QStringLiteral("; src: url(\"./") + face.file + QStringLiteral("\") format(\"") + face.format
                     + QStringLiteral("\"); font-weight: ") + face.weight.value_or(QStringLiteral("normal"))
                     + QStringLiteral("; font-style: ") + face.style.value_or(QStringLiteral("normal"))
                     + QStringLiteral("; font-display: swap; }"));
    lines.append(QStringLiteral(":root {"));
    const QString variables = theme.cssVariables();
    // Unpacks the one-line block into one declaration per line. The 7 taken off the size are the 6
    // characters of ":root{" and the closing brace: ":root{--a:1;--b:2}" has 18 characters, so 11
    // are kept and split into --a:1 and --b:2. Text of another shape leaves the block empty.
    if (variables.startsWith(QStringLiteral(":root{")) && variables.endsWith(u'}'))
        for (const QString& piece : variables.mid(6, variables.size() - 7).split(u';', Qt::SkipEmptyParts))
            lines.append(QStringLiteral("  ") + piece + u';');
    lines.append(QStringLiteral("}"));
    return lines.join(u'\n') + u'\n';
}

QString tailwindModule(const DesignTheme& theme)
{
    // The header takes the file name from tailwindFile, so its import example matches the file
    // plan() creates. The content globs are left to the project's own config.
    return QStringLiteral("// Design tokens from Mirovanti's theme.json. Spread into your config:\n//   import design from \"./")
        + tailwindFile
        + QStringLiteral("\"\n//   export default { ...design, content: [...] }\n/** @type {import('tailwindcss').Config} */\n"
                         "export default ")
        + DesignTokens::tailwindConfig(theme) + u'\n';
}

QString page(const QString& root, const QString& artboard)
{
    const DesignFiles files(root);
    const DesignTheme theme = DesignTheme::read(root);
    // Asset paths are made relative before the rewrite, so the code embedded in the page already
    // holds them. The library below goes through the same steps.
    const DesignImports::Result art = DesignImports::rewrite(relativeAssets(files.readText(artboard)), artboard);
    std::optional<DesignImports::Result> library;
    if (files.exists(libraryFile))
        library = DesignImports::rewrite(relativeAssets(files.readText(libraryFile)), libraryFile);

    // Library and artboard run in one function body, so a single preamble is built from the
    // bindings of both, the library's first.
    std::vector<DesignImports::Binding> bindings = library ? library->bindings : std::vector<DesignImports::Binding> {};
    bindings.insert(bindings.end(), art.bindings.begin(), art.bindings.end());
    const DesignImports::Preamble preamble = DesignImports::preamble(bindings);
    // Import problems do not stop the export. They are written into the page as string literals,
    // and its script shows them instead of rendering.
    QStringList problems;
    std::vector<DesignImports::Problem> all = library ? library->problems : std::vector<DesignImports::Problem> {};
    all.insert(all.end(), art.problems.begin(), art.problems.end());
    all.insert(all.end(), preamble.problems.begin(), preamble.problems.end());
    for (const DesignImports::Problem& problem : all)
        problems.append(literal(problem.message));

    const QMap<QString, QString> table = versions();
    const QMap<QString, QString> imports = importMap(table);
    // These are wanted even if no source imports them: the fixed script itself calls React and
    // takes MotionConfig from motion/react.
    std::set<QString> modules {QStringLiteral("react"), QStringLiteral("motion"), QStringLiteral("motion/react")};
    for (const DesignImports::Binding& binding : bindings)
        modules.insert(binding.module);
    QStringList moduleList;
    // A module needs both a global to be stored in and an address in the import map. The browser
    // cannot resolve an unmapped bare name, and one such import would stop the whole module
    // script.
    for (const QString& module : modules)
        if (DesignImports::globals.contains(module) && imports.contains(module))
            moduleList.append(module);

    Json map = Json::object();
    for (auto entry = imports.begin(); entry != imports.end(); ++entry)
        map[entry.key().toStdString()] = entry.value().toStdString();
    // Escaped as in literal(), because this JSON also stands inside a script element.
    const QString importJSON = pretty(Json {{"imports", map}}).replace(u'<', QStringLiteral("\\u003c"));

    QStringList moduleLines {QStringLiteral("import * as ReactDOM from \"react-dom/client\"")};
    // Numbered aliases avoid making identifiers out of names such as motion/react. The second loop
    // must walk the same list in the same order, so that m0 is stored under the global of the
    // first module.
    for (qsizetype i = 0; i < moduleList.size(); ++i)
        moduleLines.append(QStringLiteral("import * as m%1 from ").arg(i) + literal(moduleList[i]));
    for (qsizetype i = 0; i < moduleList.size(); ++i) {
        // The prefix of 7 characters is cut because the line below adds it again, so a global
        // listed with or without it gives the same assignment.
        QString global = DesignImports::globals.value(moduleList[i]);
        if (global.startsWith(QStringLiteral("window.")))
            global = global.mid(7);
        moduleLines.append(QStringLiteral("window.") + global + QStringLiteral(" = m%1").arg(i));
    }

    // An artboard without a device gets the desktop width of 1200 pixels as its maximum; a phone
    // gets 390.
    const std::optional<DesignDevice> device = DesignPages::device(artboard, root);
    // An agent-written surface must not close the style element.
    const QString surface = isSafe(theme.surface) ? theme.surface : DesignTheme::defaults().surface;

    // Order matters in this page. The import map must precede the module script that relies on it,
    // and Babel, a plain script in the head, has run before the deferred module script starts.
    // arg() is applied to fixedScript alone and fills both places in one pass, so percent signs in
    // the artboard's code or in the file names are not taken for placeholders. Without a library
    // LIB is null, and the script puts an empty string in its place.
    return QStringLiteral("<!doctype html>\n<html>\n<head>\n<meta charset=\"utf-8\"/>\n<meta name=\"viewport\" "
                          "content=\"width=device-width, initial-scale=1\"/>\n<title>")
        + DesignArtboards::name(artboard) + QStringLiteral("</title>\n") + theme.fontLinks()
        + QStringLiteral("\n<script src=\"") + DesignPreviewShell::tailwindScript + QStringLiteral("\"></script>\n")
        + theme.tailwindConfigScript() + QStringLiteral("\n<script src=\"") + packageCDN
        + QStringLiteral("/@babel/standalone@") + table.value(QStringLiteral("@babel/standalone"))
        + QStringLiteral("/babel.min.js\"></script>\n<script type=\"importmap\">\n") + importJSON
        + QStringLiteral("\n</script>\n<style>\n  ") + theme.fontFacesCSS() + QStringLiteral("\n  ")
        + theme.cssVariables() + QStringLiteral("\n  html,body{margin:0;background:") + surface
        + QStringLiteral(";color:#0f172a;font-family:") + theme.fontCSS()
        + QStringLiteral(";\n    -webkit-font-smoothing:antialiased;-moz-osx-font-smoothing:grayscale}\n  #root{max-width:")
        + QString::number(device.value_or(DesignDevice::desktop).width())
        + QStringLiteral("px;margin:0 auto}\n  #err{display:none;white-space:pre-wrap;margin:0;padding:16px;font:12px/1.6 "
                         "ui-monospace,monospace;color:#b42318;background:#fff5f5}\n</style>\n</head>\n<body>\n<div "
                         "id=\"root\"></div>\n<pre id=\"err\"></pre>\n<script type=\"module\">\n")
        + moduleLines.join(u'\n') + QStringLiteral("\nconst PROBLEMS = [") + problems.join(u',')
        + QStringLiteral("]\nconst LIB = ") + (library ? literal(library->code) : QStringLiteral("null"))
        + QStringLiteral("\nconst CODE = ") + literal(art.code) + QStringLiteral("\nconst PREAMBLE = ")
        + literal(preamble.code) + u'\n' + fixedScript.arg(literal(libraryFile), literal(artboard));
}

} // namespace mirovanti::DesignExport
