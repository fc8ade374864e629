/*
 * Keeps the designs of a Work project as folders in a catalog folder, each described by its
 * design.json, and lists, creates, renames, hides and trashes them through the project's host. The
 * blocking methods take a HostFiles and run inside withHostFiles, while the public calls wrap them
 * in futures. For a remote host, listings are shared between callers and cached for a short time
 * while a watch on the catalog runs. That cache and the tables of pending work sit in State, which
 * copies of a catalog share and which the serial catalog queue guards in place of a lock. Changes
 * drop the cache before their callers get an answer, so a listing asked for afterwards reads the
 * new state.
 */
#include "core/Design/WorkDesignCatalog.h"

#include "core/Foundation/Json.h"
#include "core/Foundation/SerialQueue.h"
#include "core/Host/HostFiles.h"
#include "core/Host/HostFutures.h"
#include "core/Host/LocalHost.h"

#include <QFileInfo>
#include <QPromise>
#include <QtDebug>
#include <map>
#include <algorithm>

namespace mirovanti {

// ---- Failures ---------------------------------------------------------------------------------

WorkDesignCatalog::Failure WorkDesignCatalog::Failure::invalidName(const QString& name)
{
    return {Kind::invalidName, QStringLiteral("Invalid design name: ") + name};
}

WorkDesignCatalog::Failure WorkDesignCatalog::Failure::malformed(const QString& detail)
{
    return {Kind::malformed, QStringLiteral("Invalid design metadata: ") + detail};
}

WorkDesignCatalog::Failure WorkDesignCatalog::Failure::duplicateID(const QUuid& id)
{
    return {Kind::duplicateID, QStringLiteral("Duplicate design UUID: ") + uuidText(id)};
}

WorkDesignCatalog::Failure WorkDesignCatalog::Failure::missing(const QUuid& id)
{
    return {Kind::missing, QStringLiteral("Design unavailable: ") + uuidText(id)};
}

WorkDesignCatalog::Failure WorkDesignCatalog::Failure::unsafePath(const QString& path)
{
    return {Kind::unsafePath, QStringLiteral("Unsafe design path: ") + path};
}

WorkDesignCatalog::Failure WorkDesignCatalog::Failure::wrongHost()
{
    return {Kind::wrongHost, QStringLiteral("Design context belongs to a different host.")};
}

WorkDesignCatalog::Failure WorkDesignCatalog::Failure::busy()
{
    return {Kind::busy, QStringLiteral("Finish the active design turn before changing its folder.")};
}

WorkDesignCatalog::Failure WorkDesignCatalog::Failure::unavailable()
{
    return {Kind::unavailable, QStringLiteral("Design operation unavailable on this host.")};
}

// ---- The catalog ------------------------------------------------------------------------------

// The catalog's own state, touched only on the catalog queue.
struct WorkDesignCatalog::State {
    // The promises of callers waiting on one piece of work; they are shared pointers so that
    // queued lambdas, which get copied, can hold them.
    template <typename T>
    using Waiters = std::vector<std::shared_ptr<QPromise<T>>>;
    // One running remote read. The token tells it from a later read under the same key, and the
    // waiters are held by pointer so that the read can still answer them after its entry here is
    // dropped.
    struct Listing {
        QUuid token;
        std::shared_ptr<Waiters<WorkDesignCatalog::Listing>> waiters;
    };

    // Creations in progress by design id; a second create with the same id joins the first.
    std::map<QUuid, Waiters<DesignMetadata>> creates;
    // Both this map and listTasks are keyed by includeRemoved.
    std::map<bool, WorkDesignCatalog::Listing> cachedLists;
    std::map<bool, Listing> listTasks;
    // Goes up with each invalidation. A read remembers the number it started under, and its result
    // is cached only if the number is still the same.
    int cacheGeneration = 0;
    // One deadline for both cached lists, moved on whenever either is stored.
    QDateTime cacheDeadline = distantPast();
    // Set while a watch on the catalog folder runs; without one no listing is cached.
    std::shared_ptr<HostWatchSubscription> subscription;
    // Holds a value while a watch is being started, so that only one start runs at a time; its
    // promises are finished when that start ends.
    std::optional<Waiters<void>> watchStart;

