// A phone's body in every framing HTTP allows: the route gets what was sent,
// or the request is refused and nothing is written.

#include "app/PhoneAPI/PhoneAPI.h"
#include "app/Remote/PhoneAuth.h"
#include "app/Remote/PhoneCaller.h"
#include "app/Remote/PhoneServer.h"
#include "core/Models/AppPaths.h"
#include "core/Foundation/Defaults.h"
#include "core/Security/KeychainStore.h"

#include "tests/support/MemoryKeychain.h"
#include "tests/support/RawHttpClient.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace mirovanti;
using test::RawHttpClient;

namespace {

// Sends hand-written bytes to a live server that has the phone routes and one paired phone.
// Members are destroyed in reverse order, so the server goes before the auth and the keychain it
// was given.
class PhoneServerFraming : public ::testing::Test {
protected:
    void SetUp() override
    {
        token = auth.mint(QStringLiteral("Test phone")).token.toUtf8();
        PhoneAPI::install(server, { .auth = auth, .keychain = keychain });
        server.start();
        ASSERT_TRUE(server.isRunning());
    }
    // The voice key's first read, started at install on the phone pool, reads this keychain.
    void TearDown() override { PhoneServer::pool().waitForDone(); }

    // One connection per call. Nothing is added to the bytes here, not even a length, and the
    // answer is whatever arrives until the server closes, status line included.
    QByteArray exchange(const QByteArray& bytes)
    {
        RawHttpClient client(server.port());
        EXPECT_TRUE(client.send(bytes));
        EXPECT_TRUE(client.readUntilClosed());
        return client.received;
    }

    // sync() comes first so that a pending change is on disk before the read. A file that can't be
    // opened reads as empty, so two reads before any save still match.
    static QByteArray settingsFile()
    {
        Defaults::standard().sync();
        QFile file(Defaults::domainPath(AppPaths::bundleID()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::shared_ptr<test::MemoryKeychain> backend = std::make_shared<test::MemoryKeychain>();
    KeychainStore keychain { backend, false };
    PhoneAuth auth;
    PhoneServer server { auth, { .port = 0 } };
    QByteArray token;
};

TEST_F(PhoneServerFraming, ASettingsBodyIsReadInEveryFramingOrRefusedWithNothingSaved)
{
    // Both prefixes stop short of the blank line that ends the headers, so a case can add its own
    // length lines.
    const QByteArray head = "POST /phone/call/settings HTTP/1.1\r\nAuthorization: Bearer " + token + "\r\n";
    const QByteArray chunked = head + "Transfer-Encoding: chunked\r\n";
    const QByteArray json = R"({"quiet":[6]})";
    // The JSON is 13 bytes, hence the hexadecimal size d; the chunk of size 0 ends the body.
    const QByteArray oneChunk = "d\r\n" + json + "\r\n0\r\n\r\n";
    struct Case {
        const char* name;
        QByteArray bytes;
        QByteArray status; // the answer's status line
        QSet<int> quiet; // the quiet days afterwards; the same as before means nothing was written
    };
    // No body below asks for day 1, so a refused body that was applied after all would show as 6.
    PhoneCaller::shared().setQuietWeekdays({ 1 });
    // Order matters, because the quiet days carry over from case to case: the refusals come first
    // and must leave 1, then the accepted bodies set 6, 5 and 4, each different from the value it
    // replaces. The split chunks of 5 and 8 bytes make up the same 13.
    const Case cases[] = {
        { "a bad chunk size", chunked + "\r\nx\r\n" + json + "\r\n0\r\n\r\n", "HTTP/1.1 400 Bad Request", { 1 } },
        { "a 1 MiB chunk extension", chunked + "\r\nd;" + QByteArray(1 << 20, 'e') + "\r\n" + json + "\r\n0\r\n\r\n",
            "HTTP/1.1 400 Bad Request", { 1 } },
        { "gzip, chunked", head + "Transfer-Encoding: gzip, chunked\r\n\r\n" + oneChunk,
            "HTTP/1.1 501 Not Implemented", { 1 } },
        { "chunked with a length of 0", chunked + "Content-Length: 0\r\n\r\n" + oneChunk, "HTTP/1.1 400 Bad Request",
            { 1 } },
        { "two different lengths", head + "Content-Length: 13\r\nContent-Length: 0\r\n\r\n" + json,
            "HTTP/1.1 400 Bad Request", { 1 } },
        { "a list of lengths", head + "Content-Length: 13, 13\r\n\r\n" + json, "HTTP/1.1 400 Bad Request", { 1 } },
        { "a length that is not a number", head + "Content-Length: 13x\r\n\r\n" + json, "HTTP/1.1 400 Bad Request",
            { 1 } },
        // Read at the bare LF, the length would frame the body as empty and the old settings answer 200.
        { "a length after a bare LF", head + "X-A: 1\nContent-Length: 13\r\n\r\n" + json, "HTTP/1.1 400 Bad Request",
            { 1 } },
        { "a length after a bare CR", head + "X-A: 1\rContent-Length: 13\r\n\r\n" + json, "HTTP/1.1 400 Bad Request",
            { 1 } },
        { "one chunk", chunked + "\r\n" + oneChunk, "HTTP/1.1 200 OK", { 6 } },
        { "split chunks", chunked + "\r\n5\r\n{\"qui\r\n8\r\net\":[5]}\r\n0\r\n\r\n", "HTTP/1.1 200 OK", { 5 } },
        { "the same length twice", head + "Content-Length: 13\r\nContent-Length: 13\r\n\r\n" + R"({"quiet":[4]})",
            "HTTP/1.1 200 OK", { 4 } },
    };
    for (const Case& c : cases) {
        const QByteArray before = settingsFile();
        const QSet<int> quietBefore = PhoneCaller::shared().quietWeekdays();
        const QByteArray answer = exchange(c.bytes);
        EXPECT_EQ(answer.left(answer.indexOf("\r\n")), c.status) << c.name;
        EXPECT_EQ(PhoneCaller::shared().quietWeekdays(), c.quiet) << c.name;
        // An unchanged day must leave the file the same byte for byte; a changed one must be
        // echoed in the answer, such as "quiet":[6].
        if (c.quiet == quietBefore)
            EXPECT_EQ(settingsFile(), before) << c.name;
        else
            EXPECT_TRUE(answer.contains(R"("quiet":[)" + QByteArray::number(*c.quiet.begin()) + "]")) << c.name;
    }
}

// Without a token, a chunked pairing request gets 411 although its framing is valid: hexadecimal
// 11 is 17, the length of the JSON. The one device is the phone minted in SetUp, so nothing was
// paired.
TEST_F(PhoneServerFraming, AStrangersChunkedBodyIsAskedForItsLength)
{
    const QByteArray answer = exchange(
        "POST /phone/pair HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n11\r\n{\"code\":\"123456\"}\r\n0\r\n\r\n");
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 411 Length Required\r\n")) << answer.toStdString();
    EXPECT_TRUE(auth.devices().size() == 1);
}

} // namespace
