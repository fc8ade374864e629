// The wire coder and query strings of the host daemon, and its error bodies
// in both directions: byte-for-byte JSON texts.

#include "core/Host/HostError.h"
#include "core/Host/HostdWire.h"
#include "core/Host/HostdQuery.h"
#include "core/Host/SessionRuntimeError.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Contains letters, so a change of case in an ID shows up in the comparisons.
const QString upperID = QStringLiteral("6F0A4F4E-3C1D-4B7A-9E22-1B2C3D4E5F60");

// The error a reply stands for, as "<type> <case or code>: <text>".
QString replyError(int status, const QByteArray& body, HostdRouteFamily family)
{
    // The reply error arrives as an exception pointer, so rethrowing it is the way to learn its
    // type. The kind is printed as its enum number, which means that reordering either Kind enum
    // changes the expected texts below. Passing the last two strings to one arg call fills both
    // places in a single pass, so a percent sign in the first is not taken for a placeholder.
    try {
        std::rethrow_exception(hostdReplyError(status, body, family));
    } catch (const SessionRuntimeError& error) {
        return QStringLiteral("runtime %1 %2: %3").arg(int(error.kind())).arg(error.payload(), error.message());
    } catch (const HostError& error) {
        return QStringLiteral("host %1 %2: %3").arg(int(error.kind())).arg(error.code(), error.message());
    }
    // Not reached, since the rethrow leaves through an exception; it gives the function a return
    // value on this path.
    return {};
}

} // namespace

TEST(HostdQuery, EncodesPairsInOrderWithTheUnreservedSetOnly)
{
    // Text is escaped byte by byte as UTF-8, so "é" gives the two escapes %C3%A9. A space becomes
    // %20 and not "+", and a real plus sign becomes %2B, which keeps the two apart. Items form an
    // ordered list, so a repeated key is written twice.
    const struct {
        HostdQuery::Items items;
        QString query;
    } cases[] = {
        {{}, ""},
        {{{"path", "/home/a b"}}, "path=%2Fhome%2Fa%20b"},
        {{{"q", "a+b&c=d"}}, "q=a%2Bb%26c%3Dd"},
        {{{"v", QString::fromUtf8("é")}}, "v=%C3%A9"},
        {{{"k", "-._~"}}, "k=-._~"},
        {{{"k", "*!'() "}}, "k=%2A%21%27%28%29%20"},
        {{{"a", "1"}, {"a", "2"}}, "a=1&a=2"},
        {{{"flag", ""}}, "flag="},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HostdQuery::encode(c.items), c.query) << c.query.toStdString();
}