    // Ends the watch with the last owner of the state. The watch's callbacks hold only weak
    // pointers, as strong ones would keep the state alive for as long as the watch.
    ~State()
    {
        if (subscription)
            subscription->cancel();
    }
    // Forgetting the running reads matters as much as clearing the cache: a later list() must
    // start its own read and not join one that may have looked before the change. Callers already
    // waiting still get the older read's answer.
    void invalidate()
    {
        ++cacheGeneration;
        cachedLists.clear();
        listTasks.clear();
    }
};

namespace {

SerialQueue& catalogQueue()
{
    return WorkDesignCatalog::queue();
}

// Whether a watch event under the catalog folder can change the list: the
// folder itself, a design folder, its design.json or its machine-local state.
bool catalogChangeCounts(const QString& folder, const QString& path)
{
    // The path is taken to begin with the folder, so cutting by length leaves the part below it,
    // with slashes trimmed at both ends.
    QString rest = path.mid(folder.size());
    while (rest.startsWith(QLatin1Char('/')))
        rest.remove(0, 1);
    while (rest.endsWith(QLatin1Char('/')))
        rest.chop(1);
    // With the folder "/c", "/c/a" leaves one part and counts, and so does "/c" itself with none.
    // "/c/a/design.json" has two parts and counts by its ending, while "/c/a/brief.md" matches
    // nothing and leaves the cache alone.
    return rest.split(QLatin1Char('/'), Qt::SkipEmptyParts).size() < 2 || rest.endsWith(QLatin1String("/design.json"))
           || rest.endsWith(QLatin1String("/.local/removed")) || rest.endsWith(QLatin1String("/.local"));
}

// A reason that ends as a sentence does.
QString sentence(QString text)
{
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text;
}

// A promise that is already started, so its future can be returned at once and a result added
// later from the queue.
template <typename T>
std::shared_ptr<QPromise<T>> startedCatalogPromise()
{
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    return promise;
}

// Hands a finished future's result or error to every waiter.
template <typename T>
void fulfilCatalogWaiters(const std::vector<std::shared_ptr<QPromise<T>>>& waiters, QFuture<T> done)
{
    // Each waiter takes the result or the exception for itself, and finish() follows on both
    // paths, since a waiter left unfinished would block its caller. The future has already
    // finished, so nothing here waits on the host.
    for (const auto& waiter : waiters) {
        try {
            if constexpr (std::is_void_v<T>)
                done.waitForFinished();
            else
                waiter->addResult(awaitHostResult(done));
        } catch (...) {
            waiter->setException(std::current_exception());
        }
        waiter->finish();
    }
}

} // namespace

// One queue for the whole process, shared by all catalogs. Work that waits for something posted
// here must not itself run on this queue, or it would wait for itself.
SerialQueue& WorkDesignCatalog::queue()
{
    static SerialQueue& shared = SerialQueue::processWide(QStringLiteral("Mirovanti.design-catalog"));
    return shared;
}

// Returned by reference so that it can be replaced. It decides when cached lists expire; the dates
// written to design.json come from catalogNow() instead.
std::function<QDateTime()>& WorkDesignCatalog::clock()
{
    static std::function<QDateTime()> now = &QDateTime::currentDateTimeUtc;
    return now;
}

// The host's id is read before the pointer is moved into m_host. Members are initialised in the
// order of their declaration, so m_context has to stay declared ahead of m_host.
WorkDesignCatalog::WorkDesignCatalog(const QString& workRoot, std::shared_ptr<ProjectHost> host,
                                     const QUuid& workProjectID)
    : m_context(workProjectID, host->id(), workRoot, std::nullopt, std::nullopt)
    , m_host(std::move(host))
    , m_state(std::make_shared<State>())
{
}

// Resolves links in the directory first. canonicalFilePath() is empty for a path that does not
// exist, and then the directory is used as given.
WorkDesignCatalog::WorkDesignCatalog(const QString& directory, const QUuid& workProjectID)
    : WorkDesignCatalog(QFileInfo(directory).canonicalFilePath().isEmpty() ? directory
                                                                          : QFileInfo(directory).canonicalFilePath(),
                        LocalHost::sharedHost(), workProjectID)
{
}

// Builds the context from the metadata alone, without asking the host whether the folder exists.
WorkDesignContext WorkDesignCatalog::context(const DesignMetadata& design) const
{
    WorkDesignContext out;
    out.workProjectID = m_context.workProjectID;
    out.hostID = m_host->id();
    out.workRoot = standardizedDesignPath(m_context.workRoot);
    out.designID = design.id;
    out.designRoot = directory() + QLatin1Char('/') + design.name;
    return out;
}

std::vector<DesignMetadata> WorkDesignCatalog::readList(HostFiles& files, bool includeRemoved,
                                                        std::vector<LeftOut>* leftOut) const
{
    const QString catalog = directory();
    if (checkDirectory(files, catalog, true))
        return {}; // no designs yet
    // The watch starts before the read, so a change made during the read raises an event and keeps
    // the outdated result out of the cache. This call blocks on the catalog queue, so readList
    // must run off that queue.
    if (m_host->isRemote())
        watchCatalog();
    struct Found {
        DesignMetadata design;
        bool removed;
    };
    std::vector<Found> found;
    std::vector<LeftOut> skipped;
    for (const HostFileEntry& entry : files.list(catalog)) {
        if (entry.name.startsWith(QLatin1Char('.')))
            continue;
        // A link fails the listing rather than being skipped as a plain file is, because it could
        // lead outside the catalog.
        if (entry.attributes.kind == HostFileKind::Symlink)
            throw Failure::unsafePath(entry.path);
        if (entry.attributes.kind != HostFileKind::Directory)
            continue;
        const QString folder = catalog + QLatin1Char('/') + entry.name;
        try {
            // A folder without design.json is passed over silently: it may be one that
            // reserveBlocking has just claimed and createOnce has not finished.
            if (files.stat(folder + QStringLiteral("/design.json")).kind != HostFileKind::File)
                throw Failure::unsafePath(folder);
        } catch (const HostError& error) {
            if (error.kind() == HostError::Kind::NotFound)
                continue;
            throw;
        }
        std::optional<DesignMetadata> design;
        // One unreadable design.json costs only its own folder; the rest of the catalog is still
        // listed.
        try {
            design = DesignMetadata::decode(files.read(folder + QStringLiteral("/design.json")));
        } catch (const Error& error) {
            skipped.push_back({folder, sentence(QStringLiteral("Its design.json could not be read: ") + error.message())});
            continue;
        }
        // A folder copied by hand keeps the record of the one it was copied from.
        if (design->name != entry.name) {
            skipped.push_back({folder, QStringLiteral("Its design.json names another folder, “") + design->name
                                           + QStringLiteral("”, as a folder copied by hand does.")});
            continue;
        }
        // Removed designs are collected too, whatever the caller asked for, because they take part
        // in the duplicate check below.
        found.push_back({*design, files.exists(folder + QStringLiteral("/.local/removed"))});
    }
    // Oldest first, and by name among equal dates, so that the choice between folders with one id
    // does not depend on the order the host lists them in. If "hero" and "hero-2" share an id and
    // a date, "hero" keeps it.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.design.created != b.design.created ? a.design.created < b.design.created : a.design.name < b.design.name;
    });
    std::map<QUuid, QString> seen; // each id's first folder
    std::vector<DesignMetadata> out;
    for (const Found& candidate : found) {
        if (const auto first = seen.find(candidate.design.id); first != seen.end()) {
            skipped.push_back({catalog + QLatin1Char('/') + candidate.design.name,
                               QStringLiteral("Its design.json holds the same design as the folder “") + first->second
                                   + QStringLiteral("”, as a folder copied by hand does.")});
            continue;
        }
        // The id is claimed before the removed mark is looked at, so a copy of a removed design
        // does not turn up in the list in its place.
        seen.emplace(candidate.design.id, candidate.design.name);
        if (includeRemoved || !candidate.removed)
            out.push_back(candidate.design);
    }
    if (!skipped.empty())
        qWarning("WorkDesignCatalog: %d design folders were skipped in %s", int(skipped.size()), qUtf8Printable(catalog));
    if (leftOut) {
        std::sort(skipped.begin(), skipped.end(), [](const LeftOut& a, const LeftOut& b) { return a.folder < b.folder; });
        *leftOut = std::move(skipped);
    }
    // Callers get the newest design first, the reverse of the order used for duplicates.
    std::sort(out.begin(), out.end(), [](const DesignMetadata& a, const DesignMetadata& b) {
        return a.created != b.created ? a.created > b.created : a.name < b.name;
    });
    return out;
}

