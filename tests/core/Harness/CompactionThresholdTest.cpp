/*
 * Checks how the compaction limits are read from and written to Defaults, and when a list of rows
 * is large enough for compaction to be offered. The stored settings and the offer decision are
 * tested apart: reading and writing go through a Defaults store, while shouldOffer is given rows
 * and a threshold directly. Reaching either limit, root rows or estimated bytes, is enough, unless
 * the threshold is switched off.
 */
#include "core/Harness/CompactionThreshold.h"

#include "core/Foundation/Defaults.h"
#include "core/Harness/HarnessItem.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

TEST(CompactionThreshold, DefaultsAndValuesOfTheWrongTypeReadAsDefaults)
{
    Defaults defaults(QStringLiteral("test.compaction"));
    EXPECT_EQ(CompactionThreshold::current(defaults), (CompactionThreshold {400, 1500000, true, false}));

    // Each value has the wrong type and, if converted, would differ from its default: "800" is not
    // 400, and 0 would turn enabled off. Getting the defaults back proves that nothing is
    // converted.
    defaults.setValue(QStringLiteral("compaction.rootRows"), QStringLiteral("800"));
    defaults.setValue(QStringLiteral("compaction.bytes"), true);
    defaults.setValue(QStringLiteral("compaction.enabled"), 0);
    defaults.setValue(QStringLiteral("compaction.automatic"), QStringLiteral("yes"));
    EXPECT_EQ(CompactionThreshold::current(defaults), (CompactionThreshold {400, 1500000, true, false}));
}

TEST(CompactionThreshold, WritingStoresAllFourKeys)
{
    Defaults defaults(QStringLiteral("test.compaction"));
    const CompactionThreshold threshold {1200, 3000000, false, true};
    CompactionThreshold::setCurrent(threshold, defaults);
    EXPECT_EQ(defaults.keys().size(), 4);
    // The values must be flushed first, because the next line reads them through a second Defaults
    // object.
    defaults.sync();
    EXPECT_EQ(CompactionThreshold::current(Defaults(QStringLiteral("test.compaction"))), threshold);
}

TEST(CompactionThreshold, OffersAtTheRowCountOrTheSize)
{
    const CompactionThreshold threshold;
    const auto rows = [](int count, int textBytes) {
        std::vector<HarnessItem> out;
        for (int i = 0; i < count; ++i)
            out.emplace_back(QString::number(i), HarnessItem::Kind::assistant, QString(textBytes, 'x'));
        return out;
    };
    EXPECT_TRUE(CompactionThreshold::shouldOffer(rows(400, 0), threshold));
    // 399 root rows of 1,499,999 estimated bytes: not yet; one byte more offers.
    std::vector<HarnessItem> short_ = rows(399, 0);
    // An empty row counts 64 bytes, so 399 rows take 25,536 and this text fills the other
    // 1,474,463.
    short_.back().setText(QString(1499999 - 399 * 64, 'x'));
    EXPECT_FALSE(CompactionThreshold::shouldOffer(short_, threshold));
    short_.back().setText(short_.back().text() + 'x');
    EXPECT_TRUE(CompactionThreshold::shouldOffer(short_, threshold));
    // Rows with a parent are no root rows.
    std::vector<HarnessItem> children = rows(400, 0);
    // This leaves 399 root rows, one short of the limit, and the size is far below its own.
    children.back().setParentID(QStringLiteral("0"));
    EXPECT_FALSE(CompactionThreshold::shouldOffer(children, threshold));
    // These rows pass both limits, so only the third member, false here, holds the offer back.
    EXPECT_FALSE(CompactionThreshold::shouldOffer(rows(5000, 1000), CompactionThreshold {400, 1500000, false, false}));
}

TEST(CompactionThreshold, NativeEngineCompactionIsOffUnlessSet)
{
    Defaults defaults(QStringLiteral("test.compaction.native"));
    EXPECT_FALSE(CompactionThreshold::nativeEngineCompaction(defaults));
    defaults.setValue(QStringLiteral("compaction.nativeEngineCompaction"), true);
    EXPECT_TRUE(CompactionThreshold::nativeEngineCompaction(defaults));
}

} // namespace