TEST(HostdQuery, DecodesKeepingBadEscapesWhole)
{
    using Map = QHash<QString, QString>;
    // A pair splits at its first "=", so "a=1=2" has the value "1=2", and empty pieces between "&"
    // are skipped. A plus sign stays a plus sign. One bad escape leaves the whole value as
    // written: "%41%zz" does not become "A%zz". A lone %C3 is an unfinished UTF-8 sequence and is
    // kept likewise. With a repeated key the last value wins, so encoding and then decoding a
    // repeated key loses the earlier ones.
    const struct {
        QString query;
        Map map;
    } cases[] = {
        {"", {}},
        {"a=1&&b=2&", {{"a", "1"}, {"b", "2"}}},
        {"flag", {{"flag", ""}}},
        {"a=1=2", {{"a", "1=2"}}},
        {"=v", {{"", "v"}}},
        {"a=", {{"a", ""}}},
        {"a+b=c+d", {{"a+b", "c+d"}}},
        {"x=%zz", {{"x", "%zz"}}},
        {"x=100%", {{"x", "100%"}}},
        {"x=%41%zz", {{"x", "%41%zz"}}},
        {"x=%41", {{"x", "A"}}},
        {"x=%C3%A9", {{"x", QString::fromUtf8("é")}}},
        {"x=%C3", {{"x", "%C3"}}},
        {"a=1&a=2", {{"a", "2"}}},
        {"path=%2Fhome%2Fa%20b", {{"path", "/home/a b"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HostdQuery::decode(c.query), c.map) << c.query.toStdString();
}

TEST(HostdWire, WritesSortedCompactTextWithEscapedSlashes)
{
    const Json body = Json::parse(R"({"z": [1, {"b": 2, "a": "x/y"}], "date": 1.5, "bytes": "", "é": true})");
    EXPECT_EQ(HostdWire::encode(body), QByteArray(R"({"bytes":"","date":1.5,"z":[1,{"a":"x\/y","b":2}],"é":true})"));
    // Going through another JSON text and back must not change the bytes, whatever layout dumpJson
    // uses.
    EXPECT_EQ(HostdWire::encode(body), HostdWire::encode(Json::parse(dumpJson(body).constData())))
        << "equal records give equal bytes";
    // JSON has no form for NaN or infinity, so encoding throws instead of writing something a
    // reader would refuse or misread.
    for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_THROW(HostdWire::encode(Json {{"a", Json::array({bad})}}), HostdWire::EncodeError);
    EXPECT_EQ(HostdWire::decode<QByteArray>(R"("")"), QByteArray());
    // Bytes travel as base64: ff 00 gives "/wA=", whose slash is then escaped like any other. The
    // length 2 is passed because the literal holds a zero byte, where a length taken from the text
    // would stop.
    EXPECT_EQ(QByteArray(HostdWire::encode(Json(QByteArray("\xff\x00", 2)))), QByteArray(R"("/wA=")").replace("/", "\\/"));
}

TEST(HostdErrors, EveryCaseHasItsCodeStatusAndBody)
{
    // The error has two texts. The one for people starts with the path; the wire text leaves it
    // out, since path, size and limit travel as fields of their own, from which the reader
    // rebuilds the error.
    const HostError tooLarge = HostError::fileTooLarge(QStringLiteral("/srv/a.log"), 10, 5);
    EXPECT_EQ(tooLarge.wireCode(), "file_too_large");
    EXPECT_EQ(tooLarge.httpStatus(), 413);
    EXPECT_EQ(tooLarge.message(), "/srv/a.log is too large (10 bytes, limit 5).");
    EXPECT_EQ(HostdWire::encode(HostdErrorBody {tooLarge.wireDetail()}.toJson()),
              QByteArray(R"({"error":{"code":"file_too_large","limit":5,"message":"The file is too large to read )"
                         R"((10 bytes, limit 5).","path":"\/srv\/a.log","size":10}})"));

    // Bodies here are the inner detail, without the outer "error" object. For remote errors the
    // status follows the code: session_busy gives 409 and bad_request 400, while http_404 gives
    // 500, as the number inside the code is not read as a status.
    const struct {
        HostError error;
        int status;
        const char* body;
    } cases[] = {
        {HostError::notFound("/a"), 404, R"({"code":"not_found","message":"No such file or directory.","path":"\/a"})"},
        {HostError::alreadyExists("/a"), 409, R"({"code":"already_exists","message":"The item already exists.","path":"\/a"})"},
        {HostError::notADirectory("/a"), 400, R"({"code":"not_a_directory","message":"Not a directory.","path":"\/a"})"},
        {HostError::permissionDenied("/a"), 403, R"({"code":"permission_denied","message":"Permission denied.","path":"\/a"})"},
        {HostError::modifiedSince("/a"), 412,
         R"({"code":"modified_since","message":"The file changed on disk since it was read.","path":"\/a"})"},
        {HostError::gitSubcommandNotAllowed("push"), 403,
         R"({"code":"git_subcommand_not_allowed","message":"git subcommand not allowed: push"})"},
        {HostError::unsupported("no trash"), 501, R"({"code":"unsupported","message":"no trash"})"},
        {HostError::transport("reset"), 502, R"({"code":"transport","message":"reset"})"},
        {HostError::notConnected(), 502, R"({"code":"not_connected","message":"The host is not connected."})"},
        {HostError::unauthorized(), 401, R"({"code":"unauthorized","message":"The token was not accepted."})"},
        {HostError::timedOut(), 504, R"({"code":"timed_out","message":"The operation timed out."})"},
        {HostError::cancelled(), 499, R"({"code":"cancelled","message":"The operation was cancelled."})"},
        {HostError::remote("session_busy", ""), 409, R"({"code":"session_busy","message":""})"},
        {HostError::remote("bad_request", "b"), 400, R"({"code":"bad_request","message":"b"})"},
        {HostError::remote("http_404", "x"), 500, R"({"code":"http_404","message":"x"})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.httpStatus(), c.status) << c.body;
        EXPECT_EQ(HostdWire::encode(c.error.wireDetail().toJson()), QByteArray(c.body));
        if (c.error.kind() != HostError::Kind::Remote)
            EXPECT_TRUE(HostError::fromWire(c.error.wireDetail()) == c.error) << c.body;
    }
    EXPECT_TRUE(HostError::fromWire(tooLarge.wireDetail()) == tooLarge);
    // With no message, the code stands in so the text is not empty.
    EXPECT_EQ(HostError::remote("session_busy", "").message(), "session_busy");
    EXPECT_EQ(HostError::unauthorized().message(),
              "The server refused this computer's token. Reconnect it in Settings \u2192 Hosts.");
    // Absent fields fall back to an empty path and zero sizes, and the received wording "gone"
    // plays no part in equality.
    EXPECT_TRUE(HostError::fromWire({"not_found", "gone", {}, {}, {}}) == HostError::notFound(""));
    EXPECT_TRUE(HostError::fromWire({"file_too_large", "x", {}, {}, {}}) == HostError::fileTooLarge("", 0, 0));
    // The bare subcommand is accepted here, and the full sentence is accepted in the loop above.
    EXPECT_TRUE(HostError::fromWire({"git_subcommand_not_allowed", "push", {}, {}, {}})
                == HostError::gitSubcommandNotAllowed("push"));
    // Codes match exactly. Another case or a trailing space makes the error a remote one with
    // status 500.
    for (const char* code : {"NOT_FOUND", "not_found "}) {
        const HostError odd = HostError::fromWire({code, "m", {}, {}, {}});
        EXPECT_EQ(odd.kind(), HostError::Kind::Remote) << code;
        EXPECT_EQ(odd.httpStatus(), 500) << code;
    }
}

TEST(HostdErrors, RepliesAreReadBackByRouteFamily)
{
    // Built with the wire encoder, so the replies have the same layout as encoded ones.
    const auto body = [](const QString& code, const QString& message) {
        return HostdWire::encode({{"error", {{"code", code}, {"message", message}}}});
    };
    const QString noSuch = QStringLiteral("No such session: ");
    // The same code can mean different things by route: "unsupported" is runtime kind 4 on a
    // session route and host kind 7 on a host route. Session IDs are taken from the message, with
    // or without the prefix, and come back in upper case; "zz" is no ID, so that reply stays a
    // plain host error with its text. A body that is not a complete error object gives the code
    // "http_" plus the status, with the trimmed body as message.
    const struct {
        int status;
        QByteArray body;
        HostdRouteFamily family;
        QString error;
    } cases[] = {
        {404, body("no_such_session", noSuch + upperID), HostdRouteFamily::session,
         "runtime 1 " + upperID + ": " + noSuch + upperID},
        {404, body("no_such_session", upperID.toLower()), HostdRouteFamily::session,
         "runtime 1 " + upperID + ": " + noSuch + upperID},
        {404, body("no_such_session", "No such session: zz"), HostdRouteFamily::session,
         "host 8 no_such_session: No such session: zz"},
        {404, body("no_such_question", "No such question: q1"), HostdRouteFamily::session, "runtime 2 q1: No such question: q1"},
        {501, body("unsupported", "text is required"), HostdRouteFamily::session,
         "runtime 4 text is required: text is required"},
        {501, body("unsupported", "no trash"), HostdRouteFamily::host, "host 7 : no trash"},
        {503, body("not_connected", "gone"), HostdRouteFamily::session,
         "runtime 6 : The session runtime is not connected."},
        {502, body("not_connected", "gone"), HostdRouteFamily::host,
         "host 10 : The server is not connected. Reconnect it in Settings \u2192 Hosts and try again."},
        {404, body("no_such_session", noSuch + upperID), HostdRouteFamily::host,
         "host 8 no_such_session: " + noSuch + upperID},
        {400, body("invalid_answer", "whatever"), HostdRouteFamily::session, "runtime 5 : Answer every question."},
        {500, body("http_404", "x"), HostdRouteFamily::session, "host 8 http_404: x"},
        {502, "Bad Gateway\n", HostdRouteFamily::host, "host 8 http_502: Bad Gateway"},
        {400, R"({"error":{"code":"x"}})", HostdRouteFamily::host, R"(host 8 http_400: {"error":{"code":"x"}})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(replyError(c.status, c.body, c.family), c.error) << c.body.toStdString();
}

TEST(HostdErrors, RuntimeErrorsMapBothWays)
{
    const QUuid turn(upperID);
    const SessionRuntimeError noTurn = SessionRuntimeError::noSuchTurn(turn);
    // QUuid prints lower case in braces by default; the wire text needs upper case without them.
    EXPECT_EQ(noTurn.wireDetail().message, "No such uncertain turn: " + upperID);
    EXPECT_EQ(noTurn.httpStatus(), 404);
    EXPECT_EQ(SessionRuntimeError::invalidAnswer().wireDetail().message, "Answer every question.");
    EXPECT_EQ(SessionRuntimeError::invalidAnswer().httpStatus(), 400);
    EXPECT_EQ(SessionRuntimeError::notConnected().httpStatus(), 503);
    EXPECT_EQ(HostdWire::encode(HostdErrorBody {noTurn.wireDetail()}.toJson()),
              QByteArray(R"({"error":{"code":"no_such_turn","message":"No such uncertain turn: )") + upperID.toLatin1()
                  + R"("}})");
    for (const SessionRuntimeError& error :
         {SessionRuntimeError::noSuchProject(turn), SessionRuntimeError::noSuchSession(turn),
          SessionRuntimeError::noSuchQuestion("q"), noTurn, SessionRuntimeError::unsupported("u"),
          SessionRuntimeError::invalidAnswer(), SessionRuntimeError::notConnected()}) {
        // Only code and message are passed back, so an ID or question must be recovered from the
        // message text. The wording of these messages is therefore part of the wire format.
        const auto back = SessionRuntimeError::fromWire(error.wireDetail().code, error.wireDetail().message);
        // Stops here on an empty result, because the next line dereferences it.
        ASSERT_TRUE(back.has_value()) << error.message().toStdString();
        EXPECT_TRUE(*back == error) << error.message().toStdString();
    }
    // Unknown codes give no runtime error, and a capital letter is enough to make a code unknown.
    EXPECT_FALSE(SessionRuntimeError::fromWire("http_404", "x"));
    EXPECT_FALSE(SessionRuntimeError::fromWire("No_such_session", upperID));
}
