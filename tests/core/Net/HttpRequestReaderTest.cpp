/*
 * Feeds byte sequences to HttpRequestReader and checks when a request is complete, still arriving
 * or refused. A reader keeps its bytes and state between appends, so each case gets a new one. The
 * head is judged first, then the body is framed by its length or by chunks, and limits apply as
 * soon as they are passed. The state returned by append decides what to look at next: the request
 * once complete, the refusal status once refused. The last two tests leave the reader and cover
 * the body as JSON and the text of a response.
 */
#include "core/Net/HttpRequest.h"
#include "core/Net/HttpResponse.h"

#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace mirovanti;
using State = HttpRequestReader::State;

namespace {

// Feeds the pieces one after another; the state after the last one.
State readPieces(HttpRequestReader& reader, const QList<QByteArray>& pieces)
{
    // An empty list of pieces leaves this state, as nothing has been appended.
    State state = State::Reading;
    for (const QByteArray& piece : pieces)
        state = reader.append(piece);
    return state;
}

// Uses the default limits, where a body may have 8388608 bytes: that length keeps the reader
// waiting for data, and one more is refused from the head alone. A negative length counts as zero
// and +2 as 2, while 2x is refused.
TEST(HttpRequestReader, FramesRequestsAsTheyArrive)
{
    // The body has two bytes, so cutting two off the end leaves exactly the head, and adding 3 to
    // the blank line's position cuts just before its last line feed. The reader must find an end
    // that spans two appends.
    const QByteArray post = "POST /url HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}";
    struct Case {
        const char* name;
        QList<QByteArray> pieces;
        State state;
        QByteArray body;
    };
    const Case cases[] = {
        { "whole", { post }, State::Complete, "{}" },
        { "head then body", { post.left(post.size() - 2), "{}" }, State::Complete, "{}" },
        { "blank line split across reads",
            { post.left(post.indexOf("\r\n\r\n") + 3), post.mid(post.indexOf("\r\n\r\n") + 3) }, State::Complete,
            "{}" },
        { "body not all there", { post.left(post.size() - 1) }, State::Reading, {} },
        { "no blank line yet", { "POST /url HTTP/1.1\r\nContent-Length: 2\r\n" }, State::Reading, {} },
        { "bytes after the body are not part of it", { post + "GET / HTTP/1.1\r\n\r\n" }, State::Complete, "{}" },
        { "no length: complete at the blank line", { "POST /x HTTP/1.1\r\n\r\n{\"a\":1}" }, State::Complete, "" },
        { "negative length", { "POST /x HTTP/1.1\r\nContent-Length: -5\r\n\r\n" }, State::Complete, "" },
        { "length that is not a number", { "POST /x HTTP/1.1\r\nContent-Length: 2x\r\n\r\n{}" }, State::Refused, {} },
        { "length with a plus sign", { "POST /x HTTP/1.1\r\nContent-Length: +2\r\n\r\n{}" }, State::Complete, "{}" },
        { "the same length twice", { "POST /x HTTP/1.1\r\nContent-Length: 1\r\ncontent-length: 1\r\n\r\nab" },
            State::Complete, "a" },
        { "bare line feeds do not end a head", { "POST /x HTTP/1.1\n\n" }, State::Reading, {} },
        { "a request line of one word never becomes a request", { "POST\r\n\r\n" }, State::Refused, {} },
        { "an empty request line", { "\r\n\r\n" }, State::Refused, {} },
        { "a head that is not text", { "POST /\xff HTTP/1.1\r\n\r\n" }, State::Refused, {} },
        { "a body longer than allowed", { "POST /x HTTP/1.1\r\nContent-Length: 8388609\r\n\r\n" }, State::Refused, {} },
        { "a length beyond any integer", { "POST /x HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n" },
            State::Refused, {} },
        { "the largest body allowed", { "POST /x HTTP/1.1\r\nContent-Length: 8388608\r\n\r\n" }, State::Reading, {} },
    };
    for (const Case& c : cases) {
        HttpRequestReader reader;
        EXPECT_EQ(readPieces(reader, c.pieces), c.state) << c.name;
        // The body is compared only for complete requests; the other rows leave it empty as a
        // filler.
        if (c.state == State::Complete) {
            EXPECT_EQ(reader.request().body, c.body) << c.name;
        }
    }
}

// Every way a body may be framed: read as the client meant it, or refused
// with the status that says why, never read as a shorter body.
TEST(HttpRequestReader, ReadsChunkedBodiesAndRefusesAmbiguousFraming)
{
    // A head that ends right after the coding, so that rows can append chunks in whatever form
    // they test.
    const QByteArray chunked = "POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Thirteen bytes, which is the chunk size d in hex. The row with two chunks splits them into 2
    // and B, that is 2 and 11.
    const QByteArray json = "{\"quiet\":[6]}";
    const QByteArray whole = chunked + "d\r\n" + json + "\r\n0\r\n\r\n";
    // refusal stays 0 for rows that complete or keep reading, and is compared for those as well.
    struct Case {
        const char* name;
        QByteArray bytes;
        State state;
        QByteArray body; // once complete
        int refusal = 0; // once refused
    };
    // Broken or contradictory framing gives 400, a body that is too large 413, trailers that are
    // too long 431, and a coding other than a single chunked 501. The limit applies to the sum of
    // the chunks: 400000 and 400001 in hex make 800001, one byte over, and the second is refused
    // at its size line before its data arrives.
    const Case cases[] = {
        { "one chunk", whole, State::Complete, json },
        { "several chunks, upper-case hex, extensions and a trailer",
            chunked + "2;name=value\r\n{\"\r\nB \r\nquiet\":[6]}\r\n0\r\nX-Sum: 1\r\n\r\n", State::Complete, json },
        { "the coding named in another case", "POST /x HTTP/1.1\r\nTransfer-Encoding: Chunked\r\n\r\n0\r\n\r\n",
            State::Complete, "" },
        { "bytes after the last chunk are not part of it", whole + "GET / HTTP/1.1\r\n\r\n", State::Complete, json },
        { "no last chunk yet", chunked + "d\r\n" + json + "\r\n", State::Reading, {} },
        { "a size that is not hex", chunked + "z\r\n" + json + "\r\n0\r\n\r\n", State::Refused, {}, 400 },
        { "an empty size line", chunked + "\r\n" + json, State::Refused, {}, 400 },
        { "data longer than its size", chunked + "2\r\n" + json + "\r\n0\r\n\r\n", State::Refused, {}, 400 },
        { "a size line of 1 MiB of extension", chunked + "d;" + QByteArray(1 << 20, 'e'), State::Refused, {}, 400 },
        { "a chunk larger than the body may be", chunked + "800001\r\n", State::Refused, {}, 413 },
        { "a size beyond any integer", chunked + "fffffffffffffffffffffff\r\n", State::Refused, {}, 413 },
        { "chunks adding up to more than the body may be",
            chunked + "400000\r\n" + QByteArray(0x400000, 'a') + "\r\n400001\r\n", State::Refused, {}, 413 },
        { "trailers past the head limit", chunked + "0\r\nX: " + QByteArray(64 * 1024, 't'), State::Refused, {}, 431 },
        { "chunked with a length", "POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 0\r\n\r\n" + json,
            State::Refused, {}, 400 },
        { "a length before the coding", "POST /x HTTP/1.1\r\nContent-Length: 13\r\nTransfer-Encoding: chunked\r\n\r\n",
            State::Refused, {}, 400 },
        { "gzip, then chunked", "POST /x HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", State::Refused, {},
            501 },
        { "the same on two lines", "POST /x HTTP/1.1\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n",
            State::Refused, {}, 501 },
        { "chunked twice", "POST /x HTTP/1.1\r\nTransfer-Encoding: chunked, chunked\r\n\r\n", State::Refused, {}, 501 },
        { "identity", "POST /x HTTP/1.1\r\nTransfer-Encoding: identity\r\n\r\n", State::Refused, {}, 501 },
        { "an empty coding", "POST /x HTTP/1.1\r\nTransfer-Encoding:\r\n\r\n" + json, State::Refused, {}, 501 },
        { "a coding under a name with a blank", "POST /x HTTP/1.1\r\nTransfer-Encoding : chunked\r\n\r\n" + json,
            State::Refused, {}, 400 },
        { "a length under a name with a blank", "POST /x HTTP/1.1\r\nContent-Length : 13\r\n\r\n" + json,
            State::Refused, {}, 400 },
        { "two different lengths", "POST /x HTTP/1.1\r\nContent-Length: 13\r\nContent-Length: 0\r\n\r\n" + json,
            State::Refused, {}, 400 },
        { "a list of lengths", "POST /x HTTP/1.1\r\nContent-Length: 13, 13\r\n\r\n" + json, State::Refused, {}, 400 },
        { "an empty length", "POST /x HTTP/1.1\r\nContent-Length:\r\n\r\n" + json, State::Refused, {}, 400 },
        { "a bare LF in a header line", "POST /x HTTP/1.1\r\nX-A: 1\nContent-Length: 13\r\n\r\n" + json,
            State::Refused, {}, 400 },
        { "a bare CR in a header line", "POST /x HTTP/1.1\r\nX-A: 1\rContent-Length: 13\r\n\r\n" + json,
            State::Refused, {}, 400 },
        { "a bare LF in the request line", "POST /x\nX: HTTP/1.1\r\nContent-Length: 13\r\n\r\n" + json,
            State::Refused, {}, 400 },
    };
    for (const Case& c : cases) {
        // Whole, and a byte at a time.
        for (const bool bytewise : { false, true }) {
            // Both passes must end in the same state and status, so the outcome cannot depend on
            // how the network splits the bytes. The bytewise pass stops once the state is settled,
            // while the other hands over any surplus bytes in one go.
            HttpRequestReader reader;
            State state = State::Reading;
            if (bytewise)
                for (qsizetype i = 0; i < c.bytes.size() && state == State::Reading; ++i)
                    state = reader.append(c.bytes.mid(i, 1));
            else
                state = reader.append(c.bytes);
            EXPECT_EQ(state, c.state) << c.name << (bytewise ? " (bytewise)" : "");
            if (c.state == State::Complete)
                EXPECT_EQ(reader.request().body, c.body) << c.name;
            EXPECT_EQ(reader.refusal(), c.refusal) << c.name << (bytewise ? " (bytewise)" : "");
        }
    }
}

// The reader asks for the interim answer after a head with Expect: 100-continue, while no part of
// the body has come.
TEST(HttpRequestReader, AChunkedBodyAwaitingContinueIsAskedForOnce)
{
    HttpRequestReader reader;
    ASSERT_EQ(reader.append("POST /x HTTP/1.1\r\nExpect: 100-continue\r\nTransfer-Encoding: chunked\r\n\r\n"),
        State::Reading);
    EXPECT_TRUE(reader.awaitsContinue());
    ASSERT_EQ(reader.append("2\r\n"), State::Reading);
    // The size line already belongs to the body, so the client is sending and needs no further
    // invitation.
    EXPECT_FALSE(reader.awaitsContinue());
    ASSERT_EQ(reader.append("{}\r\n0\r\n\r\n"), State::Complete);
    EXPECT_EQ(reader.request().body, "{}");
}

// Header lines are read leniently where they do not affect the framing: runs of blanks separate
// the words of the request line, and a line without a colon is dropped.
TEST(HttpRequestReader, ReadsTheRequestLineAndHeaders)
{
    HttpRequestReader reader;
    ASSERT_EQ(reader.append("POST   //x?q=1   HTTP/1.1\r\n"
                            "X-Mirovanti-Token: \t abc \t\r\n"
                            "no colon here\r\n"
                            "X-Twice: first\r\n"
                            "x-twice: second\r\n"
                            "Spaced : kept apart\r\n"
                            "Empty:\r\n"
                            "\r\n"),
        State::Complete);
    const HttpRequest& request = reader.request();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "//x?q=1");
    // Blanks and tabs around the value are removed, and the name is found in lower case whatever
    // case was sent.
    EXPECT_EQ(request.header("x-mirovanti-token"), QStringLiteral("abc"));
    // The later of two equal names replaces the earlier one; Transfer-Encoding lines are joined
    // instead, as a test below shows.
    EXPECT_EQ(request.header("x-twice"), QStringLiteral("second"));
    // Names are not trimmed.
    EXPECT_EQ(request.header("spaced"), std::nullopt);
    // The blank before the colon stays part of the name. Only for the two framing headers does
    // such a name lead to a refusal.
    EXPECT_EQ(request.header("spaced "), QStringLiteral("kept apart"));
    // A header without a value is present and empty, not nullopt.
    EXPECT_EQ(request.header("empty"), QString());
    // Seven lines follow the request line's words down to four names: the one without a colon is
    // dropped and the two x-twice lines share an entry.
    EXPECT_EQ(request.headers.size(), 4);
}

