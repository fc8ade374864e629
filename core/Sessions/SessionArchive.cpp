/*
 * Keeps one project's session records in memory on the main thread and mirrors them to disk in
 * batches. A change edits the records or a pending queue, announces itself and arms a timer; the
 * write then copies that state into a batch, which a serial queue carries out away from the main
 * thread. When the outcome returns, only what reached the disk leaves the pending queues, so a
 * failed part stays queued for the next batch. One batch is in flight at a time, and changes made
 * meanwhile trigger another. An archive must be opened after construction, which loads its deleted
 * ids before its index.
 */
#include "core/Sessions/SessionArchive.h"

#include "core/Foundation/Defaults.h"
#include "core/Foundation/SerialQueue.h"
#include "core/Foundation/StoredFile.h"
#include "core/Harness/TranscriptArchiveFile.h"
#include "core/Models/AppPaths.h"
#include "core/Sessions/EngineSessionHomes.h"
#include "core/System/SystemError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <cerrno>
#include <future>
#include <sys/stat.h>

namespace mirovanti {

// One write of the archive's files, taken by value on the main thread and
// written on the archive's queue.
struct SessionArchive::WriteBatch {
    // A full snapshot of the records, since the index is rewritten whole, while the containers
    // below hold only pending work.
    std::vector<SessionRecord> records;
    QHash<QString, ArchivedAppend> archived;
    QHash<QString, std::vector<BrowserTranscriptRow>> copies;
    // The copy versions at the time of the snapshot; `finishWrite` compares them with the current
    // ones to see whether a copy was replaced during the write.
    QHash<QString, qint64> versions;
    QSet<QString> deletions;
    QSet<QString> archiveRemovals;
    // The index as read, with the records it keeps.
    std::optional<KeptRecordFile> index;

