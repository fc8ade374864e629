/*
 * Turns the records of a disk scan into JSON and back. The toJson and fromJson of a record are a
 * pair that must agree on key names, and the larger records reach the smaller ones through theirs,
 * from StorageScanSummary down to the nested children of a StorageNode. The fromJson side fills
 * its structs by position, so its lines follow the member order in the header and not the key
 * order of toJson. At the outer end, json and read join this chain to bytes.
 */
#include "core/Storage/StorageScanSummary.h"

#include "core/Foundation/Overloaded.h"

namespace mirovanti {

// The conversion to UTC has to come first, because the Z is written as a fixed letter whatever
// zone the date has: 10:26:53.900 at +01:00 becomes 09:26:53Z. The fraction is cut off, not
// rounded.
std::string storageDateText(const QDateTime& date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")).toStdString();
}

QDateTime storageDate(const JsonDecoder& decoder)
{
    const QString text = decoder.decode<QString>();
    const auto date = parseInternetDate(text);
    // The dereference after this check relies on fail not returning.
    if (!date)
        decoder.fail(DecodeError::Kind::DataCorrupted, QStringLiteral("Unrecognised date %1").arg(text));
    return *date;
}

namespace {

// A key without a value gives no date, but one that is there goes through storageDate, so a
// malformed date is an error and does not pass for a missing one.
std::optional<QDateTime> optionalStorageDate(const KeyedDecoder& keyed, const char* key)
{
    if (!keyed.hasValue(key))
        return std::nullopt;
    return storageDate(keyed.at(key));
}

// Leaves the key out when there is no date, which optionalStorageDate reads back as none.
void putStorageDate(Json& object, const char* key, const std::optional<QDateTime>& date)
{
    if (date)
        object[key] = storageDateText(*date);
}

} // namespace

Json StorageVolume::toJson() const
{
    return { { "path", path },
             { "name", name },
             { "total", total },
             { "available", available },
             { "availableForImportantUsage", availableForImportantUsage },
             { "purgeable", purgeable },
             { "used", used } };
}

StorageVolume StorageVolume::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    // Five int64_t members stand side by side here, so two swapped lines would still compile and
    // quietly exchange, say, available and purgeable.
    return { keyed.decode<QString>("path"),
             keyed.decode<QString>("name"),
             keyed.decode<int64_t>("total"),
             keyed.decode<int64_t>("available"),
             keyed.decode<int64_t>("availableForImportantUsage"),
             keyed.decode<int64_t>("purgeable"),
             keyed.decode<int64_t>("used") };
}

Json LocalSnapshot::toJson() const
{
    Json object = { { "name", name } };
    putStorageDate(object, "date", date);
    putIfPresent(object, "stamp", stamp);
    return object;
}

LocalSnapshot LocalSnapshot::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return { keyed.decode<QString>("name"), optionalStorageDate(keyed, "date"),
             keyed.decodeIfPresent<QString>("stamp") };
}

Json StorageNode::toJson() const
{
    Json object = { { "path", path },
                    { "name", name },
                    { "allocatedBytes", allocatedBytes },
                    { "isDirectory", isDirectory },
                    { "fileCount", fileCount },
                    { "children", children } };
    putStorageDate(object, "modified", modified);
    return object;
}

StorageNode StorageNode::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    // The date sits between isDirectory and fileCount as in the struct, although toJson adds it
    // last. The children list is required, and toJson writes it even when it is empty, as it is
    // for a file.
    return { keyed.decode<QString>("path"),
             keyed.decode<QString>("name"),
             keyed.decode<int64_t>("allocatedBytes"),
             keyed.decode<bool>("isDirectory"),
             optionalStorageDate(keyed, "modified"),
             keyed.decode<int64_t>("fileCount"),
             keyed.decode<std::vector<StorageNode>>("children") };
}

