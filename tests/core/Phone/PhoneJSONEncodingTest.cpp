/*
 * Checks how a JSON answer becomes bytes on the wire: a compact body, a weak tag over it, then the
 * choice between a 304, a gzip body and the plain one. The tag is taken from the plain body before
 * any compression, so it stays the same whichever form is sent. Header matching is tested alone
 * first, then through encode, and last in the serialized response. The helpers unpack gzip with
 * zlib and build bodies of an exact size to hit the compression threshold.
 */
#include "core/Phone/PhoneJSONEncoding.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace mirovanti;
namespace Encoding = mirovanti::PhoneJSONEncoding;

namespace {

// Unpacks in a single call into a 1 MiB buffer, so it suits only test bodies up to that size; a
// larger one would not reach Z_STREAM_END and would fail the check.
QByteArray inflated(const QByteArray& packed)
{
    z_stream stream {};
    // 31 is the largest window, 15, plus 16, which makes zlib accept the gzip wrapper alone. A raw
    // deflate or zlib stream would fail here.
    EXPECT_EQ(inflateInit2(&stream, 31), Z_OK);
    QByteArray out(1 << 20, Qt::Uninitialized);
    // zlib declares next_in without const by default, hence the cast; inflate only reads the
    // input.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = uInt(packed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
    // The buffer starts uninitialized, so it must be cut to the bytes actually written.
    out.truncate(qsizetype(stream.total_out));
    inflateEnd(&stream);
    return out;
}

// A JSON object whose compact text is exactly `size` bytes.
QByteArray bodyOf(qsizetype size)
{
    // {"a":"…"} is 8 bytes around the text.
    return Encoding::plainBody(Json { { "a", std::string(size_t(size - 8), 'x') } });
}

TEST(PhoneJSONEncoding, BodiesAreCompactWithSortedKeys)
{
    // The same members are put in by two different orders. If order leaked into the body, equal
    // data would get different tags and a repeated request would miss its 304.
    const Json one = Json::parse(R"({"b":1,"a":{"d":[1,2],"c":null}})");
    Json other = Json::object();
    other["a"] = Json::parse(R"({"c":null,"d":[1,2]})");
    other["b"] = 1;
    EXPECT_EQ(Encoding::plainBody(one), R"({"a":{"c":null,"d":[1,2]},"b":1})");
    EXPECT_EQ(Encoding::plainBody(one), Encoding::plainBody(other));
    EXPECT_EQ(Encoding::etag(Encoding::plainBody(one)), Encoding::etag(Encoding::plainBody(other)));
    // Text that is no UTF-8 cannot be written: the body is "{}".
    EXPECT_EQ(Encoding::plainBody(Json { { "a", "\xff" } }), "{}");
}

TEST(PhoneJSONEncoding, TheTagIsTheWeakSha256OfThePlainBody)
{
    const QByteArray body = "{}";
    // The W/ prefix stands outside the quotes, and the digest inside is lowercase hex.
    EXPECT_EQ(Encoding::etag(body), "W/\"" + QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex() + "\"");
}

TEST(PhoneJSONEncoding, IfNoneMatchNamesTheTag)
{
    const QString tag = QStringLiteral("W/\"abc\"");
    // The comparison is weak, so "abc" without W/ names the same tag. The header may be a list
    // with spaces around its commas, and empty list items match nothing.
    const std::pair<std::optional<QString>, bool> cases[] = {
        { std::nullopt, false },
        { "W/\"abc\"", true },
        { "\"abc\"", true },
        { "*", true },
        { " \"old\" , W/\"abc\"", true },
        { "W/\"old\"", false },
        { "", false },
        { ",,", false },
    };
    for (const auto& [header, expected] : cases)
        EXPECT_EQ(Encoding::matches(header, tag), expected) << header.value_or("none").toStdString();
}

TEST(PhoneJSONEncoding, AcceptEncodingTakesGzipOnlyWithAPositiveQ)
{
    // A q without a readable value counts as a refusal, as does q=0, and q is found even after
    // another parameter. Coding names ignore case but must be exactly gzip: neither "x-gzip" nor
    // the wildcard will do.
    const std::pair<std::optional<QString>, bool> cases[] = {
        { "gzip, deflate", true },
        { "GZIP", true },
        { "gzip;q=0", false },
        { "gzip;q=0.5", true },
        { "gzip;q", false },
        { "gzip; level=1; q=1", true },
        { "gzip;q=abc", false },
        { "x-gzip", false },
        { "*", false },
        { "identity", false },
        { "", false },
        { "deflate, gzip;q=0.1", true },
        { std::nullopt, false },
    };
    for (const auto& [header, expected] : cases)
        EXPECT_EQ(Encoding::acceptsGzip(header), expected) << header.value_or("none").toStdString();
}

TEST(PhoneJSONEncoding, TagNotModifiedAndGzipDecisions)
{
    // The two sizes straddle the threshold: 4097 bytes are compressed, 4096 are not. For 4097,
    // bodyOf puts 4089 letters inside the 8 bytes of JSON around them.
    const QByteArray large = bodyOf(4097);
    const QByteArray edge = bodyOf(4096);
    ASSERT_EQ(large.size(), 4097);
    ASSERT_EQ(edge.size(), 4096);
    const QString tag = Encoding::etag(large);

    const auto packed = Encoding::encode("GET", std::nullopt, "gzip;q=0.5", 200, "OK", large);
    EXPECT_EQ(packed.status, 200);
    EXPECT_EQ(packed.headers.keys(), (QList<QByteArray> { "Content-Encoding", "ETag", "Vary" }));
    // The tag still belongs to the plain body, although the body sent is compressed.
    EXPECT_EQ(packed.headers.value("ETag"), tag.toLatin1());
    EXPECT_EQ(packed.headers.value("Vary"), "Accept-Encoding");
    EXPECT_EQ(inflated(packed.body), large);

    // Vary is sent even though this body stays plain.
    const auto plain = Encoding::encode("GET", std::nullopt, "gzip", 200, "OK", edge);
    EXPECT_EQ(plain.body, edge);
    EXPECT_EQ(plain.headers.keys(), (QList<QByteArray> { "ETag", "Vary" }));
    for (const char* refused : { "gzip;q=0", "x-gzip", "*", "identity" })
        EXPECT_EQ(Encoding::encode("GET", std::nullopt, refused, 200, "OK", large).body, large) << refused;

    // For a tag W/"...", mid(2) drops the W/ and leaves the quoted strong form. The four headers
    // are thus the exact tag, its strong form, the wildcard and a list.
    for (const QString& header : { tag, tag.mid(2), QStringLiteral("*"), QStringLiteral("W/\"x\", ") + tag }) {
        const auto repeat = Encoding::encode("GET", header, "gzip", 200, "OK", large);
        EXPECT_EQ(repeat.status, 304) << header.toStdString();
        EXPECT_EQ(repeat.reason, "Not Modified");
        EXPECT_TRUE(repeat.body.isEmpty());
        // The 304 wins over compression: gzip is accepted and the body is large enough, yet there
        // is no Content-Encoding because nothing is sent.
        EXPECT_EQ(repeat.headers.keys(), (QList<QByteArray> { "ETag", "Vary" }));
    }

    // Only a successful GET is tagged, 304-ed or compressed.
    for (const auto& [method, status] :
        { std::pair { "POST", 200 }, std::pair { "GET", 404 }, std::pair { "get", 200 } }) {
        // The matching tag and the accepted gzip would both take effect on a GET with 200, so an
        // untouched result shows that method and status are checked first. The method is
        // case-sensitive: "get" does not count.
        const auto untagged = Encoding::encode(method, tag, "gzip", status, "X", large);
        EXPECT_EQ(untagged.status, status);
        EXPECT_TRUE(untagged.headers.isEmpty()) << method << status;
        EXPECT_EQ(untagged.body, large);
    }
}

TEST(PhoneJSONEncoding, TheHeadListsItsLinesInOrder)
{
    const QByteArray body = bodyOf(5000);
    const auto output = Encoding::encode("GET", std::nullopt, "gzip", 200, "OK", body);
    const QByteArray wire = Encoding::response(output).serialized();
    // The 4 added bytes keep the blank line that ends the head, so the comparison covers it too.
    const QByteArray head = wire.left(wire.indexOf("\r\n\r\n") + 4);
    // Content-Length must count the compressed bytes, not the 5000 of the plain body; otherwise
    // the client would wait for bytes that never come.
    EXPECT_EQ(head,
        "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nAccess-Control-Allow-Origin: *\r\n"
        "Connection: close\r\nContent-Length: "
            + QByteArray::number(output.body.size()) + "\r\nContent-Encoding: gzip\r\nETag: "
            + Encoding::etag(body).toLatin1() + "\r\nVary: Accept-Encoding\r\n\r\n");
    // An answer with 304 leaves Content-Length out altogether, while the small error body below
    // still states its 2 bytes.
    const auto notModified = Encoding::encode("GET", Encoding::etag(body), std::nullopt, 200, "OK", body);
    EXPECT_FALSE(Encoding::response(notModified).serialized().contains("Content-Length"));
    EXPECT_TRUE(Encoding::response(Encoding::bare(400, "Bad Request", Json::object()))
                    .serialized()
                    .contains("Content-Length: 2\r\n\r\n{}"));
}

} // namespace
