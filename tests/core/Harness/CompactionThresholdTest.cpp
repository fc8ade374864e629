#include "Harness/CompactionThreshold.h"

#include "Foundation/Defaults.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

TEST(CompactionThreshold, DefaultsAndValuesOfTheWrongTypeReadAsDefaults)
{
    Defaults defaults(QStringLiteral("test.compaction"));
    EXPECT_EQ(CompactionThreshold::current(defaults), (CompactionThreshold {400, 1500000, true, false}));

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
    defaults.sync();
    EXPECT_EQ(CompactionThreshold::current(Defaults(QStringLiteral("test.compaction"))), threshold);
}

} // namespace
