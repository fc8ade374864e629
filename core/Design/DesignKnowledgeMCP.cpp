/*
 * Answers an agent's tool calls over standard input and output, and keeps the documentation behind
 * the answers fresh. run() posts the first index build to one serial queue, may start a sync on
 * its own thread, then serves requests, which callTool() turns into text through the format
 * functions. Index access goes through that queue, while a sync downloads outside it, so searches
 * can be answered during a download. A sync passes two gates in order: syncSerial among the
 * threads of this process, then a file lock among processes. The stamp file's modification time is
 * the sole record of the last successful fetch.
 */
#include "core/Design/DesignKnowledgeMCP.h"

#include "core/Design/DesignKnowledgeChunker.h"

#include "core/Foundation/JsonRpcStdio.h"
#include "core/Foundation/SerialQueue.h"
#include "core/Foundation/StdioMCPServer.h"
#include "core/Foundation/SupportFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBoundaryFinder>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <thread>
#include <sys/file.h>
#include <unistd.h>

namespace mirovanti::DesignKnowledgeMCP {

namespace {

// The first `characters` user-perceived characters of a text.
QString leadingCharacters(const QString& text, int characters)
{
    // Counting grapheme boundaries keeps an accent or a joined emoji with its base: an "e"
    // followed by a combining accent counts as one character but takes two QChars. A cut by QChar
    // index could split such a pair.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // The finder starts at 0 and moves one boundary each turn. For "abc" and 2 it stops at 2 and
    // gives "ab"; for "abc" and 5 the fourth move returns -1, so the text comes back whole.
    for (int i = 0; i < characters; ++i)
        if (finder.toNextBoundary() < 0)
            return text;
    return text.left(finder.position());
}

QString hitHeading(const DesignKnowledgeHit& hit)
{
    return QStringLiteral("## ") + hit.title + QStringLiteral("\n`") + hit.id + u'`';
}

// One line on standard error, prefixed with the server's tag, in one write.
void log(const QString& message)
{
    JsonRpcStdio::writeLocked(STDERR_FILENO, (QStringLiteral("[design-knowledge-mcp] ") + message + u'\n').toUtf8());
}

// The one server of this process: its index and the state of its sync runs.
struct Server {
    // The queue is the index's sole guard. Code that touches `index` must run in a job posted
    // here, as onIndex() does, or it races with a rebuild.
    SerialQueue work {QStringLiteral("design-knowledge.index")};
    // Sync runs of this process, one at a time. Not a queue's thread: the
    // downloads wait in event loops that would run the next call early.
    std::mutex syncSerial;
    std::unique_ptr<DesignKnowledgeIndex> index; // used on `work` only
    // Held just long enough to read or set the flag, not during a download or an index job, so a
    // status call need not wait for a sync's downloads.
    std::mutex stateLock;
    bool syncing = false; // under stateLock
    // Written before `syncing` is cleared and before syncSerial is released, so a call that waited
    // for the run finds its result here.
    LockedFetch lastRun; // under syncSerial
};

Server& server()
{
    // The object is never deleted, so the detached sync thread can still use the queue and mutexes
    // while the process exits.
    static auto* const instance = new Server;
    return *instance;
}

// Runs `job` on the index queue and waits for it.
template <typename Job>
auto onIndex(Job job)
{
    // The result type needs a default constructor, because the variable exists before the job
    // fills it. The posted lambda holds references to this frame, so drain() must come before the
    // return.
    decltype(job()) result {};
    server().work.post([&] { result = job(); });
    server().work.drain();
    return result;
}

// On the index queue; none without an index.
std::optional<DesignKnowledgeIndex::Report> rebuildIndex()
{
    // `index` stays null until openIndex() has returned, and a null index gives no report rather
    // than a crash.
    if (!server().index)
        return std::nullopt;
    return server().index->rebuild(
        DesignKnowledgeStore::sources(DesignKnowledgeStore::corpus(), DesignKnowledgeStore::guides()));
}

// A string argument trimmed of blanks and tabs, when that leaves something.
std::optional<QString> nonEmpty(const Json& arguments, const char* key)
{
    const auto value = arguments.find(key);
    // A value of the wrong type counts as absent: "  gsap " gives "gsap", while "   " and the
    // number 5 both give none. For `library` and `kind` that means a search without the filter.
    if (value == arguments.end() || !value->is_string())
        return std::nullopt;
    const QString text = DesignKnowledgeChunker::trimBlanks(QString::fromStdString(value->get<std::string>())).toString();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QString currentStatusText()
{
    // Waits for index jobs already queued, so a status asked for during a rebuild shows the counts
    // after it. Without an index the counts come from a default-constructed status.
    const DesignKnowledgeStatus status
        = onIndex([] { return server().index ? server().index->status() : DesignKnowledgeStatus {}; });
    bool syncing = false;
    {
        std::lock_guard locked(server().stateLock);
        syncing = server().syncing;
    }
    return statusText(status, lastSynced(DesignKnowledgeStore::stampPath()), syncing);
}

// One sync run of this process, then an index rebuild. A call made while a
// run is under way waits for it and answers its reports.
LockedFetch runSync()
{
    // The flag must be read before waiting on syncSerial: once that mutex is free, the other run
    // has already cleared it, and this call would download everything a second time.
    bool running = false;
    {
        std::lock_guard locked(server().stateLock);
        running = server().syncing;
    }
    // Lock order is syncSerial first, then stateLock. stateLock is released above before this
    // wait; holding it here would deadlock with a run that needs it to clear the flag.
    std::lock_guard serial(server().syncSerial);
    // The run under way has finished by now: its reports answer this call too.
    if (running)
        return server().lastRun;
    {
        std::lock_guard locked(server().stateLock);
        server().syncing = true;
    }
    // Runs without stateLock, so currentStatusText() can report the download while it goes on.
    const LockedFetch run = fetchUnderLock(DesignKnowledgeStore::lockPath(), DesignKnowledgeStore::stampPath(),
                                       DesignKnowledgeStore::corpus(), DesignKnowledgeStore::vendors());
    // The rebuild also follows a run without reports, because another process may have changed the
    // shared corpus while this one waited for the file lock.
    if (const auto report = onIndex(rebuildIndex))
        log(QStringLiteral("indexed %1 files, %2 chunks").arg(report->filesIndexed).arg(report->chunks));
    // The result is stored before the flag drops. At the end of the function the locks are
    // released in reverse order, stateLock first and syncSerial last.
    server().lastRun = run;
    std::lock_guard locked(server().stateLock);
    server().syncing = false;
    return run;
}

Json callTool(const QString& tool, const Json& arguments)
{
    // Tools are told apart by name, and the last one, sync, has no test of its own. A tool added
    // to tools() therefore needs a branch before the runSync() call, or calling it would start a
    // sync.
    if (tool == u"search") {
        const auto query = arguments.find("query");
        const QString text = query != arguments.end() && query->is_string()
            ? QString::fromStdString(query->get<std::string>()).trimmed()
            : QString();
        if (text.isEmpty())
            return StdioMCPServer::textResult(QStringLiteral("`query` is required."), true);
        const std::optional<QString> library = nonEmpty(arguments, "library");
        const std::optional<QString> kind = nonEmpty(arguments, "kind");
        // Clamped as a 64-bit number before it is narrowed, so 5000000000 becomes 30 instead of
        // wrapping. A missing limit gives 6, and 0 gives 1. The same three numbers stand in the
        // schema in tools().
        const int limit = int(std::clamp<qint64>(MCPArgument::wholeNumber(arguments, "limit").value_or(6), 1, 30));
        // Without an index the search gives an empty list, which formatSearch() words as no match.
        // The stamp tells the reader whether the vendor docs could have been among the results.
        const auto hits = onIndex([&] {
            return server().index ? server().index->search(text, library, kind, limit) : std::vector<DesignKnowledgeHit>();
        });
        return StdioMCPServer::textResult(formatSearch(hits, text, lastSynced(DesignKnowledgeStore::stampPath()).has_value()));
    }
    if (tool == u"get") {
        const std::optional<QString> id = nonEmpty(arguments, "id");
        if (!id)
            return StdioMCPServer::textResult(QStringLiteral("`id` is required."), true);
        // The result may hold one entry or the several entries of a page; formatPage() handles
        // both, and an empty result is answered as an error.
        const auto entries
            = onIndex([&] { return server().index ? server().index->get(*id) : std::vector<DesignKnowledgeHit>(); });
        if (entries.empty())
            return StdioMCPServer::textResult(QStringLiteral("Nothing stored under `") + MCPArgument::echoed(*id) + QStringLiteral("`."), true);
        return StdioMCPServer::textResult(formatPage(entries));
    }
    if (tool == u"status")
        return StdioMCPServer::textResult(currentStatusText());
    const LockedFetch run = runSync();
    if (run.lockError)
        return StdioMCPServer::textResult(*run.lockError, true);
    // The emptiness test comes first because all_of() is true for an empty list, and no reports
    // means that another process did the fetching. One vendor with 0 written and another with 300
    // is not a failure: both are listed by formatSync().
    const bool nothingStored = !run.reports.empty()
        && std::all_of(run.reports.begin(), run.reports.end(),
                       [](const DesignKnowledgeStore::SyncReport& report) { return report.written == 0; });
    if (nothingStored)
        return StdioMCPServer::textResult(formatFailedSync(run.reports), true);
    return StdioMCPServer::textResult(formatSync(run.reports, currentStatusText()));
}

} // namespace

void run()
{
    // The downloads' network access wants an application object; nothing runs its event loop.
    static int argc = 1;
    // QCoreApplication keeps using argc and argv for its whole life, so they are static like the
    // application itself. The name is an array because argv needs writable characters.
    static char name[] = "mirovanti";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);