// Goes through the list without removed designs, so a removed design is reported as missing, just
// like an unknown id. A failed listing passes its own error on.
QFuture<WorkDesignContext> WorkDesignCatalog::resolve(const QUuid& designID) const
{
    return list(false).then([catalog = *this, designID](const Listing& listing) {
        for (const DesignMetadata& design : listing.designs)
            if (design.id == designID)
                return catalog.context(design);
        throw Failure::missing(designID);
    });
}

QFuture<WorkDesignCatalog::Listing> WorkDesignCatalog::list(bool includeRemoved) const
{
    // Captures a copy of the catalog, which keeps the host and the shared state alive until the
    // read is done.
    const auto read = [catalog = *this, includeRemoved](HostFiles& files) {
        Listing listing;
        listing.designs = catalog.readList(files, includeRemoved, &listing.leftOut);
        return listing;
    };
    // This machine's catalog is read afresh every time.
    if (!m_host->isRemote())
        return withHostFiles(m_host, m_context.workRoot, read);
    auto promise = startedCatalogPromise<Listing>();
    catalogQueue().post([catalog = *this, includeRemoved, promise, read] {
        State& state = *catalog.m_state;
        // Expiry is checked before the lookup, so a list past its deadline is never handed out. It
        // clears both lists, as they share the deadline.
        if (!state.cachedLists.empty() && clock()() >= state.cacheDeadline)
            state.invalidate();
        if (const auto cached = state.cachedLists.find(includeRemoved); cached != state.cachedLists.end()) {
            promise->addResult(cached->second);
            promise->finish();
            return;
        }
        // Joins a read already under way for the same kind of list instead of asking the host
        // twice.
        if (const auto running = state.listTasks.find(includeRemoved); running != state.listTasks.end()) {
            running->second.waiters->push_back(promise);
            return;
        }
        const State::Listing listing {QUuid::createUuid(),
                                      std::make_shared<State::Waiters<Listing>>(State::Waiters<Listing> {promise})};
        state.listTasks[includeRemoved] = listing;
        // Taken on the queue before the read starts, so that any invalidation from here on shows
        // as a different number.
        const int generation = state.cacheGeneration;
        // The continuation takes the future itself, not its value, so it also runs after a
        // failure; it then returns to the catalog queue to touch the state.
        withHostFiles(catalog.m_host, catalog.m_context.workRoot, read).then([catalog, includeRemoved, listing, generation](QFuture<Listing> done) {
            catalogQueue().post([catalog, includeRemoved, listing, generation, done] {
                State& state = *catalog.m_state;
                try {
                    const Listing fresh = awaitHostResult(done);
                    // If the read began at generation 4 and a watch event made it 5, the callers
                    // still get this result but it is not cached. Without a running watch nothing
                    // would report later changes, so it is not cached then either.
                    if (state.cacheGeneration == generation && state.subscription) {
                        state.cachedLists[includeRemoved] = fresh;
                        state.cacheDeadline = clock()().addSecs(30);
                    }
                } catch (...) {
                    // After a failed read the cached lists are not relied on any more, and the
                    // next call asks the host again.
                    state.invalidate();
                }
                // An invalidation may have dropped this entry and a newer read taken its key;
                // comparing tokens keeps the newer one in place.
                if (const auto entry = state.listTasks.find(includeRemoved);
                    entry != state.listTasks.end() && entry->second.token == listing.token)
                    state.listTasks.erase(entry);
                // The original future is passed on, so a failure reaches each waiter as the error
                // the read gave. Removal and answering happen in one queue step, so no caller can
                // join in between.
                fulfilCatalogWaiters(*listing.waiters, done);
            });
        });
    });
    return promise->future();
}

