/*
 * Ties three flows to one changed() signal. A scan runs on a scanner made for it, reports
 * throttled progress, and ends in a summary that is shown and then saved for the agent. A watch on
 * the proposals folder triggers a full reread, which validates each proposal before listing it.
 * accept() and reviewTrash() fill the single pending slot from a proposal or a scanned node.
 * Fields are changed on the store's own thread; scanner and watch callbacks reach it through
 * queued calls, and a generation number discards answers from superseded scans.
 */
#include "app/Storage/StorageStore.h"

#include "app/Storage/StorageDiskScanner.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Storage/StorageCatalog.h"
#include "core/Storage/StorageCatalogTable.h"
#include "core/Storage/StorageCleanup.h"
#include "core/System/FileWatch.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <mutex>

namespace mirovanti {

namespace {

// Monotonic, so a change of the wall clock cannot stall or flood progress reports. 12 s and
// 500,000,000 ns give 12.5.
double storageMonotonicSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// At most one progress report a quarter second, decided under a lock the
// scanner's threads hold no longer than a clock read.
class ProgressThrottle {
public:
    explicit ProgressThrottle(std::function<double()> clock) : m_clock(std::move(clock)) { }
    bool shouldFire()
    {
        std::lock_guard lock(m_mutex);
        const double now = m_clock();
        // The first call passes because m_last is empty. After a report at 10.00, one at 10.20 is
        // dropped and one at 10.25 passes. m_last moves only on a pass, so a steady stream of
        // calls cannot hold reports back for good.
        if (m_last && now - *m_last < StorageStore::progressInterval)
            return false;
        m_last = now;
        return true;
    }

private:
    std::mutex m_mutex;
    std::function<double()> m_clock;
    std::optional<double> m_last;
};

const QString handPickedReasoning = QStringLiteral(
    "Picked by hand from the scan. Nothing in the catalog vouches for it — check what it is before trashing it.");

} // namespace

StorageStore& StorageStore::shared()
{
    static StorageStore store(
        Options { .makeScanner = makeStorageDiskScanner, .catalog = StorageCatalog::all() });
    return store;
}

// Fills the empty options first, since the steps below already use the folder and the home. The
// error is set directly while the summary loads, as nobody can be connected to changed() yet.
StorageStore::StorageStore(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    if (m_options.folder.isEmpty())
        m_options.folder = StorageFiles::folder();
    if (m_options.home.isEmpty())
        m_options.home = StorageCatalog::homeFolder();
    if (!m_options.clock)
        m_options.clock = storageMonotonicSeconds;
    if (!m_options.now)
        m_options.now = [] { return QDateTime::currentDateTimeUtc(); };
    StorageFiles::ensure(m_options.folder);

    const QString summaryPath = StorageFiles::summaryFile(m_options.folder);
    // A file that cannot be opened blocks later saves; one that opens but does not parse is moved
    // aside, which frees its name for the next scan. If there are neither bytes nor an obstacle,
    // the store starts with no summary and no error.
    if (const StoredRead stored = readStoredFile(summaryPath); stored.unopenable) {
        // Left where it is: what stands in its place is no summary this build wrote.
        qWarning().noquote() << "The last disk scan could not be opened:" << stored.why;
        m_unopenableSummary = stored.why;
        m_error = QStringLiteral("The last disk scan could not be opened (%1), so none is shown.").arg(stored.why);
    } else if (stored.bytes) {
        try {
            m_summary = StorageScanSummary::read(*stored.bytes);
        } catch (const Error& error) {
            // Kept aside rather than overwritten by the next scan.
            qWarning().noquote() << "The last disk scan could not be read:" << error.message();
            // Said in the overview until the next scan or the banner's close.
            if (const QString aside = setAsideUnreadable(summaryPath, QStringLiteral("disk scan summary")); !aside.isEmpty())
                m_error = QStringLiteral("The last disk scan could not be read, so none is shown. It was kept as %1.").arg(aside);
        }
    }
    watchProposals();
}

StorageStore::~StorageStore() = default;

void StorageStore::setError(const QString& error)
{
    m_error = error;
    Q_EMIT changed();
}

void StorageStore::clearError()
{
    m_error.reset();
    Q_EMIT changed();
}

// There is one slot: a new cleanup replaces the one that was waiting, and nullopt empties it.
void StorageStore::setPending(std::optional<PendingCleanup> pending)
{
    m_pending = std::move(pending);
    Q_EMIT changed();
}

// Supersedes any scan under way. Each scan captures its generation, and its callbacks compare it
// with the current one: if scan 1 is still walking when this raises the number to 2, its late
// progress, result or failure carries 1 and is dropped. The earlier summary stays visible until
// the new one arrives.
void StorageStore::scan()
{
    if (m_scanner)
        m_scanner->cancel();
    const int generation = ++m_scanGeneration;
    m_isScanning = true;
    m_progressBytes = 0;
    m_progressPath.clear();
    m_error.reset();
    Q_EMIT changed();

    if (!m_options.makeScanner) {
        // Reset before setError() emits, so listeners do not see a failed scan as still running.
        m_isScanning = false;
        setError(QStringLiteral("Scan failed: the disk scanner is not installed."));
        return;
    }
    // Destroys the previous scanner, perhaps while its walk is still unwinding, so an
    // implementation's worker must not depend on the object that queued it.
    m_scanner = m_options.makeScanner();
    auto throttle = std::make_shared<ProgressThrottle>(m_options.clock);
    QPointer<StorageStore> self(this);
    auto progress = [self, throttle, generation](int64_t bytes, const QString& path) {
        // Checked on the scanner's thread before anything is posted, which keeps a fast walk from
        // filling the event queue.
        if (!throttle->shouldFire())
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, bytes, path] {
                // The call is posted to the application object, which may outlive the store, so
                // the store is checked here, as is whether the scan is still the current one.
                if (!self || generation != self->m_scanGeneration)
                    return;
                self->m_progressBytes = bytes;
                self->m_progressPath = path;
                Q_EMIT self->changed();
            },
            Qt::QueuedConnection);
    };
    receivedBy(this, m_scanner->summary(m_options.home, m_options.catalog, keepChildrenAbove, progress))
        .then(this,
              [this, generation](const StorageScanSummary& result) {
                  if (generation != m_scanGeneration)
                      return;
                  m_summary = result;
                  m_isScanning = false;
                  // Listeners get the result before it is saved; a failed save adds an error but
                  // does not take the summary away.
                  Q_EMIT changed();
                  writeSummary(result);
              })
        .onFailed(this,
                  [this, generation](const Error& error) {
                      if (generation != m_scanGeneration)
                          return;
                      m_isScanning = false;
                      setError(QStringLiteral("Scan failed: ") + error.message());
                  })
        .onCanceled(this, [this, generation] {
            if (generation != m_scanGeneration)
                return;
            m_isScanning = false;
            Q_EMIT changed();
        });
}

