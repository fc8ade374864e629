/*
 * Turns a storage proposal into JSON and back, and names the places on disk where the storage data
 * lives. toJson() and fromJson() share their key names, so a key has to change in both.
 * proposalsFolder() and summaryFile() only compose paths, while ensure() makes the folders.
 */
#include "core/Storage/StorageProposal.h"

#include "core/Foundation/StoredFile.h"
#include "core/Models/AppPaths.h"

#include <QDir>

namespace mirovanti {

Json StorageProposal::toJson() const
{
    Json object = { { "id", id },
                    { "title", title },
                    { "rationale", rationale },
                    { "action", action },
                    { "estimatedBytes", estimatedBytes },
                    { "createdAt", referenceSeconds(createdAt) },
                    { "source", source } };
    // The key is optional on both sides: fromJson() reads it with decodeIfPresent.
    putIfPresent(object, "categoryID", categoryID);
    return object;
}

StorageProposal StorageProposal::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    const JsonDecoder created = keyed.at("createdAt");
    QDateTime createdAt;
    // toJson() writes the number form; text is accepted as well.
    if (created.json().is_number()) {
        createdAt = fromReferenceSeconds(created.decode<double>());
    } else {
        const QString text = created.decode<QString>();
        const auto date = parseInternetDate(text);
        // fail() has to leave by an exception, because the next line dereferences the date.
        if (!date)
            created.fail(DecodeError::Kind::DataCorrupted, QStringLiteral("Unrecognised date %1").arg(text));
        createdAt = *date;
    }
    // The values follow the declaration order of the struct's fields. Swapping two strings, such
    // as title and rationale, would still compile.
    return { keyed.decode<QUuid>("id"),
             keyed.decode<QString>("title"),
             keyed.decode<QString>("rationale"),
             keyed.decode<CleanupAction>("action"),
             keyed.decode<int64_t>("estimatedBytes"),
             keyed.decodeIfPresent<QString>("categoryID"),
             createdAt,
             keyed.decode<QString>("source") };
}

namespace StorageFiles {

QString folder()
{
    return AppPaths::support(QStringLiteral("storage"), true);
}

QString proposalsFolder(const QString& storageFolder)
{
    return QDir(storageFolder).filePath(QStringLiteral("proposals"));
}

QString summaryFile(const QString& storageFolder)
{
    return QDir(storageFolder).filePath(QStringLiteral("summary.json"));
}

QString ensure(const QString& storageFolder)
{
    // The outer folder comes first because the proposals folder lies inside it.
    makePrivateFolder(storageFolder);
    makePrivateFolder(proposalsFolder(storageFolder));
    return storageFolder;
}

} // namespace StorageFiles

} // namespace mirovanti
