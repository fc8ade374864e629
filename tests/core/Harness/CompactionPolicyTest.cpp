#include "Harness/CompactionPolicy.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

std::vector<HarnessItem> turns(int count, int textBytes = 10)
{
    std::vector<HarnessItem> rows;
    for (int i = 0; i < count; ++i)
        rows.emplace_back(QString::number(i), i % 2 == 0 ? HarnessItem::Kind::user : HarnessItem::Kind::assistant,
                          QString(textBytes, QLatin1Char('x')));
    return rows;
}

} // namespace

TEST(CompactionPolicy, EstimatedBytes)
{
    EXPECT_EQ(CompactionPolicy::estimatedBytes({}), 0);
    const std::vector<HarnessItem> empty {HarnessItem(QStringLiteral("a"), HarnessItem::Kind::note)};
    EXPECT_EQ(CompactionPolicy::estimatedBytes(empty), 64);
    const std::vector<HarnessItem> twoBytes {HarnessItem(QStringLiteral("a"), HarnessItem::Kind::note, QStringLiteral("é"))};
    EXPECT_EQ(CompactionPolicy::estimatedBytes(twoBytes), 66);
    const std::vector<HarnessItem> tool {HarnessItem({.id = "t", .kind = HarnessItem::Kind::tool, .input = {{"a", 1}}})};
    EXPECT_EQ(CompactionPolicy::estimatedBytes(tool), 64 + 7); // {"a":1}
}

TEST(CompactionPolicy, RestoreBoundary)
{
    EXPECT_FALSE(CompactionPolicy::restoreBoundary({}, 100, 1000));
    // Everything fits.
    EXPECT_FALSE(CompactionPolicy::restoreBoundary(turns(150), 200, 1 << 20));
    // 150 rows, 100 root rows may stay: the oldest user row within them.
    EXPECT_EQ(CompactionPolicy::restoreBoundary(turns(150), 100, 1 << 20), 50u);
    // The newest turn alone is over the byte limit: it stays live alone.
    EXPECT_EQ(CompactionPolicy::restoreBoundary(turns(6, 1000), 100, 500), 4u);
    // No user row after the first row: no cut.
    std::vector<HarnessItem> oneTurn {HarnessItem(QStringLiteral("u"), HarnessItem::Kind::user, QString(900, 'x')),
                                      HarnessItem(QStringLiteral("a"), HarnessItem::Kind::assistant, QString(900, 'x'))};
    EXPECT_FALSE(CompactionPolicy::restoreBoundary(oneTurn, 100, 500));
    // Rows with a parent are never counted as roots nor cut at.
    std::vector<HarnessItem> children = turns(4);
    children.insert(children.begin() + 2, HarnessItem({.id = "child", .kind = HarnessItem::Kind::user, .parentID = QStringLiteral("1")}));
    EXPECT_EQ(CompactionPolicy::restoreBoundary(children, 2, 1 << 20), 3u);
}