// The single key names the case and its value holds the data, as in {"projectArtifacts": {"names":
// [...], "roots": [...]}}. The two cases without data still get an empty object, since fromJson
// opens a nested object for whichever case it finds.
Json StorageDiscovery::toJson() const
{
    return std::visit(Overloaded {
                          [](const TrashContents&) { return Json { { "trashContents", Json::object() } }; },
                          [](const ProjectArtifacts& artifacts) {
                              return Json { { "projectArtifacts",
                                              { { "names", storageJsonStrings(artifacts.names) },
                                                { "roots", storageJsonStrings(artifacts.roots) } } } };
                          },
                          [](const LocalSnapshots&) { return Json { { "localSnapshots", Json::object() } }; },
                      },
                      kind);
}

StorageDiscovery StorageDiscovery::fromJson(const JsonDecoder& decoder)
{
    const std::string name = storageCaseKey(decoder, { "trashContents", "projectArtifacts", "localSnapshots" });
    const KeyedDecoder body = decoder.keyed().nested(name.c_str());
    if (name == "trashContents")
        return { TrashContents {} };
    if (name == "localSnapshots")
        return { LocalSnapshots {} };
    // Reached for the one name left of the three given to storageCaseKey. A new case needs its own
    // branch above, or it would be read as project artifacts.
    return { ProjectArtifacts { storageStringList(body.at("names")), storageStringList(body.at("roots")) } };
}

Json StorageCategory::toJson() const
{
    Json object = { { "id", id },
                    { "title", title },
                    { "symbol", symbol },
                    { "safety", safety },
                    { "explanation", explanation },
                    { "locations", storageJsonStrings(locations) },
                    { "measuredBytes", measuredBytes } };
    putIfPresent(object, "cleanup", cleanup);
    putIfPresent(object, "discovery", discovery);
    return object;
}

StorageCategory StorageCategory::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    // The two optional members come before measuredBytes, as in the struct; a category stored
    // without them reads back with both empty.
    return { keyed.decode<QString>("id"),
             keyed.decode<QString>("title"),
             keyed.decode<QString>("symbol"),
             keyed.decode<StorageSafety>("safety"),
             keyed.decode<QString>("explanation"),
             storageStringList(keyed.at("locations")),
             keyed.decodeIfPresent<CleanupAction>("cleanup"),
             keyed.decodeIfPresent<StorageDiscovery>("discovery"),
             keyed.decode<int64_t>("measuredBytes") };
}

Json StorageScanSummary::toJson() const
{
    Json object = { { "volume", volume },
                    { "categories", categories },
                    { "largestFiles", largestFiles },
                    { "largestDirectories", largestDirectories },
                    { "snapshots", snapshots },
                    { "scannedAt", storageDateText(scannedAt) },
                    { "fullDiskAccess", fullDiskAccess },
                    { "unreadable", storageJsonStrings(unreadable) } };
    putIfPresent(object, "tree", tree);
    return object;
}

StorageScanSummary StorageScanSummary::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return { keyed.decode<StorageVolume>("volume"),
             keyed.decode<std::vector<StorageCategory>>("categories"),
             keyed.decode<std::vector<StorageNode>>("largestFiles"),
             keyed.decode<std::vector<StorageNode>>("largestDirectories"),
             keyed.decode<std::vector<LocalSnapshot>>("snapshots"),
             storageDate(keyed.at("scannedAt")),
             keyed.decode<bool>("fullDiskAccess"),
             storageStringList(keyed.at("unreadable")),
             keyed.decodeIfPresent<StorageNode>("tree") };
}

QByteArray StorageScanSummary::json() const
{
    return dumpJsonPretty(toJson());
}

// Undoes json. Nothing is caught here, so an error in a deeply nested record, such as one bad date
// in the tree, rejects the whole summary.
StorageScanSummary StorageScanSummary::read(const QByteArray& bytes)
{
    const Json document = parseJson(bytes);
    return JsonDecoder(document).decode<StorageScanSummary>();
}

} // namespace mirovanti