// Does not wait for the walk to stop. Raising the generation also drops a result that was already
// on its way, so the previous summary remains.
void StorageStore::cancelScan()
{
    if (m_scanner)
        m_scanner->cancel();
    ++m_scanGeneration;
    m_isScanning = false;
    Q_EMIT changed();
}

void StorageStore::writeSummary(const StorageScanSummary& summary)
{
    if (m_unopenableSummary) {
        setError(QStringLiteral("Could not save the scan for the agent: the last scan's file could not be opened "
                                "(%1), so it is left as it is until the next start.")
                     .arg(*m_unopenableSummary));
        return;
    }
    StorageFiles::ensure(m_options.folder);
    try {
        // Mode 0600: readable and writable by the owner alone.
        writeSupportFile(StorageFiles::summaryFile(m_options.folder), summary.json(), 0600);
    } catch (const Error& error) {
        setError(QStringLiteral("Could not save the scan for the agent: ") + error.message());
    }
}

void StorageStore::watchProposals()
{
    const QString folder = StorageFiles::proposalsFolder(m_options.folder);
    // The watch is set up before the first read, so a proposal filed between the two steps still
    // triggers a reload.
    try {
        // The handler runs on the watch's own thread; the read happens here.
        m_watch = std::make_unique<FileWatch>(folder, [this](FileWatch::Changes) {
            QMetaObject::invokeMethod(this, &StorageStore::reloadProposals, Qt::QueuedConnection);
        });
    } catch (const Error&) {
        setError(QStringLiteral("Could not watch %1 for agent proposals.")
                     .arg(StorageCatalog::displayPath(folder, m_options.home)));
        return;
    }
    reloadProposals();
}

