/*
 * Turns HarnessItem rows into BrowserTranscriptRow JSON and back, and checks which malformed rows
 * are refused. The tool input travels as the Base64 form of its JSON text, and item() restores it
 * after decoding. An input that cannot be written, or that is not an object, costs only the input,
 * while bad Base64 or a wrong shape elsewhere throws DecodeError.
 */
#include "core/Harness/BrowserTranscriptRow.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

BrowserTranscriptRow decodeRow(const char* text)
{
    const Json json = Json::parse(text);
    return JsonDecoder(json).decode<BrowserTranscriptRow>();
}

// A complete, valid row that the tests below copy and damage in one place, so a failure can be
// traced to that change. Kind and status are objects with a single key, not plain strings.
const char* fullRow = R"({"id":"r1","kind":{"tool":{}},"text":"","foldsBeforeTool":false,"attachments":[],
    "name":"Bash","input":"eyJjb21tYW5kIjoibHMifQ==","summary":"ls","status":{"ok":{}},"result":"a\nb",
    "isError":false,"parentID":"p1"})";

} // namespace

TEST(BrowserTranscriptRow, ToolRowRoundTripsWithItsInput)
{
    const HarnessItem item({.id = QStringLiteral("t1"), .kind = HarnessItem::Kind::tool, .name = QStringLiteral("Edit"),
                            .input = {{"path", "a/b.txt"}, {"nested", {{"z", 1}, {"a", {1, 2}}}}},
                            .summary = QStringLiteral("edit"), .status = HarnessItem::Status::error,
                            .result = QStringLiteral("denied"), .isError = true, .parentID = QStringLiteral("u1")});
    const Json json = BrowserTranscriptRow::from(item).toJson();
    EXPECT_EQ(json.at("kind"), Json({{"tool", Json::object()}}));
    EXPECT_EQ(json.at("status"), Json({{"error", Json::object()}}));
    // The input must be a string here, not nested JSON.
    EXPECT_TRUE(json.at("input").is_string());
    const HarnessItem back = JsonDecoder(json).decode<BrowserTranscriptRow>().item();
    EXPECT_EQ(back.fields().input, item.input());
    EXPECT_EQ(back.parentID(), item.parentID());
    EXPECT_TRUE(back.isError());
    EXPECT_EQ(back, item);
}

TEST(BrowserTranscriptRow, EmptyInputIsWrittenAsAnEmptyObjectAndRootRowsHaveNoParent)
{
    const Json json = BrowserTranscriptRow::from(HarnessItem(QStringLiteral("u"), HarnessItem::Kind::user, QStringLiteral("hi"))).toJson();
    // A row without input still writes the key, holding an encoded empty object, whereas a missing
    // parent leaves its key out.
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(json.at("input").get<std::string>())), "{}");
    EXPECT_FALSE(json.contains("parentID"));
}

TEST(BrowserTranscriptRow, AnInputThatIsNoValidJSONTextIsLeftOutAndTheRowKept)
{
    HarnessItem tool(QStringLiteral("t"), HarnessItem::Kind::tool, QString());
    // These bytes are not valid UTF-8, so no JSON text can be made from the object. The key is
    // then left out, and the row itself survives.
    tool.setInput({{"bytes", std::string("\xff\xfe")}});
    const BrowserTranscriptRow row = BrowserTranscriptRow::from(tool);
    EXPECT_FALSE(row.input);
    EXPECT_FALSE(row.toJson().contains("input"));
    EXPECT_EQ(row.item().id(), "t");
}

TEST(BrowserTranscriptRow, ReadsAFullRowAndToleratesAnInputThatIsNoObject)
{
    const BrowserTranscriptRow row = decodeRow(fullRow);
    EXPECT_EQ(row.item().input(), Json({{"command", "ls"}}));
    EXPECT_EQ(row.parentID, QStringLiteral("p1"));

    Json array = Json::parse(fullRow);
    // Valid Base64 and valid JSON, but an array: it is read as an empty object instead of making
    // the row fail.
    array["input"] = QByteArray("[1,2]").toBase64().toStdString();
    array.erase("parentID");
    const BrowserTranscriptRow arrayRow = JsonDecoder(array).decode<BrowserTranscriptRow>();
    EXPECT_EQ(arrayRow.item().input(), Json::object());
    EXPECT_FALSE(arrayRow.parentID);
}

TEST(BrowserTranscriptRow, UnreadableRows)
{
    // Each change is applied to a freshly parsed row, so the cases do not affect one another.
    // Broken Base64 is an error, unlike the array input above, and a status with two keys is
    // refused because it would be ambiguous.
    const struct {
        const char* name;
        std::function<void(Json&)> change;
    } cases[] = {
        {"input not Base64", [](Json& j) { j["input"] = "***"; }},
        {"kind as a plain string", [](Json& j) { j["kind"] = "user"; }},
        {"status with two keys", [](Json& j) { j["status"] = {{"ok", Json::object()}, {"error", Json::object()}}; }},
        {"summary missing", [](Json& j) { j.erase("summary"); }},
        {"attachment without isImage", [](Json& j) { j["attachments"] = Json::array({{{"name", "a.png"}}}); }},
    };
    for (const auto& c : cases) {
        Json json = Json::parse(fullRow);
        c.change(json);
        EXPECT_THROW(JsonDecoder(json).decode<BrowserTranscriptRow>(), DecodeError) << c.name;
    }
    // An attachment needs isImage, as the last case above shows, but may lack its url, which then
    // stays unset.
    Json withoutURL = Json::parse(fullRow);
    withoutURL["attachments"] = Json::array({{{"name", "a.png"}, {"isImage", true}}});
    EXPECT_FALSE(JsonDecoder(withoutURL).decode<BrowserTranscriptRow>().attachments.at(0).url);
}
