#pragma once

#include "core/Foundation/EnumNames.h"

#include <QString>
#include <QUrl>
#include <optional>

namespace mirovanti {

// Where address-bar text that is no address is searched, and the home page a
// new browser tab opens.
enum class SearchEngine { google, duckduckgo, bing, brave };

template <>
struct EnumNames<SearchEngine> {
    static constexpr std::pair<SearchEngine, const char*> table[] = {
        {SearchEngine::google, "google"}, {SearchEngine::duckduckgo, "duckduckgo"},
        {SearchEngine::bing, "bing"},     {SearchEngine::brave, "brave"}};
};

inline QString searchHost(SearchEngine engine)
{
    switch (engine) {
    case SearchEngine::duckduckgo: return QStringLiteral("duckduckgo.com");
    case SearchEngine::bing: return QStringLiteral("www.bing.com");
    case SearchEngine::brave: return QStringLiteral("search.brave.com");
    case SearchEngine::google: break;
    }
    return QStringLiteral("www.google.com");
}

// The engine's name as the settings and the address suggestions show it.
inline QString displayName(SearchEngine engine)
{
    switch (engine) {
    case SearchEngine::duckduckgo: return QStringLiteral("DuckDuckGo");
    case SearchEngine::bing: return QStringLiteral("Bing");
    case SearchEngine::brave: return QStringLiteral("Brave");
    case SearchEngine::google: break;
    }
    return QStringLiteral("Google");
}

inline QString homePage(SearchEngine engine) { return QStringLiteral("https://%1/").arg(searchHost(engine)); }

// A stored engine name; any name that is no engine means Google.
inline QString homePage(const QString& engineName)
{
    return homePage(enumFromString<SearchEngine>(engineName).value_or(SearchEngine::google));
}

// The engine's search page for the query, always over https with the query in
// `q`; none when the text forms no valid address.
inline std::optional<QUrl> searchURL(SearchEngine engine, const QString& query)
{
    // A form value: everything but unreserved characters is encoded, so "AT&T"
    // and "c++" are searched as typed rather than read as more of the query.
    const QByteArray encoded = QUrl::toPercentEncoding(query);
    const QString path = engine == SearchEngine::duckduckgo ? QStringLiteral("/?q=") : QStringLiteral("/search?q=");
    const QUrl url(QStringLiteral("https://") + searchHost(engine) + path + QString::fromLatin1(encoded),
                   QUrl::StrictMode);
    return url.isValid() ? std::optional(url) : std::nullopt;
}

} // namespace mirovanti
