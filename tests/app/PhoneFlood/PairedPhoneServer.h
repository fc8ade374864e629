#pragma once

#include "app/PhoneAPI/PhoneAPI.h"
#include "app/Remote/PhoneAuth.h"
#include "app/Remote/PhoneServer.h"
#include "app/Store/ProjectStore.h"
#include "core/Security/KeychainStore.h"

#include "tests/support/MemoryKeychain.h"
#include "tests/support/RawHttpClient.h"
#include "tests/support/TestEnvironment.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>

namespace mirovanti::test {

// A keychain that answers one read at a time, each taking about as long as
// one without a Secret Service does.
class SlowKeychain : public MemoryKeychain {
public:
    std::optional<QByteArray> read(const KeychainItem& item, bool protected_) override
    {
        const std::lock_guard oneAtATime(m_reading);
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        return MemoryKeychain::read(item, protected_);
    }

private:
    std::mutex m_reading;
};

// The phone server with its routes and one paired phone, which asks beside
// whatever a test lets loose on the same port.
class PairedPhoneServer : public ::testing::Test {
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

    // The status line of the phone's answer; how long it took goes to slowestMs.
    QByteArray phoneAsks(const QByteArray& path)
    {
        QElapsedTimer took;
        took.start();
        RawHttpClient phone(server.port());
        EXPECT_TRUE(phone.send("GET /phone/" + path + " HTTP/1.1\r\nAuthorization: Bearer " + token + "\r\n\r\n"));
        EXPECT_TRUE(phone.readUntilClosed());
        slowestMs = std::max(slowestMs, took.elapsed());
        return phone.received.left(phone.received.indexOf("\r\n"));
    }

    std::shared_ptr<SlowKeychain> backend = std::make_shared<SlowKeychain>();
    KeychainStore keychain { backend, false };
    PhoneAuth auth;
    PhoneServer server { auth, { .port = 0 } };
    ProjectStore store { home() + QStringLiteral("/projects.json") };
    QByteArray token;
    qint64 slowestMs = 0;
};

} // namespace mirovanti::test
