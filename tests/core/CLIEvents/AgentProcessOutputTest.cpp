#include "core/Harness/CLIEvents/AgentProcessOutput.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QThread>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace mirovanti;

namespace {

using test::waitUntil;

class Pipe {
public:
    Pipe()
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            ADD_FAILURE() << "pipe2";
        m_read = fds[0];
        m_write = fds[1];
    }
    ~Pipe()
    {
        ::close(m_read);
        closeWrite();
    }
    int readEnd() const { return m_read; }
    void put(const QByteArray& bytes) const
    {
        ASSERT_EQ(::write(m_write, bytes.constData(), std::size_t(bytes.size())), bytes.size());
    }
    bool drained() const
    {
        int unread = 0;
        ioctl(m_read, FIONREAD, &unread);
        return unread == 0;
    }
    // Writes, then waits until the reader has taken the bytes out of the pipe,
    // so the next write is a read of its own.
    void putAndWaitRead(const QByteArray& bytes) const
    {
        put(bytes);
        ASSERT_TRUE(waitUntil([this] { return drained(); }));
    }
    void closeWrite()
    {
        if (m_write >= 0)
            ::close(m_write);
        m_write = -1;
    }

private:
    int m_read;
    int m_write;
};

struct Received {
    QString line;
    bool error;
    int hop;
    std::optional<QString> delivering; // CLIEvent::deliveringLine during the call
    std::optional<CLIEvent::Case> decoded; // what decoding the line gave during the call
};

// Reads two pipes and records every delivery and the hop it came in.
class Reading {
public:
    Reading()
        : output(AgentProcessOutput::create(out.readEnd(), err.readEnd(), &context,
                                            [this](const QString& line, bool error) { receive(line, error); }))
    {
    }

    void finishAndWait()
    {
        output->finish([this] { completed = true; });
        ASSERT_TRUE(waitUntil([this] { return completed; }));
    }

    QStringList lines() const
    {
        QStringList all;
        for (const auto& r : received)
            all.append(r.line);
        return all;
    }

    Pipe out;
    Pipe err;
    QObject context;
    std::shared_ptr<AgentProcessOutput> output;
    std::vector<Received> received;
    bool completed = false;
    int receivedAtCompletion = -1;

private:
    void receive(const QString& line, bool error)
    {
        EXPECT_EQ(QThread::currentThread(), context.thread());
        EXPECT_FALSE(completed) << "a line after the completion";
        const auto& delivering = CLIEvent::deliveringLine();
        Received r {line, error, m_hop, std::nullopt, std::nullopt};
        if (delivering)
            r.delivering = delivering->line;
        if (!error)
            r.decoded = CLIEvent::decode(line.toUtf8()).event.kind();
        received.push_back(r);
        // A marker queued behind this hop counts it once it is over; the next
        // hop is only sent after this one has been handed out.
        if (!m_markerQueued) {
            m_markerQueued = true;
            QMetaObject::invokeMethod(
                &context,
                [this] {
                    ++m_hop;
                    m_markerQueued = false;
                },
                Qt::QueuedConnection);
        }
    }

    int m_hop = 0;
    bool m_markerQueued = false;
};

TEST(AgentProcessOutput, LinesSplitAcrossReadsArriveOnceWhole)
{
    Reading r;
    r.out.putAndWaitRead(R"({"type":"turn.)");
    r.out.putAndWaitRead("started\"}\n{\"type\":\"tur");
    r.out.putAndWaitRead("n.completed\"}\n");
    ASSERT_TRUE(waitUntil([&] { return r.received.size() == 2; }));
    r.finishAndWait();
    EXPECT_EQ(r.lines(), (QStringList {R"({"type":"turn.started"})", R"({"type":"turn.completed"})"}));
    for (const auto& line : r.received) {
        EXPECT_FALSE(line.error);
        EXPECT_EQ(line.delivering, line.line);
        EXPECT_EQ(line.decoded, CLIEvent::Case::turn);
    }
}

TEST(AgentProcessOutput, TheLastUnterminatedLinesArriveBeforeTheCompletion)
{
    Reading r;
    r.out.putAndWaitRead("{\"type\":\"turn.started\"}\n{\"type\":\"turn.completed\"}");
    r.err.putAndWaitRead("first\nlast words");
    r.finishAndWait();
    EXPECT_EQ(r.lines(), (QStringList {R"({"type":"turn.started"})", "first", R"({"type":"turn.completed"})",
                                      "last words"}));
}

TEST(AgentProcessOutput, StandardErrorLinesAreFlaggedAndNeverDecoded)
{
    Reading r;
    r.err.putAndWaitRead("Reading additional input from stdin...\n");
    r.out.putAndWaitRead("{\"type\":\"_stderr\",\"text\":\"x\"}\n");
    r.finishAndWait();
    ASSERT_EQ(r.received.size(), 2u);
    EXPECT_TRUE(r.received[0].error);
    EXPECT_FALSE(r.received[0].delivering);
    EXPECT_FALSE(r.received[1].error);
    EXPECT_EQ(r.received[1].delivering, r.received[1].line);
    EXPECT_EQ(r.received[1].decoded, CLIEvent::Case::local);
    EXPECT_FALSE(CLIEvent::deliveringLine());
}

