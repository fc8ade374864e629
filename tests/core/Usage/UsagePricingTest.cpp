/*
 * Checks how a pricing table turns one usage event into a dollar cost, an upper bound and the
 * savings from cache reads. The first tests parse the small table below and compare results with
 * sums built from its rates; the later ones load files from disk or use the shared table. A cost
 * is an optional, so an event that matches no row gets no price rather than a price of zero.
 */
#include "core/Usage/UsagePricing.h"
#include "core/Foundation/Json.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

UsagePricing pricingTable(const char* json)
{
    return UsagePricing::fromJson(JsonDecoder(Json::parse(json)));
}

// Rates are dollars per million tokens. Row order matters: two claude rows share a pattern, and
// the one with maxInput must come first, because the other has no limit and would take every
// matching event.
const char* const pricingRows = R"({"version":"t","usdPerCredit":0.005,"models":[
  {"provider":"claude","pattern":"sonnet-4-5","maxInput":1000,"input":3,"output":15,"read":0.3,"write5m":3.75,"write1h":6},
  {"provider":"claude","pattern":"sonnet-4-5","input":6,"output":22.5,"read":0.6,"write5m":7.5,"write1h":12},
  {"provider":"codex","pattern":"gpt-5","input":1.25,"output":10,"read":0.125,"write5m":2.5,"write1h":2.5},
  {"provider":"gemini","pattern":"^gemini-2.5-pro$","input":1.25,"output":10,"read":0.125,"write5m":5,"write1h":5}
]})";

UsageEvent pricedEvent(const QString& provider, const QString& model, qint64 input)
{
    UsageEvent event;
    event.provider = provider;
    event.model = model;
    event.input = input;
    return event;
}

} // namespace

TEST(UsagePricing, TiersAreTriedInOrderByInput)
{
    const UsagePricing table = pricingTable(pricingRows);
    // The limit is inclusive: 1000 tokens cost 3 * 1000 / 1e6 = 0.003 dollars. One token more
    // moves the whole event, not just the excess, to the second row, for 0.006006.
    const auto atLimit = table.cost(pricedEvent("claude", "claude-sonnet-4-5", 1000));
    const auto above = table.cost(pricedEvent("claude", "claude-sonnet-4-5", 1001));
    ASSERT_TRUE(atLimit && above);
    EXPECT_DOUBLE_EQ(atLimit->usd, 3.0 * 1000 / 1e6);
    EXPECT_DOUBLE_EQ(above->usd, 6.0 * 1001 / 1e6);
}

TEST(UsagePricing, ClaudeDotsReadAsDashesOthersKeepThem)
{
    const UsagePricing table = pricingTable(pricingRows);
    EXPECT_TRUE(table.cost(pricedEvent("claude", "claude-sonnet-4.5", 1)));
    EXPECT_TRUE(table.cost(pricedEvent("gemini", "gemini-2.5-pro", 1)));
    // Provider names are compared with case, so this finds no row although the model would match;
    // o3 fails on the pattern instead.
    EXPECT_FALSE(table.cost(pricedEvent("Claude", "claude-sonnet-4-5", 1)));
    EXPECT_FALSE(table.cost(pricedEvent("codex", "o3", 1)));
}

TEST(UsagePricing, ClaudeWritesOfUnknownLifetimeWidenTheRange)
{
    const UsagePricing table = pricingTable(pricingRows);
    UsageEvent event = pricedEvent("claude", "claude-sonnet-4-5", 100);
    event.output = 10;
    event.cacheRead = 2000;
    // Of the 1000 written tokens, 300 + 200 have a known lifetime and 500 do not. usd charges
    // those 500 at the 5-minute rate, giving 5250 / 1e6 dollars; upper charges them at the 1-hour
    // rate, which adds 2.25 * 500 for 6375 / 1e6.
    event.cacheWrite = 1000;
    event.cache5m = 300;
    event.cache1h = 200;
    const auto cost = table.cost(event);
    ASSERT_TRUE(cost);
    const double base = 3.0 * 100 + 15.0 * 10 + 0.3 * 2000 + 6.0 * 200;
    EXPECT_DOUBLE_EQ(cost->usd, (base + 3.75 * 800) / 1e6);
    EXPECT_DOUBLE_EQ(cost->upper, (base + 3.75 * 800 + (6.0 - 3.75) * 500) / 1e6);
    EXPECT_DOUBLE_EQ(cost->savings, (3.0 - 0.3) * 2000 / 1e6);
}

