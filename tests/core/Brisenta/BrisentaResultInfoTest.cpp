/*
 * Checks how the figures of a result line are read from JSON, and that an error carries its
 * message unchanged.
 */
#include "core/Brisenta/BrisentaError.h"
#include "core/Brisenta/BrisentaResultInfo.h"

#include <gtest/gtest.h>

using namespace mirovanti;

TEST(BrisentaResultInfo, ReadsNumbersAndLeavesTheRestAbsent)
{
    struct Case {
        const char* line;
        BrisentaResultInfo expected;
    };
    // Each field is read by itself and only from a JSON number: "4" and null are absent, while a
    // cost of 0 is present. 18446744073709551615 is 2^64 - 1, too large for a signed 64-bit
    // integer, and counts as absent too. The type member is not required, and an array gives an
    // empty result.
    const Case cases[] = {
        {R"({"type":"result","total_cost_usd":0.25,"num_turns":3,"duration_ms":1200})", {0.25, 3, 1200, 0}},
        {R"({"type":"result","num_turns":2})", {std::nullopt, 2, std::nullopt, 0}},
        {R"({"total_cost_usd":"1.0","num_turns":"4","duration_ms":null})", {}},
        {R"({"total_cost_usd":0,"duration_ms":18446744073709551615})", {0.0, std::nullopt, std::nullopt, 0}},
        {R"([1,2])", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BrisentaResultInfo::fromResultLine(Json::parse(c.line)), c.expected) << c.line;
}

TEST(BrisentaError, DescriptionIsTheMessageExactly)
{
    const BrisentaError error(QStringLiteral("couldn't start claude: No such file"));
    EXPECT_EQ(error.message(), QStringLiteral("couldn't start claude: No such file"));
    EXPECT_STREQ(error.what(), "couldn't start claude: No such file");
}
