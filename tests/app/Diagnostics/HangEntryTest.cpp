// The hang entries: labels, timing line, the capturer's modes and the stall
// monitor, with a sampler and a log of the test's own.
#include "app/Diagnostics/HangCapturer.h"
#include "core/Foundation/SerialQueue.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <condition_variable>

using namespace mirovanti;
using namespace mirovanti::HangWatchdog;

namespace {

TEST(HangLabels, LoadVerdict)
{
    Evidence idle {.maxLate = 0, .window = 5.5, .loadAverage = 0.4, .cores = 8};
    EXPECT_EQ(loadLabel(idle), QStringLiteral("load: normal (heartbeat late 0.00s, loadavg 0.4/8)"));
    Evidence lateBeat = idle;
    lateBeat.maxLate = 1.2;
    EXPECT_EQ(loadLabel(lateBeat), QStringLiteral("load: likely starved (heartbeat late 1.20s, loadavg 0.4/8)"));
    Evidence busy {.loadAverage = 13, .cores = 10};
    EXPECT_EQ(loadLabel(busy), QStringLiteral("load: likely starved (heartbeat late 0.00s, loadavg 13.0/10)"));
    Evidence unknown {.maxLate = 0.3, .cores = 4};
    EXPECT_EQ(loadLabel(unknown), QStringLiteral("load: normal (heartbeat late 0.30s, loadavg n/a/4)"));
}

TEST(HangLabels, EvidenceOfAWindow)
{
    const std::deque<Heartbeat> beats {{9.0, 3.0}, {10.5, 0.2}, {11.0, 0.05}};
    const std::deque<CPUReading> readings {{9.5, 1.0}, {10.2, 2.0}, {12.0, 3.5}};
    const Evidence e = evidence(10.0, 15.5, beats, readings, 7.0, 2.5, 8);
    EXPECT_DOUBLE_EQ(e.maxLate, 0.2) << "only beats since the window began";
    EXPECT_DOUBLE_EQ(e.window, 15.5 - 10.2);
    EXPECT_DOUBLE_EQ(*e.mainCPU, 5.0);
    EXPECT_EQ(cpuLabel(e), QStringLiteral("main CPU 94% of window (5.00s/5.3s)"));

    const Evidence none = evidence(10.0, 15.5, {}, readings, std::nullopt, std::nullopt, 8);
    EXPECT_DOUBLE_EQ(none.maxLate, 0);
    EXPECT_FALSE(none.mainCPU);
    EXPECT_DOUBLE_EQ(none.window, 5.5);
    EXPECT_EQ(cpuLabel(none), QStringLiteral("main CPU n/a"));
    EXPECT_FALSE(evidence(13.0, 15.5, beats, readings, 7.0, 1, 8).mainCPU) << "no reading inside the window";
}

TEST(HangLabels, TimingLine)
{
    EXPECT_EQ(timingLine(812.40, 812.41, 816.03, std::nullopt, 3000, 2950, 0),
              QStringLiteral("requested t=812.40, sample start t=812.41 (+0.01s), end t=816.03, recovered not yet, "
                             "samples 2950/3000 nominal, main idle (poll) 0/2950"));
    EXPECT_EQ(timingLine(1, 1.5, 4.5, 4.25, 30, std::nullopt, std::nullopt),
              QStringLiteral("requested t=1.00, sample start t=1.50 (+0.50s), end t=4.50, recovered t=4.25, "
                             "samples ?/30 nominal"));
    EXPECT_EQ(recoveryLine(8.04, 1234.5), QStringLiteral("recovered after 8.0s  (t=1234.50)"));
}

// A capturer whose sampler waits until the test lets it go.
class Capturer : public ::testing::Test {
protected:
    Capturer()
    {
        HangCapturer::Collaborators with;
        with.appName = QStringLiteral("mirovanti");
        with.lastAnswer = [this] { return answer.load(); };
        with.sampler = [this](const QDateTime&) -> std::optional<SampleResult> {
            std::unique_lock guard(lock);
            ++samplesTaken;
            released.wait(guard, [this] { return release; });
            return result;
        };
        with.log = [this](const QString& record) {
            std::lock_guard guard(lock);
            records << record;
        };
        with.now = [] { return QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7)); };
        with.notes = [this] { return notes; };
        with.uptime = [] { return 100.0; };
        capturer = std::make_unique<HangCapturer>(with, queue);
    }
    ~Capturer() override
    {
        letGo();
        queue.drain();
    }
    void letGo()
    {
        std::lock_guard guard(lock);
        release = true;
        released.notify_all();
    }
    QStringList logged()
    {
        std::lock_guard guard(lock);
        return records;
    }

    std::mutex lock;
    std::condition_variable released;
    bool release = false;
    int samplesTaken = 0;
    std::optional<SampleResult> result;
    QStringList records;
    std::map<QString, QString> notes;
    std::atomic<double> answer {50.0};
    Evidence evidence {.maxLate = 0.01, .window = 5.2, .loadAverage = 1.0, .cores = 8};
    SerialQueue queue {QStringLiteral("test.sampler")};
    std::unique_ptr<HangCapturer> capturer;
};

