/*
 * Checks the debug log's file handling and line form, and the rounding of safeInt. Each log test
 * flushes before it looks at the file, since a line need not be on disk when log returns.
 */
#include "core/Brisenta/BRDebug.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace mirovanti;

TEST(BRDebug, FirstLineCreatesTheFileAndLaterLinesAppendInOrder)
{
    QDir().mkpath(QFileInfo(BRDebug::path()).path());
    QFile::remove(BRDebug::path());
    BRDebug::log(QStringLiteral("first"));
    BRDebug::log(QStringLiteral("second"));
    BRDebug::flush();

    QFile file(BRDebug::path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(BRDebug::path().endsWith(QLatin1String("/Mirovanti-artboard.log")));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // Every line ends with a newline, so two lines split into three parts, the last one empty.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.at(2).isEmpty());
    const QRegularExpression form(QStringLiteral("^\\d{1,4}\\.\\d\\d (first|second)$"));
    EXPECT_TRUE(form.match(lines.at(0)).hasMatch()) << lines.at(0).toStdString();
    EXPECT_TRUE(lines.at(0).endsWith(QLatin1String(" first")));
    EXPECT_TRUE(lines.at(1).endsWith(QLatin1String(" second")));
}

TEST(BRDebug, MissingFolderDropsTheLineQuietly)
{
    // With the folder gone the log must not bring it back, so no file may appear.
    QDir(QFileInfo(BRDebug::path()).path()).removeRecursively();
    BRDebug::log(QStringLiteral("lost"));
    BRDebug::flush();
    EXPECT_FALSE(QFile::exists(BRDebug::path()));
}

TEST(BRDebug, SafeIntRoundsHalvesAwayAndNeverTraps)
{
    // 9223372036854775808.0 is one more than the largest qint64 and gives 0, like NaN and the
    // infinities; its negative is exactly the smallest qint64 and is kept.
    const std::pair<double, qint64> cases[] = {
        {0.5, 1},
        {-0.5, -1},
        {2.5, 3},
        {-2.5, -3},
        {1199.4, 1199},
        {std::nan(""), 0},
        {std::numeric_limits<double>::infinity(), 0},
        {-std::numeric_limits<double>::infinity(), 0},
        {1e300, 0},
        {9223372036854775808.0, 0},
        {-9223372036854775808.0, std::numeric_limits<qint64>::min()},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(safeInt(value), expected) << value;
}
