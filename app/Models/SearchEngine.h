#pragma once

#include "Foundation/EnumNames.h"

#include <QString>

namespace mirovanti {

// The search engine whose home page a new browser tab opens.
enum class SearchEngine { Google, Duckduckgo, Bing, Brave };

template <>
struct EnumNames<SearchEngine> {
    static constexpr std::pair<SearchEngine, const char*> table[] = {
        {SearchEngine::Google, "google"}, {SearchEngine::Duckduckgo, "duckduckgo"},
        {SearchEngine::Bing, "bing"},     {SearchEngine::Brave, "brave"}};
};

inline QString homePage(SearchEngine engine)
{
    switch (engine) {
    case SearchEngine::Duckduckgo: return QStringLiteral("https://duckduckgo.com/");
    case SearchEngine::Bing: return QStringLiteral("https://www.bing.com/");
    case SearchEngine::Brave: return QStringLiteral("https://search.brave.com/");
    case SearchEngine::Google: break;
    }
    return QStringLiteral("https://www.google.com/");
}

// A stored engine name; any name that is no engine means Google.
inline QString homePage(const QString& engineName)
{
    return homePage(enumFromString<SearchEngine>(engineName).value_or(SearchEngine::Google));
}

} // namespace mirovanti
