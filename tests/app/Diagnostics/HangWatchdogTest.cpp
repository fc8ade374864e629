// The watchdog in this process: the context log, and a real stall made by the
// freeze test, sampled with eu-stack.
#include "app/Diagnostics/Diagnostics.h"
#include "app/Diagnostics/DiskAccess.h"
#include "app/Diagnostics/HangWatchdog.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// A file that is missing or can't be opened reads as an empty string, so callers can poll a log
// before it exists: the comparison just fails and is tried again.
QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(Diagnostics, ContextLogHoldsEveryNoteSortedAndIsRewrittenOnlyOnChange)
{
    // The log has to lie under the test's own home folder, so that the notes below don't touch
    // files outside it.
    const QString log = HangWatchdog::directory() + QStringLiteral("/context.log");
    EXPECT_TRUE(log.startsWith(test::home())) << log.toStdString();
    Diagnostics::note(QStringLiteral("version"), QStringLiteral("1.0"));
    Diagnostics::note(QStringLiteral("session"), QStringLiteral("ABCDEF12"));
    Diagnostics::note(QStringLiteral("launched"), QStringLiteral("2025-01-02 03:04:05"));
    // The notes are given as version, session, launched but are expected in key order. The file is
    // polled rather than read once, so the test doesn't depend on it being complete as soon as
    // note() returns.
    const QString expected = QStringLiteral("launched: 2025-01-02 03:04:05\nsession: ABCDEF12\nversion: 1.0\n");
    ASSERT_TRUE(test::waitUntil([&] { return readText(log) == expected; })) << readText(log).toStdString();

    // An unchanged note writes nothing: a removed file stays away.
    QFile::remove(log);
    Diagnostics::note(QStringLiteral("session"), QStringLiteral("ABCDEF12"));
    Diagnostics::note(QStringLiteral("panels"), QStringLiteral("none"));
    // The second value for a key replaces the first. The wait is for the text of the second one,
    // so a log that still says "panels: none" doesn't end it early.
    Diagnostics::note(QStringLiteral("panels"), QStringLiteral("Tasks, Changes"));
    ASSERT_TRUE(test::waitUntil([&] { return readText(log).contains(QStringLiteral("panels: Tasks, Changes")); }));
    // The notes made before the file was removed are back too: a rewrite puts out the whole set,
    // not just the key that changed.
    EXPECT_EQ(readText(log), QStringLiteral("launched: 2025-01-02 03:04:05\npanels: Tasks, Changes\nsession: ABCDEF12\n"
                                            "version: 1.0\n"));
    EXPECT_EQ(Diagnostics::values().at(QStringLiteral("panels")), QStringLiteral("Tasks, Changes"));
}

TEST(DiskAccess, TheProbeReadsTheWholeFile)
{
    EXPECT_TRUE(DiskAccess::hasFullDiskAccess()) << "this system has no Full Disk Access gate";
    const QString probe = test::home() + QStringLiteral("/probe.db");
    // The file hasn't been created yet, and a path that doesn't exist counts as unreadable.
    EXPECT_FALSE(DiskAccess::canRead(probe));
    QFile file(probe);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("sqlite");
    // Closing flushes the six bytes to disk before canRead() opens the same path.
    file.close();
    EXPECT_TRUE(DiskAccess::canRead(probe));
    EXPECT_FALSE(DiskAccess::canRead(test::home())) << "a folder does not read as a file";
}