// The limit covers the request line, the header lines and the closing blank line together.
TEST(HttpRequestReader, HeadLimitCountsTheBlankLine)
{
    const HttpLimits limits { .maxHead = 64, .maxBody = 16 };
    const QByteArray line = "GET / HTTP/1.1\r\n";
    // The request line takes 16 bytes, the name with colon and blank 3 and the two line ends 4,
    // which leaves 41 for the value: 16 + 3 + 41 + 4 = 64.
    const QByteArray exact = line + "A: " + QByteArray(64 - line.size() - 7, 'x') + "\r\n\r\n";
    ASSERT_EQ(exact.size(), 64);
    HttpRequestReader fits(limits);
    EXPECT_EQ(fits.append(exact), State::Complete);

    HttpRequestReader over(limits);
    // One more byte in the value makes 65, so the head is refused although its end has arrived.
    EXPECT_EQ(over.append(line + "A: " + QByteArray(64 - line.size() - 6, 'x') + "\r\n\r\n"), State::Refused);

    // Without its end a head is refused as soon as it can no longer fit.
    HttpRequestReader endless(limits);
    // 63 bytes without an end are still awaited. The 64th fills the limit with no end in sight,
    // and the refusal then stands even when a blank line follows.
    EXPECT_EQ(endless.append(QByteArray(63, 'x')), State::Reading);
    EXPECT_EQ(endless.append("x"), State::Refused);
    EXPECT_EQ(endless.append("\r\n\r\n"), State::Refused);

    HttpRequestReader body(limits);
    // The body limit is 16, and the announced 17 is refused without waiting for data.
    EXPECT_EQ(body.append("POST / HTTP/1.1\r\nContent-Length: 17\r\n\r\n"), State::Refused);
}

