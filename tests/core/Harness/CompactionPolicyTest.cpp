#include "core/Harness/CompactionPolicy.h"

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

TEST(CompactionPolicy, BoundaryFallsOnATurnStartAndMovesAtLeastTwentyRows)
{
    // 500 root rows alternating user (even) and assistant, 120 stay.
    EXPECT_EQ(CompactionPolicy::boundary(turns(500), 120), 380u);
    // With the row at 380 an assistant row, the nearest user row before it.
    std::vector<HarnessItem> shifted = turns(500);
    shifted[380].setKind(HarnessItem::Kind::assistant);
    EXPECT_EQ(CompactionPolicy::boundary(shifted, 120), 378u);
    EXPECT_FALSE(CompactionPolicy::boundary(turns(100), 120)) << "fewer root rows than kept";
    // The turn start at 19 moves too little; at 20 it is the cut.
    const auto turnAt = [](int index) {
        std::vector<HarnessItem> rows(std::size_t(index), HarnessItem(QStringLiteral("n"), HarnessItem::Kind::note));
        rows.emplace_back(QStringLiteral("u"), HarnessItem::Kind::user);
        rows.emplace_back(QStringLiteral("a"), HarnessItem::Kind::assistant);
        return rows;
    };
    EXPECT_FALSE(CompactionPolicy::boundary(turnAt(19), 2));
    EXPECT_EQ(CompactionPolicy::boundary(turnAt(20), 2), 20u);
    // Keeping 0 keeps 1: the newest turn start.
    EXPECT_EQ(CompactionPolicy::boundary(turns(41), 0), 40u);
    // Rows with a parent are neither counted nor cut at, whatever their kind.
    std::vector<HarnessItem> children = turns(40);
    children.insert(children.begin() + 39, HarnessItem({.id = "child", .kind = HarnessItem::Kind::user,
                                                        .parentID = QStringLiteral("37")}));
    EXPECT_EQ(CompactionPolicy::boundary(children, 3), 36u);
    std::vector<HarnessItem> noTurn(30, HarnessItem(QStringLiteral("n"), HarnessItem::Kind::note));
    EXPECT_FALSE(CompactionPolicy::boundary(noTurn, 5));
}

TEST(CompactionPolicy, SummaryOfArchivedRows)
{
    const std::vector<HarnessItem> notes(3, HarnessItem(QStringLiteral("n"), HarnessItem::Kind::note, "x"));
    EXPECT_EQ(CompactionPolicy::summary(notes, std::nullopt), "3 messages \u00b7 0 tool calls");
    EXPECT_EQ(CompactionPolicy::summary(notes, QString(100, 'T')).split('\n').front(), QString(80, 'T'));

    std::vector<HarnessItem> rows {
        HarnessItem(QStringLiteral("u1"), HarnessItem::Kind::user, QString(199, 'a') + QStringLiteral("\U0001F600")),
        HarnessItem(QStringLiteral("r1"), HarnessItem::Kind::assistant, QStringLiteral("first reply")),
        HarnessItem({.id = "t", .kind = HarnessItem::Kind::tool, .name = "Bash"}),
        HarnessItem({.id = "c", .kind = HarnessItem::Kind::assistant, .text = "a child's reply", .parentID = QStringLiteral("t")}),
        HarnessItem(QStringLiteral("r2"), HarnessItem::Kind::assistant, QStringLiteral("Done: line one\nline two")),
    };
    EXPECT_EQ(CompactionPolicy::summary(rows, QStringLiteral("Fix the parser")),
              QStringLiteral("Fix the parser\nRequest: ") + QString(199, 'a')
                  + QStringLiteral("\nLast reply: Done: line one\nline two\n5 messages \u00b7 1 tool calls"));
    // A reply line holds whole characters within 200 bytes.
    rows[4].setText(QString(1000, QChar(0x00e9)));
    EXPECT_EQ(CompactionPolicy::summary(rows, std::nullopt).split('\n').at(1),
              QStringLiteral("Last reply: ") + QString(100, QChar(0x00e9)));
}
