/*
 * Follows raw HTTP bytes through HttpRequestReader into a PhoneRequest and checks what the
 * handlers then see: path, query, bearer, headers and parameters. Parameters are looked up in the
 * JSON body first and then in the query, with a body value of the wrong type treated as absent.
 * The final test covers the ready-made PhoneResponse refusals.
 */
#include "core/Phone/PhoneRequest.h"
#include "core/Net/HttpRequest.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// The whole request must arrive in this one append; a wrong Content-Length or a missing blank line
// would leave the reader short of Complete.
PhoneRequest parsed(const QByteArray& bytes)
{
    HttpRequestReader reader;
    EXPECT_EQ(reader.append(bytes), HttpRequestReader::State::Complete) << bytes.constData();
    return PhoneRequest::from(reader.request());
}

// Each header passed in must end with its own CRLF, because only the closing blank line is added
// here.
PhoneRequest get(const QByteArray& target, const QByteArray& headers = {})
{
    return parsed("GET " + target + " HTTP/1.1\r\n" + headers + "\r\n");
}

TEST(PhoneRequest, TargetsGiveThePathBelowThePhonePrefix)
{
    // The prefix is removed once, so "/phone/phone/x" keeps its second "phone". "/phone" without a
    // closing slash is not the prefix but a path of its own. Percent codes in the path are left as
    // they came.
    const std::pair<const char*, const char*> cases[] = {
        { "/phone/harness/items?project=abc", "harness/items" },
        { "//phone/ping", "ping" },
        { "/ping", "ping" },
        { "/phone", "phone" },
        { "/phone/", "" },
        { "/phone/phone/x", "phone/x" },
        { "/phone/a%20b", "a%20b" },
    };
    for (const auto& [target, path] : cases)
        EXPECT_EQ(get(target).path, QString::fromLatin1(path)) << target;
    const PhoneRequest request = get("/phone/harness/items?project=abc");
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.query.value("project"), "abc");
}

TEST(PhoneRequest, QueryValuesAreDecodedAndKeysKeptAsWritten)
{
    struct Case {
        const char* query;
        const char* key;
        std::optional<QString> value;
    };
    // The last of repeated keys wins. Values are percent-decoded, but a plus stays a plus and keys
    // are not decoded at all. The first "=" after the key splits the pair, while leading ones are
    // skipped: "a==b" gives "=b" and "==a=1" gives "1". One bad code leaves the entire value as
    // written, even its valid %20.
    const Case cases[] = {
        { "a=1&a=2", "a", "2" },
        { "flag", "flag", "" },
        { "text=hello%20world", "text", "hello world" },
        { "text=a+b", "text", "a+b" },
        { "x%20y=1", "x%20y", "1" },
        { "x%20y=1", "x y", std::nullopt },
        { "a==b", "a", "=b" },
        { "==a=1", "a", "1" },
        { "bad=%zz%20", "bad", "%zz%20" },
        { "&&a=1&", "a", "1" },
        { "=", "", std::nullopt },
    };
    for (const Case& c : cases) {
        const PhoneRequest request = get(QByteArray("/phone/x?") + c.query);
        // Looking the key up with constFind keeps a missing key apart from one with an empty
        // value, as "flag" has.
        const auto it = request.query.constFind(QString::fromLatin1(c.key));
        const std::optional<QString> value = it == request.query.constEnd() ? std::nullopt : std::optional(*it);
        EXPECT_EQ(value, c.value) << c.query;
    }
}

TEST(PhoneRequest, TheBearerIsTheAuthorizationWithoutItsExactPrefix)
{
    EXPECT_EQ(get("/phone/x", "Authorization: Bearer abc\r\n").bearer, "abc");
    // Header names ignore case, but the prefix "Bearer " does not, so the lowercase scheme stays
    // in the value.
    EXPECT_EQ(get("/phone/x", "authorization: bearer abc\r\n").bearer, "bearer abc");
    EXPECT_EQ(get("/phone/x").bearer, "");
    // The prefix is removed more than once: both copies go and "abc" is left.
    EXPECT_EQ(get("/phone/x", "AUTHORIZATION: Bearer Bearer abc\r\n").bearer, "abc");
    EXPECT_EQ(get("/phone/x", "If-None-Match:  W/\"t\"\t\r\n").header("if-none-match"), "W/\"t\"");
}

TEST(PhoneRequest, ParametersComeFromTheBodyFirstThenTheQuery)
{
    // "text" is a number here, so string() falls back to the query's "x". For int_, 3.0 is whole
    // and gives 3, while 2.5 is not and yields to the query's 4.
    const QByteArray body = R"({"text":5,"limit":20,"name":"body","float":3.0,"half":2.5})";
    const PhoneRequest request = parsed("POST /phone/x?text=x&limit=abc&name=query&other=-7&half=4 HTTP/1.1\r\n"
                                        "Content-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    EXPECT_EQ(request.string("text"), "x");
    EXPECT_EQ(request.string("name"), "body");
    EXPECT_EQ(request.string("missing"), std::nullopt);
    EXPECT_EQ(request.int_("limit"), 20);
    EXPECT_EQ(request.int_("float"), 3);
    EXPECT_EQ(request.int_("half"), 4);
    EXPECT_EQ(request.int_("other"), -7);
    EXPECT_EQ(get("/phone/x?limit=abc").int_("limit"), std::nullopt);
    // Works because the query keeps the plus, which then reads as a sign.
    EXPECT_EQ(get("/phone/x?limit=+12").int_("limit"), 12);
    EXPECT_EQ(get("/phone/x?limit=1%202").int_("limit"), std::nullopt);
    // A number beyond 64 bits gives no value instead of wrapping or being clamped; the lowest one
    // still fits.
    EXPECT_EQ(get("/phone/x?limit=99999999999999999999").int_("limit"), std::nullopt);
    EXPECT_EQ(get("/phone/x?limit=-9223372036854775808").int_("limit"), std::numeric_limits<qint64>::min());
}

TEST(PhoneRequest, ABodyThatIsNoObjectHasNoMembers)
{
    // An array, a bare number and text that does not parse all end as an empty object, so
    // parameter lookups need no check of the type.
    for (const QByteArray& body : { QByteArray("[1]"), QByteArray("5"), QByteArray("{nope") }) {
        const PhoneRequest request = parsed(
            "POST /phone/x HTTP/1.1\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        EXPECT_TRUE(request.json.is_object() && request.json.empty()) << body.constData();
    }
}

TEST(PhoneResponse, RefusalsAndCannedAnswers)
{
    const PhoneResponse refusal = PhoneResponse::error(413, QStringLiteral("too big"));
    EXPECT_EQ(refusal.status, 413);
    // The reason does not follow the status: 413 still carries "Bad Request".
    EXPECT_EQ(refusal.reason, "Bad Request");
    EXPECT_EQ(refusal.payload.dump(), R"({"error":"too big"})");
    EXPECT_EQ(PhoneResponse::unauthorized().status, 401);
    EXPECT_EQ(PhoneResponse::unauthorized().reason, "Unauthorized");
    EXPECT_EQ(PhoneResponse::unauthorized().payload.dump(), R"({"error":"unauthorized"})");
    EXPECT_EQ(PhoneResponse::notFound().status, 404);
    EXPECT_EQ(PhoneResponse::notFound().reason, "Not Found");
    EXPECT_EQ(PhoneResponse::notFound().payload.dump(), R"({"error":"no such endpoint"})");
}

} // namespace