// At most 100 fields are allowed, whether the head comes in one piece or in parts, and the status
// is 431.
TEST(HttpRequestReader, AHeadOfMoreFieldsThanAllowedIsRefusedAsTooLarge)
{
    // The blank line is left off, so a caller can finish the head or keep it open.
    const auto fields = [](int count) {
        QByteArray head = "GET / HTTP/1.1\r\n";
        for (int i = 0; i < count; ++i)
            head += "X-" + QByteArray::number(i) + ": v\r\n";
        return head;
    };
    HttpRequestReader fits;
    ASSERT_EQ(fits.append(fields(100) + "\r\n"), State::Complete);
    EXPECT_EQ(fits.request().headers.size(), 100);

    HttpRequestReader whole;
    EXPECT_EQ(whole.append(fields(101) + "\r\n"), State::Refused);
    EXPECT_EQ(whole.refusal(), 431);

    // A head still arriving is refused once its lines are past the bound,
    // before its end could come.
    HttpRequestReader arriving;
    // The limit itself is allowed while the end is outstanding; the next full line brings the
    // count to 101.
    EXPECT_EQ(arriving.append(fields(100)), State::Reading);
    EXPECT_EQ(arriving.append("X-more: v\r\n"), State::Refused);
    EXPECT_EQ(arriving.refusal(), 431);

    HttpRequestReader byteByByte;
    // These lines and the request line come to 64906 bytes, just under 64 KiB, so the count of
    // fields is passed long before the bytes run out.
    const QByteArray many = fields(6000);
    State state = State::Reading;
    for (qsizetype i = 0; i < many.size() && state == State::Reading; ++i)
        state = byteByByte.append(many.mid(i, 1));
    EXPECT_EQ(state, State::Refused);
    EXPECT_EQ(byteByByte.refusal(), 431);
}