// Posted rather than run at once, yet a list() call made after this one returns is queued behind
// it and so sees the cleared cache.
void WorkDesignCatalog::invalidate() const
{
    catalogQueue().post([state = m_state] { state->invalidate(); });
}

// Makes sure a watch runs, or has been tried, before returning. It blocks the calling thread and
// must not be called on the catalog queue, which has to be free to run the steps below.
void WorkDesignCatalog::watchCatalog() const
{
    auto started = startedCatalogPromise<void>();
    catalogQueue().post([catalog = *this, started] {
        State& state = *catalog.m_state;
        if (state.subscription) {
            started->finish();
            return;
        }
        if (state.watchStart) {
            state.watchStart->push_back(started);
            return;
        }
        state.watchStart = State::Waiters<void> {started};
        // A strong pointer in the callbacks would form a cycle with the subscription that the
        // state owns.
        const std::weak_ptr<State> weak = catalog.m_state;
        const QString folder = catalog.directory();
        catalog.m_host->watch(folder, HostWatchEvents::All, true)
            .then([weak, folder](QFuture<std::shared_ptr<HostWatchSubscription>> done) {
                catalogQueue().post([weak, folder, done] {
                    const std::shared_ptr<State> state = weak.lock();
                    if (!state)
                        return;
                    // The waiters are taken and the marker cleared before the outcome is known, so
                    // that after a failed start the next call can try again.
                    const State::Waiters<void> waiters = *state->watchStart;
                    state->watchStart.reset();
                    try {
                        // Until a watch runs nothing is cached; the next listing tries again.
                        state->subscription = awaitHostResult(done);
                        state->subscription->events()->consume(
                            nullptr,
                            [weak, folder](const HostWatchEvent& event) {
                                // The event only carries its path to the queue; the state is
                                // looked at there.
                                catalogQueue().post([weak, folder, path = event.path] {
                                    if (const std::shared_ptr<State> state = weak.lock())
                                        if (catalogChangeCounts(folder, path))
                                            state->invalidate();
                                });
                            },
                            [weak, subscription = std::weak_ptr(state->subscription)] {
                                catalogQueue().post([weak, subscription] {
                                    const std::shared_ptr<State> state = weak.lock();
                                    // The end of an older watch may be handled after a newer one
                                    // has started, so only the subscription that ended is taken
                                    // out.
                                    if (state && state->subscription && state->subscription == subscription.lock()) {
                                        const auto ended = std::exchange(state->subscription, nullptr);
                                        ended->cancel();
                                    }
                                });
                            });
                    } catch (const std::exception&) {
                    }
                    // Waiters are released without an error even when the watch could not start,
                    // because a listing works without one and just goes uncached.
                    for (const auto& waiter : waiters)
                        waiter->finish();
                });
            });
    });
    started->future().waitForFinished();
}

