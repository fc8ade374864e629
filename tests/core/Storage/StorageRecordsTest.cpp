/*
 * Pins the JSON forms of cleanup actions, scan summaries and proposals. Texts are decoded through
 * two small helpers, one returning the value and one returning the failure message, while
 * summaries go through their own json and read. The common rules are that unknown keys are ignored
 * next to a known one, that a missing required field fails, and that one bad nested record fails
 * the whole read. Several texts are templates whose placeholders are filled in, so that each check
 * varies a single value.
 */
#include "core/Storage/StorageProposal.h"
#include "core/Storage/StorageScanSummary.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

template <typename T>
T decodeStorageText(const char* text)
{
    const Json document = Json::parse(text);
    return JsonDecoder(document).decode<T>();
}

// Gives "decoded" when nothing is thrown. A test can therefore ask for an exact message, or only
// for some failure by expecting anything but that word.
template <typename T>
QString storageDecodeFailure(const char* text)
{
    try {
        decodeStorageText<T>(text);
    } catch (const DecodeError& error) {
        return error.description();
    }
    return QStringLiteral("decoded");
}

// The trailing Z makes the result UTC, and the format takes times with or without milliseconds, so
// both kinds can be compared as instants.
QDateTime storageUtc(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
}

} // namespace

TEST(CleanupActionJson, EachCaseIsAnObjectWithOneKey)
{
    const CleanupAction sequence = CleanupAction::sequence({
        CleanupAction::moveToTrash({ QStringLiteral("/tmp/a") }),
        CleanupAction::command(QStringLiteral("/usr/bin/docker"), {}, QStringLiteral("Docker")),
    });
    // The steps of a sequence sit under the positional key "_0", while the other cases use named
    // fields. An empty argument list is written as [] and not left out.
    EXPECT_EQ(sequence.toJson(), Json::parse(R"({"sequence":{"_0":[{"moveToTrash":{"paths":["/tmp/a"]}},
        {"command":{"arguments":[],"description":"Docker","executable":"/usr/bin/docker"}}]}})"));
    EXPECT_EQ(decodeStorageText<CleanupAction>(dumpJson(sequence.toJson()).constData()), sequence);

    // Only known case names are counted. Two known keys give this message, and so does "delete"
    // alone, which counts as none.
    const QString oneKey = QStringLiteral("Invalid number of keys found, expected one.");
    EXPECT_EQ(storageDecodeFailure<CleanupAction>(
                  R"({"command":{"executable":"/x","arguments":[],"description":""},"moveToTrash":{"paths":[]}})"),
              oneKey);
    EXPECT_EQ(storageDecodeFailure<CleanupAction>(R"({"delete":{}})"), oneKey);
    // A known case with a missing field fails too, but its wording is left open here.
    EXPECT_NE(storageDecodeFailure<CleanupAction>(R"({"moveToTrash":{}})"), QStringLiteral("decoded"));
    EXPECT_NE(storageDecodeFailure<CleanupAction>(R"({"command":{"executable":"/x","description":""}})"),
              QStringLiteral("decoded"));
    // Unknown keys do no harm beside a known case, neither inside it nor next to it.
    EXPECT_EQ(storageDecodeFailure<CleanupAction>(R"({"moveToTrash":{"paths":[],"extra":1},"unknown":{}})"),
              QStringLiteral("decoded"));
}