TEST(AgentProcessOutput, EmptyAndNonUtf8LinesNeverArrive)
{
    Reading r;
    r.out.putAndWaitRead("\n\xff\xfe\n{\"type\":\"turn.started\"}\n\n\xc3\n");
    r.err.putAndWaitRead("\n\x80oops\nwarning: caf\xc3\xa9\n\r\n");
    r.finishAndWait();
    EXPECT_EQ(r.lines(), (QStringList {R"({"type":"turn.started"})", QStringLiteral("warning: café"), "\r"}));
}

TEST(AgentProcessOutput, AHopCarriesAtMost64Lines)
{
    Reading r;
    QByteArray lines;
    for (int i = 0; i < 100; ++i)
        lines += "{\"type\":\"_stderr\",\"text\":\"" + QByteArray::number(i) + "\"}\n";
    ASSERT_LT(lines.size(), PIPE_BUF); // one write, so one read
    r.out.put(lines);
    r.finishAndWait();
    ASSERT_EQ(r.received.size(), 100u);
    std::map<int, int> hops;
    for (const auto& line : r.received)
        ++hops[line.hop];
    EXPECT_GE(hops.size(), 2u);
    for (const auto& [hop, count] : hops)
        EXPECT_LE(count, 64) << "hop " << hop;
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(r.received[std::size_t(i)].line, QStringLiteral("{\"type\":\"_stderr\",\"text\":\"%1\"}").arg(i));
}

TEST(AgentProcessOutput, AControlLineEndsItsHop)
{
    Reading r;
    r.out.put("{\"type\":\"turn.started\"}\n{\"type\":\"turn.started\"}\n"
              "{\"type\":\"control_cancel_request\",\"request_id\":\"r\"}\n"
              "{\"type\":\"turn.started\"}\n{\"type\":\"turn.started\"}\n");
    r.finishAndWait();
    ASSERT_EQ(r.received.size(), 5u);
    // Whether the lines before it share its hop depends on the 2 ms limit,
    // which a busy machine can reach; the control line ending its hop does not.
    EXPECT_LE(r.received[0].hop, r.received[2].hop);
    EXPECT_LT(r.received[2].hop, r.received[3].hop);
}

TEST(AgentProcessOutput, ReadsOfBothPipesArriveInTheOrderTheyWereQueued)
{
    Reading r;
    r.out.putAndWaitRead("{\"type\":\"turn.started\"}\n");
    r.err.putAndWaitRead("two\n");
    r.out.putAndWaitRead("{\"type\":\"turn.completed\"}\n");
    r.err.putAndWaitRead("four\nfive\n");
    r.finishAndWait();
    EXPECT_EQ(r.lines(), (QStringList {R"({"type":"turn.started"})", "two", R"({"type":"turn.completed"})", "four",
                                      "five"}));
}

TEST(AgentProcessOutput, FinishOnlyOnce)
{
    Reading r;
    r.finishAndWait();
    EXPECT_TRUE(r.received.empty());
    bool second = false;
    r.output->finish([&] { second = true; });
    r.out.put("{\"type\":\"turn.started\"}\n");
    // Nothing more within 0.1 s: the limit is the interval it proves.
    EXPECT_FALSE(waitUntil([&] { return second || !r.received.empty(); }, 100));
}

TEST(AgentProcessOutput, ReachesEndOfFileAndKeepsTheDescriptorsOfTheCaller)
{
    Reading r;
    r.out.put("{\"type\":\"turn.started\"}\n");
    r.out.closeWrite();
    r.err.closeWrite();
    ASSERT_TRUE(waitUntil([&] { return r.received.size() == 1; }));
    r.finishAndWait();
    // The caller's read ends are still its own and open.
    EXPECT_NE(fcntl(r.out.readEnd(), F_GETFD), -1);
    EXPECT_NE(fcntl(r.err.readEnd(), F_GETFD), -1);
}

TEST(AgentProcessOutput, NothingIsDeliveredOnceTheContextIsGone)
{
    Pipe out;
    auto* context = new QObject;
    int received = 0;
    bool completed = false;
    auto output = AgentProcessOutput::create(out.readEnd(), -1, context, [&](const QString&, bool) { ++received; });
    out.put("{\"type\":\"turn.started\"}\n");
    // Read and on its way, but not handed out: no events are processed here.
    while (!out.drained())
        QThread::msleep(1);
    QThread::msleep(20);
    delete context;
    out.put("{\"type\":\"turn.started\"}\n");
    output->finish([&] { completed = true; });
    // Nothing within 0.1 s: the limit is the interval it proves.
    EXPECT_FALSE(waitUntil([&] { return received > 0 || completed; }, 100));
}

// The application object may go while a hop that holds the last reference to
// its reader is still queued: the process must still end.
TEST(AgentProcessOutputDeathTest, TheApplicationEndsWithAHopStillQueued)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            alarm(20); // a deadlock ends in SIGALRM
            Pipe out;
            QObject context;
            auto output = AgentProcessOutput::create(out.readEnd(), -1, &context, [](const QString&, bool) {});
            out.put("{\"type\":\"turn.started\"}\n");
            output->finish({});
            output.reset();
            QThread::msleep(200); // the hop is queued here; no event is processed
            // What leaving main does to the application, without leaving the test.
            QCoreApplication::instance()->~QCoreApplication();
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
