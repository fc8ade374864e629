// eu-stack snapshots condensed into a report that the sample reader reads.
#include "app/Diagnostics/SampleReport.h"
#include "app/Diagnostics/StackSample.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Reads recorded eu-stack output, so the test needs neither the tool nor a live process. A fixture
// that can't be opened comes back as an empty string.
QString recorded(const QString& name)
{
    QFile file(test::fixture(QStringLiteral("eu-stack/") + name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(StackSample, SnapshotsBecomeACallGraphPerThread)
{
    // The last argument is the interval in milliseconds and ends up in the report's first line.
    StackSample sample(QStringLiteral("mirovanti"), 4242, QStringLiteral("/opt/mirovanti/mirovanti"), 100);
    // Two busy snapshots and one idle one share their outer frames, which merge into a count of 3.
    // Below the event loop the graph then splits into branches of 2 and 1.
    ASSERT_TRUE(sample.add(recorded(QStringLiteral("busy.txt"))));
    ASSERT_TRUE(sample.add(recorded(QStringLiteral("busy.txt"))));
    ASSERT_TRUE(sample.add(recorded(QStringLiteral("idle.txt"))));
    // Output without a stack is refused and leaves the snapshot count at 3.
    EXPECT_FALSE(sample.add(QStringLiteral("eu-stack: cannot attach to process 4242: Operation not permitted\n")));
    EXPECT_EQ(sample.snapshots(), 3);

    // The map names threads by id. The main thread needs no entry: its id equals the process id,
    // and it is labelled "Main Thread". The other thread's total is 2 of 3, as a thread is counted
    // only in snapshots that contain it.
    const QString text = sample.report({{4250, QStringLiteral("Mirovanti.Keych")}}, 3.04);
    EXPECT_EQ(text,
              QStringLiteral(
                  "Analysis of sampling mirovanti (pid 4242) every 100 milliseconds\n"
                  "Process:         mirovanti [4242]\n"
                  "Path:            /opt/mirovanti/mirovanti\n"
                  "Sampler:         eu-stack, 3 snapshots in 3.04 s\n"
                  "\n"
                  "Call graph:\n"
                  "    3 Thread_4242   Main Thread\n"
                  "    + 3 _start  (in mirovanti)  [0x0000558102d923d1]\n"
                  "    +   3 mirovanti::MirovantiEntry::main(int, char**)  (in mirovanti)  [0x0000558102d92177]  "
                  "MirovantiEntry.cpp:168\n"
                  "    +     3 QEventLoop::exec(QFlags<QEventLoop::ProcessEventsFlag>)  (in libQt6Core.so.6.4.2)  "
                  "[0x00007fc09bd2d57a]\n"
                  "    +       2 operator()  (in mirovanti)  [0x00007fc0988e4048]  HangWatchdog.cpp:98\n"
                  "    +         2 QElapsedTimer::nsecsElapsed() const  (in libQt6Core.so.6.4.2)  [0x00007f4af8eed545]\n"
                  "    +       1 poll  (in libc.so.6)  [0x00007fc09bb1a26f]\n"
                  "    2 Thread_4250   Mirovanti.Keych\n"
                  "    + 2 start_thread  (in libc.so.6)  [0x00007fc09baa71f5]\n"
                  "    +   2 ???  (in libglib-2.0.so.0.7400.6)  [0x00007fc09b3f591e]\n"
                  "    +     2 __GI___poll  (in libc.so.6)  [0x00007fc09bb1a26f]  poll.c:29\n"
                  "\n"));

    // The generated text goes back through the reader, so a change of format on either side shows
    // up here.
    const SampleReport report(text, QStringLiteral("mirovanti"));
    // This comes from the interval, 3 seconds / 100 milliseconds = 30, and not from the 3
    // snapshots really taken.
    EXPECT_EQ(report.nominalSamples(3), 30);
    ASSERT_FALSE(report.mainThreadStack().empty());
    EXPECT_EQ(SampleReport::count(report.mainThreadStack().front()), 3);
    // Only the main thread's single poll sample counts; the 2 on the other thread are left out.
    EXPECT_EQ(report.idleSamples(), 1);
    // MirovantiEntry::main() has a location and a higher count, but as an entry frame it isn't
    // blamed.
    EXPECT_EQ(report.blame(5), (std::vector<SampleReport::Blame> {{QStringLiteral("HangWatchdog.cpp:98  operator()"), 2}}));
}

} // namespace
