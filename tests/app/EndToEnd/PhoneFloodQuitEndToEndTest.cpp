// The built program quit right after floods at its phone server from an
// outsider without a token: the quit ends as usual, before the hang watchdog
// would speak, and leaves no hang report.

#include "tests/app/EndToEnd/PhonePairingFixture.h"
#include "tests/app/PhoneFlood/LoopbackClients.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>

using namespace mirovanti;

namespace {

// Sends one flood after another at the phone server, each of 1,000 clients, and waits for a mass
// of answers to each before going on. The quit is then asked for from the keyboard with the last
// flood still running. It passes if the process ends within a minute and no hangs.log lies under
// the log folder, which is searched only once the process is gone, so that a report written late
// in the quit counts too.
class PhoneFloodQuitEndToEnd : public test::PhonePairingFixture {
protected:
    // Every hang report under the program's log folder.
    QStringList hangReports() const
    {
        QStringList found;
        QDirIterator files(home.filePath(QStringLiteral(".local/state/log")), { QStringLiteral("hangs.log") },
            QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
            found << files.next();
        return found;
    }
};

} // namespace

TEST_F(PhoneFloodQuitEndToEnd, TheQuitRightAfterPhoneFloodsEndsWithoutAHangReport)
{
    skipEngineSetup();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    // Waits for a first answer, so that the floods meet a server that is already up.
    ASSERT_FALSE(settledGet("ping", {}).isEmpty()) << "the phone server never answered";
    const auto pairing = [](const QByteArray& body) {
        // The length is taken from the body: {"code":"123456"} gives 17.
        return "POST /phone/pair HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    };
    using enum test::Flood::Renewal;
    struct Row {
        const char* name;
        QByteArray request;
        test::Flood::Renewal renewal;
    };
    // The second row promises 4,000 bytes and sends none, so its clients wait for a server that
    // waits for them, and are renewed when dropped.
    const Row rows[] = {
        { "1,000 pings, renewed at each answer", "GET /phone/ping HTTP/1.1\r\n\r\n", atAnswer },
        { "1,000 heads without a token held open",
            "POST /phone/projects HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 4000\r\n\r\n",
            whenDropped },
        { "1,000 pairing requests with a code, renewed at each answer", pairing(R"({"code":"123456"})"), atAnswer },
        { "1,000 pairing requests without a code, renewed at each answer", pairing(R"({"name":"x"})"), atAnswer },
    };
    // The last flood goes on through the quit.
    std::unique_ptr<test::Flood> flood;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The new flood is built before the old one is destroyed, so the server gets no pause
        // between rows.
        flood = std::make_unique<test::Flood>(phonePort(), 1000, row.request, row.renewal);
        ASSERT_TRUE(test::waitUntil([&] { return flood->underWay(512); }, 60000))
            << flood->connected() << " connected, " << flood->renewed() << " renewed";
        // Many answers to each socket, as a flood of some seconds has.
        const auto answered = [&] {
            int all = 0;
            // An empty status is no answer and adds nothing: 30 under a 200 and 5 under an empty
            // status make 30.
            for (const auto& [status, count] : flood->heard())
                all += status.isEmpty() ? 0 : count;
            return all;
        };
        // Counts from here, so answers from the flood's start don't help; 20,000 more are about 20
        // for each client.
        const int before = answered();
        EXPECT_TRUE(test::waitUntil([&] { return answered() >= before + 20000; }, 120000))
            << answered() - before << " answered";
    }

    focusWindow();
    keys(QStringLiteral("ctrl+q"));
    // Return confirms the quit only once the alert is up; sent earlier, it would go to the window
    // beneath.
    ASSERT_TRUE(
        test::waitUntil([&] { return note(QStringLiteral("alert")) == QLatin1String("Quit Mirovanti?"); }, 20000))
        << "the quit alert did not appear";
    QElapsedTimer quitting;
    quitting.start();
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(program->waitForFinished(60000)) << "the program did not quit";
    const qint64 quitMs = quitting.elapsed();
    program.reset();
    flood.reset();
    EXPECT_EQ(hangReports(), QStringList {}) << "the quit took " << quitMs << " ms";
    std::cout << "the quit after the phone floods took " << quitMs << " ms\n";
}
