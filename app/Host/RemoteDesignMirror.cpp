/*
 * Keeps a local copy of a server's design folder current while the mirror is retained. A pass
 * watches the folder, downloads it into a staging folder and publishes that into the cache;
 * callers that ask meanwhile share the pass. Watch events mark the copy dirty and start a timer
 * that refreshes, and a dirty download is thrown away and repeated. When the server connection
 * opens, the running pass is cancelled and another starts with a new watch. A generation number
 * for passes and an epoch for events tell late results of an earlier round from current ones.
 */
#include "app/Host/RemoteDesignMirror.h"

#include "app/Host/HostdClient.h"
#include "app/Host/RemoteDesignDownload.h"
#include "app/Host/RemoteHost.h"
#include "core/Design/DesignPublicationLock.h"
#include "core/Design/WorkDesignCatalog.h"
#include "core/Foundation/Json.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Host/HostFiles.h"
#include "core/Models/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>
#include <QSaveFile>
#include <algorithm>
#include <map>
#include <sys/stat.h>
#include <tuple>

namespace mirovanti {

// One refresh, which may download several times but finishes its promise once. An empty `staging`
// means there is no folder left to remove.
struct RemoteDesignMirror::Pass {
    int generation = 0;
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<QPromise<void>> promise = std::make_shared<QPromise<void>>();
    QString staging;
};

namespace {

struct MirrorKey {
    QString hostID;
    QUuid projectID;
    QUuid designID;
    bool operator<(const MirrorKey& other) const
    {
        return std::tie(hostID, projectID, designID) < std::tie(other.hostID, other.projectID, other.designID);
    }
};

std::map<MirrorKey, std::unique_ptr<RemoteDesignMirror>>& mirrorRegistry()
{
    static std::map<MirrorKey, std::unique_ptr<RemoteDesignMirror>> mirrors;
    return mirrors;
}

QString mirrorsBaseFolder()
{
    return AppPaths::support(QStringLiteral("design/mirrors"), true);
}

// Yields base/host/project; the design's own folder is one level below. download() climbs these
// levels again to find the base, so the depth must stay in step with it.
QString mirrorProjectFolder(const QString& base, const WorkDesignContext& context)
{
    return QDir::cleanPath(base) + QLatin1Char('/') + RemoteDesignMirror::hostFolderName(context.hostID) + QLatin1Char('/')
        + uuidText(context.workProjectID);
}

} // namespace

bool RemoteDesignMirror::sameBytes(const QString& a, const QString& b)
{
    struct stat left {};
    struct stat right {};
    if (::stat(QFile::encodeName(a).constData(), &left) == 0 && ::stat(QFile::encodeName(b).constData(), &right) == 0
        && left.st_dev == right.st_dev && left.st_ino == right.st_ino)
        return true; // one file, staged by a link
    QFile first(a);
    QFile second(b);
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly) || first.size() != second.size())
        return false;
    while (!first.atEnd()) {
        const QByteArray chunk = first.read(RemoteDesignMirror::rangeLength);
        if (chunk.isEmpty() || second.read(chunk.size()) != chunk)
            return false;
    }
    return true;
}

namespace {

// QSaveFile writes beside the target and renames at commit, so a reader sees the old or the new
// file whole, and an error before that leaves the old one. The rename does not touch the old
// file's bytes, so staged hard links to it keep theirs.
void mirrorCopyAtomically(const QString& from, const QString& to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot read %1: %2").arg(from, in.errorString()));
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("Cannot write %1: %2").arg(to, out.errorString()));
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(RemoteDesignMirror::rangeLength);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            throw Error(QStringLiteral("Cannot read %1: %2").arg(from, in.errorString()));
        if (out.write(chunk) != chunk.size())
            throw Error(QStringLiteral("Cannot write %1: %2").arg(to, out.errorString()));
    }
    if (!out.commit())
        throw Error(QStringLiteral("Cannot write %1: %2").arg(to, out.errorString()));
}

} // namespace

RemoteDesignMirror& RemoteDesignMirror::mirror(const WorkDesignContext& context, const std::shared_ptr<ProjectHost>& host)
{
    if (!context.designID || context.hostID != host->id())
        throw WorkDesignCatalog::Failure::wrongHost();
    auto& mirrors = mirrorRegistry();
    const MirrorKey key {host->id(), context.workProjectID, *context.designID};
    auto found = mirrors.find(key);
    if (found != mirrors.end()) {
        found->second->m_context = context;
        found->second->m_host = host;
        return *found->second;
    }
    return *mirrors.emplace(key, std::make_unique<RemoteDesignMirror>(context, host)).first->second;
}

