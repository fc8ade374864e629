/*
 * Moves designs from the older index, projects.json, into the design catalog of a Work project,
 * and translates index entries to and from JSON. migrate() holds the design's ID, waits for the
 * sessions that work on it, then runs migrateOnHost() on a pool thread. That function builds the
 * copy in a staging folder, moves it into place and has persist() mark the index last, so an
 * interrupted move can be completed by a second call. The legacy folder itself is left as it was.
 */
#include "app/Design/DesignMigration.h"

#include "app/Design/DesignMigrationSteps.h"
#include "app/Design/DesignProjectStore.h"
#include "app/Models/Project.h"
#include "core/Design/DesignMetadata.h"
#include "core/Design/WorkDesignCatalog.h"
#include "core/Foundation/Json.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

namespace mirovanti {

namespace {

// Fractions of a second are dropped and the zone becomes UTC: 01:00:00.250 at +01:00 is written as
// 00:00:00Z on the same day. A date read back can therefore differ from the one in memory.
QString designProjectDate(const QDateTime& date)
{
    return date.toUTC().toString(Qt::ISODate);
}

QDateTime designProjectDateFrom(const JsonDecoder& decoder)
{
    const QString text = decoder.decode<QString>();
    const std::optional<QDateTime> date = parseInternetDate(text);
    // The dereference below relies on fail() not returning.
    if (!date)
        decoder.fail(DecodeError::Kind::DataCorrupted, QStringLiteral("Invalid date: ") + text);
    return *date;
}

} // namespace

// One form serves two places: the "migratedTo" value in the index and the receipt file
// .local/migration.json inside the copied design. A key changed here must change in fromJson()
// too, or receipts already written stop decoding.
Json DesignMigration::Marker::toJson() const
{
    return { { "designID", uuidText(designID).toStdString() },
             { "hostID", hostID.toStdString() },
             { "relativePath", relativePath.toStdString() },
             { "sourceName", sourceName.toStdString() },
             { "workProjectID", uuidText(workProjectID).toStdString() } };
}

DesignMigration::Marker DesignMigration::Marker::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    // The values fill the struct by position, in the order its members are declared, which is not
    // the key order of toJson(). Three of them are strings, so swapping two would still compile.
    return { keyed.decode<QUuid>("workProjectID"), keyed.decode<QString>("hostID"),
             keyed.decode<QString>("relativePath"), keyed.decode<QUuid>("designID"),
             keyed.decode<QString>("sourceName") };
}

Json DesignProject::toJson() const
{
    // Starts as an explicit array so that a design without linked folders writes [] and not null.
    Json folders = Json::array();
    for (const QString& folder : linkedFolders)
        folders.push_back(folder.toStdString());
    Json out = { { "created", designProjectDate(created).toStdString() },
                 { "device", device.rawValue().toStdString() },
                 { "id", uuidText(id).toStdString() },
                 { "linkedFolders", std::move(folders) },
                 { "name", name.toStdString() },
                 { "updated", designProjectDate(updated).toStdString() } };
    // An absent optional leaves its key out altogether, which fromJson() reads back as absent.
    if (location)
        out["location"] = location->toStdString();
    if (migratedTo)
        out["migratedTo"] = migratedTo->toJson();
    return out;
}