// Rebuilds the list and the file map from the folder, so a proposal whose file has gone drops out.
// One bad file is skipped without holding back the others.
void StorageStore::reloadProposals()
{
    const QDir folder(StorageFiles::proposalsFolder(m_options.folder));
    std::vector<StorageProposal> accepted;
    QMap<QUuid, QString> files;
    bool unreadable = false;
    for (const QString& name :
         supportFolderNames(folder.path(), QDir::Files | QDir::Hidden | QDir::System, {}, QDir::Name)) {
        // ".draft.json" and "notes.txt" are both passed over; "a.json" is read.
        if (name.startsWith(QLatin1Char('.')) || !name.endsWith(QLatin1String(".json")))
            continue;
        const QString path = folder.filePath(name);
        std::optional<StorageProposal> proposal;
        try {
            // An agent writes these: a FIFO in a proposal's place must not hold the window.
            const StoredRead read = readStoredFile(path, 1'000'000);
            // A read without bytes joins the path for bad JSON: the file stays and is retried.
            if (!read.bytes)
                throw Error(read.why);
            const Json document = parseJson(*read.bytes);
            proposal = JsonDecoder(document).decode<StorageProposal>();
        } catch (const Error&) {
            unreadable = true; // perhaps still being written: tried again shortly
            continue;
        }
        try {
            // A refused proposal is deleted, or each reload would refuse it again. m_error is set
            // without a signal because the changed() after the loop announces it.
            StorageCleanup::validate(proposal->action, m_options.home);
        } catch (const StorageCleanupError& refusal) {
            QFile::remove(path);
            m_error = QStringLiteral("Refused an agent proposal, “%1”: %2").arg(proposal->title, refusal.message());
            continue;
        }
        // Keyed by the id inside the document, since the agent may have named the file
        // differently; removeProposalFile() looks the path up here.
        files[proposal->id] = path;
        accepted.push_back(std::move(*proposal));
    }
    // Newest first. The sort is stable, so proposals with equal times keep the name order in which
    // the folder was read.
    std::stable_sort(accepted.begin(), accepted.end(),
                     [](const StorageProposal& a, const StorageProposal& b) { return a.createdAt > b.createdAt; });
    m_proposals = std::move(accepted);
    m_proposalFiles = std::move(files);
    Q_EMIT changed();

    // The flag allows one pending timer however many reloads the watch causes. It is cleared
    // before the retry, so a file that still does not read can schedule the next one.
    if (unreadable && !m_retryScheduled) {
        m_retryScheduled = true;
        QTimer::singleShot(m_options.retryMs, this, [this] {
            m_retryScheduled = false;
            reloadProposals();
        });
    }
}

// Only fills the pending slot; the proposal and its file stay until removeProposalFile(). The
// safety comes from the category of the same id in the latest summary, and is left empty without a
// summary, a category id or a match.
void StorageStore::accept(const StorageProposal& proposal)
{
    std::optional<StorageSafety> safety;
    if (m_summary && proposal.categoryID)
        for (const StorageCategory& category : m_summary->categories)
            if (category.id == *proposal.categoryID) {
                safety = category.safety;
                break;
            }
    setPending(PendingCleanup { QUuid::createUuid(), proposal.title, safety, proposal.rationale, true, proposal.action,
                                proposal.estimatedBytes, proposal.id });
}

// Protected paths are ignored without a message. Elsewhere the node takes the safety and
// explanation of the category that owns its path, or the hand-picked warning when none does.
void StorageStore::reviewTrash(const StorageNode& node)
{
    if (StorageCatalog::isProtected(node.path, m_options.home))
        return;
    const std::optional<StorageCategory> owner = category(node.path);
    setPending(PendingCleanup { QUuid::createUuid(), node.name,
                                owner ? std::optional(owner->safety) : std::nullopt,
                                owner ? owner->explanation : handPickedReasoning, false,
                                CleanupAction::moveToTrash({ node.path }), node.allocatedBytes, std::nullopt });
}

// The longest matching location wins: with "/h/Library" and "/h/Library/Caches" listed,
// "/h/Library/Caches/x" belongs to the second. The added "/" keeps "/h/Library2" from matching
// "/h/Library". On equal lengths the first one found stays.
std::optional<StorageCategory> StorageStore::category(const QString& containing) const
{
    if (!m_summary)
        return std::nullopt;
    const StorageCategory* best = nullptr;
    qsizetype bestLength = -1;
    for (const StorageCategory& category : m_summary->categories)
        for (const QString& location : category.locations)
            if ((containing == location || containing.startsWith(location + QLatin1Char('/')))
                && location.size() > bestLength) {
                best = &category;
                bestLength = location.size();
            }
    return best ? std::optional(*best) : std::nullopt;
}

void StorageStore::removeProposalFile(const QUuid& id)
{
    // An id with no recorded file falls back to "<id>.json" in the proposals folder.
    const QString path = m_proposalFiles.value(
        id, QDir(StorageFiles::proposalsFolder(m_options.folder)).filePath(uuidText(id) + QStringLiteral(".json")));
    QFile::remove(path);
    m_proposalFiles.remove(id);
    std::erase_if(m_proposals, [&](const StorageProposal& proposal) { return proposal.id == id; });
    Q_EMIT changed();
}

} // namespace mirovanti
