#pragma once

// The route table behind a running phone server, asked over a real socket
// with a paired phone's token, as a phone would.

#include "app/PhoneAPI/PhoneAPI.h"
#include "app/Remote/PhoneAuth.h"
#include "app/Remote/PhoneServer.h"
#include "core/Security/KeychainStore.h"

#include "tests/support/MemoryKeychain.h"
#include "tests/support/RawHttpClient.h"

#include <gtest/gtest.h>

namespace mirovanti::test {

struct PhoneAnswer {
    int status = 0;
    QByteArray reason;
    Json body;
};

class PhoneRouteCall {
public:
    // `caller` rings the phones for "call/now" in place of the program's.
    explicit PhoneRouteCall(PhoneCaller* caller = nullptr)
    {
        m_token = m_auth.mint(QStringLiteral("Test phone")).token;
        PhoneAPI::install(m_server, { .auth = m_auth, .keychain = m_keychain, .caller = caller });
        m_server.start();
    }
    // The voice key's first read, started at install on the phone pool, reads this keychain.
    ~PhoneRouteCall() { PhoneServer::pool().waitForDone(); }

    // `target` is below "/phone/", with its query if any; the paired phone's
    // token unless another is given.
    PhoneAnswer operator()(const QByteArray& method, const QByteArray& target, const Json& body = Json(),
        const std::optional<QString>& bearer = std::nullopt)
    {
        const QByteArray payload = body.is_null() ? QByteArray() : dumpJson(body);
        RawHttpClient client(m_server.port());
        EXPECT_TRUE(client.send(method + " /phone/" + target + " HTTP/1.1\r\nAuthorization: Bearer "
            + bearer.value_or(m_token).toUtf8()
            + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(payload.size()) + "\r\n\r\n"
            + payload));
        EXPECT_TRUE(client.readUntilClosed());
        PhoneAnswer answer;
        const QList<QByteArray> statusLine = client.received.left(client.received.indexOf("\r\n")).split(' ');
        if (statusLine.size() >= 3) {
            answer.status = statusLine[1].toInt();
            answer.reason = statusLine.mid(2).join(' ');
        }
        answer.body = Json::parse(client.body().toStdString(), nullptr, false);
        return answer;
    }

    const PhoneAuth& auth() const { return m_auth; }

private:
    std::shared_ptr<MemoryKeychain> m_backend = std::make_shared<MemoryKeychain>();
    KeychainStore m_keychain { m_backend, false };
    PhoneAuth m_auth;
    PhoneServer m_server { m_auth, { .port = 0 } };
    QString m_token;
};

} // namespace mirovanti::test
