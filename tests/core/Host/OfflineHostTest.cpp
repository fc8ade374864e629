/*
 * Checks the host that stands in while there is no connection: it still knows its id and whether
 * it is remote, its asynchronous operations fail with one and the same error, and its immediate
 * lookups answer that nothing is known.
 */
#include "core/Host/OfflineHost.h"
#include "tests/core/Host/HostTestSupport.h"

#include <gtest/gtest.h>

using namespace mirovanti;
using test::await;
using test::expectHostError;

TEST(OfflineHost, FailsEveryAsynchronousMemberAsNotConnected)
{
    OfflineHost host(QStringLiteral("build-box"), true);
    EXPECT_EQ(host.id(), QStringLiteral("build-box"));
    EXPECT_TRUE(host.isRemote());

    const QString path = QStringLiteral("/srv/p/a.txt");
    // Wrapped as functions so that each call starts only inside expectHostError(), which can then
    // judge every operation alone. Returning void lets operations with different result types
    // share one array.
    const std::function<void()> operations[] = {
        [&] { await(host.info()); },
        [&] { await(host.spawn(HostProcessSpec(QStringLiteral("ls")))); },
        [&] { await(host.openPTY(HostPTYSpec(QStringLiteral("/bin/bash")))); },
        [&] {
            await(host.readFile(path, HostByteRange { 0, 4 }));
        },
        [&] { await(host.readFile(path)); },
        [&] { await(host.writeFile(path, "x", {})); },
        [&] { await(host.listDirectory(path)); },
        [&] { await(host.stat(path)); },
        [&] { await(host.createDirectory(path, true)); },
        [&] { await(host.moveItem(path, path + QStringLiteral(".old"))); },
        [&] { await(host.removeItem(path)); },
        [&] { await(host.trashItem(path)); },
        [&] { await(host.watch(path, HostWatchEvents::All, true)); },
        [&] { await(host.git({ QStringLiteral("status") }, path, {})); },
        [&] { await(host.listeningPorts()); },
        [&] { await(host.forwardPort(5173, std::nullopt)); },
        // run() fails as its spawn() does.
        [&] { await(host.run(HostProcessSpec(QStringLiteral("ls")))); },
    };
    for (const auto& operation : operations)
        expectHostError(operation, HostError::notConnected());
}

TEST(OfflineHost, AnswersTheQuickQuestionsWithNothingKnown)
{
    OfflineHost host(QStringLiteral("build-box"), true);
    // Unknown is not the same answer as missing: without a connection, a caller must not conclude
    // that the path is gone. Both questions return at once, with no await and no error.
    EXPECT_EQ(host.existence(QStringLiteral("/srv/p")), HostExistence::unknown());
    EXPECT_FALSE(host.cachedAttributes(QStringLiteral("/srv/p")).has_value());
}
