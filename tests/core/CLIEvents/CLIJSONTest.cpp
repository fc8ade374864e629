/*
 * Checks how free-form JSON inside a line is held: numbers become doubles, and an integer that
 * would change on the way fails the line. The first two tests go through CLIEvent::decode and
 * compare the reported path, the third builds CLIJSON values directly, and the last compares null
 * in an optional and in a required place.
 */
#include "tests/core/CLIEvents/LineCases.h"

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Puts a value where the Codex item keeps free-form JSON ("arguments").
QString argumentsDiagnostic(const char* value)
{
    const QByteArray line = QByteArray(R"({"type":"item.started","item":{"id":"1","type":"mcp_tool_call","arguments":)")
        + value + "}}";
    // An accepted line has no diagnostic and yields an empty string, which is what the "" rows
    // compare against.
    return CLIEvent::decode(line).diagnostic.value_or(QString());
}

// An integer passes if converting it to double leaves it unchanged. 2^53 + 1 lies between two
// doubles and would turn into 2^53, so it fails; 2^63 is a power of two and passes despite its
// size.
TEST(CLIJSON, IntegersADoubleCannotHoldFailTheLine)
{
    const struct {
        const char* value;
        const char* diagnostic; // empty: accepted
    } cases[] = {
        {"9007199254740992", ""}, // 2^53
        {"-9007199254740992", ""},
        {"-9223372036854775808", ""}, // -2^63
        {"9223372036854775808", ""}, // 2^63, held exactly
        {"1.5", ""},
        {"1e300", ""},
        {"100000000000000000000000", ""}, // beyond both integer ranges: a double
        {"9007199254740993", "unsupported or malformed value at item.arguments"}, // 2^53 + 1
        {"18446744073709551615", "unsupported or malformed value at item.arguments"}, // 2^64 - 1
        {"-9223372036854775807", "unsupported or malformed value at item.arguments"},
        {"[1,9007199254740993]", "unsupported or malformed value at item.arguments.Index 1"},
        // A broken value inside an object is reported at the object.
        {R"({"a":{"b":9007199254740993}})", "type mismatch at item.arguments"},
        {R"([{"b":9007199254740993}])", "type mismatch at item.arguments.Index 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(argumentsDiagnostic(c.value), QString::fromUtf8(c.diagnostic));
    }
}

TEST(CLIJSON, ObjectsOfValuesNameTheFailingMember)
{
    // A tool input is an object of values; each member is a value of its own.
    const auto line = [](const char* input) {
        // The object closes right after the input, so the input is the only part that varies
        // between the checks.
        return QByteArray(R"({"type":"control_request","request":{"subtype":"can_use_tool","input":)") + input + "}}";
    };
    // The number is the member's own value, so the path reaches n. One level deeper, in the next
    // check, the path still stops at n and the wording changes to a type mismatch.
    EXPECT_EQ(CLIEvent::decode(line(R"({"n":9007199254740993})")).diagnostic,
              QStringLiteral("unsupported or malformed value at request.input.n"));
    EXPECT_EQ(CLIEvent::decode(line(R"({"n":{"m":9007199254740993}})")).diagnostic,
              QStringLiteral("type mismatch at request.input.n"));
    EXPECT_EQ(CLIEvent::decode(line("3")).diagnostic, QStringLiteral("type mismatch at request.input"));
}

TEST(CLIJSON, NumbersAreDoublesAndEqualityIgnoresKeyOrder)
{
    const auto read = [](const char* text) {
        const Json parsed = Json::parse(text);
        return CLIJSON::fromJson(JsonDecoder(parsed));
    };
    // Equality cannot show which form is stored, since 1 and 1.0 compare equal below, so the
    // stored type is checked directly.
    EXPECT_TRUE(read("1").foundation().is_number_float());
    EXPECT_EQ(read("1"), read("1.0"));
    EXPECT_EQ(read(R"({"a":1,"b":[true,null,"x"]})"), read(R"({"b":[true,null,"x"],"a":1.0})"));
    EXPECT_FALSE(read(R"({"a":1})") == read(R"({"a":"1"})"));
    // Key order is ignored, but the order of array elements counts.
    EXPECT_FALSE(read("[1,2]") == read("[2,1]"));
    EXPECT_EQ(read("null").kind(), CLIJSON::Kind::null);
    EXPECT_EQ(read("false").kind(), CLIJSON::Kind::boolean);
    EXPECT_EQ(read("\"s\"").kind(), CLIJSON::Kind::string);
    EXPECT_EQ(read("-0.5").kind(), CLIJSON::Kind::number);
    EXPECT_EQ(read("[]").kind(), CLIJSON::Kind::array);
    EXPECT_EQ(read("{}").kind(), CLIJSON::Kind::object);
    EXPECT_EQ(read(R"({"n":[1,{"m":2}]})").toJson(), Json::parse(R"({"n":[1.0,{"m":2.0}]})"));
}

// The same null is read in two ways. An mcp_tool_call may lack a result, so null there means none;
// a tool_result must have content, so null there is the value itself.
TEST(CLIJSON, OptionalNullIsAbsentRequiredNullIsNull)
{
    const auto item = decodeRecord<CLIEvent::ItemEvent>(
        R"({"type":"item.completed","item":{"id":"1","type":"mcp_tool_call","result":null}})");
    EXPECT_FALSE(item.item.result);
    const auto message = decodeRecord<CLIEvent::MessageEvent>(
        R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"t","content":null}]}})");
    // A default CLIJSON is null. An absent content would not equal it, so this also proves that
    // the value is present.
    EXPECT_EQ(message.message.content->blocks()->front().content, CLIJSON());
}

} // namespace