TEST_F(Capturer, NoSampleWritesTheEntryWithoutTiming)
{
    notes = {{QStringLiteral("session"), QStringLiteral("1A2B3C4D")}, {QStringLiteral("panels"), QStringLiteral("Tasks, Git")}};
    letGo();
    capturer->capture(5.2, 60.0, evidence);
    queue.drain();
    ASSERT_EQ(logged().size(), 1);
    EXPECT_EQ(logged()[0],
              QStringLiteral("2025-03-04 05:06:07  hang 5.2s  session 1A2B3C4D  load: normal (heartbeat late 0.01s, "
                             "loadavg 1.0/8)\n"
                             "          panels: Tasks, Git\n"
                             "          main CPU n/a\n"
                             "          (stack not sampled — `eu-stack` did not run)"));
}

TEST_F(Capturer, ASampleIsSummedUpAndItsFileGetsAHeader)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("hang-2025-03-04-050607.txt"));
    const QString text = QStringLiteral("Analysis of sampling mirovanti (pid 1) every 100 milliseconds\n\nCall graph:\n"
                                        "    30 Thread_1   Main Thread\n"
                                        "    + 30 spin()  (in mirovanti)  [0x1]  Spin.cpp:4\n"
                                        "    + 30 __GI___poll  (in libc.so.6)  [0x2]\n\n");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    file.close();
    result = SampleResult {QStringLiteral("hang-2025-03-04-050607.txt"), path, text};
    answer = 70.0;
    letGo();
    capturer->capture(5.2, 60.0, evidence);
    queue.drain();
    ASSERT_EQ(logged().size(), 1);
    const QStringList lines = logged()[0].split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], QStringLiteral("2025-03-04 05:06:07  hang 5.2s  load: normal (heartbeat late 0.01s, loadavg 1.0/8)"))
        << "no session note, no session part";
    EXPECT_EQ(lines[1], QStringLiteral("          main CPU n/a")) << "no panels note, no panels line";
    const QString timing = QStringLiteral("requested t=60.00, sample start t=100.00 (+40.00s), end t=100.00, "
                                          "recovered t=70.00, samples 30/30 nominal, main idle (poll) 30/30");
    EXPECT_EQ(lines[2], QStringLiteral("          ") + timing);
    EXPECT_EQ(lines[3], QStringLiteral("          frames by main-thread samples:"));
    EXPECT_EQ(lines[4], QStringLiteral("              30  Spin.cpp:4  spin()"));
    EXPECT_EQ(lines[5], QStringLiteral("          → hang-2025-03-04-050607.txt"));

    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
              QStringLiteral("# Mirovanti hang 5.2s  load: normal (heartbeat late 0.01s, loadavg 1.0/8)  main CPU n/a\n# ")
                  + timing + QStringLiteral("\n\n") + text);
}

