// Reading a stack sample report into the figures of a hang entry.
#include "app/Diagnostics/SampleReport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Builds the smallest report the tests need. The analysis text completes the first line, where the
// interval is looked for, and the graph follows the "Call graph:" heading unchanged.
QString reportWith(const QString& analysis, const QString& graph)
{
    return QStringLiteral("Analysis of sampling mirovanti (pid 42) ") + analysis
        + QStringLiteral("\nProcess:         mirovanti [42]\n\nCall graph:\n") + graph;
}

TEST(SampleReport, NominalSamplesFromTheAnalysisLine)
{
    // The expected figure is the sampled time divided by the interval: 3 seconds at 500
    // microseconds give 3000000 / 500 = 6000, and at 10 milliseconds 3000 / 10 = 300. A number
    // without a unit is taken as milliseconds. A zero interval, a word in place of the number or
    // no interval at all gives no value, which also keeps zero from being a divisor.
    const std::pair<QString, std::optional<qint64>> cases[] = {
        {QStringLiteral("every 1 millisecond"), 3000},
        {QStringLiteral("every 500 microseconds"), 6000},
        {QStringLiteral("every 10 milliseconds"), 300},
        {QStringLiteral("every 100 milliseconds"), 30},
        {QStringLiteral("every 1"), 3000},
        {QStringLiteral("every 0 milliseconds"), std::nullopt},
        {QStringLiteral("every fast"), std::nullopt},
        {QStringLiteral("every "), std::nullopt},
        {QStringLiteral("at no interval"), std::nullopt},
    };
    for (const auto& [analysis, expected] : cases)
        EXPECT_EQ(SampleReport(reportWith(analysis, {}), QStringLiteral("mirovanti")).nominalSamples(3), expected)
            << analysis.toStdString();
    // The interval is well formed here but stands on the sixth line, one past the part that is
    // searched.
    const SampleReport late(QStringLiteral("1\n2\n3\n4\n5\nevery 1 millisecond\n"), QStringLiteral("mirovanti"));
    EXPECT_EQ(late.nominalSamples(3), std::nullopt) << "only the first five lines are read";
}

TEST(SampleReport, CountIsTheFirstRunOfDigits)
{
    // The tree marks before the count are skipped, and the thread number after it is ignored
    // because only the first run of digits is read.
    EXPECT_EQ(SampleReport::count(u"    + 2950 Thread_1234"), 2950);
    EXPECT_EQ(SampleReport::count(u"  + ! : 17 foo"), 17);
    EXPECT_EQ(SampleReport::count(u"no digits"), std::nullopt);
    // A run too long for the integer type gives no value, rather than a wrapped or cut number.
    EXPECT_EQ(SampleReport::count(u"99999999999999999999999 too long"), std::nullopt);
}

TEST(SampleReport, MainThreadBlockStopsAtTheNextThreadOrAnEmptyLine)
{
    // The worker's block comes first and must be passed over. The main block then holds its header
    // and two frames. The empty line ends it, so the frame after the gap isn't counted although it
    // is indented like the others.
    const QString text = reportWith(QStringLiteral("every 1 millisecond"),
        QStringLiteral("    12 Thread_7   Worker\n"
                       "    + 12 run  (in libc.so.6)\n"
                       "    30 Thread_42   Main Thread\n"
                       "    + 30 _start  (in mirovanti)\n"
                       "    +   20 __GI___poll  (in libc.so.6)\n"
                       "\n"
                       "    + 5 after the gap\n"));
    const SampleReport report(text, QStringLiteral("mirovanti"));
    // The span doesn't own the lines it shows, so the report has to stay alive for as long as
    // block is used.
    const std::span<const QStringView> block = report.mainThreadStack();
    ASSERT_EQ(block.size(), 3u);
    EXPECT_EQ(block.front(), u"    30 Thread_42   Main Thread");
    // The figure is the count on the poll frame, 20, not the thread's total of 30.
    EXPECT_EQ(report.idleSamples(), 20);

    // Without a main thread there is nothing to measure, so the idle count has no value. The busy
    // report below has a main thread that never waits and gives 0 instead; callers must keep the
    // two apart.
    const SampleReport none(reportWith(QStringLiteral("every 1 millisecond"), QStringLiteral("    3 Thread_7   Worker\n")),
                            QStringLiteral("mirovanti"));
    EXPECT_TRUE(none.mainThreadStack().empty());
    EXPECT_EQ(none.idleSamples(), std::nullopt);
    EXPECT_TRUE(none.blame(5).empty());

    // The main thread is also recognised when its header carries the dispatch queue label in place
    // of "Main Thread".
    const SampleReport busy(reportWith(QStringLiteral("every 1 millisecond"),
                                       QStringLiteral("    9 Thread_42   DispatchQueue_1: com.apple.main-thread\n"
                                                      "    + 9 spin  (in mirovanti)\n")),
                            QStringLiteral("mirovanti"));
    EXPECT_EQ(busy.mainThreadStack().size(), 2u);
    EXPECT_EQ(busy.idleSamples(), 0) << "no wait call on the main thread";
}

