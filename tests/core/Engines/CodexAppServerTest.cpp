// The shared parts of the app-server processes: lines of an output stream
// and the shut-down, here against a process whose host no longer answers.

#include "core/Engines/CodexAppServer.h"
#include "core/Host/HostFutures.h"
#include "core/Host/ProjectHost.h"

#include <QElapsedTimer>
#include <QPromise>
#include <gtest/gtest.h>
#include <mutex>

using namespace mirovanti;
using Next = CodexAppServer::OutputLines::Next;

namespace {

TEST(CodexAppServerLines, LinesWaitForTheirLineFeedAndTheLastCountsAtTheEnd)
{
    const auto output = HostByteStream::create();
    CodexAppServer::OutputLines lines(output);
    output->yield("{\"a\"");
    const auto soon = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    // Half a line is not handed out when the time runs out. It stays buffered, and the next chunk
    // completes it.
    EXPECT_EQ(lines.next(soon).kind, Next::Kind::timedOut);
    output->yield(":1}\n\n{\"b\"");
    EXPECT_EQ(lines.next().line, "{\"a\":1}");
    // The empty line between two line feeds is a line of its own and is not skipped.
    EXPECT_EQ(lines.next().line, "");
    output->yield(":2}");
    // The end of the stream turns the rest without a line feed into a last line. The end itself is
    // reported by the call after that.
    output->finish();
    const Next last = lines.next();
    EXPECT_EQ(last.kind, Next::Kind::line);
    EXPECT_EQ(last.line, "{\"b\":2}");
    EXPECT_EQ(lines.next().kind, Next::Kind::ended);
}

// A process whose host never reports its end.
class SilentHostProcess : public HostProcess {
public:
    QString id() const override { return QStringLiteral("silent"); }
    std::optional<qint32> pid() const override { return std::nullopt; }
    // Both outputs share one stream that is never finished, so waiting for the end of the output
    // does not help either.
    std::shared_ptr<HostByteStream> stdout() const override { return m_output; }
    std::shared_ptr<HostByteStream> stderr() const override { return m_output; }
    QFuture<void> writeStdin(const QByteArray&) override { return QtFuture::makeReadyFuture(); }
    QFuture<void> closeStdin() override
    {
        closed = true;
        return QtFuture::makeReadyFuture();
    }
    // Records the signal and reports success, but ends nothing. The caller sees a delivered signal
    // without any effect.
    QFuture<void> signal(HostSignal signal) override
    {
        std::lock_guard guard(lock);
        signals_.push_back(signal);
        return QtFuture::makeReadyFuture();
    }
    // The promise is never fulfilled, so this future stays unfinished while the process object
    // lives.
    QFuture<HostExitStatus> wait() override { return m_exit.future(); }

    std::mutex lock;
    std::vector<HostSignal> signals_;
    std::atomic<bool> closed = false;

private:
    std::shared_ptr<HostByteStream> m_output = HostByteStream::create();
    QPromise<HostExitStatus> m_exit;
};

TEST(CodexAppServerShutDown, AHostThatNeverTellsTheEndIsNotWaitedForeverOn)
{
    SilentHostProcess process;
    QElapsedTimer timer;
    timer.start();
    const HostExitStatus status = CodexAppServer::shutDown(process);
    EXPECT_EQ(status, (HostExitStatus {-1, HostExitStatus::Reason::HostLost}));
    // A lower bound in milliseconds: the process must get its time to end by itself. There is no
    // upper bound, so a slow machine does not fail the test.
    EXPECT_GE(timer.elapsed(), 5900);
    EXPECT_TRUE(process.closed);
    // The order counts: the request to terminate comes first and the kill after it, each sent
    // once.
    EXPECT_EQ(process.signals_, (std::vector<HostSignal> {HostSignal::Terminate, HostSignal::Kill}));
}

} // namespace