// A stall of 6 seconds 3 seconds after start: one entry with a sample,
// followed by its recovery line, and the sample file beside it with its header.
TEST(HangWatchdog, FreezeTestStallsTheMainThreadAndIsLogged)
{
    // Has to be set before start(), so that the watchdog finds it when it starts. The value is the
    // length of the stall in seconds.
    qputenv("MIROVANTI_FREEZE_TEST", "6");
    // Replaces the session noted by the context log test if that ran in the same process. The
    // entry's first line is matched against this value below.
    Diagnostics::note(QStringLiteral("session"), QStringLiteral("5EC7105E"));
    // Taken before start(), so the 3 seconds of delay and the 6 of stall both fall inside the
    // measured span and 9.0 is a true lower bound.
    const double started = HangWatchdog::uptime();
    HangWatchdog::start();
    const QString hangs = HangWatchdog::directory() + QStringLiteral("/hangs.log");
    // The recovery line comes after the entry, so once it is there the entry can be read as well.
    ASSERT_TRUE(test::waitUntil([&] { return readText(hangs).contains(QStringLiteral("recovered after")); }, 90000))
        << readText(hangs).toStdString();
    EXPECT_GE(HangWatchdog::uptime() - started, 9.0) << "3 seconds to the freeze, 6 of freeze";

    // An empty line divides the records, which leaves two: the entry with its sample, and the
    // recovery line.
    const QStringList records = readText(hangs).split(QStringLiteral("\n\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(records.size(), 2) << readText(hangs).toStdString();
    const QStringList entry = records[0].split(QLatin1Char('\n'));
    // The entry gives 5 point something seconds although the stall lasts 6, as it states the
    // length at the time of the report. The full length appears only in the recovery record.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  hang 5\.\ds  session 5EC7105E  )"
                                                  R"(load: (normal|likely starved) \(heartbeat late \d+\.\d\ds, )"
                                                  R"(loadavg \d+\.\d/\d+\)$)"))
                    .match(entry[0])
                    .hasMatch())
        << entry[0].toStdString();
    EXPECT_TRUE(entry[1].startsWith(QStringLiteral("          main CPU "))) << entry[1].toStdString();
    EXPECT_TRUE(entry[1].contains(QStringLiteral("% of window"))) << "the main thread's clock is read";
    EXPECT_TRUE(entry[2].startsWith(QStringLiteral("          requested t="))) << records[0].toStdString();
    EXPECT_TRUE(entry[2].contains(QStringLiteral(", recovered t="))) << "the stall ended during the sample";
    // This searches a list, so one whole line must be equal, indentation included. The check after
    // it searches a string and accepts a match anywhere in the entry.
    EXPECT_TRUE(entry.contains(QStringLiteral("          frames by main-thread samples:"))) << records[0].toStdString();
    EXPECT_TRUE(records[0].contains(QStringLiteral("HangWatchdog.cpp:"))) << "the freeze loop is blamed";
    const QString fileLine = entry.last();
    ASSERT_TRUE(fileLine.startsWith(QStringLiteral("          → hang-"))) << fileLine.toStdString();

    const QRegularExpressionMatch recovery
        = QRegularExpression(QStringLiteral(R"(^recovered after (\d+\.\d)s  \(t=\d+\.\d\d\)$)")).match(records[1]);
    // Anchored at both ends, so nothing else may stand in the record. A single newline at its end
    // is still accepted, since $ also matches just before a final one.
    ASSERT_TRUE(recovery.hasMatch()) << records[1].toStdString();
    // The recovered time can't be shorter than the stall, and 2 seconds of slack are left for
    // noticing its end.
    EXPECT_GE(recovery.captured(1).toDouble(), 6.0);
    EXPECT_LE(recovery.captured(1).toDouble(), 8.0);

    // mid(12) drops the ten spaces of indentation, the arrow and the space after it, which leaves
    // the bare file name starting with "hang-".
    const QString sample = readText(HangWatchdog::directory() + QLatin1Char('/') + fileLine.mid(12));
    const QStringList head = sample.split(QLatin1Char('\n'));
    // Guards the fixed indexes below, up to head[3].
    ASSERT_GT(head.size(), 4);
    EXPECT_TRUE(head[0].startsWith(QStringLiteral("# Mirovanti hang 5."))) << head[0].toStdString();
    EXPECT_TRUE(head[0].contains(QStringLiteral("  main CPU ")));
    // The header repeats the entry's third line, with "# " in place of its ten spaces of
    // indentation.
    EXPECT_EQ(head[1], QStringLiteral("# ") + entry[2].mid(10));
    EXPECT_EQ(head[2], QString());
    // The report proper starts on the fourth line, after two header lines and an empty one. That
    // keeps the sampling interval within the first five lines, which are the ones SampleReport
    // searches for it.
    EXPECT_TRUE(head[3].startsWith(QStringLiteral("Analysis of sampling "))) << head[3].toStdString();
}

} // namespace
