/*
 * Matches a reply against the sites the agent's steps used. find walks the steps in order, takes
 * each host's pattern from the caller's map or compiles it there, and returns a citation for each
 * host the text names. The map belongs to the caller, so later calls with the same map skip the
 * compiling.
 */
#include "app/Views/BrowserActivity/BrowserCites.h"

#include <QSet>

namespace mirovanti {

QRegularExpression BrowserCites::pattern(const QString& host)
{
    // Unicode word characters: a letter of any script next to the host makes it part of a longer word.
    return QRegularExpression(QStringLiteral("(?<![\\w.@-])") + QRegularExpression::escape(host.toLower())
                                  + QStringLiteral("(?![\\w.-])"),
                              QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
}

std::vector<BrowserCitation> BrowserCites::find(const QString& text,
                                                const std::vector<BrowserAgentActivity::Step>& steps, Patterns& patterns)
{
    std::vector<BrowserCitation> citations;
    QSet<QString> claimed;
    for (const BrowserAgentActivity::Step& step : steps) {
        if (!step.ok || !step.tabID || step.host.isEmpty())
            continue;
        const QString key = step.host.toLower();
        auto compiled = patterns.find(key);
        if (compiled == patterns.end())
            compiled = patterns.insert(key, pattern(step.host));
        const bool named = compiled->match(text).hasMatch()
                           || (step.url && !step.url->isEmpty() && text.contains(*step.url, Qt::CaseSensitive));
        // A host is claimed only once it is named, so a later step on the same host can still
        // match by its own address.
        if (!named || claimed.contains(key))
            continue;
        claimed.insert(key);
        citations.push_back({step.host, *step.tabID});
    }
    return citations;
}

} // namespace mirovanti