DesignProject DesignProject::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder entry = decoder.keyed();
    DesignProject design;
    design.id = entry.decode<QUuid>("id");
    design.name = entry.decode<QString>("name");
    design.created = designProjectDateFrom(entry.at("created"));
    design.updated = designProjectDateFrom(entry.at("updated"));
    const QString device = entry.decode<QString>("device");
    const std::optional<DesignDevice> known = DesignDevice::fromRawValue(device);
    if (!known)
        entry.at("device").fail(DecodeError::Kind::DataCorrupted, QStringLiteral("Unknown device: ") + device);
    design.device = *known;
    // The older key counts only when "linkedFolders" has no value. An entry with just
    // "linkedProjectPath": "/a" gets the list ["/a"], and the next toJson() writes it under the
    // newer key.
    if (entry.hasValue("linkedFolders")) {
        for (const QString& folder : entry.decode<std::vector<QString>>("linkedFolders"))
            design.linkedFolders << folder;
    } else if (const auto older = entry.decodeIfPresent<QString>("linkedProjectPath")) {
        design.linkedFolders << *older;
    }
    design.location = entry.decodeIfPresent<QString>("location");
    if (entry.hasValue("migratedTo"))
        design.migratedTo = DesignMigration::Marker::fromJson(entry.at("migratedTo"));
    return design;
}

// The base class needs its text before m_kind is set, so the message comes from a lambda called on
// the spot that captures the parameter and not the member.
DesignMigration::Failure::Failure(Kind kind)
    : Error([kind] {
        switch (kind) {
        case Kind::destinationUnavailable: return QStringLiteral("Migration destination unavailable");
        case Kind::invalidLegacyIndex: return QStringLiteral("Cannot read the legacy design index.");
        case Kind::sourceBusy: return QStringLiteral("Wait for the active design turn to finish.");
        case Kind::sourceMissing: return QStringLiteral("The original design folder is unavailable.");
        case Kind::sourceChanged:
            return QStringLiteral("The original design changed during migration. Both copies have been kept; "
                                  "reconcile them before continuing.");
        case Kind::conflictingCopy:
            return QStringLiteral("A design with this UUID already exists without a matching migration receipt.");
        }
        return QString();
    }())
    , m_kind(kind)
{
}

DesignMigration::Sessions& DesignMigration::liveSessions()
{
    // Empty until a provider is assigned through the returned reference, so callers test it before
    // calling it.
    static Sessions sessions;
    return sessions;
}

// The default activeSessions looks up liveSessions() at each call and not here, so a provider
// installed after construction is still used. In the initializers isBusy means the parameter; an
// empty one is replaced by a function that answers false, so migrate() can call it unchecked.
DesignMigration::DesignMigration(QString directory, std::vector<Work> works, std::function<bool(const QUuid&)> isBusy)
    : activeSessions([] { return liveSessions() ? liveSessions()() : std::vector<Session>(); })
    , isBusy(isBusy ? std::move(isBusy) : [](const QUuid&) { return false; })
    , writeMarker([](const QByteArray& bytes, const QString& path) { writeSupportFile(path, bytes); })
    , m_directory(std::move(directory))
    , m_works(std::move(works))
{
}

DesignMigration::DesignMigration(QString directory, const std::vector<Project>& projects)
    : DesignMigration(std::move(directory), [&] {
        // A project without a host ID belongs to this machine. It is remote only when it has an ID
        // and that ID differs from the local one.
        const QString here = LocalHost::shared().id();
        std::vector<Work> works;
        for (const Project& project : projects)
            works.push_back({project.id, project.hostID.value_or(here), project.path, project.name,
                             project.hostID && *project.hostID != here});
        return works;
    }())
{
}

std::vector<DesignProject> DesignMigration::legacyProjects() const
{
    std::optional<DesignProjectStore::Index> index = DesignProjectStore::Index::read(m_directory);
    return index ? std::move(index->projects) : std::vector<DesignProject>();
}

// The result follows the order of the linked folders, then that of the projects: folders /a, /b
// with projects W1 at /b and W2 at /a give W2, W1. Remote projects are skipped because an equal
// path on another host is a different folder.
std::vector<DesignMigration::Work> DesignMigration::candidates(const DesignProject& design) const
{
    std::vector<Work> out;
    for (const QString& folder : design.linkedFolders) {
        const QString linked = normalizedFolder(folder);
        for (const Work& work : m_works) {
            const bool listed = std::any_of(out.begin(), out.end(), [&](const Work& w) { return w.id == work.id; });
            if (!work.isRemote && !listed && normalizedFolder(work.path) == linked)
                out.push_back(work);
        }
    }
    return out;
}

