/*
 * Checks the JSON line parser against the library parser over two tables of texts, one that both
 * must accept with equal results and one that both must refuse. Later tests cover what the
 * comparison cannot: a NUL byte inside the text, where the two disagree, and the nesting cap. A
 * refusal must surface as a DecodeError.
 */
#include "core/Harness/CLIEvents/JsonLineParser.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// The library parser is the reference: the same texts are accepted, with
// the same values and the same number kinds.
TEST(JsonLineParser, AcceptsWhatTheLibraryParserAccepts)
{
    const char* texts[] = {
        R"({"a":1,"b":[true,false,null],"c":{"d":"e"}})",
        " \t\r\n{ \"a\" : [ ] , \"b\" : { } } \n",
        R"("top-level string")",
        "0",
        "-0",
        "-0.0",
        "12",
        "-12",
        "18446744073709551615",
        "18446744073709551616",
        "-9223372036854775808",
        "-9223372036854775809",
        "1.5e-3",
        "1E+2",
        "1e-400",
        "123456789012345678901234567890",
        R"(["\"\\\/\b\f\n\r\t"])",
        R"(["\u00e9\u20ac\ud83d\ude00\u0000"])",
        "[\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"]",
        R"({"k":1,"k":2})",
        "\xEF\xBB\xBF[1]",
        "true",
        "null",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const Json expected = Json::parse(text);
        const Json parsed = parseJsonLine(QByteArrayView(text, qstrlen(text)));
        EXPECT_EQ(parsed.dump(), expected.dump());
        // The dump alone cannot tell 12 held as signed from 12 held as unsigned, so the type is
        // compared too.
        EXPECT_EQ(parsed.type(), expected.type());
    }
}

TEST(JsonLineParser, RefusesWhatTheLibraryParserRefuses)
{
    const char* texts[] = {
        "",
        " ",
        "{",
        "{\"a\"}",
        "{\"a\":}",
        "{\"a\":1,}",
        "[1,]",
        "[1 2]",
        "01",
        "-",
        "1.",
        ".5",
        "+1",
        "1e",
        "1e400",
        "-1e400",
        "NaN",
        "tru",
        "nul",
        "'a'",
        "\"unterminated",
        "\"tab\there\"",
        R"("\x")",
        R"("\u12")",
        R"("\ud800")",
        R"("\ude00")",
        R"("\ud800\u0041")",
        "\"\xC0\xAF\"",
        "\"\xED\xA0\x80\"",
        "\"\xF4\x90\x80\x80\"",
        "\"\xE2\x82\"",
        "\"\x80\"",
        "{} {}",
        "[1]x",
        "\xEF\xBB[1]",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        // Proves the entry against the reference first, so a text that the library accepts cannot
        // sit in this table unnoticed.
        EXPECT_FALSE(Json::accept(text));
        try {
            (void)parseJsonLine(QByteArrayView(text, qstrlen(text)));
            ADD_FAILURE() << "accepted";
        } catch (const DecodeError& e) {
            EXPECT_EQ(e.kind(), DecodeError::Kind::DataCorrupted);
            EXPECT_TRUE(e.codingPath().isEmpty());
        }
    }
}

TEST(JsonLineParser, ANulByteIsNotTheEndOfTheText)
{
    // The library parser stops at a NUL byte; JSON does not.
    EXPECT_TRUE(Json::accept(std::string("{}\0x", 4)));
    // The explicit length 4 keeps the NUL and the x; without it the literal would end after the
    // braces and parse.
    EXPECT_THROW(parseJsonLine(QByteArray("{}\0x", 4)), DecodeError);
    EXPECT_EQ(parseJsonLine(R"(["\u0000"])"), Json::array({std::string(1, '\0')}));
}

TEST(JsonLineParser, NestingIsCappedAtTheLimit)
{
    // A depth of 3 gives [[[]]], so the brackets always balance and only the depth can cause a
    // refusal.
    const auto nested = [](int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
    EXPECT_NO_THROW(parseJsonLine(nested(kJsonLineMaxDepth)));
    EXPECT_THROW(parseJsonLine(nested(kJsonLineMaxDepth + 1)), DecodeError);
    EXPECT_THROW(parseJsonLine(QByteArray(1000000, '{')), DecodeError);
}

} // namespace
