// The phone server under floods from an outsider who holds every socket as
// long as the server lets it and opens another once one is dropped, in a
// process started with a desktop's 1,024 descriptors: a paired phone on its
// own thread is answered throughout, no outside request reads the keychain,
// and the GUI thread goes on painting.

#include "tests/app/PhoneFlood/LoopbackClients.h"
#include "tests/app/PhoneFlood/PairedPhoneServer.h"

#include "app/Remote/PhoneRefusals.h"
#include "core/Remote/PhoneLog.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <iostream>
#include <set>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLongLong();
    return 0;
}

// A window-sized widget that fills itself and draws a picture scaled
// smoothly, which the raster engine does in pieces on Qt's global pool.
class LargeCanvas : public QWidget {
public:
    LargeCanvas()
        : m_picture(800, 500, QImage::Format_ARGB32_Premultiplied)
    {
        resize(1600, 1000);
        m_picture.fill(Qt::darkCyan);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromHsv(m_hue = (m_hue + 7) % 360, 120, 200));
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), m_picture);
    }

private:
    QImage m_picture;
    int m_hue = 0;
};

class PhoneServerFlood : public PairedPhoneServer {
protected:
    void SetUp() override
    {
        limit.build([this] { ASSERT_NO_FATAL_FAILURE(PairedPhoneServer::SetUp()); });
        const PhoneAuth::Device gone = auth.mint(QStringLiteral("Revoked phone"));
        revokedToken = gone.token.toUtf8();
        auth.revoke(gone.id);
        // The program's one read of the voice key, at the start.
        ASSERT_TRUE(waitUntil([&] { return backend->reads == 1; })) << backend->reads;
    }

    DesktopDescriptorLimit limit;
    QByteArray revokedToken;
};

} // namespace