// The coding is judged on the joined list, so gzip on one line cannot be hidden by chunked on the
// next.
TEST(HttpRequestReader, TransferEncodingLinesJoinIntoOneList)
{
    HttpRequestReader reader;
    ASSERT_EQ(reader.append("POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n"),
        State::Refused);
    EXPECT_EQ(reader.refusal(), 501);
    // The head can still be read after a refusal.
    EXPECT_EQ(reader.head().header("transfer-encoding"), QStringLiteral("gzip, chunked"));
}

// Each prefix must leave the reader waiting, and the last of the 13 body bytes must complete the
// request.
TEST(HttpRequestReader, ByteByByteGivesTheSameRequest)
{
    const QByteArray bytes = "POST /snapshot HTTP/1.1\r\nHost: x\r\nContent-Length: 13\r\n\r\n{\"limit\":250}";
    HttpRequestReader reader;
    for (qsizetype i = 0; i < bytes.size() - 1; ++i)
        ASSERT_EQ(reader.append(bytes.mid(i, 1)), State::Reading) << i;
    ASSERT_EQ(reader.append(bytes.right(1)), State::Complete);
    EXPECT_EQ(reader.request().target, "/snapshot");
    EXPECT_EQ(reader.request().jsonObject(), Json({ { "limit", 250 } }));
}