std::vector<DesignProject> DesignMigration::unlinked() const
{
    std::vector<DesignProject> out;
    // The loop keeps the returned list alive, so its entries can be moved out instead of copied.
    for (DesignProject& design : legacyProjects())
        if (!design.migratedTo && candidates(design).empty())
            out.push_back(std::move(design));
    return out;
}

QString DesignMigration::sourceRoot(const DesignProject& design) const
{
    return design.location ? *design.location : m_directory + QStringLiteral("/projects/") + uuidText(design.id);
}

std::optional<DesignProject> DesignMigration::matchingLegacy(const Earlier& earlier,
                                                             const WorkDesignContext& context) const
{
    const std::vector<DesignProject> designs = legacyProjects();
    const bool here = context.hostID == LocalHost::shared().id();
    // Paths are normalized only for a project on this machine; for another host they are compared
    // as they stand.
    const QString folder = here ? normalizedFolder(earlier.path) : earlier.path;
    // Answers nothing both for no match and for two or more. Two entries with the same location
    // therefore fall through to the comparison by name.
    const auto single = [&](const auto& matches) -> std::optional<DesignProject> {
        std::optional<DesignProject> found;
        for (const DesignProject& design : designs) {
            if (!matches(design))
                continue;
            if (found)
                return std::nullopt;
            found = design;
        }
        return found;
    };
    std::optional<DesignProject> byLocation = single([&](const DesignProject& design) {
        return design.location && (here ? normalizedFolder(*design.location) : *design.location) == folder;
    });
    if (byLocation)
        return byLocation;
    // Empty sections are skipped, so a trailing slash does no harm: "/work/Shop/" gives "Shop".
    const QString name = earlier.path.section(u'/', -1, -1, QString::SectionSkipEmpty);
    return single([&](const DesignProject& design) { return design.name == name; });
}

// Edits the parsed JSON instead of encoding DesignProject values again, so entries that
// legacyProjects() skips as undecodable also survive the rewrite.
void DesignMigration::persist(const Marker& marker, const DesignProject& legacy) const
{
    const QString path = m_directory + QStringLiteral("/projects.json");
    const StoredRead stored = readStoredFile(path);
    if (!stored.bytes)
        throw stored.unopenable ? HostError::permissionDenied(path) : HostError::notFound(path);
    Json index = parseJson(*stored.bytes);
    const auto projects = index.is_object() ? index.find("projects") : index.end();
    // The whole shape is checked before the edit: one element that is not an object refuses the
    // write. An empty array passes here and fails at the search below.
    if (!index.is_object() || index.empty() || projects == index.end() || !projects->is_array()
        || !std::all_of(projects->begin(), projects->end(), [](const Json& entry) { return entry.is_object(); }))
        throw Failure(Failure::Kind::invalidLegacyIndex);
    const auto entry = std::find_if(projects->begin(), projects->end(), [&](const Json& candidate) {
        const auto id = candidate.find("id");
        return id != candidate.end() && id->is_string()
            && parseUuid(QString::fromStdString(id->get<std::string>())) == legacy.id;
    });
    if (entry == projects->end())
        throw Failure(Failure::Kind::invalidLegacyIndex);
    (*entry)["migratedTo"] = marker.toJson();
    writeMarker(dumpJson(index), path);
}