TEST_F(PhoneServerFlood, APairedPhoneIsAnsweredBesideEveryFloodAtADesktopsDescriptorLimit)
{
    const auto head = [](const QByteArray& path, const QByteArray& bearer) {
        return "POST /phone/" + path + " HTTP/1.1\r\n"
            + (bearer.isEmpty() ? "" : "Authorization: Bearer " + bearer + "\r\n")
            + "Content-Type: application/json\r\nContent-Length: 4000\r\n\r\n";
    };
    const QByteArray ping = "GET /phone/ping HTTP/1.1\r\n\r\n";
    QByteArray manyLines = "GET /phone/projects HTTP/1.1\r\n";
    for (int line = 0; line < 6000; ++line)
        manyLines += "X-" + QByteArray::number(line) + ": v\r\n";
    manyLines += "\r\n";
    const QByteArray stream = "GET /phone/events HTTP/1.1\r\nAuthorization: Bearer " + token + "\r\n\r\n";
    using enum Flood::Renewal;
    struct Row {
        const char* name;
        int sockets;
        QByteArray request;
        Flood::Renewal renewal;
        // Every status line an attacker may hear besides none. One let go to make room hears 503, and on busy
        // cores any of them may be let go before its head arrives.
        std::set<QByteArray> answers;
        bool outsideRequestsHanded = false; // its requests reach the GUI thread
        bool paints = false;
        // Its requests are answered so while the GUI thread is kept busy.
        QByteArray answeredWithoutTheGuiThread;
    };
    const Row rows[] = {
        { "600 sockets that send nothing", 600, {}, whenDropped, { "HTTP/1.1 503 Service Unavailable" } },
        { "1,000 sockets that send nothing", 1000, {}, whenDropped, { "HTTP/1.1 503 Service Unavailable" } },
        { "1,000 heads without a token", 1000, head("projects", {}), whenDropped,
            { "HTTP/1.1 401 Unauthorized", "HTTP/1.1 503 Service Unavailable" } },
        { "5,000 heads without a token", 5000, head("projects", {}), whenDropped,
            { "HTTP/1.1 401 Unauthorized", "HTTP/1.1 503 Service Unavailable" } },
        { "1,000 pairing heads whose body never comes", 1000, head("pair", {}), whenDropped,
            { "HTTP/1.1 408 Request Timeout", "HTTP/1.1 503 Service Unavailable" } },
        { "1,000 heads with a wrong token", 1000, head("projects", QByteArray(64, 'f')), whenDropped,
            { "HTTP/1.1 401 Unauthorized", "HTTP/1.1 503 Service Unavailable" } },
        { "1,000 heads with a revoked token", 1000, head("projects", revokedToken), whenDropped,
            { "HTTP/1.1 401 Unauthorized", "HTTP/1.1 503 Service Unavailable" } },
        { "200 pings without a token, renewed at each answer", 200, ping, atAnswer,
            { "HTTP/1.1 200 OK", "HTTP/1.1 503 Service Unavailable" }, false, true, "HTTP/1.1 200 OK" },
        { "1,000 pings without a token, renewed at each answer", 1000, ping, atAnswer,
            { "HTTP/1.1 200 OK", "HTTP/1.1 503 Service Unavailable" }, false, true, "HTTP/1.1 200 OK" },
        { "a burst of 3,000 pings without a token", 3000, ping, whenDropped,
            { "HTTP/1.1 200 OK", "HTTP/1.1 503 Service Unavailable" }, false, true },
        { "200 heads of 6,000 lines, renewed at each answer", 200, manyLines, atAnswer,
            { "HTTP/1.1 431 Request Header Fields Too Large", "HTTP/1.1 503 Service Unavailable" }, false, true,
            "HTTP/1.1 431 Request Header Fields Too Large" },
        { "5,000 heads without a token, renewed at each answer", 5000, head("projects", {}), atAnswer,
            { "HTTP/1.1 401 Unauthorized", "HTTP/1.1 503 Service Unavailable" }, false, true,
            "HTTP/1.1 401 Unauthorized" },
        { "600 streams of the phone's own token", 600, stream, whenDropped, { "HTTP/1.1 200 OK" }, true },
    };
    const qint64 residentBefore = residentKiB();
    LargeCanvas canvas;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (!limit.clientsMayOpen(rlim_t(row.sockets))) {
            std::cout << row.name << ": skipped, the hard descriptor limit is too low\n";
            continue;
        }
        // The GUI thread's longest wait between two paints.
        QElapsedTimer sincePaint;
        qint64 longestGap = 0;
        int paints = 0;
        QTimer painting;
        painting.setInterval(10);
        QObject::connect(&painting, &QTimer::timeout, [&] {
            (void)canvas.grab();
            longestGap = std::max(longestGap, sincePaint.restart());
            ++paints;
        });
        const qint64 handedBefore = server.handedCount();
        std::vector<CallerBeside::Answer> answers;
        std::map<QByteArray, int> heard;
        int renewed = 0;
        {
            Flood flood(server.port(), row.sockets, row.request, row.renewal);
            // The server is at its cap, or has every socket, before the phone asks.
            ASSERT_TRUE(waitUntil([&] { return flood.underWay(512); }, 60000))
                << flood.connected() << " connected, " << flood.renewed() << " renewed";
            if (const QByteArray& status = row.answeredWithoutTheGuiThread; !status.isEmpty()) {
                // More answers than those each socket may have had on its way.
                const int before = flood.heard(status);
                EXPECT_TRUE(holdThreadUntil([&] { return flood.heard(status) >= before + row.sockets + 200; }, 20000))
                    << flood.heard(status) - before << " answered while the GUI thread was busy";
            }
            if (row.paints) {
                sincePaint.start();
                painting.start();
            }
            const CallerBeside phone(server.port(), token, { "ping", "projects" });
            ASSERT_TRUE(waitUntil([&] { return phone.asked() >= 8; }, 120000)) << phone.asked() << " asked";
            painting.stop();
            answers = phone.answers();
            renewed = flood.renewed();
            heard = flood.heard();
        }
        // On busy cores an attacker may not send its head within the grace
        // after its connect: it is let go as one that sent nothing.
        for (const auto& [answer, count] : heard)
            EXPECT_TRUE(answer.isEmpty() || row.answers.contains(answer))
                << count << " heard \"" << answer.toStdString() << '"';
        EXPECT_GT(renewed, 0) << "the server let none go";
        // What tells a lock-out from a slow answer: every request of the phone was answered while
        // the flood went on (the phone gives up on one long before the test on the flood), and the
        // GUI thread painted between them. How long they took is a figure for the benchmarks, not
        // a bound a busy machine may outlast.
        std::vector<qint64> took;
        qint64 slowestConnect = 0;
        for (const CallerBeside::Answer& answer : answers) {
            EXPECT_TRUE(answer.status.endsWith(": HTTP/1.1 200 OK")) << answer.status.toStdString();
            took.push_back(answer.ms);
            slowestConnect = std::max(slowestConnect, answer.connectMs);
        }
        std::sort(took.begin(), took.end());
        // Only the phone's own requests reach the GUI thread; a ping, its own too, is answered from its head.
        if (!row.outsideRequestsHanded)
            EXPECT_EQ(server.handedCount() - handedBefore,
                std::count_if(answers.begin(), answers.end(),
                    [](const CallerBeside::Answer& answer) { return !answer.status.startsWith("ping: "); }));
        EXPECT_EQ(backend->reads, 1) << "a request from outside read the keychain";
        if (row.paints)
            EXPECT_GE(paints, int(answers.size())) << "the longest gap between paints " << longestGap << " ms";
        std::cout << row.name << ": the phone's median " << took[took.size() / 2] << " ms, worst " << took.back()
                  << " ms over " << took.size() << " answers, the slowest connect " << slowestConnect << " ms; "
                  << renewed << " renewed";
        if (row.paints)
            std::cout << "; the longest gap between paints " << longestGap << " ms";
        std::cout << "; resident " << residentKiB() / 1024 << " MiB\n";
    }
    EXPECT_LE(server.streamCount(), PhoneServer::Options().maxStreamsPerPhone);
    std::cout << "resident before the floods " << residentBefore / 1024 << " MiB, after " << residentKiB() / 1024
              << " MiB\n";
}

