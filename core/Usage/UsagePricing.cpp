/*
 * Prices a usage event with the first table row that fits its provider, input size and model. load
 * reads the table from a JSON file and falls back to one without rows, so a broken file leaves
 * events unpriced. cost then weighs the event's counts with the row's rates, following how the
 * provider counts cached input.
 */
#include "core/Usage/UsagePricing.h"

#include "core/Foundation/Json.h"

#include <QFile>
#include <algorithm>

namespace mirovanti {

UsagePricing::Rate UsagePricing::Rate::fromJson(const JsonDecoder& d)
{
    const KeyedDecoder k = d.keyed();
    Rate rate;
    rate.provider = k.decode<QString>("provider");
    const QString pattern = k.decode<QString>("pattern");
    rate.pattern = QRegularExpression(pattern);
    // A bad pattern fails the whole table here, where it can be named, and not later in cost as a
    // row that matches nothing.
    if (!rate.pattern.isValid())
        k.at("pattern").fail(DecodeError::Kind::DataCorrupted, QStringLiteral("Not a regular expression: ") + pattern);
    rate.maxInput = k.decodeIfPresent<qint64>("maxInput");
    rate.input = k.decode<double>("input");
    rate.output = k.decode<double>("output");
    rate.read = k.decode<double>("read");
    rate.write5m = k.decode<double>("write5m");
    rate.write1h = k.decode<double>("write1h");
    return rate;
}

UsagePricing UsagePricing::fromJson(const JsonDecoder& d)
{
    const KeyedDecoder k = d.keyed();
    UsagePricing table;
    table.version = k.decode<QString>("version");
    table.usdPerCredit = k.decode<double>("usdPerCredit");
    table.models = k.decode<std::vector<Rate>>("models");
    return table;
}

UsagePricing UsagePricing::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    try {
        const Json json = parseJson(file.readAll());
        return fromJson(JsonDecoder(json));
    } catch (const DecodeError&) {
        return {};
    }
}

const UsagePricing& UsagePricing::shared()
{
    // A function-local static: the first user loads it, later ones wait.
    static const UsagePricing table = load(QStringLiteral(":/resources/pricing.json"));
    return table;
}

std::optional<UsagePricing::Cost> UsagePricing::cost(const UsageEvent& event) const
{
    QString key = event.model;
    // Claude names a version "4.5" as often as "4-5"; the patterns use dashes.
    if (event.provider == QLatin1String("claude"))
        key.replace(QLatin1Char('.'), QLatin1Char('-'));
    // The order of rows matters. A row with maxInput 1000 takes an input of 1000 but not 1001, so
    // it must stand before an untiered row for the same model.
    const auto rate = std::find_if(models.begin(), models.end(), [&](const Rate& row) {
        return row.provider == event.provider && (!row.maxInput || event.input <= *row.maxInput)
            && row.pattern.match(key).hasMatch();
    });
    if (rate == models.end())
        return std::nullopt;
    const double input = double(event.input);
    const double output = double(event.output);
    const double cacheRead = double(event.cacheRead);
    const double uncached = double(std::max<qint64>(0, event.input - event.cacheRead));
    Cost cost;
    if (event.provider == QLatin1String("codex")) {
        // Input includes the cached tokens; writes are part of the uncached input.
        const double writeExtra = rate->write5m - rate->input;
        // Written tokens are already charged at the input rate within uncached, so only the
        // surcharge is added. With input at 2 and writes at 2.5, 200 uncached tokens of which 100
        // were written give 400 + 50.
        cost.usd = rate->input * uncached + rate->read * cacheRead + rate->output * output
            + writeExtra * double(event.cacheWrite);
        // With writes unreported, the dearest case is that all uncached input was written to the
        // cache.
        cost.upper = event.writesKnown ? cost.usd : cost.usd + writeExtra * uncached;
    } else if (event.provider == QLatin1String("gemini")) {
        cost.usd = rate->input * uncached + rate->read * cacheRead + rate->output * output;
        cost.upper = cost.usd;
    } else {
        // Input excludes cache reads and writes, which are priced on their own.
        const double unknown = double(std::max<qint64>(0, event.cacheWrite - event.cache5m - event.cache1h));
        // Writes of unknown lifetime are charged at the five-minute rate here, and upper adds the
        // difference to the one-hour rate. Of 100 writes with 30 for one hour and 50 for five
        // minutes, 20 are unknown.
        cost.usd = rate->input * input + rate->output * output + rate->read * cacheRead
            + rate->write5m * (double(event.cache5m) + unknown) + rate->write1h * double(event.cache1h);
        cost.upper = cost.usd + (rate->write1h - rate->write5m) * unknown;
    }
    cost.savings = (rate->input - rate->read) * cacheRead;
    cost.usd /= 1'000'000;
    cost.upper /= 1'000'000;
    cost.savings /= 1'000'000;
    return cost;
}

} // namespace mirovanti
