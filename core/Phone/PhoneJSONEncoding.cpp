/*
 * Turns a JSON payload into the bytes and headers of one HTTP answer. The text from plainBody is
 * what encode takes as its plain body: it hashes that text into a tag, compares the tag with what
 * the phone already holds, and compresses a large body when that is accepted. bare goes round
 * those steps and gives the plain body with no extra headers. Both end in an Output, which
 * response turns into the final header list. The functions share no state, so the order lies
 * entirely in encode.
 */
#include "core/Phone/PhoneJSONEncoding.h"

#include "core/Harness/HarnessText.h"

#include <QCryptographicHash>
#include <zlib.h>

namespace mirovanti::PhoneJSONEncoding {

namespace {

// The comparison is strict: a body of 4096 bytes goes out plain, one of 4097 may be packed.
constexpr qsizetype gzipAbove = 4096;

// Lets tags be compared weakly: W/"ab" and "ab" come out equal. The result is a view into the
// caller's text, which must outlive it.
QStringView withoutWeakPrefix(QStringView tag)
{
    return tag.startsWith(QLatin1String("W/")) ? tag.mid(2) : tag;
}

// "q=0.5" and the like: an "=" before any name is skipped.
std::pair<QString, std::optional<QString>> parameterOf(QStringView part)
{
    while (part.startsWith(QLatin1Char('=')))
        part = part.mid(1);
    // "q=0.5" gives the name q and the value 0.5, "q=" gives an empty value, and a bare "q" gives
    // none.
    const qsizetype equals = part.indexOf(QLatin1Char('='));
    if (equals < 0)
        return { text::trimmedSpacesAndTabs(part), std::nullopt };
    return { text::trimmedSpacesAndTabs(part.first(equals)), text::trimmedSpacesAndTabs(part.mid(equals + 1)) };
}

// Expects lower-cased text. The first q parameter decides: "gzip;q=0" refuses, "gzip;q=0.5"
// accepts, and a q without a readable number refuses. Other parameters are passed over, and with
// no q at all gzip is accepted.
bool codingAcceptsGzip(QStringView coding)
{
    const QList<QStringView> parts = coding.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (parts.isEmpty() || text::trimmedSpacesAndTabs(parts.front()) != QLatin1String("gzip"))
        return false;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const auto [name, value] = parameterOf(parts[i]);
        if (name != QLatin1String("q"))
            continue;
        bool number = false;
        const double q = value ? value->toDouble(&number) : 0;
        return number && q > 0;
    }
    return true;
}

} // namespace

QByteArray plainBody(const Json& payload)
{
    // dump throws on text that is not valid UTF-8, so one bad string costs the whole payload and
    // not the answer.
    try {
        return QByteArray::fromStdString(payload.dump());
    } catch (const Json::exception&) {
        return QByteArrayLiteral("{}");
    }
}

QString etag(QByteArrayView bytes)
{
    return QStringLiteral("W/\"")
        + QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()) + QLatin1Char('"');
}

bool matches(const std::optional<QString>& ifNoneMatch, const QString& etag)
{
    if (!ifNoneMatch)
        return false;
    // Kept in a local because ours is a view into it and is read throughout the loop.
    const QString trimmedTag = text::trimmedSpacesAndTabs(etag);
    const QStringView ours = withoutWeakPrefix(trimmedTag);
    for (const QStringView piece : QStringView(*ifNoneMatch).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString trimmed = text::trimmedSpacesAndTabs(piece);
        if (trimmed == QLatin1String("*") || withoutWeakPrefix(trimmed) == ours)
            return true;
    }
    return false;
}

bool acceptsGzip(const std::optional<QString>& acceptEncoding)
{
    if (!acceptEncoding)
        return false;
    const QString lower = acceptEncoding->toLower();
    for (const QStringView coding : QStringView(lower).split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (codingAcceptsGzip(coding))
            return true;
    return false;
}

std::optional<QByteArray> gzip(QByteArrayView bytes)
{
    // zlib's avail_in is 32 bits wide, so a larger size would be cut by the cast below.
    if (quint64(bytes.size()) > 0xFFFFFFFFull)
        return std::nullopt;
    z_stream stream {};
    // 31 is the largest window, 15 bits, plus 16, which asks zlib for a gzip header and trailer
    // instead of its own.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    // deflateBound needs the initialised stream. With that much room a single deflate call with
    // Z_FINISH can take the whole input, so no output loop is needed.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(bytes.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    // Taken before deflateEnd releases the stream, which has to happen on the failing path too.
    const qsizetype written = qsizetype(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        return std::nullopt;
    out.truncate(written);
    return out;
}

Output encode(const QString& method, const std::optional<QString>& ifNoneMatch,
    const std::optional<QString>& acceptEncoding, int status, const QByteArray& reason, const QByteArray& plain)
{
    if (method != QLatin1String("GET") || status < 200 || status > 299)
        return { status, reason, {}, plain };
    // The tag covers the plain bytes, so the packed and the plain form of one answer share it.
    // Checking it before packing spares an unchanged answer the compression.
    const QString tag = etag(plain);
    Output output { status, reason, { { "ETag", tag.toLatin1() }, { "Vary", "Accept-Encoding" } }, {} };
    if (matches(ifNoneMatch, tag)) {
        output.status = 304;
        output.reason = "Not Modified";
        return output;
    }
    if (plain.size() > gzipAbove && acceptsGzip(acceptEncoding)) {
        // If packing fails, control falls through to the plain body. Content-Encoding is set just
        // here, together with the packed bytes, so header and body agree.
        if (std::optional<QByteArray> packed = gzip(plain)) {
            output.headers.insert("Content-Encoding", "gzip");
            output.body = std::move(*packed);
            return output;
        }
    }
    output.body = plain;
    return output;
}

Output bare(int status, const QByteArray& reason, const Json& payload)
{
    return { status, reason, {}, plainBody(payload) };
}

HttpResponse response(const Output& output)
{
    HttpResponse response { .status = output.status, .reason = output.reason, .headers = {}, .body = output.body };
    response.headers = {
        { "Content-Type", "application/json; charset=utf-8" },
        { "Access-Control-Allow-Origin", "*" },
        { "Connection", "close" },
    };
    // A 304 has no body, and a length of 0 would misstate the size of the answer it stands for.
    // Otherwise the length counts the bytes sent, after packing.
    if (output.status != 304)
        response.headers.append({ "Content-Length", QByteArray::number(output.body.size()) });
    for (auto it = output.headers.cbegin(); it != output.headers.cend(); ++it)
        response.headers.append({ it.key(), it.value() });
    return response;
}

} // namespace mirovanti::PhoneJSONEncoding