TEST_F(PhoneServerFlood, TokenlessPairingRequestsAreAnsweredWithoutTheGuiThreadAndLoggedAsCounts)
{
    if (!limit.clientsMayOpen(1000))
        GTEST_SKIP() << "the hard descriptor limit is too low for 1,000 clients";
    const auto pairing = [](const QByteArray& body) {
        return "POST /phone/pair HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    };
    struct Row {
        const char* name;
        QByteArray request;
        // Before the flood: the pairing as the row has it.
        std::function<void()> pairingNow;
        QByteArray refused; // the status line of every refusal
        QString kind; // its count lines' kind
    };
    const Row rows[] = {
        { "1,000 pairing requests without a code, renewed at each answer", pairing(R"({"name":"x"})"), [] {},
            "HTTP/1.1 400 Bad Request", QStringLiteral("pair -> 400") },
        { "1,000 pairing requests while no code shows, renewed at each answer", pairing(R"({"code":"123456"})"),
            [this] { auth.cancelPairing(); }, "HTTP/1.1 401 Bad Request", QStringLiteral("pair -> 401") },
        { "1,000 pairing requests after the pairing ended on wrong codes, renewed at each answer",
            pairing(R"({"code":"123456"})"),
            [this] {
                const QString shown = auth.beginPairing();
                for (int wrong = 0; wrong < PhoneAuth::wrongCodesAllowed; ++wrong)
                    (void)auth.redeem(shown == QLatin1String("000000") ? "111111" : "000000", QStringLiteral("x"));
            },
            "HTTP/1.1 429 Bad Request", QStringLiteral("pair -> 429") },
    };
    QFile log(PhoneLog::path());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.pairingNow();
        const QString before = QStringLiteral("before the flood: ") + QString::fromLatin1(row.name);
        PhoneLog::write(before);
        PhoneLog::flush();
        // What the count lines of this row's kind add up to, from the line before on.
        const auto logged = [&](int& lines, int& others) {
            PhoneLog::flush();
            if (!log.open(QIODevice::ReadOnly))
                return -1;
            const QList<QByteArray> all = log.readAll().split('\n');
            log.close();
            int counted = -1;
            lines = 0;
            others = 0;
            for (const QByteArray& line : all) {
                const QString text = QString::fromUtf8(line.mid(line.indexOf(' ') + 1));
                if (text == before) {
                    counted = 0;
                    continue;
                }
                if (counted < 0 || text.isEmpty())
                    continue;
                const QString prefix = PhoneRefusals::line(row.kind, 0).section(u',', 0, 0) + QStringLiteral(", ");
                if (text.startsWith(prefix)) {
                    ++lines;
                    counted += text.mid(prefix.size()).section(u' ', 0, 0).toInt();
                } else {
                    ++others;
                }
            }
            return counted;
        };
        const qint64 handedBefore = server.handedCount();
        QElapsedTimer flooded;
        flooded.start();
        std::map<QByteArray, int> heard;
        {
            Flood flood(server.port(), 1000, row.request, Flood::Renewal::atAnswer);
            ASSERT_TRUE(waitUntil([&] { return flood.underWay(512); }, 60000)) << flood.renewed() << " renewed";
            // Refused while the GUI thread is kept busy: more than each socket may have had on its way.
            const int refusedBefore = flood.heard(row.refused);
            EXPECT_TRUE(holdThreadUntil([&] { return flood.heard(row.refused) >= refusedBefore + 1200; }, 20000))
                << flood.heard(row.refused) - refusedBefore << " refused while the GUI thread was busy";
            heard = flood.heard();
        }
        const qint64 floodMs = flooded.elapsed();
        EXPECT_EQ(server.handedCount(), handedBefore) << "a tokenless pairing request reached the GUI thread";
        for (const auto& [answer, count] : heard)
            EXPECT_TRUE(answer.isEmpty() || answer == row.refused || answer == "HTTP/1.1 503 Service Unavailable")
                << count << " heard \"" << answer.toStdString() << '"';
        // Every refusal is counted once the interval's line is out.
        int lines = 0;
        int others = 0;
        EXPECT_TRUE(waitUntil([&] { return logged(lines, others) >= heard[row.refused]; }, 30000))
            << logged(lines, others) << " counted of " << heard[row.refused] << " refused";
        EXPECT_EQ(others, 0) << "lines besides the counts";
        // One line of the kind per interval the flood lasted, and the one it began in.
        EXPECT_LE(lines, floodMs / std::chrono::milliseconds(PhoneRefusals::interval).count() + 2);
        std::cout << row.name << ": " << heard[row.refused] << " refused in " << floodMs << " ms, " << lines
                  << " count lines\n";
    }
}