void DesignMigration::copy(const QString& source, const QString& destination, HostFiles& from, HostFiles& files)
{
    const QFileInfo root(source);
    // exists() is false for a link whose target is gone, so the second test lets such a link reach
    // the unsafePath error instead of being reported as not found.
    if (!root.exists() && !root.isSymLink())
        throw HostError::notFound(source);
    if (root.isSymLink() || !root.isDir())
        throw WorkDesignCatalog::Failure::unsafePath(source);
    // The destination must exist already: the caller creates the top folder, and each subfolder is
    // created before the recursion enters it. A refused entry throws midway and leaves a partial
    // tree for the caller to discard.
    for (const HostFileEntry& entry : from.list(source)) {
        const QString target = destination + u'/' + entry.name;
        const HostFileKind kind = entry.attributes.kind;
        if (kind != HostFileKind::Directory && kind != HostFileKind::File)
            throw WorkDesignCatalog::Failure::unsafePath(entry.path);
        if (kind == HostFileKind::Directory) {
            files.createDirectory(target, false);
            copy(entry.path, target, from, files);
        } else {
            files.write(target, from.read(entry.path, HostFiles::largeReadLimit), stagingWrite());
        }
    }
}

QFuture<DesignMetadata> DesignMigration::migrate(const DesignProject& legacy, const WorkDesignContext& context,
                                                 const std::shared_ptr<ProjectHost>& host) const
{
    if (context.hostID != host->id())
        return failedMove<DesignMetadata>(WorkDesignCatalog::Failure::wrongHost());
    const QUuid id = legacy.id;
    if (migratingIDs().contains(id))
        return failedMove<DesignMetadata>(Failure(Failure::Kind::sourceBusy));
    // Taken before the busy check and the waiting, so a second call for this design is refused
    // meanwhile. Each way out from here must release the ID; the return above must not, since
    // there it belongs to the other move.
    migratingIDs().insert(id);
    if (isBusy(id)) {
        migratingIDs().remove(id);
        return failedMove<DesignMetadata>(Failure(Failure::Kind::sourceBusy));
    }
    // Design turns on this design finish first, one conversation after the other.
    const QString folder = normalizedFolder(sourceRoot(legacy));
    QFuture<void> waited = QtFuture::makeReadyFuture();
    for (const Session& session : activeSessions()) {
        // A session without a design ID compares as different, so its folder decides.
        if (session.designID != id && normalizedFolder(session.folder) != folder)
            continue;
        if (session.idle)
            waited = receivedBy(QCoreApplication::instance(), waited)
                .then(QCoreApplication::instance(), [idle = session.idle] { return idle(); }).unwrap();
    }
    // The work outlives this call, so it gets copies of the object and its arguments.
    const DesignMigration self = *this;
    return receivedBy(QCoreApplication::instance(), waited
        .then(&HostFiles::waitingPool(),
            [self, legacy, context, host] { return self.migrateOnHost(legacy, context, host); }))
        .then(QCoreApplication::instance(), [id](QFuture<DesignMetadata> done) {
            // Taking the future and not its value makes this step run after a failure too, so the
            // ID is released either way; awaitHostResult() then passes on the result or the error.
            migratingIDs().remove(id);
            return awaitHostResult(done);
        });
}