TEST(UsagePricing, CodexUnreportedWritesAndGeminiIgnoresWrites)
{
    const UsagePricing table = pricingTable(pricingRows);
    UsageEvent codex = pricedEvent("codex", "gpt-5-codex", 1000);
    // Input includes the cached reads, so only 1000 - 400 = 600 tokens pay the full rate. Until
    // writesKnown is set those 600 may also have been cache writes, and upper adds (2.5 - 1.25) *
    // 600.
    codex.cacheRead = 400;
    codex.output = 100;
    const auto unknown = table.cost(codex);
    ASSERT_TRUE(unknown);
    EXPECT_DOUBLE_EQ(unknown->usd, (1.25 * 600 + 0.125 * 400 + 10.0 * 100) / 1e6);
    EXPECT_DOUBLE_EQ(unknown->upper - unknown->usd, (2.5 - 1.25) * 600 / 1e6);
    codex.writesKnown = true;
    const auto known = table.cost(codex);
    EXPECT_DOUBLE_EQ(known->upper, known->usd);

    UsageEvent gemini = pricedEvent("gemini", "gemini-2.5-pro", 1000);
    gemini.cacheRead = 400;
    const auto plain = table.cost(gemini);
    gemini.cacheWrite = 5000;
    const auto withWrites = table.cost(gemini);
    EXPECT_EQ(plain, withWrites);
    EXPECT_DOUBLE_EQ(withWrites->usd, withWrites->upper);
}

TEST(UsagePricing, MissingOrBrokenFilesPriceNothing)
{
    QTemporaryDir folder;
    const QString broken = folder.filePath("pricing.json");
    // Each text fails differently: cut-off JSON, no usdPerCredit, and a pattern that is no valid
    // regular expression. One bad row voids the whole table.
    for (const QByteArray& text :
        { QByteArray("{"), QByteArray(R"({"version":"x","models":[]})"),
            QByteArray(
                R"({"version":"x","usdPerCredit":1,"models":[{"provider":"claude","pattern":"(","input":1,"output":1,"read":1,"write5m":1,"write1h":1}]})") }) {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        const UsagePricing table = UsagePricing::load(broken);
        EXPECT_EQ(table.version, "unavailable") << text.constData();
        EXPECT_TRUE(table.models.empty());
    }
    EXPECT_EQ(UsagePricing::load(folder.filePath("absent.json")).version, "unavailable");
    // An empty model list is accepted once usdPerCredit is present; it just matches nothing.
    EXPECT_FALSE(
        pricingTable(R"({"version":"x","usdPerCredit":1,"models":[]})").cost(pricedEvent("claude", "opus", 1)));
}

TEST(UsagePricing, TheShippedTablePricesTheThreeEngines)
{
    const UsagePricing& table = UsagePricing::shared();
    EXPECT_NE(table.version, "unavailable");
    for (const auto& [provider, model] :
        { std::pair { "claude", "claude-opus-4-5-20251101" }, { "claude", "claude-sonnet-4.5" },
            { "claude", "claude-haiku-4-5" }, { "codex", "gpt-5-codex" }, { "codex", "gpt-5.1-codex-mini" },
            { "gemini", "gemini-2.5-pro" }, { "gemini", "gemini-2.5-flash" }, { "gemini", "gemini-3-pro-preview" } }) {
        UsageEvent event = pricedEvent(provider, model, 1'000'000);
        const auto cost = table.cost(event);
        ASSERT_TRUE(cost) << provider << " " << model;
        EXPECT_GT(cost->usd, 0) << model;
    }
    EXPECT_FALSE(table.cost(pricedEvent("claude", "unknown", 1)));
}
