/*
 * Checks how a volume's derived figures follow from its raw capacities, how strictly its JSON form
 * is decoded, and how snapshot lines are picked out of a text listing. The capacity and parsing
 * tests feed fixed input, so their results are exact. The one that reads the home folder's real
 * volume can only check how its figures relate.
 */
#include "core/Storage/StorageScanSummary.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace mirovanti;

TEST(StorageVolume, ImportantUsageIsNeverBelowAvailableAndPurgeableNeverNegative)
{
    struct Case {
        std::optional<int64_t> important;
        int64_t forImportant;
        int64_t purgeable;
    };
    // With 40 available, a missing figure or a lower one such as 10 is raised to 40, leaving 0
    // purgeable; 55 is kept, leaving 55 - 40 = 15.
    const Case cases[] = { { std::nullopt, 40, 0 }, { 10, 40, 0 }, { 55, 55, 15 } };
    for (const Case& c : cases) {
        const StorageVolume volume = StorageVolume::fromCapacities(QStringLiteral("/"), {}, 100, 40, c.important);
        EXPECT_EQ(volume.availableForImportantUsage, c.forImportant);
        EXPECT_EQ(volume.purgeable, c.purgeable);
        EXPECT_EQ(volume.used, 60);
        // The name passed in was empty, so the path takes its place.
        EXPECT_EQ(volume.name, QStringLiteral("/"));
    }
    // More available than total, 20 against 10, gives 0 used, not -10.
    EXPECT_EQ(StorageVolume::fromCapacities(QStringLiteral("/"), QStringLiteral("d"), 10, 20, std::nullopt).used, 0);
}

TEST(StorageVolume, ReadsTheVolumeHoldingAPath)
{
    const StorageVolume volume = StorageVolume::current(QDir::homePath());
    EXPECT_EQ(volume.path, QDir::homePath());
    EXPECT_FALSE(volume.name.isEmpty());
    EXPECT_GT(volume.total, 0);
    EXPECT_EQ(volume.availableForImportantUsage, volume.available);
    EXPECT_EQ(volume.purgeable, 0);
    EXPECT_EQ(volume.used, volume.total - volume.available);
    EXPECT_THROW(StorageVolume::current(QStringLiteral("/no/such/volume/here")), Error);
}

TEST(StorageVolume, AnObjectMissingOneOfItsSevenKeysIsUnreadable)
{
    const char* keys[] = { "path", "name", "total", "available", "availableForImportantUsage", "purgeable", "used" };
    const Json whole = parseJson(R"({"path":"/","name":"d","total":9,"available":4,
        "availableForImportantUsage":4,"purgeable":0,"used":5})");
    EXPECT_EQ(JsonDecoder(whole).decode<StorageVolume>().used, 5);
    for (const char* key : keys) {
        // A fresh copy each round leaves exactly one key missing, so a throw can only be due to
        // that key.
        Json partial = whole;
        partial.erase(key);
        EXPECT_THROW(JsonDecoder(partial).decode<StorageVolume>(), DecodeError) << key;
    }
}

TEST(LocalSnapshot, ParsesTheSnapshotLinesOfAListingInOrder)
{
    // U+2028 ends a line too: the update's name stops there, and the rest, lacking the prefix, is
    // dropped along with the header.
    const auto snapshots = LocalSnapshot::parseSnapshots(QStringLiteral(
        "Snapshots for disk /:\r\n  com.apple.TimeMachine.2025-03-14-092653.local\n\n"
        "com.apple.os.update-ABC\u2028other.2025-03-14-092653\n"
        "com.apple.TimeMachine.2025-13-45-996199.local\ncom.apple.TimeMachine.2025-03-15-101010.local \n"));
    ASSERT_EQ(snapshots.size(), 4u);
    EXPECT_EQ(snapshots[0].name, QStringLiteral("com.apple.TimeMachine.2025-03-14-092653.local"));
    EXPECT_EQ(snapshots[0].stamp, QStringLiteral("2025-03-14-092653"));
    ASSERT_TRUE(snapshots[0].date);
    EXPECT_EQ(snapshots[0].date->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
              QStringLiteral("2025-03-14 09:26:53"));
    EXPECT_EQ(snapshots[1], (LocalSnapshot { QStringLiteral("com.apple.os.update-ABC"), std::nullopt, std::nullopt }));
    EXPECT_EQ(snapshots[1].toJson().dump(), R"({"name":"com.apple.os.update-ABC"})");
    // Month 13 and day 45 fit the digit pattern, so the stamp stays while the date is empty.
    EXPECT_EQ(snapshots[2].stamp, QStringLiteral("2025-13-45-996199"));
    EXPECT_EQ(snapshots[2].date, std::nullopt);
    EXPECT_EQ(snapshots[3].name, QStringLiteral("com.apple.TimeMachine.2025-03-15-101010.local"));
    EXPECT_TRUE(LocalSnapshot::localSnapshots(QStringLiteral("/")).empty());
}