TEST(SampleReport, BlameRanksTheProgramsOwnLocatedFrames)
{
    // Text::width() is reached by two paths and gets 25 + 5 = 30. Tree::walk() calls itself, and
    // its three nested frames of 3 add up to 9. The frames with a count of 30 that have a location
    // are entry functions or inlined from a header, and they would otherwise top the list while
    // saying nothing about the cause. The stub and helper() have no location and drop out, because
    // other frames do have one.
    const QString text = reportWith(QStringLiteral("every 100 milliseconds"),
        QStringLiteral("    30 Thread_42   Main Thread\n"
                       "    + 30 _start  (in mirovanti)  [0x1]\n"
                       "    +   30 main  (in mirovanti)  [0x2]  main.cpp:9\n"
                       "    +   30 mirovanti::Entry::main(int, char**)  (in mirovanti)  [0x2]  Entry.cpp:9\n"
                       "    +   30 mirovanti_application_main  (in mirovanti)  [0x2]  Main.cpp:9\n"
                       "    +   30 inlined  (in mirovanti)  [0x2]  qobjectdefs_impl.h:127\n"
                       "    +     30 QCoreApplication::exec()  (in libQt6Core.so.6)  [0x3]\n"
                       "    +       25 mirovanti::Layout::measure()  (in mirovanti)  [0x4]  Layout.cpp:40\n"
                       "    +         25 mirovanti::Text::width()  (in mirovanti)  [0x5]  Text.cpp:12\n"
                       "    +       5 mirovanti::Text::width()  (in mirovanti)  [0x6]  Text.cpp:12\n"
                       "    +       3 mirovanti::Tree::walk()  (in mirovanti)  [0x7]  Tree.cpp:7\n"
                       "    +         3 mirovanti::Tree::walk()  (in mirovanti)  [0x8]  Tree.cpp:7\n"
                       "    +           3 mirovanti::Tree::walk()  (in mirovanti)  [0x9]  Tree.cpp:7\n"
                       "    +       2 DYLD-STUB$$thing  (in mirovanti)  [0xa]\n"
                       "    +       2 helper  (in mirovanti)  [0xb]\n"));
    const SampleReport report(text, QStringLiteral("mirovanti"));
    // Highest count first. Each label is the source location, two spaces and the function name
    // without its address.
    const std::vector<SampleReport::Blame> expected = {
        {QStringLiteral("Text.cpp:12  mirovanti::Text::width()"), 30},
        {QStringLiteral("Layout.cpp:40  mirovanti::Layout::measure()"), 25},
        {QStringLiteral("Tree.cpp:7  mirovanti::Tree::walk()"), 9},
    };
    EXPECT_EQ(report.blame(5), expected) << "frames located in own sources only, recursion added up, entry frames and stubs left out";
    // The argument caps the length of the list; it is not a minimum count.
    EXPECT_EQ(report.blame(1).size(), 1u);
    EXPECT_TRUE(SampleReport(text, QStringLiteral("other")).blame(5).empty()) << "frames of other images never count";
}

TEST(SampleReport, BlameWithoutLocationsRanksNamesEqualCountsByName)
{
    // No frame has a source location, so bare names are ranked instead. The frames claim 7 samples
    // each in a thread that has only 4, so both are cut to 4, while c() keeps its 2. b() comes
    // first in the text, which shows that a tie is settled by name and not by position.
    const QString text = reportWith(QStringLiteral("every 1 millisecond"),
        QStringLiteral("    4 Thread_42   Main Thread\n"
                       "    + 7 b()  (in mirovanti)\n"
                       "    + 7 a()  (in mirovanti)\n"
                       "    + 2 c()  (in mirovanti)\n"));
    const std::vector<SampleReport::Blame> expected = {
        {QStringLiteral("a()"), 4}, {QStringLiteral("b()"), 4}, {QStringLiteral("c()"), 2}};
    EXPECT_EQ(SampleReport(text, QStringLiteral("mirovanti")).blame(5), expected)
        << "clamped to the thread's total, ties in name order";
}

} // namespace