// ---- Changes ----------------------------------------------------------------------------------

namespace {

// Whole seconds: what design.json keeps of a date.
QDateTime catalogNow()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Drops the milliseconds, so 12:00:05.700 becomes 12:00:05.000 and the metadata handed back
    // after a change matches what a later read finds in the file.
    return now.addMSecs(-now.time().msec());
}

// Anything at the path counts, whatever its kind. Only NotFound means absent; other errors go on
// to the caller, so a host that cannot answer is not taken for a free path.
bool catalogEntryExists(HostFiles& files, const QString& path)
{
    try {
        files.stat(path);
        return true;
    } catch (const HostError& error) {
        if (error.kind() == HostError::Kind::NotFound)
            return false;
        throw;
    }
}

} // namespace

QString WorkDesignCatalog::defaultTheme()
{
    // The raw string needs its own delimiter because the shadow values contain a parenthesis
    // followed by a quote, which would end a plain one. Parsing and dumping again gives the file
    // the same layout as other JSON written by dumpJsonPretty.
    const Json theme = Json::parse(R"theme({
        "colors": {
            "brand": {"50": "#ecfdf5", "100": "#d1fae5", "200": "#a7f3d0", "300": "#6ee7b7", "400": "#34d399",
                      "500": "#10b981", "600": "#059669", "700": "#047857", "800": "#065f46", "900": "#064e3b",
                      "950": "#022c22"},
            "ink": {"50": "#f8fafc", "100": "#f1f5f9", "200": "#e2e8f0", "300": "#cbd5e1", "400": "#94a3b8",
                    "500": "#64748b", "600": "#475569", "700": "#334155", "800": "#1e293b", "900": "#0f172a",
                    "950": "#020617"}
        },
        "radius": {"field": "0.625rem", "btn": "0.625rem", "card": "1rem", "pill": "9999px"},
        "shadow": {"card": "0 1px 2px 0 rgb(15 23 42 / 0.04), 0 1px 3px 0 rgb(15 23 42 / 0.08)",
                   "pop": "0 10px 30px -10px rgb(15 23 42 / 0.25)"},
        "surface": "#ffffff",
        "font": {"sans": ["Inter", "ui-sans-serif", "system-ui", "sans-serif"],
                 "googleHref": "https://fonts.googleapis.com/css2?family=Inter:wght@400;500;600;700&display=swap"}
    })theme");
    return QString::fromUtf8(dumpJsonPretty(theme)) + QLatin1Char('\n');
}