RemoteDesignMirror::RemoteDesignMirror(
    const WorkDesignContext& context, std::shared_ptr<ProjectHost> host, const std::optional<QString>& cache)
    : m_context(context)
    , m_host(std::move(host))
    , m_root(mirrorProjectFolder(cache.value_or(mirrorsBaseFolder()), context) + QLatin1Char('/')
          + uuidText(context.designID.value_or(QUuid())))
{
    m_debounce.setSingleShot(true);
    m_debounce.setTimerType(Qt::PreciseTimer);
    // Each event restarts the timer, so a burst of writes leads to one refresh after the last of
    // them.
    m_debounce.setInterval(debounceMilliseconds);
    connect(&m_debounce, &QTimer::timeout, this, [this] { refresh(); });
}

RemoteDesignMirror::~RemoteDesignMirror()
{
    removeObserver();
}

// Hex keeps slashes and dots of an ID out of the path and gives different IDs different names even
// where case is ignored: "a/b" becomes "612f62".
QString RemoteDesignMirror::hostFolderName(const QString& hostID)
{
    return QString::fromLatin1(hostID.toUtf8().toHex());
}

QString RemoteDesignMirror::cacheDirectory(const WorkDesignContext& context)
{
    return mirrorProjectFolder(mirrorsBaseFolder(), context);
}

QString RemoteDesignMirror::designFolder(const WorkDesignContext& context, const QUuid& designID)
{
    return cacheDirectory(context) + QLatin1Char('/') + uuidText(designID);
}

// Reads from disk only, without asking the server; unreadable or undecodable entries are left out.
std::vector<DesignMetadata> RemoteDesignMirror::cachedMetadata(const WorkDesignContext& context)
{
    std::vector<DesignMetadata> found;
    const QString folder = cacheDirectory(context);
    for (const QString& name :
         supportFolderNames(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, {}, QDir::Name)) {
        const std::optional<QByteArray> bytes
            = readRegularFile(folder + QLatin1Char('/') + name + QStringLiteral("/design.json"));
        if (!bytes)
            continue;
        try {
            DesignMetadata metadata = DesignMetadata::decode(*bytes);
            const QUuid named(name);
            // Staging folders lie in the same project folder and may hold the same design.json.
            // Their names start with ".stage-" and parse to a null ID, so a design being
            // downloaded is not listed twice.
            if (!named.isNull() && named == metadata.id)
                found.push_back(std::move(metadata));
        } catch (const std::exception&) {
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const DesignMetadata& a, const DesignMetadata& b) {
        return a.name < b.name;
    });
    return found;
}

// Pairs with release(). The first holder always refreshes, because no watch is kept without
// references; later ones do so only when the mirror is stale. The future ends with the pass, and
// staleness tells whether it succeeded.
QFuture<void> RemoteDesignMirror::retain()
{
    ++m_references;
    if (m_references == 1)
        addObserver();
    if (m_references != 1 && !m_stale)
        return QtFuture::makeReadyFuture();
    // A failed pass shows as stale; retain itself never fails.
    return refresh().then(this, [](QFuture<void> done) {
        try {
            done.waitForFinished();
        } catch (...) {
        }
    });
}

// A running pass is left to finish; finishPass() then closes the watch that the pass may have
// opened after this call.
void RemoteDesignMirror::release()
{
    m_references = std::max(0, m_references - 1);
    if (m_references > 0)
        return;
    m_debounce.stop();
    closeWatch();
    removeObserver();
}

void RemoteDesignMirror::addObserver()
{
    auto* remote = dynamic_cast<RemoteHost*>(m_host.get());
    if (!remote)
        return;
    // The mirror may be destroyed before a state arrives or before the queued call runs, so the
    // pointer is tested both times.
    QPointer<RemoteDesignMirror> self(this);
    m_observer = remote->client()->events().addStateObserver([self](const HostdEventStream::State& state) {
        RemoteDesignMirror* target = self.data();
        if (!target)
            return;
        QMetaObject::invokeMethod(
            target,
            [self, state] {
                if (!self)
                    return;
                // Events may be lost around a change of state, so the copy counts as stale until a
                // pass succeeds. The error of reconnect() can be dropped, as finishPass() has set
                // stale already.
                self->setStale(true);
                if (state.phase == HostdEventStream::Phase::open)
                    self->reconnect().onFailed([] {});
            },
            Qt::QueuedConnection);
    });
}

void RemoteDesignMirror::removeObserver()
{
    if (!m_observer)
        return;
    if (auto* remote = dynamic_cast<RemoteHost*>(m_host.get()))
        remote->client()->events().removeStateObserver(*m_observer);
    m_observer.reset();
}

