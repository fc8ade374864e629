#include "core/Design/DesignTheme.h"

#include "core/Design/DesignFiles.h"
#include "core/Design/DesignJsonText.h"
#include "core/Foundation/Json.h"

#include <QFileInfo>

namespace mirovanti {

namespace {

const QString stylesheetOrigin = QStringLiteral("https://fonts.googleapis.com");
const QString fontFileOrigin = QStringLiteral("https://fonts.gstatic.com");

DesignTheme::Scale themeScale(const QStringList& steps, const std::vector<const char*>& values)
{
    DesignTheme::Scale scale;
    for (qsizetype i = 0; i < qsizetype(values.size()); ++i)
        scale[steps[i]] = QString::fromLatin1(values[size_t(i)]);
    return scale;
}

DesignTheme makeDefaults()
{
    const QStringList steps {QStringLiteral("50"),  QStringLiteral("100"), QStringLiteral("200"), QStringLiteral("300"),
                             QStringLiteral("400"), QStringLiteral("500"), QStringLiteral("600"), QStringLiteral("700"),
                             QStringLiteral("800"), QStringLiteral("900"), QStringLiteral("950")};
    const auto emerald = themeScale(steps, {"#ecfdf5", "#d1fae5", "#a7f3d0", "#6ee7b7", "#34d399", "#10b981", "#059669",
                                            "#047857", "#065f46", "#064e3b", "#022c22"});
    const auto teal = themeScale(steps, {"#f0fdfa", "#ccfbf1", "#99f6e4", "#5eead4", "#2dd4bf", "#14b8a6", "#0d9488",
                                         "#0f766e", "#115e59", "#134e4a", "#042f2e"});
    const auto slate = themeScale(steps, {"#f8fafc", "#f1f5f9", "#e2e8f0", "#cbd5e1", "#94a3b8", "#64748b", "#475569",
                                          "#334155", "#1e293b", "#0f172a", "#020617"});
    const auto amber = themeScale(steps, {"#fffbeb", "#fef3c7", "#fde68a", "#fcd34d", "#fbbf24", "#f59e0b", "#d97706",
                                          "#b45309", "#92400e", "#78350f"});
    const auto rose = themeScale(steps, {"#fff1f2", "#ffe4e6", "#fecdd3", "#fda4af", "#fb7185", "#f43f5e", "#e11d48",
                                         "#be123c", "#9f1239", "#881337"});
    const auto sky = themeScale(steps, {"#f0f9ff", "#e0f2fe", "#bae6fd", "#7dd3fc", "#38bdf8", "#0ea5e9", "#0284c7",
                                        "#0369a1", "#075985", "#0c4a6e"});
    const auto violet = themeScale(steps, {"#f5f3ff", "#ede9fe", "#ddd6fe", "#c4b5fd", "#a78bfa", "#8b5cf6", "#7c3aed",
                                           "#6d28d9", "#5b21b6", "#4c1d95"});
    const auto orange = themeScale(steps, {"#fff7ed", "#ffedd5", "#fed7aa", "#fdba74", "#fb923c", "#f97316", "#ea580c",
                                           "#c2410c", "#9a3412", "#7c2d12"});
    DesignTheme theme;
    theme.colors = {{QStringLiteral("brand"), emerald},  {QStringLiteral("accent"), teal},
                    {QStringLiteral("ink"), slate},      {QStringLiteral("success"), emerald},
                    {QStringLiteral("warning"), amber},  {QStringLiteral("danger"), rose},
                    {QStringLiteral("info"), sky},       {QStringLiteral("iris"), violet},
                    {QStringLiteral("flame"), orange}};
    theme.fontSans = {QStringLiteral("Inter"),    QStringLiteral("ui-sans-serif"),  QStringLiteral("system-ui"),
                      QStringLiteral("-apple-system"), QStringLiteral("Segoe UI"), QStringLiteral("Roboto"),
                      QStringLiteral("Helvetica Neue"), QStringLiteral("Arial"),     QStringLiteral("sans-serif")};
    theme.googleHrefs = {stylesheetOrigin + QStringLiteral("/css2?family=Inter:wght@400;500;600;700;800&display=swap")};
    theme.radius = {{QStringLiteral("field"), QStringLiteral("0.625rem")},
                    {QStringLiteral("btn"), QStringLiteral("0.625rem")},
                    {QStringLiteral("card"), QStringLiteral("1rem")},
                    {QStringLiteral("pill"), QStringLiteral("9999px")}};
    theme.shadow = {
        {QStringLiteral("xs"), QStringLiteral("0 1px 2px 0 rgb(15 23 42 / 0.05)")},
        {QStringLiteral("card"), QStringLiteral("0 1px 2px 0 rgb(15 23 42 / 0.04), 0 1px 3px 0 rgb(15 23 42 / 0.08)")},
        {QStringLiteral("pop"), QStringLiteral("0 10px 30px -10px rgb(15 23 42 / 0.25)")},
        {QStringLiteral("float"), QStringLiteral("0 24px 60px -20px rgb(15 23 42 / 0.35)")}};
    theme.surface = QStringLiteral("#ffffff");
    return theme;
}

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Nothing that could end a CSS declaration or rule, open a tag, or break a line.
bool isSafe(const QString& text)
{
    for (const QChar c : text)
        if (c == u';' || c == u'{' || c == u'}' || c == u'<' || isLineBreak(c))
            return false;
    return true;
}

bool isToken(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (!(c.unicode() < 0x80 && (c.isLetterOrNumber() || c == u'_' || c == u'-')))
            return false;
    return true;
}

QString fontStack(const QStringList& names)
{
    QStringList kept;
    for (const QString& name : names)
        if (isSafe(name))
            kept.append(name);
    return kept.join(u',');
}

std::optional<QString> themeText(const Json& object, const char* key)
{
    const auto member = object.find(key);
    if (member == object.end() || !member->is_string())
        return std::nullopt;
    return QString::fromStdString(member->get<std::string>());
}

// An object whose every value is a string; none for anything else.
std::optional<std::map<QString, QString>> textMap(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    std::map<QString, QString> map;
    for (const auto& [key, member] : value.items()) {
        if (!member.is_string())
            return std::nullopt;
        map[QString::fromStdString(key)] = QString::fromStdString(member.get<std::string>());
    }
    return map;
}

std::vector<DesignTheme::CustomFontFace> resolveFaces(const Json& custom, const DesignFiles& files)
{
    std::vector<DesignTheme::CustomFontFace> faces;
    for (const Json& entry : custom) {
        if (!entry.is_object())
            continue;
        const std::optional<QString> family = themeText(entry, "family");
        const std::optional<QString> file = themeText(entry, "file");
        if (!family || !isSafe(*family) || !file || file->contains(u'/'))
            continue;
        QByteArray bytes;
        try {
            bytes = files.read(QStringLiteral("fonts/") + *file);
        } catch (const Error&) {
            continue;
        }
        const QString extension = QFileInfo(*file).suffix().toLower();
        QString format;
        if (extension == u"woff2")
            format = QStringLiteral("woff2");
        else if (extension == u"woff")
            format = QStringLiteral("woff");
        else if (extension == u"ttf")
            format = QStringLiteral("truetype");
        else if (extension == u"otf")
            format = QStringLiteral("opentype");
        else
            continue;
        DesignTheme::CustomFontFace face {*family,
                                          QStringLiteral("data:font/") + extension + QStringLiteral(";base64,")
                                              + QString::fromLatin1(bytes.toBase64()),
                                          format, std::nullopt, std::nullopt};
        if (const auto weight = themeText(entry, "weight"); weight && isSafe(*weight))
            face.weight = weight;
        if (const auto style = themeText(entry, "style"); style && isSafe(*style))
            face.style = style;
        faces.push_back(std::move(face));
    }
    return faces;
}

void readFont(DesignTheme& theme, const Json& font, const DesignFiles& files)
{
    if (const auto sans = stringArray(font.value("sans", Json())); sans && !sans->isEmpty())
        theme.fontSans = *sans;
    theme.fontDisplay = stringArray(font.value("display", Json()));
    theme.fontMono = stringArray(font.value("mono", Json()));
    const Json href = font.value("googleHref", Json());
    QStringList candidates;
    if (href.is_string())
        candidates = {QString::fromStdString(href.get<std::string>())};
    else if (const auto list = stringArray(href))
        candidates = *list;
    QStringList kept;
    for (const QString& candidate : candidates)
        if (candidate.startsWith(stylesheetOrigin + u'/') && !candidate.contains(u'"') && !candidate.contains(u'<'))
            kept.append(candidate);
    if (!kept.isEmpty())
        theme.googleHrefs = kept;
    const Json custom = font.value("custom", Json());
    theme.faces = custom.is_array() ? resolveFaces(custom, files) : std::vector<DesignTheme::CustomFontFace>();
}

Json themeFamilies(const QStringList& names)
{
    Json list = Json::array();
    for (const QString& name : names)
        list.push_back(name.toStdString());
    return list;
}

template<typename Map> Json themeObject(const Map& map)
{
    Json object = Json::object();
    for (const auto& [key, value] : map)
        object[key.toStdString()] = value;
    return object;
}

} // namespace

const DesignTheme& DesignTheme::defaults()
{
    static const DesignTheme theme = makeDefaults();
    return theme;
}

DesignTheme DesignTheme::read(const QString& root)
{
    const DesignFiles files(root);
    Json json;
    try {
        const QByteArray bytes = files.read(QStringLiteral("theme.json"));
        json = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    } catch (const Error&) {
        return defaults();
    }
    if (!json.is_object())
        return defaults();
    DesignTheme theme = defaults();
    if (const auto colors = json.find("colors"); colors != json.end() && colors->is_object()) {
        std::map<QString, Scale> scales;
        bool whole = true;
        for (const auto& [name, value] : colors->items()) {
            const auto scale = textMap(value);
            if (!scale) {
                whole = false;
                break;
            }
            scales[QString::fromStdString(name)] = *scale;
        }
        if (whole)
            for (auto& [name, scale] : scales)
                theme.colors[name] = std::move(scale);
    }
    if (const auto radius = textMap(json.value("radius", Json())))
        for (const auto& [name, value] : *radius)
            theme.radius[name] = value;
    if (const auto shadow = textMap(json.value("shadow", Json())))
        for (const auto& [name, value] : *shadow)
            theme.shadow[name] = value;
    if (const auto surface = themeText(json, "surface"))
        theme.surface = *surface;
    if (const auto font = json.find("font"); font != json.end() && font->is_object())
        readFont(theme, *font, files);
    return theme;
}

QString DesignTheme::cssVariables() const
{
    QString css = QStringLiteral(":root{");
    const auto declare = [&css](const QString& name, const QString& value) {
        if (!value.isEmpty() && isSafe(value))
            css += QStringLiteral("--") + name + u':' + value + u';';
    };
    for (const auto& [name, scale] : colors) {
        if (!isToken(name))
            continue;
        for (const auto& [step, value] : scale)
            if (isToken(step))
                declare(QStringLiteral("color-") + name + u'-' + step, value);
    }
    for (const auto& [name, value] : radius)
        if (isToken(name))
            declare(QStringLiteral("radius-") + name, value);
    for (const auto& [name, value] : shadow)
        if (isToken(name))
            declare(QStringLiteral("shadow-") + name, value);
    declare(QStringLiteral("font-sans"), fontStack(fontSans));
    if (fontDisplay && !fontDisplay->isEmpty())
        declare(QStringLiteral("font-display"), fontStack(*fontDisplay));
    if (fontMono && !fontMono->isEmpty())
        declare(QStringLiteral("font-mono"), fontStack(*fontMono));
    declare(QStringLiteral("surface"), surface);
    return css + u'}';
}

QString DesignTheme::tailwindConfigScript() const
{
    Json families {{"sans", themeFamilies(fontSans)}};
    if (fontDisplay && !fontDisplay->isEmpty())
        families["display"] = themeFamilies(*fontDisplay);
    if (fontMono && !fontMono->isEmpty())
        families["mono"] = themeFamilies(*fontMono);
    Json palette = Json::object();
    for (const auto& [name, scale] : colors)
        palette[name.toStdString()] = themeObject(scale);
    const Json config {{"theme",
                        {{"extend",
                          {{"colors", palette},
                           {"fontFamily", families},
                           {"borderRadius", themeObject(radius)},
                           {"boxShadow", themeObject(shadow)}}}}}};
    const QString json = QString::fromUtf8(escapingSlashes(dumpJson(config))).replace(u'<', QStringLiteral("\\u003c"));
    return QStringLiteral("<script>tailwind.config = ") + json + QStringLiteral(";</script>");
}

QString DesignTheme::fontLinks() const
{
    QString links = QStringLiteral("<link rel=\"preconnect\" href=\"") + stylesheetOrigin
        + QStringLiteral("\"/><link rel=\"preconnect\" href=\"") + fontFileOrigin + QStringLiteral("\" crossorigin/>");
    for (const QString& href : googleHrefs)
        links += QStringLiteral("<link href=\"") + href + QStringLiteral("\" rel=\"stylesheet\"/>");
    return links;
}

QString DesignTheme::fontFacesCSS() const
{
    QStringList rules;
    for (const CustomFontFace& face : faces)
        rules.append(QStringLiteral("@font-face{font-family:") + jsonString(face.family) + QStringLiteral(";src:url(\"")
                     + face.dataURL + QStringLiteral("\") format(") + jsonString(face.format)
                     + QStringLiteral(");font-weight:") + face.weight.value_or(QStringLiteral("normal"))
                     + QStringLiteral(";font-style:") + face.style.value_or(QStringLiteral("normal"))
                     + QStringLiteral(";font-display:swap}"));
    return rules.join(u'\n');
}

QString DesignTheme::fontCSS() const
{
    return fontStack(fontSans);
}

QString DesignTheme::jsonString(const QString& text)
{
    return QString::fromUtf8(escapingSlashes(QByteArray::fromStdString(Json(text.toStdString()).dump())));
}

} // namespace mirovanti
