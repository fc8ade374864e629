#pragma once

#include "Foundation/EnumNames.h"

#include <QString>

namespace mirovanti {

// The search engine whose home page a new browser tab opens.
enum class SearchEngine { google, duckduckgo, bing, brave };

template <>
struct EnumNames<SearchEngine> {
    static constexpr std::pair<SearchEngine, const char*> table[] = {
        {SearchEngine::google, "google"}, {SearchEngine::duckduckgo, "duckduckgo"},
        {SearchEngine::bing, "bing"},     {SearchEngine::brave, "brave"}};
};

inline QString homePage(SearchEngine engine)
{
    switch (engine) {
    case SearchEngine::duckduckgo: return QStringLiteral("https://duckduckgo.com/");
    case SearchEngine::bing: return QStringLiteral("https://www.bing.com/");
    case SearchEngine::brave: return QStringLiteral("https://search.brave.com/");
    case SearchEngine::google: break;
    }
    return QStringLiteral("https://www.google.com/");
}

// A stored engine name; any name that is no engine means Google.
inline QString homePage(const QString& engineName)
{
    return homePage(enumFromString<SearchEngine>(engineName).value_or(SearchEngine::google));
}

} // namespace mirovanti