// Raising the epoch makes events already queued by the old watch fail the test in follow().
// Clearing m_subscription tells runPass() to open a new watch.
void RemoteDesignMirror::closeWatch()
{
    ++m_eventsEpoch;
    if (auto subscription = std::exchange(m_subscription, nullptr))
        subscription->cancel();
}

void RemoteDesignMirror::setStale(bool stale)
{
    if (m_stale == stale)
        return;
    m_stale = stale;
    Q_EMIT staleChanged(stale);
}

QFuture<void> RemoteDesignMirror::refresh()
{
    if (m_pass)
        return m_pass->promise->future();
    auto pass = std::make_shared<Pass>();
    pass->generation = m_generation;
    pass->promise->start();
    // Set before runPass(), which can end the pass at once when a folder cannot be made;
    // finishPass() then clears m_pass, and the local pointer still gives the future.
    m_pass = pass;
    runPass(pass);
    return pass->promise->future();
}

void RemoteDesignMirror::runPass(const std::shared_ptr<Pass>& pass)
{
    if (m_subscription) {
        download(pass);
        return;
    }
    // The watch opens before the download, so a write that falls between the two is noticed.
    receivedBy(this, m_host->watch(m_context.designRoot, HostWatchEvents::All, true))
        .then(this, [this, pass](QFuture<std::shared_ptr<HostWatchSubscription>> done) {
            try {
                auto subscription = awaitHostResult(done);
                // reconnect() may have raised the generation while the watch was opening, say from
                // 3 to 4; the watch of a pass from generation 3 then has no user and is cancelled.
                if (pass->generation != m_generation) {
                    subscription->cancel();
                    throw HostError::cancelled();
                }
                follow(subscription);
                download(pass);
            } catch (...) {
                finishPass(pass, std::current_exception());
            }
        });
}

void RemoteDesignMirror::follow(const std::shared_ptr<HostWatchSubscription>& subscription)
{
    m_subscription = subscription;
    const int epoch = ++m_eventsEpoch;
    QPointer<RemoteDesignMirror> self(this);
    subscription->events()->consume(this, [self, epoch](const HostWatchEvent& event) {
        if (self && self->m_eventsEpoch == epoch)
            self->noteEvent(event.path);
    });
}

void RemoteDesignMirror::noteEvent(const QString& path)
{
    QString relative = path.mid(m_context.designRoot.size());
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    while (relative.endsWith(QLatin1Char('/')))
        relative.chop(1);
    // The download leaves these paths out, so a change there needs no pass.
    const QString first = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts).value(0);
    if (first == QLatin1String(".index") || first == QLatin1String(".local") || first == QLatin1String(".git"))
        return;
    if (relative.startsWith(QLatin1String("sessions/")) && relative != QLatin1String("sessions/index.json"))
        return;
    if (relative.isEmpty()) {
        m_published.clear();
    } else {
        // The added slash keeps "img" from also matching "img2/a.png", while "img/a.png" is
        // dropped with its folder.
        const QString below = relative + QLatin1Char('/');
        for (auto it = m_published.begin(); it != m_published.end();)
            it = (it.key() == relative || it.key().startsWith(below)) ? m_published.erase(it) : std::next(it);
    }
    // A running pass sees the flag and repeats its download; the timer covers the case of no pass
    // running.
    m_dirty->store(true);
    m_debounce.start();
}

void RemoteDesignMirror::download(const std::shared_ptr<Pass>& pass)
{
    // Cleared before the work starts, so a change from here on counts against this download.
    m_dirty->store(false);
    const QString parent = QFileInfo(m_root).path();
    // The mirrors hold copies of the server's files: only this user may read them.
    const QString base = QFileInfo(QFileInfo(parent).path()).path();
    pass->staging = parent + QStringLiteral("/.stage-") + uuidText(QUuid::createUuid());
    if (!makePrivateFolder(base) || !makeSupportFolder(pass->staging)) {
        finishPass(pass, std::make_exception_ptr(Error(QStringLiteral("Cannot create %1").arg(pass->staging))));
        return;
    }
    // The worker gets copies, since m_published and the context may change on the mirror's thread
    // meanwhile; the copied host pointer keeps the host alive.
    auto work = [host = m_host, cache = m_root, staging = pass->staging, published = m_published, dirty = m_dirty,
                    cancelled = pass->cancelled, remote = m_context.designRoot] {
        HostFiles files(*host, remote);
        return RemoteDesignDownload(files, cache, staging, published, dirty, cancelled).folder(remote, QString());
    };
    receivedBy(this, runOnPool(std::move(work), &HostFiles::waitingPool()))
        .then(this, [this, pass](QFuture<Attributes> done) {
            try {
                Attributes attributes = awaitHostResult(done);
                if (pass->cancelled->load() || pass->generation != m_generation)
                    throw HostError::cancelled();
                const bool dirty = m_dirty->load();
                if (!dirty) {
                    const QList<QString> keys = attributes.keys();
                    // m_published is replaced only after publish() has returned, because
                    // transferFile() takes it to describe the files in the cache.
                    publish(pass->staging, QSet<QString>(keys.begin(), keys.end()));
                    m_published = std::move(attributes);
                    ++m_revision;
                    Q_EMIT revisionChanged(m_revision);
                    setStale(false);
                }
                QDir(pass->staging).removeRecursively();
                pass->staging.clear();
                if (dirty)
                    download(pass);
                else
                    finishPass(pass, nullptr);
            } catch (...) {
                finishPass(pass, std::current_exception());
            }
        });
}

