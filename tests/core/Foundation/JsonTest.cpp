/*
 * Checks JSON parsing, keyed decoding with its errors, and the conversions of enums, UUIDs and
 * dates. Most failures go through one sample decoder, which reads a fixed shape and throws at the
 * first rule the text breaks; the tests then compare the error's kind, path and missing key.
 */
#include "core/Foundation/Json.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {
enum class Shade { Light, Dark };
}
template <>
struct mirovanti::EnumNames<Shade> {
    // This table gives both directions: the text an enum value is written as and the texts
    // decoding accepts.
    static constexpr std::pair<Shade, const char*> table[] = {{Shade::Light, "light"}, {Shade::Dark, "dark"}};
};

namespace {

struct Failure {
    const char* json;
    DecodeError::Kind kind;
    const char* path;
};

// Decodes {"a": {"n": int, "s": string, "list": [uuid...]}} with every rule kind.
void decodeSample(const char* text)
{
    const Json json = parseJson(text);
    const auto root = JsonDecoder(json).keyed();
    const auto a = root.nested("a");
    (void)a.decode<int>("n");
    (void)a.decodeIfPresent<QString>("s");
    (void)a.decode<std::vector<QUuid>>("list", {});
}

TEST(Json, ReportsKindAndCodingPath)
{
    // A missing key is reported at its container, so without "n" the path is "a", while a wrong
    // value is reported at its own path, "a.n". 4294967296 is 2 to the power of 32, a whole number
    // too large for int, and so corrupted data rather than a wrong type.
    const Failure cases[] = {
        {"{}", DecodeError::Kind::KeyNotFound, ""},
        {"[]", DecodeError::Kind::TypeMismatch, ""},
        {"{\"a\":null}", DecodeError::Kind::ValueNotFound, "a"},
        {"{\"a\":{\"n\":\"1\"}}", DecodeError::Kind::TypeMismatch, "a.n"},
        {"{\"a\":{\"n\":1.5}}", DecodeError::Kind::DataCorrupted, "a.n"},
        {"{\"a\":{\"n\":4294967296}}", DecodeError::Kind::DataCorrupted, "a.n"},
        {"{\"a\":{}}", DecodeError::Kind::KeyNotFound, "a"},
        {"{\"a\":{\"n\":1,\"s\":3}}", DecodeError::Kind::TypeMismatch, "a.s"},
        {"{\"a\":{\"n\":1,\"list\":[\"x\"]}}", DecodeError::Kind::DataCorrupted, "a.list.Index 0"},
        {"{\"a\":", DecodeError::Kind::DataCorrupted, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        try {
            decodeSample(c.json);
            // Records a failure without throwing, so the handler below does not take it for a
            // decoding error.
            ADD_FAILURE() << "decoded";
        } catch (const DecodeError& e) {
            EXPECT_EQ(e.kind(), c.kind);
            EXPECT_EQ(e.pathText(), QString::fromLatin1(c.path));
        }
    }
}

TEST(Json, TextThatIsNoJsonIsADecodeError)
{
    // The two long exponents are well-formed numbers, but too large for a double; they must fail
    // as DecodeError too.
    for (const char* text : { "{", "", "[1,]", "3000E00000298532534692", "{\"a\":-1e999}" })
        EXPECT_THROW(parseJson(text), DecodeError) << text;
}

TEST(Json, AcceptsWholeFloatsAndAbsentOptionals)
{
    EXPECT_NO_THROW(decodeSample("{\"a\":{\"n\":3.0,\"s\":null}}"));
    EXPECT_NO_THROW(decodeSample("{\"a\":{\"n\":-7,\"list\":[\"0f3c1a52-3b1e-4c4f-9a51-6f1d2e3c4b5a\"]}}"));
}

TEST(Json, MissingKeyIsCarried)
{
    try {
        decodeSample("{\"a\":{}}");
        FAIL();
    } catch (const DecodeError& e) {
        EXPECT_EQ(e.missingKey(), QStringLiteral("n"));
    }
}

TEST(Json, TolerantEnumFallsBackInTheFourCases)
{
    const Json json = parseJson(R"({"ok":"dark","unknown":"Dark","number":3,"null":null})");
    const auto d = JsonDecoder(json).keyed();
    EXPECT_EQ(d.decodeTolerant("ok", Shade::Light), Shade::Dark);
    // Names are matched by case, so "Dark" is unknown although "dark" is not.
    for (const char* key : {"unknown", "number", "null", "absent"})
        EXPECT_EQ(d.decodeTolerant(key, Shade::Light), Shade::Light) << key;
    // The strict reading of the same key throws, so the fallback belongs to decodeTolerant alone.
    EXPECT_THROW(d.decode<Shade>("unknown"), DecodeError);
}

TEST(Json, UuidsAreUpperCaseAndDatesCountFrom2001)
{
    const QUuid id = QUuid::fromString(QStringLiteral("0f3c1a52-3b1e-4c4f-9a51-6f1d2e3c4b5a"));
    EXPECT_EQ(Json(id).get<std::string>(), "0F3C1A52-3B1E-4C4F-9A51-6F1D2E3C4B5A");
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    EXPECT_EQ(referenceSeconds(reference), 0.0);
    // 86400.5 seconds are one day and a half second, or 86400500 ms: the fraction must survive.
    EXPECT_EQ(fromReferenceSeconds(86400.5), reference.addMSecs(86400500));
    EXPECT_EQ(Json(Shade::Dark), Json("dark"));
}

} // namespace
