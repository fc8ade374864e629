/*
 * Checks how one transcript line is turned into the texts that describe an event. A table pairs a
 * source and a block index with a line and the payload and result expected from it; the raw text
 * and the error flag are checked for every row. A second test covers the conversion of single JSON
 * values to text, whose indented form the table's expectations also show.
 */
#include "core/Trajectory/TrajectoryDetail.h"

#include <gtest/gtest.h>

using namespace mirovanti;
using Source = TrajectoryEvent::Source;

TEST(TrajectoryDetail, TextsOfEachSourceFromTheirLine)
{
    // Objects come out with two-space indents and sorted keys, so "n" precedes "type" although the
    // line has them the other way round. A missing block, such as index 3 of an empty array, gives
    // an empty text. For a result, stdout and stderr are joined by a line feed; when both are
    // empty the whole toolUseResult is shown, and not the message's "x".
    const struct {
        Source source;
        int block;
        const char* line;
        const char* payload;
        const char* result;
    } cases[] = {
        { Source::user, 0, R"({"type":"user","message":{"content":"A prompt"}})", "A prompt", "" },
        { Source::assistant, 1, R"({"message":{"content":[{"type":"text","text":"a"},{"type":"text","text":"b"}]}})",
            "b", "" },
        { Source::user, 0, R"({"message":{"content":[{"type":"other","n":1}]}})",
            "{\n  \"n\": 1,\n  \"type\": \"other\"\n}", "" },
        { Source::thinking, 0, R"({"message":{"content":[{"type":"thinking"}]}})", "", "" },
        { Source::thinking, 0, R"({"message":{"content":[{"type":"thinking","thinking":"hmm"}]}})", "hmm", "" },
        { Source::tool, 0, R"({"message":{"content":[{"type":"tool_use","input":{"path":"/a/b","b":[1]}}]}})",
            "{\n  \"b\": [\n    1\n  ],\n  \"path\": \"/a/b\"\n}", "" },
        { Source::tool, 3, R"({"message":{"content":[]}})", "", "" },
        { Source::system, 0, R"({"type":"system","content":"Compacted"})", "Compacted", "" },
        { Source::system, 0, R"({"type":"system","content":7})", "{\n  \"content\": 7,\n  \"type\": \"system\"\n}",
            "" },
        { Source::context, 0, R"({"type":"attachment","attachment":{"type":"skills"}})", "{\n  \"type\": \"skills\"\n}",
            "" },
        { Source::context, 0, R"({"type":"attachment"})", "", "" },
        { Source::meta, 0, R"({"type":"mode","mode":"plan"})", "{\n  \"mode\": \"plan\",\n  \"type\": \"mode\"\n}",
            "" },
        { Source::result, 0,
            R"({"toolUseResult":{"stdout":"out","stderr":"err"},"message":{"content":[{"content":"x"}]}})", "",
            "out\nerr" },
        { Source::result, 0, R"({"toolUseResult":{"stdout":"","stderr":""},"message":{"content":[{"content":"x"}]}})",
            "", "{\n  \"stderr\": \"\",\n  \"stdout\": \"\"\n}" },
        { Source::result, 0, R"({"message":{"content":[{"content":"plain"}]}})", "", "plain" },
        { Source::result, 0, R"({"message":{"content":[{"content":[{"text":"a"}]}]}})", "",
            "[\n  {\n    \"text\": \"a\"\n  }\n]" },
        { Source::user, 0, "not json", "", "" },
    };
    for (const auto& c : cases) {
        TrajectoryEvent event;
        event.source = c.source;
        event.blockIndex = c.block;
        // Set for every row, even those whose line says nothing of an error, which shows that the
        // flag is taken from the event and not from the line.
        event.isError = true;
        const TrajectoryDetail detail = TrajectoryDetail::of(event, QString::fromUtf8(c.line));
        EXPECT_EQ(detail.payload, QString::fromUtf8(c.payload)) << c.line;
        EXPECT_EQ(detail.result, QString::fromUtf8(c.result)) << c.line;
        // The raw text is the line unchanged, also where it is not JSON and the other two texts
        // are empty.
        EXPECT_EQ(detail.raw, QString::fromUtf8(c.line));
        EXPECT_TRUE(detail.isError);
    }
}

TEST(TrajectoryDetail, PrettyValues)
{
    const Json values = Json::parse(R"([null, true, 2.5, "text"])");
    // A null pointer stands for a value that is absent and gives no text, whereas a JSON null that
    // is present gives the word. Strings come without their quotes.
    EXPECT_EQ(TrajectoryDetail::pretty(nullptr), "");
    EXPECT_EQ(TrajectoryDetail::pretty(&values[0]), "null");
    EXPECT_EQ(TrajectoryDetail::pretty(&values[1]), "true");
    EXPECT_EQ(TrajectoryDetail::pretty(&values[2]), "2.5");
    EXPECT_EQ(TrajectoryDetail::pretty(&values[3]), "text");
}
