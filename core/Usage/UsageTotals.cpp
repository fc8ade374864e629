/*
 * Sums usage events into token, request and money counters, counting the tokens even when no price
 * is known, and formats the money so that a sum missing some usage carries an N/A mark.
 */
#include "core/Usage/UsageTotals.h"

#include "core/Usage/UsageEvent.h"

namespace mirovanti {

void UsageTotals::add(const UsageEvent& event)
{
    add(event, UsagePricing::shared().cost(event));
}

void UsageTotals::add(const UsageEvent& event, const std::optional<UsagePricing::Cost>& cost)
{
    ++requests;
    input += event.input;
    output += event.output;
    cacheRead += event.cacheRead;
    cacheWrite += event.cacheWrite;
    // Claude's input excludes the cached tokens; the others' includes them.
    inputIncludingCache += event.input;
    // With 100 input and 900 cache-read tokens, claude adds 1000 here, the others 100.
    if (event.provider == QLatin1String("claude"))
        inputIncludingCache += event.cacheRead + event.cacheWrite;
    if (cost) {
        usd += cost->usd;
        upper += cost->upper;
        savings += cost->savings;
    } else {
        ++unpriced;
    }
}

bool UsageTotals::allUnpriced() const
{
    // partial() keeps a fresh total, where both counts are 0, from reading as N/A.
    return partial() && unpriced == requests;
}

QString UsageTotals::money() const
{
    if (allUnpriced())
        return QStringLiteral("N/A");
    return QString::asprintf("$%.2f", usd) + (partial() ? QStringLiteral(" + N/A") : QString());
}

QString UsageTotals::detailedMoney() const
{
    if (allUnpriced())
        return QStringLiteral("N/A");
    QString text = QString::asprintf("$%.4f", usd);
    // Half the last printed digit: a gap of 0.00004 shows no range.
    if (upper - usd > 0.00005)
        text += QString::asprintf(" – $%.4f", upper);
    return text + (partial() ? QStringLiteral(" + N/A") : QString());
}

} // namespace mirovanti
