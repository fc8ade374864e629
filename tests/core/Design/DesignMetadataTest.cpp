// "design.json" and the three devices.
#include "core/Design/DesignMetadata.h"
#include "core/Design/WorkDesignCatalog.h"
#include "core/Foundation/Json.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

using CatalogFailure = WorkDesignCatalog::Failure;

// Checks the JSON form of a design's metadata in both directions, the slug rule for names and the
// table of device values. The refusal tests take their input from metadataText, which varies just
// the name and the device in an otherwise accepted object, so a refusal can be traced to the field
// under test. The round trip fills its metadata by hand instead, because it needs a time with an
// offset from UTC.
QByteArray metadataText(const char* name, const char* device = "desktop")
{
    return QStringLiteral(R"({"created":"2026-03-04T15:22:07Z","device":"%1","id":"0f0e0d0c-0b0a-4908-8706-050403020100","name":"%2","updated":"2026-03-05T00:00:00Z"})")
        .arg(QLatin1String(device), QString::fromUtf8(name))
        .toUtf8();
}

TEST(DesignMetadataSlug, KeepsEveryScriptAndRefusesPathCharacters)
{
    // Lower-casing reaches letters outside ASCII, and the exclamation mark is kept, so a slug is
    // not limited to a-z, digits and hyphens.
    EXPECT_EQ(DesignMetadata::slug(QStringLiteral("Ébène!")), QStringLiteral("ébène!"));
    EXPECT_EQ(DesignMetadata::slug(QStringLiteral("a\nb")), QStringLiteral("a-b"));
    for (const QString& refused : {QStringLiteral(".x"), QStringLiteral(".."), QStringLiteral("a/b"),
                                   QStringLiteral("a:b"), QStringLiteral("a\\b")}) {
        // The exception is caught by hand because its value matters too: the failure must carry
        // the refused text unchanged. Reaching ADD_FAILURE means slug returned normally.
        try {
            DesignMetadata::slug(refused);
            ADD_FAILURE() << refused.toStdString();
        } catch (const CatalogFailure& failure) {
            EXPECT_EQ(failure, CatalogFailure::invalidName(refused));
        }
    }
}

TEST(DesignMetadataFile, DecodingRefusesANameNotInSlugForm)
{
    // Decoding does not repair a name. "My" would be "my" as a slug, so the stored text is refused
    // instead of being lower-cased on the way in.
    for (const char* name : {"My", "a b", " a"})
        EXPECT_THROW(DesignMetadata::decode(metadataText(name)), CatalogFailure) << name;
    EXPECT_EQ(DesignMetadata::decode(metadataText("hero")).name, QStringLiteral("hero"));
}

TEST(DesignMetadataFile, DevicesOfPageCommentsAreNotDesignDevices)
{
    // A bad device raises DecodeError, while a bad name raises CatalogFailure. The match is exact:
    // "Phone" fails although "phone" is a device.
    EXPECT_THROW(DesignMetadata::decode(metadataText("hero", "mobile")), DecodeError);
    EXPECT_THROW(DesignMetadata::decode(metadataText("hero", "Phone")), DecodeError);
    EXPECT_EQ(DesignMetadata::decode(metadataText("hero", "tablet")).device, DesignDevice::tablet);
}

TEST(DesignMetadataFile, TheWrittenFormReadsBackEqual)
{
    DesignMetadata metadata;
    metadata.id = QUuid::fromString(u"0f0e0d0c-0b0a-4908-8706-050403020100");
    metadata.name = QStringLiteral("hero");
    metadata.device = DesignDevice::phone;
    // The offset is 3600 seconds, so 16:22:07 here is 15:22:07 in UTC, which is the time expected
    // in the text below.
    metadata.created = QDateTime(QDate(2026, 3, 4), QTime(16, 22, 7), QTimeZone(3600));
    metadata.updated = QDateTime(QDate(2026, 3, 5), QTime(8, 0, 0), Qt::UTC);
    const QByteArray bytes = metadata.encoded();
    const Json json = parseJson(bytes);
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string> {"created", "device", "id", "name", "updated"}));
    // The keys stand in that order in the text as well.
    EXPECT_LT(bytes.indexOf("\"created\""), bytes.indexOf("\"device\""));
    EXPECT_LT(bytes.indexOf("\"name\""), bytes.indexOf("\"updated\""));
    EXPECT_EQ(json["created"], "2026-03-04T15:22:07Z");
    EXPECT_EQ(json["device"], "phone");
    // The id is written in upper case although it was parsed from lower case; decoding takes both,
    // since metadataText uses lower case.
    EXPECT_EQ(json["id"], "0F0E0D0C-0B0A-4908-8706-050403020100");
    EXPECT_EQ(DesignMetadata::decode(bytes), metadata);
}

TEST(DesignDevice, TheThreeDevices)
{
    struct Case {
        DesignDevice device;
        const char* raw;
        int width;
        const char* title;
        const char* symbol;
    };
    const Case cases[] = {{DesignDevice::desktop, "desktop", 1200, "Desktop", "desktopcomputer"},
                          {DesignDevice::tablet, "tablet", 768, "Tablet", "ipad"},
                          {DesignDevice::phone, "phone", 390, "Phone", "iphone"}};
    // This must stop the test on a mismatch, because the loop indexes allCases by the length of
    // the local table.
    ASSERT_EQ(DesignDevice::allCases.size(), std::size(cases));
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const Case& c = cases[index];
        EXPECT_EQ(DesignDevice::allCases[index], c.device) << c.raw;
        EXPECT_EQ(c.device.rawValue(), QLatin1String(c.raw));
        EXPECT_EQ(c.device.id(), QLatin1String(c.raw));
        EXPECT_EQ(c.device.width(), c.width) << c.raw;
        EXPECT_EQ(c.device.title(), QLatin1String(c.title));
        EXPECT_EQ(c.device.symbol(), QLatin1String(c.symbol));
        EXPECT_EQ(DesignDevice::fromRawValue(QLatin1String(c.raw)), c.device);
    }
    EXPECT_EQ(DesignDevice::fromRawValue(QStringLiteral("Phone")), std::nullopt);
    EXPECT_EQ(DesignDevice::fromRawValue(QStringLiteral("mobile")), std::nullopt);
}

} // namespace