TEST(StorageScanSummary, WritesSortedKeysWholeSecondsAndNoAbsentOptionals)
{
    StorageScanSummary summary;
    summary.volume = { QStringLiteral("/"), QStringLiteral("disk"), 100, 40, 50, 10, 60 };
    // The 750 milliseconds tell cutting off from rounding: the text must end in :53Z, where
    // rounding would give :54Z.
    summary.scannedAt = storageUtc("2025-03-14T09:26:53.750Z");
    summary.categories.push_back({ QStringLiteral("trash"), QStringLiteral("Trash"), QStringLiteral("trash"),
                                   StorageSafety::regenerates, QStringLiteral("x"), { QStringLiteral("/tmp/t") },
                                   std::nullopt, StorageDiscovery { StorageDiscovery::TrashContents {} }, 5 });
    summary.largestFiles.push_back({ QStringLiteral("/tmp/f"), QStringLiteral("f"), 9, false, std::nullopt, 1, {} });
    summary.snapshots.push_back({ QStringLiteral("com.apple.TimeMachine.2025-03-14-092653.local"), std::nullopt,
                                  QStringLiteral("2025-03-14-092653") });

    const QByteArray bytes = summary.json();
    EXPECT_TRUE(bytes.contains('\n')); // pretty, for people and the agent's tool
    const Json written = Json::parse(bytes.toStdString());
    std::vector<std::string> keys;
    for (const auto& item : written.items())
        keys.push_back(item.key());
    // The unset tree has no key at all, whereas the lists that were never filled, such as
    // largestDirectories and unreadable, are still written.
    EXPECT_EQ(keys, (std::vector<std::string> { "categories", "fullDiskAccess", "largestDirectories", "largestFiles",
                                                 "scannedAt", "snapshots", "unreadable", "volume" }));
    EXPECT_EQ(written.at("scannedAt"), "2025-03-14T09:26:53Z");
    EXPECT_FALSE(written.at("largestFiles")[0].contains("modified"));
    EXPECT_FALSE(written.at("categories")[0].contains("cleanup"));
    // A discovery case without fields is written as its name with an empty object.
    EXPECT_EQ(written.at("categories")[0].at("discovery"), Json::parse(R"({"trashContents":{}})"));
    EXPECT_EQ(written.at("snapshots")[0].count("date"), 0u);

    const StorageScanSummary read = StorageScanSummary::read(bytes);
    EXPECT_EQ(read.scannedAt, storageUtc("2025-03-14T09:26:53Z")); // the fraction is lost
    EXPECT_NE(read, summary);
    // With the time made equal the two summaries must match, which shows that the fraction of a
    // second was all the round trip lost.
    summary.scannedAt = read.scannedAt;
    EXPECT_EQ(read, summary);
}

TEST(StorageScanSummary, ReadingFailsWholeOnABadRecord)
{
    // Everything but the categories is valid and fixed. An empty insertion leaves "categories":[],
    // and the null tree stands for an absent one.
    const char* base = R"({"volume":{"path":"/","name":"d","total":1,"available":1,"availableForImportantUsage":1,
        "purgeable":0,"used":0},"largestFiles":[],"largestDirectories":[],"snapshots":[],
        "scannedAt":"2025-03-14T09:26:53Z","fullDiskAccess":true,"unreadable":[],"tree":null,"categories":[%1]})";
    const auto withCategory = [&](const QByteArray& category) {
        return QString::fromLatin1(base).arg(QString::fromUtf8(category)).toUtf8();
    };
    // This template is filled first and then inserted whole into the base, so its own placeholders
    // are gone by then. The second one takes extra fields and must bring its leading comma along.
    const char* categoryBody = R"({"id":"c","title":"C","symbol":"s","safety":"%1","explanation":"e","locations":[],
        "measuredBytes":0%2})";
    const auto category = [&](const char* safety, const char* extra) {
        return QString::fromLatin1(categoryBody).arg(QString::fromLatin1(safety), QString::fromLatin1(extra)).toUtf8();
    };
    const StorageScanSummary read = StorageScanSummary::read(withCategory(""));
    EXPECT_EQ(read.tree, std::nullopt);
    // This is the accepted counterpart of the failures below: the same category with a good safety
    // value and one known discovery case.
    EXPECT_NO_THROW(StorageScanSummary::read(withCategory(category("safe", R"(,"discovery":{"trashContents":{},"x":1})"))));
    EXPECT_THROW(StorageScanSummary::read(withCategory(category("unsafe", ""))), DecodeError);
    // Safety values are matched with case, so "Safe" is as unknown as "unsafe".
    EXPECT_THROW(StorageScanSummary::read(withCategory(category("Safe", ""))), DecodeError);
    EXPECT_THROW(StorageScanSummary::read(
                     withCategory(category("safe", R"(,"discovery":{"trashContents":{},"localSnapshots":{}})"))),
                 DecodeError);
    EXPECT_THROW(StorageScanSummary::read(
                     withCategory(category("safe", R"(,"discovery":{"projectArtifacts":{"names":["node_modules"]}})"))),
                 DecodeError);
    // Text that is not JSON at all fails with the same exception type as a bad record, so a caller
    // of read can handle both in one place.
    EXPECT_THROW(StorageScanSummary::read("{"), DecodeError);
}

