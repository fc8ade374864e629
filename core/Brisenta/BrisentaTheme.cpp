/*
 * Builds a canvas project's theme by laying its tokens file over a built-in default, then renders
 * the theme as fragments of HTML and CSS. read() works on a copy of defaultTheme() and takes the
 * token sections one at a time, so a bad section does not spoil the others. Font files are
 * embedded as data URLs during reading, which lets the rendering methods work from the struct
 * alone without touching the disk. JSON output and quoted CSS names both pass through themeDump(),
 * so they share one way of escaping.
 */
#include "core/Brisenta/BrisentaTheme.h"

#include "core/Foundation/Json.h"
#include "core/Host/HostFiles.h"

#include <QFileInfo>

namespace mirovanti {

namespace {

using ThemePalette = QMap<QString, QString>;

// Has two uses: it is written into the page's links, and a project's own font URLs must begin with
// it to be kept.
const QString googleFontsOrigin = QStringLiteral("https://fonts.googleapis.com");
const QString googleFontFilesOrigin = QStringLiteral("https://fonts.gstatic.com");

// Tailwind CSS's default palettes of the same names; the last five without a 950 shade.
ThemePalette themePalette(std::initializer_list<const char*> shades)
{
    // Colours are paired with these names by position, so a list must start at shade 50 and skip
    // none. Ten colours end at 900; a twelfth would read past the array.
    static const char* const names[] = { "50", "100", "200", "300", "400", "500", "600", "700", "800", "900", "950" };
    ThemePalette palette;
    int index = 0;
    for (const char* colour : shades)
        palette.insert(QString::fromLatin1(names[index++]), QString::fromLatin1(colour));
    return palette;
}

// Like the other palettes below, built on the first call and handed out by reference from then on.
const ThemePalette& emerald()
{
    static const ThemePalette palette = themePalette({ "#ecfdf5", "#d1fae5", "#a7f3d0", "#6ee7b7", "#34d399", "#10b981",
        "#059669", "#047857", "#065f46", "#064e3b", "#022c22" });
    return palette;
}
const ThemePalette& teal()
{
    static const ThemePalette palette = themePalette({ "#f0fdfa", "#ccfbf1", "#99f6e4", "#5eead4", "#2dd4bf", "#14b8a6",
        "#0d9488", "#0f766e", "#115e59", "#134e4a", "#042f2e" });
    return palette;
}
const ThemePalette& slate()
{
    static const ThemePalette palette = themePalette({ "#f8fafc", "#f1f5f9", "#e2e8f0", "#cbd5e1", "#94a3b8", "#64748b",
        "#475569", "#334155", "#1e293b", "#0f172a", "#020617" });
    return palette;
}
const ThemePalette& amber()
{
    static const ThemePalette palette = themePalette({ "#fffbeb", "#fef3c7", "#fde68a", "#fcd34d", "#fbbf24", "#f59e0b",
        "#d97706", "#b45309", "#92400e", "#78350f" });
    return palette;
}
const ThemePalette& rose()
{
    static const ThemePalette palette = themePalette({ "#fff1f2", "#ffe4e6", "#fecdd3", "#fda4af", "#fb7185", "#f43f5e",
        "#e11d48", "#be123c", "#9f1239", "#881337" });
    return palette;
}
const ThemePalette& sky()
{
    static const ThemePalette palette = themePalette({ "#f0f9ff", "#e0f2fe", "#bae6fd", "#7dd3fc", "#38bdf8", "#0ea5e9",
        "#0284c7", "#0369a1", "#075985", "#0c4a6e" });
    return palette;
}
const ThemePalette& violet()
{
    static const ThemePalette palette = themePalette({ "#f5f3ff", "#ede9fe", "#ddd6fe", "#c4b5fd", "#a78bfa", "#8b5cf6",
        "#7c3aed", "#6d28d9", "#5b21b6", "#4c1d95" });
    return palette;
}
const ThemePalette& orange()
{
    static const ThemePalette palette = themePalette({ "#fff7ed", "#ffedd5", "#fed7aa", "#fdba74", "#fb923c", "#f97316",
        "#ea580c", "#c2410c", "#9a3412", "#7c2d12" });
    return palette;
}

// The caller must already know that the value is a string: get() throws for any other kind, and
// read() catches only HostError.
QString themeText(const Json& value)
{
    return QString::fromStdString(value.get<std::string>());
}

// An object whose every value is a text; none for any other shape.
std::optional<QMap<QString, QString>> themeTextMap(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    QMap<QString, QString> map;
    for (const auto& [key, member] : value.items()) {
        // One wrong member discards the whole map, not just itself: { "card": "2rem", "btn": 8 }
        // yields none, so neither radius changes.
        if (!member.is_string())
            return std::nullopt;
        map.insert(QString::fromStdString(key), themeText(member));
    }
    return map;
}

std::optional<QStringList> themeTextList(const Json& object, const char* key)
{
    const auto member = object.find(key);
    if (member == object.end())
        return std::nullopt;
    return stringArray(*member);
}

Json themeJson(const QMap<QString, QString>& map)
{
    Json object = Json::object();
    for (auto entry = map.cbegin(); entry != map.cend(); ++entry)
        object[entry.key().toStdString()] = entry.value().toStdString();
    return object;
}

// The array keeps the list's order, which matters for font stacks because a browser uses the first
// family it can find.
Json themeJson(const QStringList& list)
{
    Json array = Json::array();
    for (const QString& text : list)
        array.push_back(text.toStdString());
    return array;
}

// The peers of the page read these texts with "/" escaped.
QString themeDump(const Json& value)
{
    // Escaping the finished dump works because a slash in JSON can occur only inside a string. A
    // value holding "</script>" comes out as "<\/script>", which does not end the surrounding
    // script element, while JavaScript still reads the same text.
    return QString::fromUtf8(dumpJson(value).replace('/', "\\/"));
}

// The first text is the name for CSS format(), the second the subtype for the data URL; they
// differ for ttf ("truetype") and otf ("opentype"). The extension must be in lower case, and an
// unknown one makes themeFaces() skip the font.
std::optional<std::pair<QString, QString>> themeFontFormat(const QString& extension)
{
    if (extension == QLatin1String("woff2"))
        return std::pair(QStringLiteral("woff2"), extension);
    if (extension == QLatin1String("woff"))
        return std::pair(QStringLiteral("woff"), extension);
    if (extension == QLatin1String("ttf"))
        return std::pair(QStringLiteral("truetype"), extension);
    if (extension == QLatin1String("otf"))
        return std::pair(QStringLiteral("opentype"), extension);
    return std::nullopt;
}

// Judges the entries one by one: an unusable one is skipped without affecting its neighbours, and
// the faces keep the order of the array.
std::vector<BrisentaTheme::CustomFontFace> themeFaces(const Json& custom, const QString& designDir, HostFiles& files)
{
    std::vector<BrisentaTheme::CustomFontFace> faces;
    if (!custom.is_array())
        return faces;
    const QString fontsFolder = designDir + QStringLiteral("/_design/fonts/");
    for (const Json& entry : custom) {
        if (!entry.is_object())
            continue;
        const auto family = entry.find("family");
        const auto file = entry.find("file");
        if (family == entry.end() || file == entry.end() || !family->is_string() || !file->is_string())
            continue;
        const QString name = themeText(*file);
        // An entry names a file directly in the fonts folder; one with a slash, such as
        // "sub/a.woff2" or "../a.woff2", is skipped before anything is read.
        if (name.contains(QLatin1Char('/')))
            continue;
        QByteArray bytes;
        try {
            bytes = files.read(fontsFolder + name);
        } catch (const HostError&) {
            continue;
        }
        // suffix() takes what follows the last dot, and lowering it lets "Text.Bold.TTF" match as
        // "ttf".
        const auto format = themeFontFormat(QFileInfo(name).suffix().toLower());
        if (!format)
            continue;
        BrisentaTheme::CustomFontFace face;
        face.family = themeText(*family);
        face.dataURL = QStringLiteral("data:font/") + format->second + QStringLiteral(";base64,")
            + QString::fromLatin1(bytes.toBase64());
        face.format = format->first;
        // Weight and style count only as texts. A numeric 700 is left absent, and fontFacesCSS()
        // then writes "normal".
        if (const auto weight = entry.find("weight"); weight != entry.end() && weight->is_string())
            face.weight = themeText(*weight);
        if (const auto style = entry.find("style"); style != entry.end() && style->is_string())
            face.style = themeText(*style);
        faces.push_back(std::move(face));
    }
    return faces;
}

void themeReadFont(BrisentaTheme& theme, const Json& font, const QString& designDir, HostFiles& files)
{
    // An empty list is ignored as well, because tailwindConfigScript() writes this stack without
    // checking that it has entries.
    if (const auto sans = themeTextList(font, "sans"); sans && !sans->isEmpty())
        theme.fontSans = *sans;
    // Assigned even when absent, unlike the sans stack: the default theme has neither of these,
    // and tailwindConfigScript() leaves out a stack that is absent or empty.
    theme.fontDisplay = themeTextList(font, "display");
    theme.fontMono = themeTextList(font, "mono");

    // The key may hold one URL or an array of them; a value that stringArray() rejects counts as
    // an empty list.
    QStringList candidates;
    if (const auto href = font.find("googleHref"); href != font.end()) {
        if (href->is_string())
            candidates = { themeText(*href) };
        else
            candidates = stringArray(*href).value_or(QStringList());
    }
    QStringList kept;
    // The added slash marks the end of the host name, so a longer host that merely begins with the
    // same letters does not pass.
    for (const QString& candidate : candidates)
        if (candidate.startsWith(googleFontsOrigin + QLatin1Char('/')))
            kept.append(candidate);
    // The project's links replace the default one instead of joining it; when none passed the
    // check, the default Inter link stays.
    if (!kept.isEmpty())
        theme.googleHrefs = kept;

    const auto custom = font.find("custom");
    theme.faces = themeFaces(custom == font.end() ? Json::array() : *custom, designDir, files);
}

} // namespace

// "brand" and "success" start with the same shades but are separate entries, so a tokens file can
// change one and leave the other.
const QMap<QString, QMap<QString, QString>>& BrisentaTheme::defaultColors()
{
    static const QMap<QString, ThemePalette> colors {
        { QStringLiteral("brand"), emerald() },
        { QStringLiteral("accent"), teal() },
        { QStringLiteral("ink"), slate() },
        { QStringLiteral("success"), emerald() },
        { QStringLiteral("warning"), amber() },
        { QStringLiteral("danger"), rose() },
        { QStringLiteral("info"), sky() },
        { QStringLiteral("iris"), violet() },
        { QStringLiteral("flame"), orange() },
    };
    return colors;
}

// The lambda runs once, on the first call. The result is shared and constant, so read() copies it
// before changing anything.
const BrisentaTheme& BrisentaTheme::defaultTheme()
{
    static const BrisentaTheme theme = [] {
        BrisentaTheme made;
        made.colors = defaultColors();
        // Inter is loaded through the stylesheet link set below; the names after it are what the
        // browser falls back on without it.
        made.fontSans = { QStringLiteral("Inter"), QStringLiteral("ui-sans-serif"), QStringLiteral("system-ui"),
            QStringLiteral("-apple-system"), QStringLiteral("Segoe UI"), QStringLiteral("Roboto"),
            QStringLiteral("Helvetica Neue"), QStringLiteral("Arial"), QStringLiteral("sans-serif") };
        made.googleHrefs
            = { googleFontsOrigin + QStringLiteral("/css2?family=Inter:wght@400;500;600;700;800&display=swap") };
        made.radius = { { QStringLiteral("field"), QStringLiteral("0.625rem") },
            { QStringLiteral("btn"), QStringLiteral("0.625rem") }, { QStringLiteral("card"), QStringLiteral("1rem") },
            { QStringLiteral("pill"), QStringLiteral("9999px") } };
        made.shadow = { { QStringLiteral("xs"), QStringLiteral("0 1px 2px 0 rgb(15 23 42 / 0.05)") },
            { QStringLiteral("card"),
                QStringLiteral("0 1px 2px 0 rgb(15 23 42 / 0.04), 0 1px 3px 0 rgb(15 23 42 / 0.08)") },
            { QStringLiteral("pop"), QStringLiteral("0 10px 30px -10px rgb(15 23 42 / 0.25)") },
            { QStringLiteral("float"), QStringLiteral("0 24px 60px -20px rgb(15 23 42 / 0.35)") } };
        made.surface = QStringLiteral("#ffffff");
        return made;
    }();
    return theme;
}

BrisentaTheme BrisentaTheme::read(const QString& designDir, HostFiles& files)
{
    QByteArray bytes;
    try {
        bytes = files.read(designDir + QStringLiteral("/_design/tokens.json"));
    } catch (const HostError&) {
        return defaultTheme();
    }
    // With exceptions turned off, broken JSON comes back as a discarded value. That is not an
    // object, so it leaves by the same return as a valid array or number.
    const Json tokens = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (!tokens.is_object())
        return defaultTheme();

    BrisentaTheme theme = defaultTheme();
    if (const auto colors = tokens.find("colors"); colors != tokens.end() && colors->is_object()) {
        // Palettes are gathered aside and merged only when all of them are well formed, so a
        // single bad shade keeps every default palette.
        QMap<QString, ThemePalette> palettes;
        bool wellFormed = true;
        for (const auto& [name, shades] : colors->items()) {
            const auto palette = themeTextMap(shades);
            if (!palette) {
                wellFormed = false;
                break;
            }
            palettes.insert(QString::fromStdString(name), *palette);
        }
        // The merge replaces whole palettes by name: a "brand" holding only "500" ends up with
        // that one shade, while palettes the file does not name keep all of theirs.
        if (wellFormed)
            theme.colors.insert(palettes);
    }
    // Radii merge key by key, as do the shadows below: { "card": "2rem" } changes that entry and
    // keeps "field", "btn" and "pill".
    if (const auto radius = tokens.find("radius"); radius != tokens.end())
        if (const auto map = themeTextMap(*radius))
            theme.radius.insert(*map);
    if (const auto shadow = tokens.find("shadow"); shadow != tokens.end())
        if (const auto map = themeTextMap(*shadow))
            theme.shadow.insert(*map);
    if (const auto surface = tokens.find("surface"); surface != tokens.end() && surface->is_string())
        theme.surface = themeText(*surface);
    if (const auto font = tokens.find("font"); font != tokens.end() && font->is_object())
        themeReadFont(theme, *font, designDir, files);
    return theme;
}

// The data URL goes between quotes unescaped because themeFaces() builds it from a fixed prefix, a
// known extension and base64, none of which contains a quote or a backslash.
QString BrisentaTheme::fontFacesCSS() const
{
    QStringList rules;
    for (const CustomFontFace& face : faces)
        rules.append(QStringLiteral("@font-face{font-family:") + jsonString(face.family) + QStringLiteral(";src:url(\"")
            + face.dataURL + QStringLiteral("\") format(") + jsonString(face.format) + QStringLiteral(");font-weight:")
            + face.weight.value_or(QStringLiteral("normal")) + QStringLiteral(";font-style:")
            + face.style.value_or(QStringLiteral("normal")) + QStringLiteral(";font-display:swap}"));
    return rules.join(QLatin1Char('\n'));
}

// The preconnect links let the browser open both connections before the stylesheet has named any
// font file. The second needs crossorigin because fonts are fetched in CORS mode and would not
// reuse a connection opened without it.
QString BrisentaTheme::fontLinks() const
{
    QString links = QStringLiteral("<link rel=\"preconnect\" href=\"") + googleFontsOrigin
        + QStringLiteral("\"/><link rel=\"preconnect\" href=\"") + googleFontFilesOrigin
        + QStringLiteral("\" crossorigin/>");
    for (const QString& href : googleHrefs)
        links += QStringLiteral("<link href=\"") + href + QStringLiteral("\" rel=\"stylesheet\"/>");
    return links;
}

QString BrisentaTheme::tailwindConfigScript() const
{
    Json colorsJson = Json::object();
    for (auto palette = colors.cbegin(); palette != colors.cend(); ++palette)
        colorsJson[palette.key().toStdString()] = themeJson(palette.value());
    Json fontFamily = Json::object();
    fontFamily["sans"] = themeJson(fontSans);
    if (fontDisplay && !fontDisplay->isEmpty())
        fontFamily["display"] = themeJson(*fontDisplay);
    if (fontMono && !fontMono->isEmpty())
        fontFamily["mono"] = themeJson(*fontMono);
    Json extend = Json::object();
    extend["colors"] = std::move(colorsJson);
    extend["fontFamily"] = std::move(fontFamily);
    extend["borderRadius"] = themeJson(radius);
    extend["boxShadow"] = themeJson(shadow);
    Json config = Json::object();
    // Values under "extend" are added to Tailwind's own scales, so stock classes with other names
    // keep working; placed directly under "theme" they would replace those scales. Indexing
    // creates the "theme" object on the way.
    config["theme"]["extend"] = std::move(extend);
    return QStringLiteral("<script>tailwind.config = ") + themeDump(config) + QStringLiteral(";</script>");
}

// The quotes come from dumping a single JSON string, so callers must not add their own.
QString BrisentaTheme::jsonString(const QString& text)
{
    return themeDump(Json(text.toStdString()));
}

} // namespace mirovanti