TEST_F(Capturer, AStallDuringASampleIsBusyAndRecoveriesFollowTheEntry)
{
    capturer->capture(5.1, 60.0, evidence);
    ASSERT_TRUE(test::waitUntil([&] {
        std::lock_guard guard(lock);
        return samplesTaken == 1;
    }));
    capturer->recovered(QStringLiteral("recovered after 6.0s  (t=61.00)"));
    capturer->capture(5.3, 70.0, evidence);
    capturer->recovered(QStringLiteral("recovered after 5.5s  (t=71.00)"));
    ASSERT_EQ(logged().size(), 1) << "the busy entry is written at once";
    EXPECT_TRUE(logged()[0].endsWith(QStringLiteral("(stack not sampled — previous sample still running)")));
    EXPECT_EQ(capturer->captures(), 1);

    letGo();
    queue.drain();
    const QStringList all = logged();
    ASSERT_EQ(all.size(), 4);
    EXPECT_TRUE(all[1].contains(QStringLiteral("hang 5.1s")));
    EXPECT_EQ(all[2], QStringLiteral("recovered after 6.0s  (t=61.00)"));
    EXPECT_EQ(all[3], QStringLiteral("recovered after 5.5s  (t=71.00)")) << "every deferred recovery is kept";

    capturer->recovered(QStringLiteral("recovered after 9.0s  (t=99.00)"));
    EXPECT_EQ(logged().size(), 5) << "with nothing in flight a recovery is written at once";
}

TEST_F(Capturer, TheTwentyFirstStallIsCapped)
{
    letGo();
    for (int stall = 0; stall < 21; ++stall) {
        capturer->capture(6, 60, evidence);
        queue.drain();
    }
    EXPECT_EQ(samplesTaken, 20);
    EXPECT_EQ(capturer->captures(), 20);
    ASSERT_EQ(logged().size(), 21);
    EXPECT_TRUE(logged().last().endsWith(QStringLiteral("(stack not sampled — 20 captures this launch)")));
}

TEST(StallMonitor, ReportsOnceWhenTheLastAnswerIsOlderThanFiveSeconds)
{
    QStringList records;
    SerialQueue queue(QStringLiteral("test.monitor"));
    HangCapturer capturer(
        {.appName = QStringLiteral("mirovanti"),
         .lastAnswer = [] { return 0.0; },
         .sampler = [](const QDateTime&) { return std::optional<SampleResult>(); },
         .log = [&](const QString& record) { records << record; },
         .notes = [] { return std::map<QString, QString>(); }},
        queue);
    StallMonitor monitor;
    int evidenceAsked = 0;
    const auto gather = [&](double since, double until) {
        ++evidenceAsked;
        EXPECT_DOUBLE_EQ(since, 100.0);
        EXPECT_DOUBLE_EQ(until, 105.3);
        return Evidence {};
    };
    monitor.pass(105.0, 100.0, capturer, gather);
    EXPECT_EQ(evidenceAsked, 0) << "exactly five seconds is no stall";
    monitor.pass(105.3, 100.0, capturer, gather);
    monitor.pass(120.0, 100.0, capturer, gather);
    queue.drain();
    EXPECT_EQ(evidenceAsked, 1) << "one entry however long the stall";
    ASSERT_EQ(records.size(), 1);
    EXPECT_TRUE(records[0].contains(QStringLiteral("hang 5.3s")));

    monitor.pass(121.0, 120.5, capturer, gather);
    monitor.pass(121.5, 121.0, capturer, gather);
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[1], QStringLiteral("recovered after 20.5s  (t=120.50)"));
}

} // namespace

TEST(Knocker, AKnockIsAnsweredOnTheTargetsThreadAndNoneReachesAStoppedTarget)
{
    double now = 1;
    auto target = std::make_unique<QObject>();
    Knocker knocker(target.get(), [&] { return now; });
    now = 7;
    knocker.knock();
    EXPECT_EQ(knocker.answered(), 1) << "answered only once the event loop ran it";
    QCoreApplication::processEvents();
    EXPECT_EQ(knocker.answered(), 7);
    // The application object going at quit: its knocker stops first.
    knocker.stop();
    target.reset();
    now = 9;
    knocker.knock();
    QCoreApplication::processEvents();
    EXPECT_EQ(knocker.answered(), 7);
}