// Walks from the Work root down to the path and requires a directory at each step. Returns true
// only when allowMissing is set and a step does not exist, and false when the whole path is there.
bool WorkDesignCatalog::checkDirectory(HostFiles& files, const QString& path, bool allowMissing) const
{
    const QString root = m_context.workRoot;
    const QString wanted = standardizedDesignPath(path);
    // Compared after "." and ".." are resolved, and with the slash added: for the root "/w",
    // "/w/../x" becomes "/x" and is refused, and "/w2" is not mistaken for a folder inside it.
    if (wanted != root && !wanted.startsWith(root + QLatin1Char('/')))
        throw Failure::unsafePath(wanted);
    // Outside the try below, so a missing Work root is an error even when allowMissing is set.
    if (files.stat(root).kind != HostFileKind::Directory)
        throw Failure::unsafePath(root);
    // For "/w/a/b" under "/w" this checks "/w/a" and then "/w/a/b", so a wrong entry in the middle
    // is caught and not only one at the end.
    QString current = root;
    for (const QString& step : wanted.mid(root.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        current += QLatin1Char('/') + step;
        try {
            if (files.stat(current).kind != HostFileKind::Directory)
                throw Failure::unsafePath(current);
        } catch (const HostError& error) {
            if (allowMissing && error.kind() == HostError::Kind::NotFound)
                return true;
            throw;
        }
    }
    return false;
}

void WorkDesignCatalog::validateBlocking(HostFiles& files, const QString& path) const
{
    checkDirectory(files, path, false);
}

// With tolerateRace, a folder that someone else makes between the check and the creation is
// accepted; without it that is an error.
void WorkDesignCatalog::ensureDirectory(HostFiles& files, const QString& path, bool tolerateRace) const
{
    if (!catalogEntryExists(files, path)) {
        try {
            createCatalogFolder(files, path);
        } catch (const HostError& error) {
            // Another caller made it meanwhile.
            if (!tolerateRace || error.kind() != HostError::Kind::AlreadyExists)
                throw;
        }
    }
    // Also needed when the entry was there already, since it may be something other than a
    // directory.
    validateBlocking(files, path);
}

// Claims a free folder name and returns it, leaving an empty folder behind. Listings pass over it
// until it has a design.json, and the caller has to remove it if the design is not completed.
QString WorkDesignCatalog::reserveBlocking(HostFiles& files, const QString& name) const
{
    validateBlocking(files, m_context.workRoot);
    ensureDirectory(files, m_context.workRoot + QStringLiteral("/.mirovanti"), true);
    ensureDirectory(files, directory(), true);
    const QString slug = DesignMetadata::slug(name);
    // The first try is the bare slug and numbering starts at 2: with "landing" and "landing-2"
    // taken, the result is "landing-3".
    for (int n = 1;; ++n) {
        const QString candidate = n == 1 ? slug : slug + QLatin1Char('-') + QString::number(n);
        const QString path = directory() + QLatin1Char('/') + candidate;
        if (catalogEntryExists(files, path))
            continue;
        try {
            // Making the folder is the claim: of two claimants only one succeeds.
            createCatalogFolder(files, path);
            return candidate;
        } catch (const HostError& error) {
            // Losing the claim to another caller just moves on to the next number; other errors
            // end the search.
            if (error.kind() != HostError::Kind::AlreadyExists)
                throw;
        }
    }
}

void WorkDesignCatalog::scaffoldBlocking(HostFiles& files, const QString& root, const QString& name) const
{
    // The root must lie directly in the catalog: "/c/a" gives the parent "/c" and passes for the
    // catalog "/c", while "/c/a/b" gives "/c/a" and is refused.
    if (standardizedDesignPath(root.section(QLatin1Char('/'), 0, -2)) != directory())
        throw Failure::unsafePath(root);
    validateBlocking(files, root);
    for (const char* folder : {"artboards", "assets", "sessions", ".local"})
        ensureDirectory(files, root + QLatin1Char('/') + QLatin1String(folder), false);
    // Because .local is ignored by git, the removed mark that removeFromList puts there stays out
    // of the project's commits.
    const std::pair<const char*, QString> texts[] = {
        {".gitignore", QStringLiteral(".shots/\n.index/\nsessions/\n.local/\n")},
        {"brief.md", QStringLiteral("# ") + name + QLatin1Char('\n')},
        {"memory.md", QStringLiteral("# Decisions\n")},
        {"art-direction.md", QStringLiteral("# Art direction\n")},
        {"theme.json", defaultTheme()},
    };
    for (const auto& [file, text] : texts) {
        const QString path = root + QLatin1Char('/') + QLatin1String(file);
        // Files that already exist are left as they are, so scaffolding a folder again does not
        // overwrite a brief or a theme.
        if (!catalogEntryExists(files, path))
            writeCatalogFile(files, path, text.toUtf8());
    }
}

void WorkDesignCatalog::writeCatalogFile(HostFiles& files, const QString& path, const QByteArray& bytes) const
{
    HostWriteMode mode;
    // On this machine no link swapped in after the folder checks is followed.
    if (!m_host->isRemote())
        mode.noFollowBelow = directory();
    files.write(path, bytes, mode);
}

// Must fail with AlreadyExists when the folder is there, because reserveBlocking treats a
// successful creation as its claim on the name.
void WorkDesignCatalog::createCatalogFolder(HostFiles& files, const QString& path) const
{
    // On this machine no link swapped in after the folder checks is followed,
    // from the Work folder down, where the checks begin.
    if (auto* local = dynamic_cast<BlockingProjectHost*>(&files.host()))
        local->createDirectoryNoFollowBlocking(path, m_context.workRoot, false);
    else
        files.createDirectory(path, false);
}

// The path comes from the design's name, so the folder must already bear that name when this is
// called.
void WorkDesignCatalog::writeMetadata(HostFiles& files, const DesignMetadata& design) const
{
    writeCatalogFile(files, directory() + QLatin1Char('/') + design.name + QStringLiteral("/design.json"), design.encoded());
}

// Finds a design by reading the list again, so changes start from what is on the host now and not
// from a cached list. Removed designs count as missing.
DesignMetadata WorkDesignCatalog::listed(HostFiles& files, const QUuid& id) const
{
    for (const DesignMetadata& design : readList(files, false))
        if (design.id == id)
            return design;
    throw Failure::missing(id);
}

DesignMetadata WorkDesignCatalog::createOnce(HostFiles& files, const QString& name, DesignDevice device,
                                             const QUuid& id) const
{
    // Safe to repeat: a design with the id is answered as it is.
    for (const DesignMetadata& design : readList(files, true))
        if (design.id == id)
            return design;
    const QString folder = reserveBlocking(files, name);
    const QDateTime now = catalogNow();
    const DesignMetadata design {id, folder, device, now, now};
    const QString root = directory() + QLatin1Char('/') + folder;
    // A failure removes the whole folder, so the claimed name is free again and no half-made
    // design stays behind.
    try {
        scaffoldBlocking(files, root, folder);
        // Only now does the design appear in listings.
        writeMetadata(files, design);
    } catch (...) {
        try {
            files.remove(root);
        } catch (const Error&) {
        }
        // Rethrows the error that stopped the creation, not one from the clean-up, which is
        // swallowed above.
        throw;
    }
    return design;
}

DesignMetadata WorkDesignCatalog::renameBlocking(HostFiles& files, const QUuid& id, const QString& name) const
{
    const DesignMetadata old = listed(files, id);
    // A name that leads to the same folder changes nothing, not even the updated date.
    if (DesignMetadata::slug(name) == old.name)
        return old;
    // Reserving first finds a free name by the same numbering as a new design, so the folder may
    // end up with a suffix the caller did not ask for.
    const QString folder = reserveBlocking(files, name);
    const QString from = directory() + QLatin1Char('/') + old.name;
    const QString to = directory() + QLatin1Char('/') + folder;
    // The reservation is an empty folder standing where the design should go, so it is cleared
    // just before the move.
    files.remove(to);
    files.move(from, to);
    DesignMetadata renamed = old;
    renamed.name = folder;
    renamed.updated = catalogNow();
    // Until this write succeeds, design.json still holds the old name and readList would skip the
    // folder for the mismatch.
    try {
        writeMetadata(files, renamed);
    } catch (...) {
        try {
            // The move back comes first, because writing the old metadata goes to a path built
            // from the old name.
            files.move(to, from);
            writeMetadata(files, old);
        } catch (const Error&) {
        }
        throw;
    }
    return renamed;
}

// Runs a change and drops the cached lists once it ends, on failure too, since a failed change may
// have altered some files already. This happens before the result is passed on, so a caller who
// lists next is queued behind the invalidation.
template <typename Work>
auto WorkDesignCatalog::changing(Work work) const
{
    using Result = std::invoke_result_t<Work&, HostFiles&>;
    return withHostFiles(m_host, m_context.workRoot, std::move(work)).then([catalog = *this](QFuture<Result> done) {
        catalog.invalidate();
        if constexpr (std::is_void_v<Result>)
            done.waitForFinished();
        else
            return awaitHostResult(done);
    });
}

QFuture<void> WorkDesignCatalog::validateDirectory(const QString& path) const
{
    return withHostFiles(m_host, m_context.workRoot, [catalog = *this, path](HostFiles& files) { catalog.validateBlocking(files, path); });
}

// Leaves the cache alone: a reserved folder has no design.json yet and so does not alter any
// listing.
QFuture<QString> WorkDesignCatalog::reserve(const QString& name) const
{
    return withHostFiles(m_host, m_context.workRoot, [catalog = *this, name](HostFiles& files) { return catalog.reserveBlocking(files, name); });
}

QFuture<void> WorkDesignCatalog::scaffold(const QString& root, const QString& name) const
{
    return withHostFiles(m_host, m_context.workRoot,
                         [catalog = *this, root, name](HostFiles& files) { catalog.scaffoldBlocking(files, root, name); });
}

// Calls with the same id share one creation while it runs, so the name and device of a later call
// are not used. A call made after it has finished gets the existing design through createOnce.
QFuture<DesignMetadata> WorkDesignCatalog::create(const QString& name, DesignDevice device, const QUuid& id) const
{
    auto promise = startedCatalogPromise<DesignMetadata>();
    catalogQueue().post([catalog = *this, name, device, id, promise] {
        State& state = *catalog.m_state;
        if (const auto pending = state.creates.find(id); pending != state.creates.end()) {
            pending->second.push_back(promise);
            return;
        }
        state.creates[id] = {promise};
        withHostFiles(catalog.m_host, catalog.m_context.workRoot, [catalog, name, device, id](HostFiles& files) {
            return catalog.createOnce(files, name, device, id);
        }).then([catalog, id](QFuture<DesignMetadata> done) {
            catalogQueue().post([catalog, id, done] {
                State& state = *catalog.m_state;
                // The waiters are moved out before the entry is erased, so a create posted later
                // with this id starts anew and finds the design on the host.
                const State::Waiters<DesignMetadata> waiters = std::move(state.creates[id]);
                state.creates.erase(id);
                // Comes before the waiters are answered, so a caller who lists right after
                // creating does not get a list without the new design.
                state.invalidate();
                fulfilCatalogWaiters(waiters, done);
            });
        });
    });
    return promise->future();
}

QFuture<DesignMetadata> WorkDesignCatalog::rename(const QUuid& id, const QString& name) const
{
    return changing([catalog = *this, id, name](HostFiles& files) { return catalog.renameBlocking(files, id, name); });
}

// Reads the current record first and changes only the device and the updated date, so the other
// fields are written back as they were.
QFuture<void> WorkDesignCatalog::setDevice(DesignDevice device, const QUuid& id) const
{
    return changing([catalog = *this, device, id](HostFiles& files) {
        DesignMetadata design = catalog.listed(files, id);
        design.device = device;
        design.updated = catalogNow();
        catalog.writeMetadata(files, design);
    });
}

// Hides the design without deleting its files. The mark is an empty file, and readList looks only
// at whether it exists.
QFuture<void> WorkDesignCatalog::removeFromList(const QUuid& id) const
{
    return changing([catalog = *this, id](HostFiles& files) {
        const QString root = catalog.directory() + QLatin1Char('/') + catalog.listed(files, id).name;
        catalog.ensureDirectory(files, root + QStringLiteral("/.local"), false);
        catalog.writeCatalogFile(files, root + QStringLiteral("/.local/removed"), QByteArray());
    });
}

// Looks the id up in the list without removed designs, so one hidden by removeFromList fails here
// as missing.
QFuture<void> WorkDesignCatalog::trash(const QUuid& id) const
{
    return changing([catalog = *this, id](HostFiles& files) {
        files.trash(catalog.directory() + QLatin1Char('/') + catalog.listed(files, id).name);
    });
}

} // namespace mirovanti