DesignMetadata DesignMigration::migrateOnHost(const DesignProject& legacy, const WorkDesignContext& context,
                                              const std::shared_ptr<ProjectHost>& host) const
{
    HostFiles files(*host, context.workRoot);
    const WorkDesignCatalog catalog(context.workRoot, host, context.workProjectID);
    const std::vector<DesignProject> entries = legacyProjects();
    const auto current = std::find_if(entries.begin(), entries.end(), [&](const DesignProject& e) { return e.id == legacy.id; });
    // The index entry wins over the caller's copy, even when the entry has no marker. The caller's
    // marker counts only if the entry is gone.
    const std::optional<Marker> marker = current != entries.end() ? current->migratedTo : legacy.migratedTo;

    // Migrated already: the design it went to, when it is this Work project's.
    if (marker) {
        if (marker->hostID != context.hostID || marker->workProjectID != context.workProjectID)
            throw Failure(Failure::Kind::destinationUnavailable);
        std::vector<DesignMetadata> listed;
        try {
            listed = catalog.readList(files, true);
        } catch (const std::exception&) {
            throw Failure(Failure::Kind::destinationUnavailable);
        }
        const auto design = std::find_if(listed.begin(), listed.end(),
                                         [&](const DesignMetadata& d) { return d.id == marker->designID; });
        if (design == listed.end())
            throw Failure(Failure::Kind::destinationUnavailable);
        return *design;
    }

    // The catalog design keeps the legacy UUID, which is how a later run recognizes a copy that
    // was not marked yet.
    Marker working {context.workProjectID, context.hostID, QString(), legacy.id, legacy.name};
    const std::vector<DesignMetadata> listed = catalog.readList(files, true);
    const auto existing = std::find_if(listed.begin(), listed.end(), [&](const DesignMetadata& d) { return d.id == legacy.id; });
    if (existing != listed.end()) {
        // Moved before, and stopped before the index was marked.
        const Marker receipt = decodeMarker(
            files.read(catalog.directory() + u'/' + existing->name + QStringLiteral("/.local/migration.json")));
        if (receipt.designID != legacy.id || receipt.workProjectID != context.workProjectID
            || receipt.hostID != context.hostID || receipt.sourceName != legacy.name)
            throw Failure(Failure::Kind::conflictingCopy);
        // The receipt is stored and not "working", whose relativePath is still empty at this
        // point.
        persist(receipt, legacy);
        return *existing;
    }

    const QString source = sourceRoot(legacy);
    // Checked before a name is reserved, so a missing source leaves nothing behind in the catalog.
    if (!QFileInfo::exists(source))
        throw Failure(Failure::Kind::sourceMissing);
    const QString folder = awaitHostResult(catalog.reserve(legacy.name));
    const QString destination = catalog.directory() + u'/' + folder;
    // Staged beside the destination, under a random name that keeps separate attempts apart.
    const QString temporary = catalog.directory() + QStringLiteral("/.migration-") + uuidText(QUuid::createUuid());
    // design.json keeps whole seconds: the answer is what it holds.
    DesignMetadata metadata {legacy.id, folder, legacy.device, legacy.created,
                             QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC)};
    working.relativePath = QStringLiteral(".mirovanti/design/") + folder;
    try {
        files.createDirectory(temporary, false);
        // The legacy folder's files are read as a project's: no link below it is followed.
        HostFiles legacyFiles(LocalHost::shared(), source);
        copy(source, temporary, legacyFiles, files);
        awaitHostResult(catalog.scaffold(temporary, legacy.name));
        const QString ignore = temporary + QStringLiteral("/.gitignore");
        // Needs the .gitignore in place after scaffold(). The leading newline keeps the first
        // pattern off an unfinished last line, and ".local/" keeps the receipt out of Git.
        files.write(ignore, files.read(ignore) + QByteArrayLiteral("\n.shots/\n.index/\nsessions/\n.local/\n"),
                    stagingWrite());
        files.write(temporary + QStringLiteral("/design.json"), metadata.encoded(), stagingWrite());
        // Written before the move, so the design appears in the catalog together with the receipt
        // that the branch above reads.
        files.write(temporary + QStringLiteral("/.local/migration.json"), dumpJson(working.toJson()), stagingWrite());
        if (DesignMetadata::decode(files.read(temporary + QStringLiteral("/design.json"))).id != legacy.id)
            throw Failure(Failure::Kind::conflictingCopy);
        // Clears the reserved name so that the staged folder can take it.
        files.remove(destination);
        files.move(temporary, destination);
    } catch (...) {
        discardStaging(files, temporary, destination);
        throw;
    }
    // Outside the try block on purpose: if this throws, the finished copy stays, and the next
    // migrate() finds it by ID and marks the index from its receipt.
    persist(working, legacy);
    return metadata;
}

// No lock guards the set, so it must be used on the main thread; the pool work does not touch it.
QSet<QUuid>& DesignMigration::migratingIDs()
{
    static QSet<QUuid> ids;
    return ids;
}

} // namespace mirovanti