    // Set by the write. One session's failure leaves the others written.
    bool folderFailed = false;
    QSet<QString> failedAppends;
    QSet<QString> failedCopies;
    // Shared by copy and archive removals: if either fails for an id, both stay pending. The
    // repeat does no harm, because a file that is already gone is skipped.
    QSet<QString> failedRemovals;
    // The first failure of the batch; later ones do not replace it.
    std::optional<QString> error;
    // Ready once the write has ended, so `flush` can block on a batch that is already in flight.
    std::shared_future<void> done;
};

namespace {

// Deleted ids are kept in the defaults, apart from `index.json`, so losing or rebuilding the index
// does not lose them.
QString deletedKey(const QUuid& projectID) { return QStringLiteral("sessionArchive.deleted.") + uuidText(projectID); }

// Makes a folder of the archive, owner-only when it is new.
void makeArchiveFolder(const QString& path)
{
    if (QFileInfo(path).isDir())
        return;
    const QString parent = QFileInfo(path).absolutePath();
    // `mkpath` reports only success or failure, so errno is cleared first to keep a stale value
    // from an earlier call out of the message.
    errno = 0;
    if (!QDir().mkpath(parent))
        throw SystemError(QStringLiteral("Could not create %1: %2").arg(parent, systemErrorText(errno ? errno : EACCES)),
                          errno);
    // The mode applies to this last folder only, not to the parents made above. EEXIST with a
    // folder in place counts as success, which covers one that appeared after the check at the
    // top.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) < 0 && !(errno == EEXIST && QFileInfo(path).isDir()))
        throw SystemError(QStringLiteral("Could not create %1: %2").arg(path, systemErrorText(errno)), errno);
}

// A file that is not there counts as removed, so a removal can be repeated. The lock is held until
// the function returns, across the removal itself.
void removeArchiveFile(const QString& path)
{
    if (!QFileInfo::exists(path))
        return;
    TranscriptArchiveFile::Lock lock(path);
    if (!QFile::remove(path))
        throw SystemError(QStringLiteral("Could not remove %1.").arg(path), EACCES);
}

} // namespace

// Runs on the archive's queue; touches only the batch and the files.
void SessionArchive::writeBatch(WriteBatch& batch, const QString& directory)
{
    // Keeps the first message only, so the error shown is the one that came first rather than the
    // last of a series.
    const auto fail = [&](const std::exception& error) {
        if (!batch.error)
            batch.error = QString::fromUtf8(error.what());
    };
    // Without the folders nothing else can be written, so the batch ends here and `finishWrite`
    // leaves every queue as it was.
    try {
        makeArchiveFolder(directory);
        makeArchiveFolder(directory + QStringLiteral("/copies"));
    } catch (const std::exception& error) {
        batch.folderFailed = true;
        fail(error);
        return;
    }
    const auto rowID = [](const BrowserTranscriptRow& row) { return row.id; };
    // Each session has its own try block, here and in the loops below, so one bad file is noted by
    // id and the rest still go out.
    for (auto it = batch.archived.cbegin(); it != batch.archived.cend(); ++it)
        try {
            TranscriptArchiveFile::append(it->rows, SessionArchive::archiveURL(it.key(), directory), rowID);
        } catch (const std::exception& error) {
            batch.failedAppends.insert(it.key());
            fail(error);
        }
    for (auto it = batch.copies.cbegin(); it != batch.copies.cend(); ++it)
        try {
            Json rows = Json::array();
            for (const BrowserTranscriptRow& row : it.value())
                rows.push_back(row.toJson());
            writeFileAtomically(SessionArchive::copyURL(it.key(), directory), dumpJson(rows), 0600);
        } catch (const std::exception& error) {
            batch.failedCopies.insert(it.key());
            fail(error);
        }
    // Removals run after the copies are written: an id present in both sets ends up without a
    // file. The archive removals below follow the appends for the same reason.
    for (const QString& id : std::as_const(batch.deletions))
        try {
            const QString copy = SessionArchive::copyURL(id, directory);
            if (QFileInfo::exists(copy) && !QFile::remove(copy))
                throw SystemError(QStringLiteral("Could not remove %1.").arg(copy), EACCES);
        } catch (const std::exception& error) {
            batch.failedRemovals.insert(id);
            fail(error);
        }
    for (const QString& id : std::as_const(batch.archiveRemovals))
        try {
            removeArchiveFile(SessionArchive::archiveURL(id, directory));
        } catch (const std::exception& error) {
            batch.failedRemovals.insert(id);
            fail(error);
        }
    // The index comes last and is saved even when single sessions failed above; only a folder
    // failure skips it. `save` hands back its problem instead of throwing, and an earlier error
    // takes precedence over it.
    const Json records
        = batch.index->list<SessionRecord>(batch.records, [](const SessionRecord& record) { return record.toJson(); });
    if (const std::optional<QString> problem = batch.index->save(dumpJson(records), 0600); problem && !batch.error)
        batch.error = *problem;
}

namespace {

// Handed to the archive as a function instead of a finished list, so the homes are looked up each
// time the archive asks for them.
std::vector<EngineSessionHome> allEngineHomes()
{
    std::vector<EngineSessionHome> homes;
    for (const HarnessProvider provider : {HarnessProvider::claude, HarnessProvider::codex, HarnessProvider::gemini}) {
        const auto current = EngineSessionHomes::current(provider);
        homes.insert(homes.end(), current.begin(), current.end());
    }
    return homes;
}

// The hash is allocated once and never freed, so no static destructor runs on it while the
// application exits.
QHash<QUuid, SessionArchive*>& archiveInstances()
{
    // Archives live as long as the application.
    static auto* instances = new QHash<QUuid, SessionArchive*>;
    return *instances;
}

} // namespace

// ---- Creation ------------------------------------------------------------------------------

SessionArchive::Conversations& SessionArchive::conversations()
{
    // The hooks start with their defaults, so they can be called before the registry installs its
    // own: nothing is flushed, no id counts as open and no session is kept elsewhere.
    static Conversations hooks;
    return hooks;
}

QString SessionArchive::directoryFor(const QUuid& projectID)
{
    return AppPaths::support(QStringLiteral("sessions/") + uuidText(projectID));
}

// An archive made earlier only gets the new project path; it is not loaded again.
SessionArchive& SessionArchive::store(const QUuid& projectID, const QString& projectPath)
{
    if (SessionArchive* archive = archiveInstances().value(projectID)) {
        archive->m_projectPath = projectPath;
        return *archive;
    }
    auto* archive
        = new SessionArchive(projectID, projectPath, directoryFor(projectID), Defaults::standard(), allEngineHomes);
    // Entered before it loads, so the conversations that record themselves
    // while it loads find this archive.
    archiveInstances().insert(projectID, archive);
    archive->open();
    return *archive;
}

SessionArchive* SessionArchive::loaded(const QUuid& projectID)
{
    return archiveInstances().value(projectID);
}

// Blocks on each archive in turn, since `flush` waits for the disk.
void SessionArchive::flushAll()
{
    for (SessionArchive* archive : std::as_const(archiveInstances()))
        archive->flush();
}

// Reads nothing yet; `open` does that. `m_index` is built from `m_directory` rather than from the
// parameter, which has been moved from by then, so `m_directory` must stay declared before it.
SessionArchive::SessionArchive(const QUuid& projectID, QString projectPath, QString directory, Defaults& defaults,
                               HomesProvider homesProvider, Roots roots, QObject* parent)
    : QObject(parent)
    , m_projectID(projectID)
    , m_projectPath(std::move(projectPath))
    , m_directory(std::move(directory))
    , m_defaults(defaults)
    , m_homesProvider(std::move(homesProvider))
    , m_roots(std::move(roots))
    , m_writer(SerialQueue::processWide(QStringLiteral("Mirovanti.session-archive")))
    , m_index(m_directory + QStringLiteral("/index.json"), QStringLiteral("session"), QStringLiteral("sessions"))
{
    m_writeTimer.setSingleShot(true);
    // The delay counts from the first change, because `scheduleWrite` leaves a running timer
    // alone. Changes at 0, 200 and 450 ms share the write at 500 ms, and a steady stream of
    // changes cannot postpone it.
    m_writeTimer.setInterval(500);
    connect(&m_writeTimer, &QTimer::timeout, this, &SessionArchive::startWrite);
}

SessionArchive::~SessionArchive() = default;

void SessionArchive::open()
{
    // The deleted ids must be known before `load`, because `upsert` checks them to turn away
    // sessions that were deleted in an earlier run.
    const QStringList deleted = m_defaults.value(deletedKey(m_projectID)).toStringList();
    m_deleted = QSet<QString>(deleted.begin(), deleted.end());
    load();
    refresh();
}

void SessionArchive::load()
{
    if (std::optional<std::vector<SessionRecord>> records = readIndex()) {
        m_records = std::move(*records);
        publish();
        return;
    }
    // No records, yet neither set aside nor read-only, means there was no index at all: a new
    // archive, not a rebuilt one.
    const bool missing = !m_index.isReadOnly() && m_index.setAsideAs().isEmpty();
    // Rebuilt from what the app holds; one left as it is only for this run.
    migrate(!missing);
    if (!missing)
        publish();
}

std::optional<std::vector<SessionRecord>> SessionArchive::readIndex()
{
    const std::optional<Json> list = m_index.read(Json::value_t::array);
    if (!m_index.setAsideAs().isEmpty())
        unreadableIndex = m_index.setAsideAs();
    // An index that could not be opened shows up as a storage error as well as in the notice
    // below.
    if (m_index.isReadOnly())
        setStorageError(m_index.refusal());
    std::optional<std::vector<SessionRecord>> records;
    if (list)
        records = m_index.decode<SessionRecord>(
            *list, [](const Json& record) { return JsonDecoder(record).decode<SessionRecord>(); },
            [](const SessionRecord& record) { return record.toJson(); });
    // Said again only when it says something new.
    if (const QString notice = m_index.notice(); notice != m_toldIndex)
        indexNotice = m_toldIndex = notice;
    return records;
}

// ---- Records -------------------------------------------------------------------------------

SessionRecord* SessionArchive::record(const QString& id)
{
    // The pointer leads into `m_records`, so adding, erasing or sorting records makes it invalid.
    // Callers copy what they need before they change the list.
    const auto it = std::find_if(m_records.begin(), m_records.end(), [&](const SessionRecord& r) { return r.id == id; });
    return it == m_records.end() ? nullptr : &*it;
}

const SessionRecord* SessionArchive::record(const QString& id) const
{
    return const_cast<SessionArchive*>(this)->record(id);
}

// Engine and session id must both match, so equal ids from two engines stay separate. The pointer
// is as short-lived as the one from `record`.
SessionRecord* SessionArchive::engineRecord(HarnessProvider engine, const QString& cliID)
{
    const auto it = std::find_if(m_records.begin(), m_records.end(),
                                 [&](const SessionRecord& r) { return r.engine == engine && r.cliID == cliID; });
    return it == m_records.end() ? nullptr : &*it;
}

// The comparison is strict and the sort stable, so records with equal activity keep their order
// instead of swapping places between updates.
bool SessionArchive::sortRecords()
{
    const auto newer = [](const SessionRecord& a, const SessionRecord& b) { return a.lastActivity > b.lastActivity; };
    if (std::is_sorted(m_records.begin(), m_records.end(), newer))
        return false;
    std::stable_sort(m_records.begin(), m_records.end(), newer);
    return true;
}

// Takes one of four ways: a deleted session is ignored; a known id is merged field by field; a new
// id whose engine session is already recorded replaces that record and inherits its history;
// anything else is added. A known id that moved to another engine session is split first, which
// removes its record, so it then continues along one of the last two ways.
void SessionArchive::upsert(SessionRecord r)
{
    if (m_deleted.contains(r.identity()) || m_deleted.contains(QStringLiteral("record:") + r.id))
        return;

    // The conversation moved to another engine session: the earlier one
    // keeps a closed record of its own with its history.
    if (SessionRecord* existing = record(r.id);
        existing && existing->cliID && r.cliID && (existing->cliID != r.cliID || existing->engine != r.engine)) {
        // A copy, because erasing the record destroys what `existing` points to.
        const SessionRecord e = *existing;
        m_records.erase(m_records.begin() + (existing - m_records.data()));
        // The split needs an id other than the one the conversation keeps. With record id "abc"
        // and engine session "abc" it becomes the engine's name, a dash and "abc"; with engine
        // session "xyz" it is simply "xyz".
        const QString splitID = *e.cliID == r.id ? toString(e.engine) + QLatin1Char('-') + *e.cliID : *e.cliID;
        SessionRecord split {.id = splitID, .engine = e.engine, .cliID = e.cliID, .title = e.title,
                             .preview = e.preview, .model = e.model, .account = e.account, .origin = e.origin,
                             .parentID = e.parentID, .kind = e.kind, .created = e.created,
                             .lastActivity = e.lastActivity, .turns = e.turns, .isClosed = true,
                             .transcriptPath = e.transcriptPath, .hasCopy = e.hasCopy, .provenance = e.provenance,
                             .titleRenamed = e.titleRenamed};
        // The record's own count wins, then the one in its compaction, then 0.
        const qint64 archivedCount = e.archivedRows.value_or(e.compaction ? e.compaction->archivedCount : 0);
        auto copy = copyRows(e.id);
        // The archived rows stay under the conversation's id, so the closed record gets them as
        // part of its copy. With archived rows 1, 2, 3 and copy rows 3, 4 it receives 1, 2, 3, 4:
        // row 3 is matched by id and not repeated.
        if (archivedCount >= 1) {
            std::vector<BrowserTranscriptRow> rows = archivedRows(e.id);
            QSet<QString> ids;
            for (const BrowserTranscriptRow& row : rows)
                ids.insert(row.id);
            if (copy)
                for (BrowserTranscriptRow& row : *copy)
                    if (!ids.contains(row.id))
                        rows.push_back(std::move(row));
            carryCopy(splitID, std::move(rows));
            // The conversation goes on with the same id and archived rows, so it also keeps their
            // compaction and count unless the caller brought newer ones.
            if (!r.compaction)
                r.compaction = e.compaction;
            if (!r.archivedRows)
                r.archivedRows = archivedCount;
            r.hasCopy = r.hasCopy || e.hasCopy;
        } else if (copy) {
            carryCopy(splitID, std::move(*copy));
        }
        // The queued copy holds the earlier session's rows, which were carried to the split above.
        // Its fingerprint goes too, so the next copy is not compared with that session's rows.
        m_pendingCopies.remove(e.id);
        m_copyFingerprints.remove(e.id);
        m_records.push_back(std::move(split));
    }

    if (SessionRecord* s = record(r.id)) {
        SessionRecord m = r;
        // The caller does not know the engine session but the stored record does, so everything
        // that describes that session is kept from the stored record.
        const bool adopted = !r.cliID && s->cliID;
        if (adopted) {
            m.cliID = s->cliID;
            m.engine = s->engine;
            m.account = s->account;
            m.model = s->model;
            m.provenance = s->provenance;
            m.transcriptPath = s->transcriptPath;
        }
        m.titleRenamed = s->titleRenamed ? s->titleRenamed : r.titleRenamed;
        // A title given through `rename` survives later updates, unless the incoming record is
        // marked as renamed too. Otherwise a new title wins and a missing one keeps the old.
        if (s->titleRenamed == true && r.titleRenamed != true)
            m.title = s->title;
        else
            m.title = r.title ? r.title : s->title;
        m.preview = r.preview ? r.preview : s->preview;
        // The stored account and provenance win over the incoming ones unless the update names
        // both its engine session and its provenance.
        if (!adopted && !(r.cliID && r.provenance)) {
            m.account = s->account ? s->account : r.account;
            m.provenance = s->provenance ? s->provenance : r.provenance;
        }
        m.created = s->created;
        if (!adopted)
            m.transcriptPath = r.transcriptPath ? r.transcriptPath : s->transcriptPath;
        m.compaction = r.compaction ? r.compaction : s->compaction;
        // Falls back from the incoming count to the stored one, then to the stored compaction's.
        // With neither count set and a stored compaction of 40 rows, the result is 40.
        m.archivedRows = r.archivedRows ? r.archivedRows
            : s->archivedRows           ? s->archivedRows
            : s->compaction             ? std::optional<qint64>(s->compaction->archivedCount)
                                        : std::nullopt;
        m.archivedIDs = r.archivedIDs ? r.archivedIDs : s->archivedIDs;
        m.hasCopy = s->hasCopy || r.hasCopy;
        // Turns and activity never go backwards: stored 12 turns and an incoming 9 leave 12.
        m.turns = std::max(s->turns, r.turns);
        m.lastActivity = std::max(s->lastActivity, r.lastActivity);
        // An update that changes nothing causes no signal and no write.
        if (m == *s)
            return;
        *s = std::move(m);
        sortRecords();
        publish();
        scheduleWrite();
        return;
    }

    // A record that takes over an engine session already recorded.
    if (SessionRecord* t = r.cliID ? engineRecord(r.engine, *r.cliID) : nullptr) {
        // Copied before the erase, which destroys the record `t` points to; the fields and rows
        // below are taken from this copy.
        const SessionRecord taken = *t;
        m_records.erase(m_records.begin() + (t - m_records.data()));
        SessionRecord m = std::move(r);
        m.created = taken.created;
        const bool renamed = taken.titleRenamed == true && m.titleRenamed != true;
        m.titleRenamed = taken.titleRenamed ? taken.titleRenamed : m.titleRenamed;
        if (renamed || !m.title)
            m.title = taken.title;
        m.preview = taken.preview;
        // Account and provenance go together: a record without a provenance of its own takes both
        // from the earlier one. The account must be decided first, because the next step fills the
        // provenance that this test looks at.
        if (!m.provenance)
            m.account = taken.account;
        if (!m.provenance)
            m.provenance = taken.provenance;
        if (!m.transcriptPath)
            m.transcriptPath = taken.transcriptPath;
        m.turns = std::max(m.turns, taken.turns);
        if (!m.compaction)
            m.compaction = taken.compaction;
        const qint64 takenArchived = taken.archivedRows.value_or(taken.compaction ? taken.compaction->archivedCount : 0);
        if (!m.archivedRows && (taken.archivedRows || taken.compaction))
            m.archivedRows = takenArchived;
        if (!m.archivedIDs)
            m.archivedIDs = taken.archivedIDs;
        // The saved copy is stored under the old id, so its rows are queued again under the new
        // one.
        if (auto copy = copyRows(taken.id)) {
            carryCopy(m.id, std::move(*copy));
            m.hasCopy = true;
        }
        // The archived rows move the same way, as a fresh append for the new id that starts at
        // offset 0.
        if (takenArchived > 0)
            m_pendingArchived.insert(m.id, ArchivedAppend {0, archivedRows(taken.id)});
        m_records.push_back(std::move(m));
        sortRecords();
        publish();
        scheduleWrite();
        return;
    }

    m_records.push_back(std::move(r));
    sortRecords();
    publish();
    scheduleWrite();
}

// Setting `titleRenamed` is what protects the title from later calls of `upsert`. No sort is
// needed, since the activity time does not change.
void SessionArchive::rename(const SessionRecord& target, const QString& title)
{
    SessionRecord* r = record(target.id);
    if (!r)
        return;
    r->title = title.trimmed();
    r->titleRenamed = true;
    publish();
    scheduleWrite();
}

// A set has no fixed order, so the list is sorted to give the same stored value for the same ids.
void SessionArchive::storeDeleted()
{
    QStringList list(m_deleted.begin(), m_deleted.end());
    list.sort();
    m_defaults.setValue(deletedKey(m_projectID), list);
}

void SessionArchive::delete_(const SessionRecord& target)
{
    // The record may be one of ours, which the removal below destroys.
    const QString id = target.id;
    forgetSearchText(id);
    // Two keys block a return: the session's identity and its record id. `upsert` refuses a record
    // that matches either one.
    m_deleted.insert(target.identity());
    m_deleted.insert(QStringLiteral("record:") + id);
    storeDeleted();
    const auto removed = std::erase_if(m_records, [&](const SessionRecord& r) { return r.id == id; });
    // Dropping the queued copy keeps the next batch from writing it. A batch already in flight may
    // still do so, but the deletion queued here is carried out after it.
    m_pendingCopies.remove(id);
    m_copyFingerprints.remove(id);
    m_copyVersions.remove(id);
    m_pendingDeletions.insert(id);
    // Its archived rows go with it, unless an open conversation still pages them.
    if (conversations().isOpen(m_projectID, id)) {
        // The queued rows are left alone for now; `conversationClosed` drops them and queues the
        // removal of the archive file.
        m_removeWhenClosed.insert(id);
    } else {
        m_pendingArchived.remove(id);
        m_pendingArchiveRemovals.insert(id);
    }
    if (removed)
        publish();
    scheduleWrite();
    // Does not wait for the timer. If a batch is in flight, this only asks for another one after
    // it.
    startWrite();
}

void SessionArchive::conversationClosed(const QString& id)
{
    // Ids that were not deleted while open are not in the set, so an ordinary close does nothing
    // here.
    if (!m_removeWhenClosed.remove(id))
        return;
    m_pendingArchived.remove(id);
    m_pendingArchiveRemovals.insert(id);
    scheduleWrite();
    startWrite();
}

bool SessionArchive::matches(const SessionRecord& r, const QString& search)
{
    // An empty or blank search matches every record.
    const QString query = search.trimmed();
    if (query.isEmpty())
        return true;
    const auto has = [&](const QString& text) { return text.contains(query, Qt::CaseInsensitive); };
    const QString title = r.title && !r.title->isEmpty() ? *r.title : QStringLiteral("Untitled session");
    if (has(title) || has(r.preview.value_or(QString())) || has(r.cliID.value_or(QString())))
        return true;
    if (!r.hasCopy)
        return false;
    // A cached text decides at once. Without one the read is started and the record does not match
    // for now; `searchTextsChanged` is the cue to ask again.
    const auto text = m_searchTexts.constFind(r.id);
    if (text != m_searchTexts.constEnd())
        return has(*text);
    readSearchText(r.id);
    return false;
}

// ---- Writing ------------------------------------------------------------------------------------

void SessionArchive::setStorageError(std::optional<QString> error)
{
    if (m_storageError == error)
        return;
    m_storageError = std::move(error);
    Q_EMIT storageErrorChanged();
}

void SessionArchive::scheduleWrite()
{
    if (!m_writeTimer.isActive())
        m_writeTimer.start();
}

// Copies the pending work without clearing it. The queues are trimmed only in `finishWrite`, so
// work that fails is still there for the next batch.
std::shared_ptr<SessionArchive::WriteBatch> SessionArchive::makeBatch() const
{
    auto batch = std::make_shared<WriteBatch>();
    batch->records = m_records;
    batch->archived = m_pendingArchived;
    batch->copies = m_pendingCopies;
    batch->versions = m_copyVersions;
    batch->deletions = m_pendingDeletions;
    batch->archiveRemovals = m_pendingArchiveRemovals;
    batch->index = m_index;
    return batch;
}

void SessionArchive::startWrite()
{
    m_writeTimer.stop();
    // Two batches at once would both hold the same pending rows, so a second request is only
    // remembered and `finishWrite` starts it.
    if (m_inFlight) {
        m_writeAgain = true;
        return;
    }
    auto batch = makeBatch();
    auto done = std::make_shared<std::promise<void>>();
    batch->done = done->get_future().share();
    m_inFlight = batch;
    QPointer<SessionArchive> self(this);
    m_writer.post([batch, done, self, directory = m_directory] {
        writeBatch(*batch, directory);
        done->set_value();
        // The outcome is handled on the application object's thread. The application serves as the
        // context because the archive may be gone by then; `self` is checked there before it is
        // used.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [batch, self] {
                if (self)
                    self->finishWrite(batch, true);
            },
            Qt::QueuedConnection);
    });
}

