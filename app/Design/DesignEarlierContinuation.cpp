// Loose design folders inside a Work project ("earlier designs"): found by
// one shell run on the project's host and continued as catalog designs.
#include "app/Design/DesignMigration.h"
#include "app/Design/DesignMigrationSteps.h"
#include "core/Design/DesignMetadata.h"
#include "core/Design/WorkDesignCatalog.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Foundation/StoredFile.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <algorithm>
#include <map>

namespace mirovanti {

namespace {

// Prints every folder one or two levels below the root (hidden ones and
// node_modules never entered, links never followed) that holds a real
// "artboards" folder and "theme.json" file and no "design.json", each
// followed by a NUL byte.
const QString scanScript = QStringLiteral(R"(root=$1
[ -d "$root" ] || exit 1
eligible() { [ -d "$1" ] && [ ! -L "$1" ] && [ "${1##*/}" != node_modules ]; }
design() {
  [ -d "$1/artboards" ] && [ ! -L "$1/artboards" ] && [ -f "$1/theme.json" ] && [ ! -L "$1/theme.json" ] &&
    [ ! -e "$1/design.json" ] && [ ! -L "$1/design.json" ] && printf '%s\000' "$1"
}
for first in "$root"/*; do
  eligible "$first" || continue
  design "$first"
  for second in "$first"/*; do
    eligible "$second" || continue
    design "$second"
  done
done
exit 0
)");

using Fingerprint = std::map<QString, QString>;

// Starts with a slash so it can be appended straight to a folder path. It lies under `.local/`,
// one of the entries addIgnoreEntries puts into .gitignore.
const QString receiptFile = QStringLiteral("/.local/earlier-migration.json");

// What a continued design remembers of its source: where it stood, its fingerprint from before the
// copy, and the marker. It is written into the staging folder, so it appears in the catalog in the
// same rename as the design. continueOnHost later reads it to recognise a run that placed its copy
// but did not get as far as removing the source.
struct EarlierReceipt {
    QString sourcePath;
    Fingerprint sourceFiles;
    DesignMigration::Marker marker;

    Json toJson() const
    {
        // Made an object from the start, so that an empty fingerprint is still stored as an
        // object, which is what decode reads back.
        Json files = Json::object();
        for (const auto& [key, value] : sourceFiles)
            files[key.toStdString()] = value.toStdString();
        return {{"sourcePath", sourcePath.toStdString()}, {"sourceFiles", std::move(files)}, {"marker", marker.toJson()}};
    }
    // The caller takes a std::exception from here as an unreadable receipt, logs it and goes on to
    // the next design.
    static EarlierReceipt decode(const QByteArray& bytes)
    {
        const Json json = parseJson(bytes);
        const KeyedDecoder keyed = JsonDecoder(json).keyed();
        EarlierReceipt receipt;
        receipt.sourcePath = keyed.decode<QString>("sourcePath");
        const JsonDecoder files = keyed.at("sourceFiles");
        const KeyedDecoder entries = files.keyed();
        // The keys are file paths and not known beforehand, so they come from the raw object,
        // while each value is still decoded as a string.
        for (auto it = files.json().begin(); it != files.json().end(); ++it)
            receipt.sourceFiles[QString::fromStdString(it.key())] = entries.decode<QString>(it.key().c_str());
        receipt.marker = DesignMigration::Marker::fromJson(keyed.at("marker"));
        return receipt;
    }
};

// Rethrows the stored exception to learn its type, so the pointer must not be null. Whatever is
// not a HostError of kind NotFound gives false, and the caller then passes the error on.
bool isNotFound(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HostError& host) {
        return host.kind() == HostError::Kind::NotFound;
    } catch (...) {
        return false;
    }
}

// Every entry below the folder by relative path: a file's SHA-256, "directory"
// for a folder; a link or other entry is refused with its path.
void fingerprintInto(HostFiles& files, const QString& path, const QString& prefix, Fingerprint& out)
{
    for (const HostFileEntry& entry : files.list(path)) {
        const QString child = path + u'/' + entry.name;
        switch (entry.attributes.kind) {
        case HostFileKind::File:
            // Only name and content count: a file saved again with the same bytes keeps its
            // fingerprint. Below `artboards/`, a file `home.tsx` gets the key
            // `artboards/home.tsx`.
            out[prefix + entry.name]
                = QString::fromLatin1(QCryptographicHash::hash(files.read(child), QCryptographicHash::Sha256).toHex());
            break;
        case HostFileKind::Directory:
            // Folders get an entry of their own so that adding or removing an empty one also shows
            // as a change. The trailing slash keeps the key apart from that of a file with the
            // same name.
            out[prefix + entry.name + u'/'] = QStringLiteral("directory");
            fingerprintInto(files, child, prefix + entry.name + u'/', out);
            break;
        default: throw WorkDesignCatalog::Failure::unsafePath(child);
        }
    }
}

// The keys are relative and the root has no entry, so the same content under another path gives an
// equal map. retireEarlier depends on this when it compares the folder after renaming it. An empty
// folder gives an empty map.
Fingerprint fingerprint(HostFiles& files, const QString& path)
{
    if (files.stat(path).kind != HostFileKind::Directory)
        throw WorkDesignCatalog::Failure::unsafePath(path);
    Fingerprint out;
    fingerprintInto(files, path, QString(), out);
    return out;
}

// Host to host, one entry at a time; links refused.
void copyOnHost(HostFiles& files, const QString& source, const QString& destination)
{
    // The destination must already exist, since only the folders below it are created here.
    for (const HostFileEntry& entry : files.list(source)) {
        const QString from = source + u'/' + entry.name;
        const QString to = destination + u'/' + entry.name;
        switch (entry.attributes.kind) {
        case HostFileKind::File: files.write(to, files.read(from), stagingWrite()); break;
        case HostFileKind::Directory:
            // The folder comes before its content, because the recursive call writes straight into
            // it.
            files.createDirectory(to, false);
            copyOnHost(files, from, to);
            break;
        // The fingerprint taken before the copy refuses links too, but an entry may have been
        // replaced by one since then.
        default: throw WorkDesignCatalog::Failure::unsafePath(from);
        }
    }
}

// The four lines git must ignore, each added only when missing.
void addIgnoreEntries(HostFiles& files, const QString& root)
{
    const QString path = root + QStringLiteral("/.gitignore");
    // A missing file is not replaced by an empty text here: the read error ends the run.
    // continueOnHost therefore calls this after scaffold.
    QString text = QString::fromUtf8(files.read(path));
    // Lines are compared whole, so `/sessions/` does not count as `sessions/`. The newline before
    // an added entry keeps it off an unfinished last line: `build` becomes `build`, then `.shots/`
    // on the next line.
    for (const QString& entry : {QStringLiteral(".shots/"), QStringLiteral(".index/"), QStringLiteral("sessions/"),
                                QStringLiteral(".local/")})
        if (!text.split(u'\n').contains(entry))
            text += u'\n' + entry + u'\n';
    files.write(path, text.toUtf8(), stagingWrite());
}

// Deletes the earlier folder when it is still what `expected` says. It is
// first renamed aside in one rename that never replaces, so that a write
// into its path meanwhile lands in a new folder and is never deleted; a
// folder that changed goes back to its place and both copies stay.
void retireEarlier(HostFiles& files, const QString& path, const Fingerprint& expected)
{
    // For `/w/site/old` the parent is `/w/site` and the folder is set aside as
    // `/w/site/.old.continued-` plus a new UUID. It stays in the same parent, so the move is a
    // plain rename, and the leading dot hides it from the scan, whose `*` patterns skip hidden
    // names.
    const QString parent = path.section(u'/', 0, -2);
    const QString name = path.section(u'/', -1);
    const QString aside
        = parent + QStringLiteral("/.") + name + QStringLiteral(".continued-") + uuidText(QUuid::createUuid());
    files.move(path, aside);
    Fingerprint now;
    // A folder that cannot be read through, for instance because a link has appeared in it, goes
    // back to its path before the error is passed on.
    try {
        now = fingerprint(files, aside);
    } catch (...) {
        files.move(aside, path);
        throw;
    }
    if (now == expected) {
        files.remove(aside);
        return;
    }
    try {
        files.move(aside, path);
    } catch (const std::exception& error) {
        // Something new stands at the path: both stay, the original aside.
        qWarning("Mirovanti: the changed earlier design stays at %s: %s", qPrintable(aside), error.what());
    }
    // Reached whether or not the folder could be moved back, so the caller learns in both cases
    // that the source was not removed.
    throw DesignMigration::Failure(DesignMigration::Failure::Kind::sourceChanged);
}

} // namespace

// Keys of the runs in progress, as host id, `|` and path, shared by the whole process. No lock
// guards the set: continueEarlier adds a key before it queues any work and the last step removes
// it on the main thread, so callers belong on that thread too.
QSet<QString>& DesignMigration::continuing()
{
    static QSet<QString> keys;
    return keys;
}

bool DesignMigration::isContinuing(const Earlier& earlier, const ProjectHost& host)
{
    // The key must be built exactly as in continueEarlier, or a running continuation is not found.
    return continuing().contains(host.id() + u'|' + earlier.path);
}

QFuture<std::vector<DesignMigration::Earlier>> DesignMigration::earlier(const WorkDesignContext& context,
                                                                       const std::shared_ptr<ProjectHost>& host)
{
    // The Work root is a path on the context's host and means nothing on another one.
    if (context.hostID != host->id())
        return failedMove<std::vector<Earlier>>(WorkDesignCatalog::Failure::wrongHost());
    HostProcessSpec spec(QStringLiteral("/bin/sh"));
    // After `-c` and the script, the next argument becomes `$0` and the Work root becomes `$1`.
    // The path is thus never part of the script text and needs no quoting.
    spec.arguments = {QStringLiteral("-c"), scanScript, QStringLiteral("mirovanti-earlier-designs"), context.workRoot};
    spec.timeout = std::chrono::seconds(10);
    // The host is captured so that it lives until the result has arrived.
    return host->run(spec).then([host](const HostProcessResult& result) {
        // The script ends with 1 when the root is not a folder. Its closing `exit 0` keeps a last
        // folder that was no design from looking like a failure.
        if (result.status.reason != HostExitStatus::Reason::Exit || result.status.code != 0)
            throw Failure(Failure::Kind::destinationUnavailable);
        // Each path is paired with its composed (NFC) form, which serves for sorting alone. The
        // path itself stays as the host printed it, because a normalised name may not match the
        // bytes on its disk.
        std::vector<std::pair<QByteArray, Earlier>> found;
        for (const QByteArray& piece : result.stdout.split('\0')) {
            // The output ends with a NUL, so the split leaves an empty last piece: two paths give
            // three pieces.
            if (piece.isEmpty())
                continue;
            // A name that is not UTF-8 cannot be named to the host again.
            if (const std::optional<QString> path = decodeUtf8(piece))
                found.push_back({path->normalized(QString::NormalizationForm_C).toUtf8(), Earlier {*path}});
        }
        // UTF-8 bytes sort in Unicode order.
        std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<Earlier> out;
        for (auto& [key, design] : found)
            out.push_back(std::move(design));
        return out;
    });
}

// Checks the request at once, then looks for a matching legacy design on the waiting pool, claims
// it on the main thread, copies on the pool and releases the claims on the main thread. Errors
// found before the first step come back as a failed future, later ones through the chain.
QFuture<DesignMetadata> DesignMigration::continueEarlier(const Earlier& earlier, const WorkDesignContext& context,
                                                         const std::shared_ptr<ProjectHost>& host) const
{
    if (context.hostID != host->id())
        return failedMove<DesignMetadata>(WorkDesignCatalog::Failure::wrongHost());
    const QString key = host->id() + u'|' + earlier.path;
    if (continuing().contains(key))
        return failedMove<DesignMetadata>(Failure(Failure::Kind::sourceBusy));

    // One or two plain folder levels below the Work root.
    const QString prefix = context.workRoot + u'/';
    // With the root `/w`, `/w/site/old` gives `site` and `old`. A path outside the root gives an
    // empty list, which is refused below like the root itself.
    const QStringList levels = earlier.path.startsWith(prefix)
        ? earlier.path.mid(prefix.size()).split(u'/', Qt::SkipEmptyParts)
        : QStringList();
    // Refusing a leading dot also refuses `.` and `..`, so the path cannot climb out of the root.
    const bool plain = std::none_of(levels.begin(), levels.end(), [](const QString& level) {
        return level.startsWith(u'.') || level == QLatin1String("node_modules");
    });
    if (levels.isEmpty() || levels.size() > 2 || !plain)
        return failedMove<DesignMetadata>(WorkDesignCatalog::Failure::unsafePath(earlier.path));

    // Added after the last early return: from here on the final step of the chain is what takes
    // the key out again.
    continuing().insert(key);
    // Shared between two steps: the main-thread check stores the legacy id it claimed and the last
    // step reads it. It stays empty when nothing was claimed.
    auto claimed = std::make_shared<std::optional<QUuid>>();
    // The steps run after this call has returned, so they work on a copy instead of `this`.
    const DesignMigration self = *this;
    QObject* main = QCoreApplication::instance();
    return receivedBy(main,
        receivedBy(main, runOnPool([self, earlier, context] { return self.matchingLegacy(earlier, context); },
            &HostFiles::waitingPool()))
        .then(main,
              [self, earlier, host, claimed](const std::optional<DesignProject>& legacy) {
                  QString legacyFolder;
                  if (legacy) {
                      if (self.isBusy(legacy->id) || migratingIDs().contains(legacy->id))
                          throw Failure(Failure::Kind::sourceBusy);
                      // Check and claim happen in one step on the main thread, so no other
                      // main-thread work comes between them.
                      migratingIDs().insert(legacy->id);
                      *claimed = legacy->id;
                      legacyFolder = normalizedFolder(self.sourceRoot(*legacy));
                  }
                  const QString here = LocalHost::shared().id();
                  for (const Session& session : self.activeSessions()) {
                      const QString sessionHost = session.designHostID.value_or(here);
                      // A session touches this run when it works in the legacy folder on this
                      // machine, belongs to the legacy design, or works in the earlier folder on
                      // its host. One without a host id counts as local. Idle sessions do not stop
                      // the run.
                      const bool touches = (legacy && sessionHost == here && normalizedFolder(session.folder) == legacyFolder)
                          || (legacy && session.designID == legacy->id)
                          || (session.folder == earlier.path && sessionHost == host->id());
                      if (touches && session.busy)
                          throw Failure(Failure::Kind::sourceBusy);
                  }
                  return legacy;
              })
        .then(&HostFiles::waitingPool(),
              [self, earlier, context, host](const std::optional<DesignProject>& legacy) {
                  return self.continueOnHost(earlier, legacy, context, host);
              }))
        .then(main, [key, claimed](QFuture<DesignMetadata> done) {
            // This step takes the future rather than its value, so it also runs after a failure
            // and the key does not stay behind.
            continuing().remove(key);
            // If another run already held the legacy design, this one failed before setting the
            // id, and the other's claim must stay.
            if (*claimed)
                migratingIDs().remove(**claimed);
            return awaitHostResult(done);
        });
}

// First looks for a copy that an interrupted run left in the catalog and finishes that one.
// Otherwise it builds the design in a staging folder, moves it into place and removes the source
// last, so that a stop at any point leaves at least one full copy. It blocks on host results and
// therefore runs on the waiting pool.
DesignMetadata DesignMigration::continueOnHost(const Earlier& earlier, const std::optional<DesignProject>& legacy,
                                               const WorkDesignContext& context,
                                               const std::shared_ptr<ProjectHost>& host) const
{
    HostFiles files(*host, context.workRoot);
    const WorkDesignCatalog catalog(context.workRoot, host, context.workProjectID);
    const QString path = earlier.path;

    // A run that stopped after its copy was placed: finish it.
    for (const DesignMetadata& design : catalog.readList(files, true)) {
        const QString receiptPath = catalog.directory() + u'/' + design.name + receiptFile;
        QByteArray bytes;
        try {
            bytes = files.read(receiptPath);
        } catch (const HostError& error) {
            // No receipt means that this design was not continued from an earlier folder. Other
            // host errors end the run, since going on could make a second copy.
            if (error.kind() == HostError::Kind::NotFound)
                continue;
            throw;
        }
        EarlierReceipt receipt;
        try {
            receipt = EarlierReceipt::decode(bytes);
        } catch (const std::exception& error) {
            qWarning("Mirovanti: skipping the unreadable receipt %s: %s", qPrintable(receiptPath), error.what());
            continue;
        }
        // The design id is compared as well, so a receipt that came along with a folder copied
        // into another design does not match.
        if (receipt.sourcePath != path || receipt.marker.hostID != host->id()
            || receipt.marker.workProjectID != context.workProjectID || receipt.marker.designID != design.id)
            continue;
        // The stopped run may have ended before this record was saved.
        if (legacy)
            persist(receipt.marker, *legacy);
        try {
            awaitHostResult(catalog.validateDirectory(path));
            // Compared with the fingerprint from before the copy, not a new one, so edits made
            // since the interrupted run are noticed and kept.
            retireEarlier(files, path, receipt.sourceFiles);
        } catch (...) {
            // A source that is gone has already been retired, so the design counts as finished.
            if (!isNotFound(std::current_exception()))
                throw;
        }
        return design;
    }
    // Reached when no receipt matched: the legacy design is recorded as migrated, but not from
    // this folder.
    if (legacy && legacy->migratedTo)
        throw Failure(Failure::Kind::conflictingCopy);

    awaitHostResult(catalog.validateDirectory(path));
    const std::vector<HostFileEntry> entries = files.list(path);
    // Without a kind, an entry of any sort counts. A link or folder named design.json thus rules
    // the source out as a file does.
    const auto has = [&](const QString& name, std::optional<HostFileKind> kind) {
        return std::any_of(entries.begin(), entries.end(), [&](const HostFileEntry& entry) {
            return entry.name == name && (!kind || entry.attributes.kind == *kind);
        });
    };
    // The same conditions as in the scan, tested again because the folder may have changed since
    // it was listed.
    if (!has(QStringLiteral("artboards"), HostFileKind::Directory) || !has(QStringLiteral("theme.json"), HostFileKind::File)
        || has(QStringLiteral("design.json"), std::nullopt))
        throw Failure(Failure::Kind::sourceMissing);
    // The new design takes over the legacy id, which must not occur twice in the catalog.
    if (legacy) {
        const std::vector<DesignMetadata> listed = catalog.readList(files, true);
        if (std::any_of(listed.begin(), listed.end(), [&](const DesignMetadata& d) { return d.id == legacy->id; }))
            throw Failure(Failure::Kind::conflictingCopy);
    }
    // Taken before the copy begins, so that an edit made while files are being copied shows as a
    // difference in retireEarlier and the source survives.
    const Fingerprint before = fingerprint(files, path);

    const QString sourceName = path.section(u'/', -1);
    const QString folder = awaitHostResult(catalog.reserve(sourceName));
    const QString destination = catalog.directory() + u'/' + folder;
    // Staged in the catalog folder itself, so the final move is a rename within one folder.
    const QString temporary = catalog.directory() + QStringLiteral("/.migration-") + uuidText(QUuid::createUuid());
    const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    // A legacy design keeps its id, device and creation time. Without one the design gets a new
    // id, the desktop device and the current time.
    const DesignMetadata metadata {legacy ? legacy->id : QUuid::createUuid(), folder,
                                   legacy ? legacy->device : DesignDevice(DesignDevice::desktop),
                                   legacy ? legacy->created : now, now};
    const Marker marker {context.workProjectID, host->id(), QStringLiteral(".mirovanti/design/") + folder, metadata.id,
                         legacy ? legacy->name : sourceName};
    // Decides which cleanup applies: before it is set the reservation has to be given up too,
    // afterwards the destination must be left alone.
    bool placed = false;
    try {
        files.createDirectory(temporary, false);
        copyOnHost(files, path, temporary);
        awaitHostResult(catalog.scaffold(temporary, sourceName));
        addIgnoreEntries(files, temporary);
        files.write(temporary + QStringLiteral("/.local/migration.json"), dumpJson(marker.toJson()), stagingWrite());
        files.write(temporary + receiptFile, dumpJson(EarlierReceipt {path, before, marker}.toJson()), stagingWrite());
        files.write(temporary + QStringLiteral("/design.json"), metadata.encoded(), stagingWrite());
        // Clears what stands under the reserved name, since the move does not replace an existing
        // folder.
        files.remove(destination);
        placed = true;
        files.move(temporary, destination);
        if (legacy)
            persist(marker, *legacy);
        // Last on purpose: the source goes once the copy stands in the catalog with its receipt.
        retireEarlier(files, path, before);
    } catch (...) {
        if (placed) {
            // After a successful move there is no staging folder left to remove. An error from
            // this cleanup is dropped so that the first one reaches the caller.
            try {
                files.remove(temporary);
            } catch (const std::exception&) {
            }
        } else {
            discardStaging(files, temporary, destination);
        }
        throw;
    }
    return metadata;
}

} // namespace mirovanti
