#include "app/Host/PortForwardTable.h"

#include "core/Host/LocalHost.h"
#include "core/Host/OfflineHost.h"
#include "tests/support/FakeRemoteHost.h"
#include "tests/support/TestEnvironment.h"

#include <QPromise>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

class CountedForward final : public HostPortForward {
public:
    CountedForward(int remote, int local, std::shared_ptr<int> closes)
        : m_remote(remote)
        , m_local(local)
        , m_closes(std::move(closes))
    {
    }
    int remotePort() const override { return m_remote; }
    int localPort() const override { return m_local; }
    QFuture<void> close() override
    {
        ++*m_closes;
        return QtFuture::makeReadyFuture();
    }

private:
    int m_remote;
    int m_local;
    std::shared_ptr<int> m_closes;
};

// A server whose forward requests wait until the test answers them.
struct ForwardingServer {
    explicit ForwardingServer(const QString& id)
        : host(std::make_shared<FakeRemoteHost>(id, QString()))
    {
        host->onForwardPort = [this](int remote, std::optional<int> preferred) {
            asked.push_back({remote, preferred});
            auto promise = std::make_shared<QPromise<std::shared_ptr<HostPortForward>>>();
            promise->start();
            promises.push_back(promise);
            return promise->future();
        };
    }
    void answer(int local)
    {
        promises.back()->addResult(std::make_shared<CountedForward>(asked.back().first, local, closes));
        promises.back()->finish();
    }
    void fail(const HostError& error)
    {
        promises.back()->setException(std::make_exception_ptr(error));
        promises.back()->finish();
    }

    std::shared_ptr<FakeRemoteHost> host;
    std::vector<std::pair<int, std::optional<int>>> asked;
    std::vector<std::shared_ptr<QPromise<std::shared_ptr<HostPortForward>>>> promises;
    std::shared_ptr<int> closes = std::make_shared<int>(0);
};

template <typename T> bool finished(const QFuture<T>& future)
{
    return waitUntil([&] { return future.isFinished(); });
}

} // namespace

TEST(PortForwardTable, SimultaneousCallersShareOneOpenAndOneFailure)
{
    ForwardingServer server(QStringLiteral("forward-share"));
    auto table = PortForwardTable::table(server.host);
    auto first = table->forward(5173);
    auto second = table->forward(5173, 9999);
    ASSERT_EQ(server.asked.size(), 1u);
    EXPECT_EQ(server.asked[0], (std::pair<int, std::optional<int>> {5173, 5173}));
    server.fail(HostError::transport(QStringLiteral("no free local port")));
    ASSERT_TRUE(finished(first) && finished(second));
    for (auto* future : {&first, &second}) {
        try {
            future->result();
            ADD_FAILURE() << "no failure";
        } catch (const HostError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("no free local port"));
        }
    }
    EXPECT_FALSE(table->localPort(5173));

    auto third = table->forward(5173);
    ASSERT_EQ(server.asked.size(), 2u);
    server.answer(61000);
    ASSERT_TRUE(finished(third));
    EXPECT_EQ(third.result()->localPort(), 61000);
    EXPECT_EQ(table->forward(5173, 1).result(), third.result());
    EXPECT_EQ(server.asked.size(), 2u);
    EXPECT_EQ(table->localPort(5173), 61000);
    EXPECT_EQ(table->remotePort(61000), 5173);
    EXPECT_FALSE(table->remotePort(5173));
    PortForwardTable::forget(server.host->id());
}

TEST(PortForwardTable, ServerURLsPointAtTheLocalEnd)
{
    ForwardingServer server(QStringLiteral("forward-urls"));
    auto table = PortForwardTable::table(server.host);
    auto opening = table->forward(5173);
    server.answer(61000);
    ASSERT_TRUE(finished(opening));
    struct Case {
        QString url;
        std::optional<QString> local;
    };
    for (const Case& c : {Case {"http://localhost:5173/app?x=1", "http://localhost:61000/app?x=1"},
                          Case {"http://127.0.0.1:5173", "http://127.0.0.1:61000"},
                          Case {"http://127.0.0.1:3000/", std::nullopt}, Case {"http://localhost/app", std::nullopt},
                          Case {"http://user:pass@localhost:5173/", std::nullopt},
                          Case {"http://[::1]:5173/", std::nullopt}, Case {"localhost:5173", std::nullopt},
                          Case {"http://localhost:99999999999/", std::nullopt}})
        EXPECT_EQ(table->localURL(c.url), c.local) << c.url.toStdString();
    PortForwardTable::forget(server.host->id());
}

TEST(PortForwardTable, OnThisMachineAPortIsItself)
{
    auto local = LocalHost::sharedHost();
    auto table = PortForwardTable::table(local);
    EXPECT_EQ(table->localPort(8080), 8080);
    EXPECT_EQ(table->remotePort(8080), 8080);
    EXPECT_EQ(table->localURL(QStringLiteral("not a url")), QStringLiteral("not a url"));
    PortForwardTable::forget(local->id());
}

TEST(PortForwardTable, AnOfflineTableGivesWayToTheLiveHost)
{
    ForwardingServer server(QStringLiteral("forward-live"));
    auto offline = PortForwardTable::table(std::make_shared<OfflineHost>(QStringLiteral("forward-live"), true));
    auto live = PortForwardTable::table(server.host);
    EXPECT_NE(offline, live);
    EXPECT_EQ(PortForwardTable::table(server.host), live);
    EXPECT_EQ(PortForwardTable::table(std::make_shared<OfflineHost>(QStringLiteral("forward-live"), true)), live);
    PortForwardTable::forget(server.host->id());
}

TEST(PortForwardTable, CloseAllEmptiesAtOnce)
{
    ForwardingServer server(QStringLiteral("forward-close"));
    auto table = PortForwardTable::table(server.host);
    for (const int port : {3000, 3001}) {
        auto opening = table->forward(port);
        server.answer(port + 50000);
        ASSERT_TRUE(finished(opening));
    }
    auto closing = table->close(4000);
    EXPECT_TRUE(closing.isFinished());
    auto all = table->closeAll();
    EXPECT_FALSE(table->localPort(3000));
    EXPECT_FALSE(table->localPort(3001));
    ASSERT_TRUE(finished(all));
    EXPECT_EQ(*server.closes, 2);
    PortForwardTable::forget(server.host->id());
}