// Text that is not a JSON object gives an empty object, be it a list, a plain value, cut off or
// empty, so callers can look up keys without checking the kind first.
TEST(HttpRequest, BodyIsAnObjectOrNothing)
{
    // Gives nested empty lists: a depth of 2 makes [[]]. A depth of 100 is accepted and 100000 is
    // not.
    const auto deep = [](int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
    const std::pair<QByteArray, Json> cases[] = {
        { "{\"a\":[1,2]}", Json({ { "a", { 1, 2 } } }) },
        { "", Json::object() },
        { "[1,2]", Json::object() },
        { "5", Json::object() },
        { "\"text\"", Json::object() },
        { "null", Json::object() },
        { "{\"a\":", Json::object() },
        { "{\"a\":" + deep(100) + "}", Json({ { "a", Json::parse(deep(100).toStdString()) } }) },
        // Nesting that would make copies of the body recurse without bound.
        { "{\"a\":" + deep(100000) + "}", Json::object() },
    };
    for (const auto& [body, expected] : cases) {
        HttpRequest request;
        request.body = body;
        // The message shows only 40 bytes, as the deepest body is over 200000 bytes long.
        EXPECT_EQ(request.jsonObject(), expected) << body.left(40).toStdString();
    }
}

// Headers are written in the given order with the lengths the caller supplies; the status defaults
// to 200 OK.
TEST(HttpResponse, WritesTheHeadersAsGiven)
{
    HttpResponse response { .headers = { { "Content-Type", "application/json" }, { "Content-Length", "2" } },
        .body = "{}" };
    EXPECT_EQ(
        response.serialized(), "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}");

    // A value can never start a header line of its own.
    const HttpResponse forged { .status = 404,
        .reason = "Not\r\nFound",
        .headers = { { "X-Tab", "a\r\nSet-Cookie: b" }, { "X\nY", "z" } },
        .body = "\r\n" };
    // Carriage returns and line feeds are removed from the reason, the names and the values, and
    // the text around them closes up: a, line break, Set-Cookie: b becomes aSet-Cookie: b. The
    // body comes after the blank line and keeps its own line break.
    EXPECT_EQ(forged.serialized(), "HTTP/1.1 404 NotFound\r\nX-Tab: aSet-Cookie: b\r\nXY: z\r\n\r\n\r\n");
}

} // namespace