void SessionArchive::finishWrite(const std::shared_ptr<WriteBatch>& batch, bool scheduleNext)
{
    // `flush` may have finished this batch already, in which case the queued call arrives late and
    // must not apply the result twice.
    if (batch != m_inFlight)
        return;
    m_inFlight.reset();
    if (!batch->folderFailed) {
        for (auto it = batch->copies.cbegin(); it != batch->copies.cend(); ++it) {
            const QString& id = it.key();
            const auto current = m_copyVersions.constFind(id);
            const auto taken = batch->versions.constFind(id);
            // The versions agree when both are absent or both are equal. If a copy went out at
            // version 3 and the id is at version 4 by now, the newer rows stay queued.
            const bool sameVersion = (current == m_copyVersions.constEnd()) == (taken == batch->versions.constEnd())
                && (current == m_copyVersions.constEnd() || *current == *taken);
            if (!batch->failedCopies.contains(id) && sameVersion)
                m_pendingCopies.remove(id);
        }
        for (const QString& id : std::as_const(batch->deletions))
            if (!batch->failedRemovals.contains(id))
                m_pendingDeletions.remove(id);
        for (const QString& id : std::as_const(batch->archiveRemovals))
            if (!batch->failedRemovals.contains(id))
                m_pendingArchiveRemovals.remove(id);
        for (auto it = batch->archived.cbegin(); it != batch->archived.cend(); ++it) {
            // An entry that is gone or has another offset is no longer the one this batch took, so
            // it is left alone.
            const auto current = m_pendingArchived.find(it.key());
            if (batch->failedAppends.contains(it.key()) || current == m_pendingArchived.end()
                || current->offset != it->offset)
                continue;
            // Only the written rows are cut from the front. If 5 rows at offset 0 were written and
            // 2 more arrived meanwhile, 7 become 2 and the offset becomes 5.
            const std::size_t written = std::min(it->rows.size(), current->rows.size());
            current->rows.erase(current->rows.begin(), current->rows.begin() + qsizetype(written));
            current->offset += qint64(written);
            if (current->rows.empty())
                m_pendingArchived.erase(current);
        }
    }
    // A batch without an error clears the earlier one.
    setStorageError(batch->error);
    if (scheduleNext && m_writeAgain) {
        m_writeAgain = false;
        startWrite();
    }
    // Checked after the follow-up batch had its chance to start, so waiters are released only when
    // nothing is in flight.
    if (!m_inFlight)
        for (const auto& waiter : std::exchange(m_writeWaiters, {})) {
            waiter->finish();
        }
}

void SessionArchive::flush()
{
    // Conversations record their unsaved changes first, so the batch made below includes them.
    conversations().flushPersistence(m_projectID);
    m_writeTimer.stop();
    if (const auto batch = m_inFlight) {
        // The batch in flight is applied before a new one is made; otherwise the new batch would
        // take rows that are already on disk.
        batch->done.wait();
        finishWrite(batch, false);
    }
    // The batch below takes everything pending, so the remembered request is covered by it.
    m_writeAgain = false;
    auto batch = makeBatch();
    std::promise<void> done;
    batch->done = done.get_future().share();
    m_inFlight = batch;
    m_writer.post([&done, batch, directory = m_directory] {
        writeBatch(*batch, directory);
        done.set_value();
    });
    batch->done.wait();
    finishWrite(batch, false);
}

QFuture<void> SessionArchive::waitForWrites()
{
    // Starts a scheduled write now, so that the future also covers changes still waiting for the
    // timer.
    if (m_writeTimer.isActive())
        startWrite();
    auto waiter = std::make_shared<QPromise<void>>();
    waiter->start();
    if (!m_inFlight)
        waiter->finish();
    else
        m_writeWaiters.push_back(waiter);
    return waiter->future();
}

} // namespace mirovanti