void RemoteDesignMirror::finishPass(const std::shared_ptr<Pass>& pass, std::exception_ptr error)
{
    if (!pass->staging.isEmpty())
        QDir(pass->staging).removeRecursively();
    pass->staging.clear();
    if (error)
        setStale(true);
    // A pass replaced by reconnect() must not clear its successor or close that one's watch.
    if (pass->generation == m_generation && m_pass == pass) {
        m_pass.reset();
        if (m_references == 0)
            closeWatch();
    }
    // The promise ends last, since its continuations may ask for a new pass and must find m_pass
    // cleared.
    if (error)
        pass->promise->setException(error);
    pass->promise->finish();
}

// The old pass is detached and cancelled, and its end awaited, before the old watch closes and a
// new pass opens its own. Neither the old pass's outcome nor a failed cancel of the watch stops
// the refresh, whose result becomes that of the returned future.
QFuture<void> RemoteDesignMirror::reconnect()
{
    m_debounce.stop();
    ++m_generation;
    QFuture<void> previous = QtFuture::makeReadyFuture();
    if (auto pass = std::exchange(m_pass, nullptr)) {
        pass->cancelled->store(true);
        previous = pass->promise->future();
    }
    return previous
        .then(this,
            [this](QFuture<void> done) {
                try {
                    done.waitForFinished();
                } catch (...) {
                }
                ++m_eventsEpoch;
                auto subscription = std::exchange(m_subscription, nullptr);
                return subscription ? receivedBy(this, subscription->cancel()) : QtFuture::makeReadyFuture();
            })
        .unwrap()
        .then(this, [this](QFuture<void> done) {
            try {
                done.waitForFinished();
            } catch (...) {
            }
            return refresh();
        })
        .unwrap();
}

// Makes the cache match staging under the publication lock, so others who take that lock do not
// see a half-published design. Folders, symbolic links and the contents of .shots are not removed.
void RemoteDesignMirror::publish(const QString& staging, const QSet<QString>& names)
{
    std::lock_guard guard(publicationLock());
    if (!makeSupportFolder(m_root))
        throw Error(QStringLiteral("Cannot create %1").arg(m_root));
    const QDir root(m_root);
    QStringList unwanted;
    const QDir::Filters everything = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QFileInfo& info : supportEntriesBelow(m_root, everything)) {
        const QString path = info.filePath();
        const QString relative = root.relativeFilePath(path);
        if (relative.startsWith(QLatin1String(".shots/")))
            continue;
        if (info.isFile() && !info.isSymLink() && !names.contains(relative))
            unwanted.push_back(path);
    }
    // Removal comes before copying: if a file "a" became a folder holding "a/b", the old file must
    // be gone before the folder can be made.
    for (const QString& path : unwanted)
        if (!QFile::remove(path))
            throw Error(QStringLiteral("Cannot remove %1").arg(path));
    QStringList ordered(names.begin(), names.end());
    ordered.sort();
    for (const QString& name : ordered) {
        const QString cached = m_root + QLatin1Char('/') + name;
        const QString staged = staging + QLatin1Char('/') + name;
        if (!makeSupportFolder(QFileInfo(cached).path()))
            throw Error(QStringLiteral("Cannot create %1").arg(QFileInfo(cached).path()));
        // Unchanged files are left untouched and keep their modification time; for a staged hard
        // link the comparison needs no reading.
        if (!sameBytes(staged, cached))
            mirrorCopyAtomically(staged, cached);
    }
}

} // namespace mirovanti