    StdioMCPServer mcp;
    mcp.name = serverName;
    mcp.instructions = instructions();
    mcp.tools = tools();
    mcp.wording = {.memberForm = QStringLiteral("`%1`"), .absentWords = QStringLiteral(" is required.")};
    mcp.call = callTool;
    // Built on the index queue: initialize, ping and tools/list answer at once, every tool call waits for it.
    server().work.post([] {
        // Posted before the server starts reading and before a sync thread exists, so this is the
        // first job and later ones find the index open. rebuildIndex() is called directly because
        // this code already runs on the queue.
        server().index = DesignKnowledgeStore::openIndex();
        rebuildIndex();
    });
    const QString stamp = DesignKnowledgeStore::stampPath();
    const QString attempt = startAttemptPath(stamp);
    // The attempt is recorded before the thread starts, so a run that fails still counts as tried
    // for a day. Only the file's modification time is read back, so its content is empty.
    if (startSyncDue(lastSynced(stamp), lastSynced(attempt), QDateTime::currentDateTimeUtc())) {
        try {
            makeSupportFolder(QFileInfo(attempt).path());
            writeSupportFile(attempt, {});
        } catch (const Error&) {
            // Unrecorded, the next start tries again.
        }
        // On its own thread because the call below blocks for the rest of the process. Its rebuild
        // queues behind the first build posted above.
        std::thread([] { runSync(); }).detach();
    }
    mcp.run(QStringLiteral("[design-knowledge-mcp] design-knowledge MCP ready — ") + DesignKnowledgeStore::root());
}

QString instructions()
{
    // The host is filled in from motionOrigin(), so the text names the site in use even when the
    // origin is overridden.
    return QStringLiteral(
               "Design and animation knowledge for building pages and apps: curated recipes, page-type patterns and "
               "motion principles, plus the full GSAP and Motion docs. Search it before writing animation code or "
               "choosing a layout pattern, and prefer what it says over memory — APIs change. Licensing matters: Motion "
               "(%1, MIT) is what runs inside Mirovanti's design preview and builder. GSAP is free but its license "
               "forbids use inside visual animation builders that compete with Webflow, so never put GSAP into "
               "Mirovanti's builder runtime; GSAP code is for the person's own project when they choose GSAP. Recipes "
               "give both.")
        .arg(QUrl(DesignKnowledgeStore::motionOrigin()).host());
}

Json tools()
{
    // Both hosts go into the description of `sync`, so an agent is told which sites will be
    // contacted.
    const QString gsapHost = QUrl(DesignKnowledgeStore::gsapOrigin()).host();
    const QString motionHost = QUrl(DesignKnowledgeStore::motionOrigin()).host();
    // These bounds inform the agent; callTool() applies its own clamp, so a change here must be
    // made there too.
    Json limit = MCPSchema::property("integer");
    limit["minimum"] = 1;
    limit["maximum"] = 30;
    limit["default"] = 6;
    // The names must match the tests in callTool(), and the `library` values the names given in
    // DesignKnowledgeStore::sources(): a value that differs would filter for a source that does
    // not exist.
    return Json::array({
        MCPSchema::tool(
            QStringLiteral("search"),
            QStringLiteral("Search the design knowledge base: GSAP and Motion docs, and this app's guides — animation "
                           "recipes (each with Motion and GSAP code), page-type patterns (e-commerce, SaaS, portfolio, "
                           "info site, app UI, dashboard), the GSAP → Motion map, motion principles and licensing. Ask in "
                           "plain words (\"pin a section while scrolling\", \"reveal text letter by letter\", \"shared "
                           "element transition\"); English matches the docs best, Georgian matches the guides. Results "
                           "carry ids for `get`."),
            MCPSchema::object(
                {{"query", MCPSchema::string(QStringLiteral("What you want to build or know."))},
                 {"library", MCPSchema::enumeration({"guide", "motion", "gsap"},
                                                    QStringLiteral("Only this source. `guide` is the curated recipes and patterns."))},
                 {"kind", MCPSchema::enumeration({"doc", "recipe", "pattern", "mapping", "principle", "license"},
                                                 QStringLiteral("Only this kind of entry."))},
                 {"limit", limit}},
                {"query"})),
        MCPSchema::tool(QStringLiteral("get"),
                        QStringLiteral("Full text of one entry by the id `search` returned "
                                       "(`gsap:docs/v3/Plugins/Flip.md#2`), or of a whole page by its id without the "
                                       "`#n` (`motion:docs/animate.md`)."),
                        MCPSchema::object({{"id", MCPSchema::string()}}, {"id"})),
        MCPSchema::tool(QStringLiteral("status"),
                        QStringLiteral("What the knowledge base holds, per source, and when the docs were last fetched."),
                        MCPSchema::object({})),
        MCPSchema::tool(QStringLiteral("sync"),
                        QStringLiteral("Fetch the latest GSAP and Motion docs from %1 and %2 (about 700 pages, under a "
                                       "minute) and re-index. Happens by itself on first use and monthly; call it when "
                                       "`status` shows the docs missing.")
                            .arg(gsapHost, motionHost),
                        MCPSchema::object({})),
    });
}

std::optional<QDateTime> lastSynced(const QString& stampPath)
{
    const QFileInfo stamp(stampPath);
    // The same check serves the attempt file, where none means that no start has recorded a try.
    if (!stamp.exists())
        return std::nullopt;
    return stamp.lastModified();
}

bool isStale(const std::optional<QDateTime>& stamp, const QDateTime& now)
{
    // A missing stamp is stale. The limit is 2592000 seconds and exclusive: exactly 30 days is
    // still fresh, one second more is not.
    return !stamp || stamp->secsTo(now) > 30 * 24 * 60 * 60;
}

bool startSyncDue(const std::optional<QDateTime>& fetched, const std::optional<QDateTime>& tried, const QDateTime& now)
{
    // The 0 is not decisive, since a missing attempt settles the test below. With docs 40 days
    // old, a try 3 hours ago (10800 s) blocks the run and one 25 hours ago (90000 s) allows it. A
    // try dated in the future, as after the clock was set back, also allows it, or it could block
    // runs for a long time.
    const qint64 triedAgo = tried ? tried->secsTo(now) : 0;
    return isStale(fetched, now) && (!tried || triedAgo >= 24 * 60 * 60 || triedAgo < 0);
}

QString startAttemptPath(const QString& stampPath)
{
    return QFileInfo(stampPath).path() + QStringLiteral("/sync-attempt");
}

LockedFetch fetchUnderLock(const QString& lockPath, const QString& stampPath, const QString& corpus,
                           const std::vector<DesignKnowledgeStore::Vendor>& vendors)
{
    // open() creates the file but not its folder, so the folder has to come first.
    makeSupportFolder(QFileInfo(lockPath).path());
    // O_CLOEXEC keeps the descriptor out of programs this process starts; an inherited copy would
    // keep the lock held after this process closed its own.
    const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return {{}, QStringLiteral("Could not open the sync lock: %1.").arg(QString::fromLocal8Bit(std::strerror(errno)))};
    LockedFetch result;
    // The non-blocking try decides the role: whoever gets the lock fetches, and the others go on
    // to wait.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        result.reports = DesignKnowledgeStore::sync(corpus, vendors);
        const bool stored = std::any_of(result.reports.begin(), result.reports.end(),
                                        [](const DesignKnowledgeStore::SyncReport& report) { return report.written > 0; });
        // A run that stored nothing leaves the stamp as it was, so the docs stay stale and a later
        // start may try again.
        if (stored) {
            try {
                writeSupportFile(stampPath, {});
            } catch (const Error&) {
                // Without a stamp the next start fetches again.
            }
        }
    } else {
        // A blocking wait for the holder to finish, repeated when a signal interrupts it. The
        // reports stay empty, which formatSync() words as a fetch by another session.
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ::flock(fd, LOCK_UN);
    ::close(fd);
    return result;
}

QString formatSearch(const std::vector<DesignKnowledgeHit>& hits, const QString& query, bool docsFetched)
{
    if (hits.empty()) {
        QString text = QStringLiteral("No match for \"") + MCPArgument::echoed(query)
            + QStringLiteral("\". Try other words — API names (`ScrollTrigger`, `useScroll`, `stagger`) match best.");
        // Without this line an agent could take a miss in the guides for a miss in the full docs.
        if (!docsFetched)
            text += QStringLiteral("\nThe GSAP and Motion docs are not downloaded yet — only the guides were searched. "
                                   "Call `sync`.");
        return text;
    }
    QStringList blocks;
    for (const DesignKnowledgeHit& hit : hits) {
        QString block = hitHeading(hit) + QStringLiteral(" \u00B7 ") + hit.library + u'/' + hit.kind;
        if (hit.url)
            block += QStringLiteral(" \u00B7 ") + *hit.url;
        block += QStringLiteral("\n\n");
        // The test and the cut share one limit: a body of 1800 characters is shown whole, while
        // one of 2000 is cut to 1800 and followed by the id that `get` needs for the rest.
        if (DesignKnowledgeChunker::characterCount(hit.body) > excerptCharacters)
            block += leadingCharacters(hit.body, excerptCharacters) + QStringLiteral("\n… (truncated — `get` ") + hit.id
                + u')';
        else
            block += hit.body;
        blocks.append(block);
    }
    QString text = blocks.join(QStringLiteral("\n\n---\n\n"));
    if (!docsFetched)
        text += QStringLiteral("\n\n(GSAP and Motion docs are still downloading — these are from the guides only.)");
    return text;
}

QString formatPage(const std::vector<DesignKnowledgeHit>& entries)
{
    QString text;
    // The address is taken from the first entry and stands once for the whole page.
    if (!entries.empty() && entries.front().url)
        text = QStringLiteral("Source: ") + *entries.front().url + QStringLiteral("\n\n");
    // The source line counts toward the page limit too.
    qsizetype characters = DesignKnowledgeChunker::characterCount(text);
    for (const DesignKnowledgeHit& entry : entries) {
        const QString block = hitHeading(entry) + QStringLiteral("\n\n") + entry.body + QStringLiteral("\n\n");
        const qsizetype blockCharacters = DesignKnowledgeChunker::characterCount(block);
        // Tested before the block is added, so no entry is cut in the middle: at 39000 characters
        // a block of 1500 would reach 40500, and the page stops with the note instead.
        if (characters + blockCharacters > pageCharacters) {
            text += QStringLiteral("… (page continues — `get` a single `#n` id for the rest)");
            break;
        }
        text += block;
        characters += blockCharacters;
    }
    return text;
}

QString statusText(const DesignKnowledgeStatus& status, const std::optional<QDateTime>& stamp, bool syncing)
{
    QStringList lines {QStringLiteral("%1 entries from %2 files.").arg(status.chunks).arg(status.files)};
    for (const auto& [library, count] : status.byLibrary)
        lines.append(QStringLiteral("- %1: %2").arg(library).arg(count));
    // The stamp wins over the flag, so during a repeated sync the date of the copy already stored
    // is shown.
    if (stamp)
        lines.append(QStringLiteral("Docs fetched ") + stamp->toUTC().toString(Qt::ISODate) + u'.');
    else if (syncing)
        lines.append(QStringLiteral("Docs are downloading now."));
    else
        lines.append(QStringLiteral("Docs not downloaded — call `sync`."));
    return lines.join(u'\n');
}

QString formatSync(const std::vector<DesignKnowledgeStore::SyncReport>& reports, const QString& status)
{
    // Empty reports come from waiting on another process's lock, so there are no page counts to
    // give.
    if (reports.empty())
        return QStringLiteral("Another session fetched the docs; index refreshed.\n\n") + status;
    QStringList lines;
    for (const DesignKnowledgeStore::SyncReport& report : reports) {
        // With 340 of 350 pages written, 2 removed and 10 failed, the line reads "gsap: 340/350
        // pages, 2 removed, 10 failed (…)", with the first three failed addresses in the brackets.
        QString line = QStringLiteral("%1: %2/%3 pages").arg(report.library).arg(report.written).arg(report.pages);
        if (report.removed > 0)
            line += QStringLiteral(", %1 removed").arg(report.removed);
        // The addresses are filled in last because they may hold escapes such as %20, which a
        // later arg() could take for a place marker.
        if (!report.failed.isEmpty())
            line += QStringLiteral(", %1 failed (%2)").arg(report.failed.size()).arg(report.failed.mid(0, 3).join(QStringLiteral(", ")));
        lines.append(line);
    }
    return lines.join(u'\n') + QStringLiteral("\n\n") + status;
}

QString formatFailedSync(const std::vector<DesignKnowledgeStore::SyncReport>& reports)
{
    QStringList lines;
    for (const DesignKnowledgeStore::SyncReport& report : reports) {
        // Zero pages with a failure is how syncOne() reports that the page list itself failed; the
        // single failed address is then the list's. The emptiness test also guards first().
        if (report.pages == 0 && !report.failed.isEmpty())
            lines.append(QStringLiteral("%1: its page list %2 could not be fetched").arg(report.library, report.failed.first()));
        else
            lines.append(QStringLiteral("%1: none of its %2 pages could be fetched (%3)")
                             .arg(report.library)
                             .arg(report.pages)
                             .arg(report.failed.mid(0, 3).join(QStringLiteral(", "))));
    }
    // The closing advice is meant for the calling agent: it discourages an immediate retry and
    // points to the search that still works.
    return QStringLiteral("Nothing was downloaded: this computer could not reach the documentation sites (no "
                          "network, a proxy, or the sites refused).\n")
        + lines.join(u'\n')
        + QStringLiteral("\n\nDo not call `sync` again now: it would fail the same way until the network is back. "
                         "`search` still answers from the guides that come with Mirovanti.");
}

} // namespace mirovanti::DesignKnowledgeMCP
