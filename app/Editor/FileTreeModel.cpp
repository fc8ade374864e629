/*
 * Keeps the listed folders of a project tree in step with its host while listings and changes run
 * asynchronously. Every listing goes through listAsync(), which numbers the request;
 * m_listingShown holds the number behind what each folder shows, so a late answer cannot replace a
 * newer one. toggle(), reveal() and refresh() publish single folders through showListing(),
 * whereas reload() collects rules and listings in a ReloadRun and swaps them in together. Changes
 * check the name, run through change(), and list the affected folder again afterwards. The maps
 * and counters are touched on the model's thread, so they need no lock.
 */
#include "app/Editor/FileTreeModel.h"

#include "app/Models/Project.h"
#include "app/Store/ProjectStore.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/HostFiles.h"
#include "core/Host/HostFutures.h"
#include "core/Host/ProjectHost.h"

#include <QDateTime>
#include <QFutureWatcher>
#include <QPointer>
#include <algorithm>

namespace mirovanti {

namespace {

// "/a/b" gives "/a" and "/a" gives "/". The parent of "/" is "/" again, so a loop climbing with
// this needs its own stop.
QString treeParentPath(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return {};
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

QString treeChildPath(const QString& folder, const QString& name)
{
    // The check keeps a child of "/" at "/name" instead of "//name".
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// The file manager's order: letters without regard to case, runs of digits by
// their value. Own code, since the collator ignores numeric mode in the C locale.
int compareTreeNames(const QString& a, const QString& b)
{
    // Two positions are needed because equal numbers can differ in length, as "01" and "1" do.
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype endA = i;
            qsizetype endB = j;
            while (endA < a.size() && a[endA].isDigit())
                ++endA;
            while (endB < b.size() && b[endB].isDigit())
                ++endB;
            QStringView runA = QStringView(a).mid(i, endA - i);
            QStringView runB = QStringView(b).mid(j, endB - j);
            // Leading zeros carry no value. The last digit stays, so that "00" and "0" compare
            // equal.
            while (runA.size() > 1 && runA.front() == u'0')
                runA = runA.mid(1);
            while (runB.size() > 1 && runB.front() == u'0')
                runB = runB.mid(1);
            // Without leading zeros the longer run is the larger number: "file2" sorts before
            // "file10" as 1 digit against 2. Nothing is converted to an integer, so long runs
            // cannot overflow.
            if (runA.size() != runB.size())
                return runA.size() < runB.size() ? -1 : 1;
            if (const int order = runA.compare(runB); order != 0)
                return order;
            i = endA;
            j = endB;
            continue;
        }
        const QChar x = a[i].toCaseFolded();
        const QChar y = b[j].toCaseFolded();
        if (x != y)
            return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    // With one name used up, the name with text left sorts later: "ab" before "abc".
    return i < a.size() ? 1 : j < b.size() ? -1 : 0;
}

// Calls back on the model's thread once the future has finished, always from
// the event loop (never inside the call that started the work), and not at
// all once the model is gone.
template <typename T, typename Done> void whenTreeWorkEnds(QObject* model, QFuture<T> future, Done done)
{
    auto* watcher = new QFutureWatcher<T>(model);
    QObject::connect(watcher, &QFutureWatcherBase::finished, model, [watcher, done = std::move(done)]() mutable {
        watcher->deleteLater();
        // Hands over the finished future, not its result, so `done` has to deal with failure
        // itself.
        done(watcher->future());
    });
    watcher->setFuture(std::move(future));
}

// A failed or cancelled operation is no success.
bool treeWorkSucceeded(QFuture<void> future)
{
    try {
        // Rethrows an exception stored in the future, which the catch turns into false. The caller
        // passes a future that has already finished, so this does not block.
        future.waitForFinished();
        return !future.isCanceled();
    } catch (...) {
        return false;
    }
}

} // namespace

// Everything one reload has gathered so far. The pending callback holds it by shared pointer, and
// nothing in it shows in the tree until the last folder is in.
struct FileTreeModel::ReloadRun {
    int generation = 0;
    QString root;
    IgnoreRules rules;
    QHash<QString, std::vector<FileNode>> children;
    QHash<QString, quint64> asked; // the asking of each listing in `children`
    QStringList pending; // folders still to list, the root first
};

FileTreeModel::FileTreeModel(const Project& project, QObject* parent)
    : FileTreeModel(project.path, ProjectStore::host(project), parent)
{
    if (!project.hostID)
        return;
    // The registry's callback may be called after the model is gone, hence the guarded pointer
    // instead of `this`.
    QPointer<FileTreeModel> self(this);
    m_hostObservation = HostRegistry::shared().onConnect(*project.hostID, [self](std::shared_ptr<ProjectHost> host) {
        // The same host again brings nothing new, so the tree is not listed again for it.
        if (!self || isSameProjectHost(self->m_host.get(), host.get()))
            return;
        self->m_host = std::move(host);
        self->reload();
    });
}

FileTreeModel::FileTreeModel(QString root, std::shared_ptr<ProjectHost> host, QObject* parent)
    : QObject(parent)
    , m_root(std::move(root))
    , m_host(std::move(host))
{
    // Results arrive from the event loop, so a listener connected right after construction still
    // gets the first changed().
    reload();
}

void FileTreeModel::setShowsHidden(bool shows)
{
    // Hidden entries are dropped in nodes() and not kept anywhere, so showing them takes new
    // listings.
    m_showsHidden = shows;
    reload();
}

// Turns a raw listing into sorted tree entries. The rules are a parameter because a reload filters
// with rules it has not published yet. A failed listing gives no entries, so the folder then
// counts as loaded and empty.
std::vector<FileNode> FileTreeModel::nodes(const Listing& listing, const IgnoreRules& rules) const
{
    std::vector<FileNode> out;
    if (!listing)
        return out;
    for (const HostFileEntry& entry : *listing) {
        if (!m_showsHidden && entry.name.startsWith(u'.') && entry.name != QLatin1String(".env"))
            continue;
        const bool isDirectory = entry.attributes.kind == HostFileKind::Directory;
        // The rules take paths relative to the root: with root "/a", "/a/src/x.c" becomes
        // "src/x.c".
        QString relative = entry.path.mid(m_root.size());
        while (relative.startsWith(u'/'))
            relative.remove(0, 1);
        if (rules.isIgnored(entry.name, relative, isDirectory))
            continue;
        out.push_back({ entry.path, entry.name, isDirectory });
    }
    std::stable_sort(out.begin(), out.end(), [](const FileNode& a, const FileNode& b) {
        if (a.isDirectory != b.isDirectory)
            return a.isDirectory;
        return compareTreeNames(a.name, b.name) < 0;
    });
    return out;
}

void FileTreeModel::listAsync(const QString& folder, std::function<void(const Listing&, quint64)> done)
{
    // Numbered when asked, not when answered, since answers can overtake each other. The first
    // number is 1, so the 0 that m_listingShown yields for an unknown folder is older than any
    // listing.
    const quint64 asked = ++m_listingsAsked;
    QFuture<std::vector<HostFileEntry>> listing;
    try {
        listing = m_host->listDirectory(folder);
    } catch (const std::exception&) {
        // A host that throws at once is turned into a failed future, so `done` still runs later
        // and exactly on the same path as other failures.
        listing = QtFuture::makeExceptionalFuture<std::vector<HostFileEntry>>(std::current_exception());
    }
    whenTreeWorkEnds(this, listing, [done = std::move(done), asked](QFuture<std::vector<HostFileEntry>> finished) {
        Listing read;
        try {
            if (finished.resultCount() > 0)
                read = awaitHostResult(finished);
        } catch (...) {
        }
        done(read, asked);
    });
}

// This machine's folders too: a FIFO or a slow disk never holds the window.
void FileTreeModel::reload()
{
    // Raising the generation makes reloads already under way drop their result at the end.
    reloadAsync(++m_reloadGeneration);
}

void FileTreeModel::reloadAsync(int generation)
{
    auto run = std::make_shared<ReloadRun>();
    run->generation = generation;
    run->root = m_root;
    // The rules come first because nodes() needs them for each folder. If they cannot be loaded,
    // the reload goes on with default rules.
    whenTreeWorkEnds(this, IgnoreRules::loadAsync(m_root, m_host), [this, run](QFuture<IgnoreRules> loaded) {
        run->rules = loaded.resultCount() > 0 ? awaitHostResult(loaded) : IgnoreRules {};
        run->pending << m_root;
        // Read only now, so folders opened while the rules were loading are included. The root is
        // skipped because it is already queued.
        for (const QString& folder : std::as_const(m_expanded))
            if (folder != m_root)
                run->pending << folder;
        continueReload(run);
    });
}

// One listing after another, never in parallel; applied only when no newer
// reload has started and the root is still the one noted.
void FileTreeModel::continueReload(const std::shared_ptr<ReloadRun>& run)
{
    if (run->pending.isEmpty()) {
        if (run->generation != m_reloadGeneration || run->root != m_root)
            return;
        m_rules = run->rules;
        QHash<QString, std::vector<FileNode>> children;
        // A folder closed, renamed or trashed meanwhile is not listed again; one listed since the reload
        // asked for it, as after a change or when opened meanwhile, keeps that newer listing.
        QStringList shown = m_expanded.values();
        shown << m_root;
        for (const QString& folder : std::as_const(shown)) {
            // Example: the reload asked for a folder as number 5 and a refresh asked as 7 and is
            // shown. 5 > 7 fails, so the branch below keeps listing 7.
            if (run->children.contains(folder) && run->asked.value(folder) > m_listingShown.value(folder)) {
                children.insert(folder, run->children.value(folder));
                m_listingShown.insert(folder, run->asked.value(folder));
            } else if (m_childrenByPath.contains(folder)) {
                children.insert(folder, m_childrenByPath.value(folder));
            }
        }
        // Replaced as a whole together with m_rules, so listeners do not see a tree filtered half
        // by old and half by new rules.
        m_childrenByPath = std::move(children);
        Q_EMIT changed();
        return;
    }
    const QString folder = run->pending.takeFirst();
    listAsync(folder, [this, run, folder](const Listing& listing, quint64 asked) {
        run->children.insert(folder, nodes(listing, run->rules));
        run->asked.insert(folder, asked);
        // Does not nest the stack: each step starts from a callback of the event loop.
        continueReload(run);
    });
}

void FileTreeModel::toggle(const QString& folder)
{
    // Closing needs no host. The children stay in the map until a later reload leaves them out,
    // and opening lists the folder anew.
    if (m_expanded.remove(folder)) {
        Q_EMIT changed();
        return;
    }
    // Shown open only once its listing has arrived.
    listAsync(folder, [this, folder](const Listing& listing, quint64 asked) {
        // Two quick toggles of a closed folder both ask for a listing; the second answer finds it
        // open and must not close it or publish again.
        if (m_expanded.contains(folder))
            return;
        showListing(folder, listing, asked);
        m_expanded.insert(folder);
        Q_EMIT changed();
    });
}

void FileTreeModel::reveal(const QString& path)
{
    if (!path.startsWith(m_root))
        return;
    auto folders = std::make_shared<QStringList>();
    // Climbs from the entry's parent and stops at the root's length. For root "/p" and
    // "/p/a/b/c.txt" the list becomes "/p/a", "/p/a/b": outermost first, so that each folder opens
    // inside one already open.
    for (QString folder = treeParentPath(path); folder.size() > m_root.size(); folder = treeParentPath(folder))
        folders->prepend(folder);
    revealAsync(std::move(folders));
}

void FileTreeModel::revealAsync(std::shared_ptr<QStringList> folders)
{
    // Runs again before each listing, so a folder the user opened in the meantime is not listed
    // twice.
    while (!folders->isEmpty() && m_expanded.contains(folders->first()))
        folders->removeFirst();
    if (folders->isEmpty())
        return;
    const QString folder = folders->takeFirst();
    listAsync(folder, [this, folder, folders](const Listing& listing, quint64 asked) {
        showListing(folder, listing, asked);
        m_expanded.insert(folder);
        Q_EMIT changed();
        revealAsync(folders);
    });
}

void FileTreeModel::refresh(const QString& folder)
{
    // The root is tested by itself because it counts as open without being in m_expanded.
    if (folder != m_root && !m_expanded.contains(folder))
        return;
    listAsync(folder, [this, folder](const Listing& listing, quint64 asked) {
        // Asked again because the folder may have been closed while the host was answering; a
        // listing that showListing() drops causes no signal either.
        if ((folder != m_root && !m_expanded.contains(folder)) || !showListing(folder, listing, asked))
            return;
        Q_EMIT changed();
    });
}

// A listing asked for before the one shown is older, and dropped.
bool FileTreeModel::showListing(const QString& folder, const Listing& listing, quint64 asked)
{
    if (asked < m_listingShown.value(folder))
        return false;
    m_listingShown.insert(folder, asked);
    // Filtered with the published rules, so a changed ignore file takes effect only with the next
    // reload.
    m_childrenByPath.insert(folder, nodes(listing, m_rules));
    return true;
}

std::optional<QString> FileTreeModel::preparedPath(const QString& name, const QString& folder) const
{
    // Surrounding blanks are dropped, so " a.txt " creates "a.txt". Refusing "/" and ".." keeps
    // the new entry directly inside the folder.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || trimmed.contains(u'/') || trimmed.contains(QChar(0)) || trimmed == QLatin1String(".")
        || trimmed == QLatin1String(".."))
        return std::nullopt;
    const QString path = treeChildPath(folder, trimmed);
    // A host that cannot tell (a server's cache, a server that is down) refuses.
    if (m_host->existence(path).kind != HostExistence::Kind::Missing)
        return std::nullopt;
    return path;
}

QFuture<bool> FileTreeModel::change(std::function<void(HostFiles&)> work)
{
    // This machine's paths below the project's folder are reached without following a link.
    return receivedBy(this, withHostFiles(m_host, m_root, [root = m_root, work = std::move(work)](HostFiles& files) {
        HostFiles confined = files.below(root);
        work(confined);
    })).then(this, [](QFuture<void> done) { return treeWorkSucceeded(done); });
}

QFuture<std::optional<QString>> FileTreeModel::createFile(const QString& name, const QString& folder)
{
    const std::optional<QString> path = preparedPath(name, folder);
    if (!path)
        return QtFuture::makeReadyFuture(std::optional<QString>());
    // Never truncates: a file that appeared since the check is newer than the epoch.
    HostWriteMode mode;
    mode.ifUnmodifiedSince = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    return change([path = *path, mode](HostFiles& files) { files.write(path, {}, mode); })
        .then(this, [this, folder, path](bool made) {
            // Done after a failure as well, since the reason may be an entry the tree does not
            // show yet.
            refresh(folder);
            return made ? path : std::nullopt;
        });
}

QFuture<std::optional<QString>> FileTreeModel::createFolder(const QString& name, const QString& folder)
{
    const std::optional<QString> path = preparedPath(name, folder);
    if (!path)
        return QtFuture::makeReadyFuture(std::optional<QString>());
    return change([path = *path](HostFiles& files) { files.createDirectory(path, true); })
        .then(this, [this, folder, path](bool made) {
            refresh(folder);
            return made ? path : std::nullopt;
        });
}

// Only the entry's own state goes: a renamed or trashed folder is closed.
void FileTreeModel::afterRemoval(const QString& path)
{
    // Closes the folder at once, before the host answers the new listing. Until that arrives the
    // parent's children still hold the old name; a parent that is not open is not listed.
    m_expanded.remove(path);
    m_childrenByPath.remove(path);
    Q_EMIT changed();
    refresh(treeParentPath(path));
}

QFuture<std::optional<QString>> FileTreeModel::rename(const QString& path, const QString& newName)
{
    const std::optional<QString> target = preparedPath(newName, treeParentPath(path));
    // An existing name, the entry's current one included, is already refused by preparedPath(), so
    // nothing is moved over another entry knowingly.
    if (!target || *target == path)
        return QtFuture::makeReadyFuture(std::optional<QString>());
    return change([path, target = *target](HostFiles& files) { files.move(path, target); })
        .then(this, [this, path, target](bool moved) {
            // On failure the tree is left as it is, with the folder still open.
            if (!moved)
                return std::optional<QString>();
            afterRemoval(path);
            return target;
        });
}

QFuture<bool> FileTreeModel::moveToTrash(const QString& path)
{
    return change([path](HostFiles& files) { files.trash(path); }).then(this, [this, path](bool trashed) {
        if (trashed)
            afterRemoval(path);
        return trashed;
    });
}

} // namespace mirovanti
