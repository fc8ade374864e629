/*
 * Checks that a compaction record survives the trip to JSON and back, and which malformed JSON
 * still gives a record.
 */
#include "core/Harness/TranscriptCompaction.h"

#include <gtest/gtest.h>

using namespace mirovanti;

TEST(TranscriptCompaction, WireFormCarriesSecondsSince1970)
{
    // A quarter of a second has an exact binary form, so the time can be compared for equality
    // after the round trip.
    const TranscriptCompaction record {.archivedCount = 380, .archivedUserTurns = 190, .archivedToolCalls = 12,
                                       .archivedBytes = 90000, .summary = "Fix the parser",
                                       .compactedAt = fromUnixSeconds(1700000000.25), .generation = 2};
    const Json wire = record.wireObject();
    EXPECT_EQ(wire, Json::parse(R"({"archivedCount":380,"archivedUserTurns":190,"archivedToolCalls":12,
        "archivedBytes":90000,"summary":"Fix the parser","compactedAt":1700000000.25,"generation":2})"));
    EXPECT_EQ(TranscriptCompaction::fromWire(wire), record);
}

TEST(TranscriptCompaction, WireReadingIsLenientExceptForTheCount)
{
    // Fields that are absent or of the wrong type take their defaults, with the time at 0 seconds.
    // A fractional count is cut, so 5.9 gives 5, but a count that is missing or a string refuses
    // the whole record.
    const TranscriptCompaction bare {.archivedCount = 5, .compactedAt = fromUnixSeconds(0)};
    const struct {
        const char* wire;
        std::optional<TranscriptCompaction> record;
    } cases[] = {
        {R"({"archivedCount":5})", bare},
        {R"({"archivedCount":5.9,"summary":7,"generation":"2","compactedAt":"today"})", bare},
        {R"({"archivedCount":"5"})", std::nullopt},
        {R"({"summary":"no count"})", std::nullopt},
        {R"([{"archivedCount":5}])", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TranscriptCompaction::fromWire(Json::parse(c.wire)), c.record) << c.wire;
}