TEST(StorageProposal, ReadsTheDatesTheAgentMayWrite)
{
    // The date placeholder has no quotes around it, which lets a caller insert either a bare
    // number or a quoted string.
    const char* body = R"({"id":"%1","title":"T","rationale":"R","action":{"moveToTrash":{"paths":["/tmp/x"]}},
        "estimatedBytes":%2,"categoryID":null,"createdAt":%3,"source":"agent"})";
    const auto proposal = [&](const char* id, const char* bytes, const char* createdAt) {
        return QString::fromLatin1(body)
            .arg(QString::fromLatin1(id), QString::fromLatin1(bytes), QString::fromLatin1(createdAt))
            .toStdString();
    };
    const char* id = "6f1c2a7e-91f2-4a55-b0aa-2a1f1c9d0e11";
    const auto read = [&](const char* bytes, const char* createdAt) {
        // The temporary string behind c_str lives until the end of this statement, by which time
        // the decoding is done.
        return decodeStorageText<StorageProposal>(proposal(id, bytes, createdAt).c_str());
    };
    // A bare number counts seconds from the reference date; a string is read as an ISO date, with
    // or without a fraction.
    EXPECT_EQ(read("10", "7.6e8").createdAt, fromReferenceSeconds(7.6e8));
    EXPECT_EQ(read("10", "\"2025-03-01T10:00:00Z\"").createdAt, storageUtc("2025-03-01T10:00:00Z"));
    EXPECT_EQ(read("10", "\"2025-03-01T10:00:00.250Z\"").createdAt, storageUtc("2025-03-01T10:00:00.250Z"));
    EXPECT_EQ(read("10", "7.6e8").categoryID, std::nullopt);
    // QUuid writes lower-case digits, so the id above has to be in lower case for this text
    // comparison.
    EXPECT_EQ(read("10", "7.6e8").id.toString(QUuid::WithoutBraces), QString::fromLatin1(id));

    // A space in place of the T is refused, and the message quotes the date as it was given.
    EXPECT_EQ(storageDecodeFailure<StorageProposal>(proposal(id, "10", "\"2025-03-01 10:00:00Z\"").c_str()),
              QStringLiteral("Unrecognised date 2025-03-01 10:00:00Z"));
    // A fractional byte count is an error and is not rounded.
    EXPECT_NE(storageDecodeFailure<StorageProposal>(proposal(id, "1.5", "7.6e8").c_str()), QStringLiteral("decoded"));
    EXPECT_NE(storageDecodeFailure<StorageProposal>(proposal("not-a-uuid", "10", "7.6e8").c_str()),
              QStringLiteral("decoded"));
    std::string withoutSource = proposal(id, "10", "7.6e8");
    // The 17 characters are the comma, "source" in quotes, the colon and "agent" in quotes: 1 + 8
    // + 1 + 7. Taking the comma along keeps the rest valid JSON. If the template's spelling
    // changes, find comes back empty-handed and replace throws.
    withoutSource.replace(withoutSource.find(",\"source\":\"agent\""), 17, "");
    EXPECT_NE(storageDecodeFailure<StorageProposal>(withoutSource.c_str()), QStringLiteral("decoded"));
}
