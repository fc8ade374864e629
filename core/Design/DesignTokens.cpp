#include "core/Design/DesignTokens.h"

#include "core/Foundation/Json.h"

namespace mirovanti::DesignTokens {

namespace {

Json tokenNames(const QStringList& names)
{
    Json list = Json::array();
    for (const QString& name : names)
        list.push_back(name.toStdString());
    return list;
}

template<typename Map> Json tokenObject(const Map& map)
{
    Json object = Json::object();
    for (const auto& [key, value] : map)
        object[key.toStdString()] = value;
    return object;
}

} // namespace

QString tokensJSON(const DesignTheme& theme)
{
    Json colors = Json::object();
    for (const auto& [name, scale] : theme.colors)
        colors[name.toStdString()] = tokenObject(scale);
    Json fonts {{"sans", tokenNames(theme.fontSans)}};
    if (theme.fontDisplay && !theme.fontDisplay->isEmpty())
        fonts["display"] = tokenNames(*theme.fontDisplay);
    if (theme.fontMono && !theme.fontMono->isEmpty())
        fonts["mono"] = tokenNames(*theme.fontMono);
    const Json tokens {{"colors", colors},
                       {"fonts", fonts},
                       {"radius", tokenObject(theme.radius)},
                       {"shadow", tokenObject(theme.shadow)},
                       {"surface", theme.surface.toStdString()}};
    return QString::fromUtf8(dumpJsonPretty(tokens));
}

QString tailwindConfig(const DesignTheme& theme)
{
    static const QString opening = QStringLiteral("<script>tailwind.config = ");
    static const QString closing = QStringLiteral(";</script>");
    const QString script = theme.tailwindConfigScript();
    if (!script.startsWith(opening) || !script.endsWith(closing) || script.size() < opening.size() + closing.size())
        return QStringLiteral("{}");
    const QString object = script.mid(opening.size(), script.size() - opening.size() - closing.size());
    const Json json = Json::parse(object.toStdString(), nullptr, false);
    return json.is_discarded() ? object : QString::fromUtf8(dumpJsonPretty(json));
}

} // namespace mirovanti::DesignTokens
