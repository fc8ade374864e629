// Refresh: the archive reloads its index and joins the sessions the engines
// keep for the project in every account home, with their transcript copies.

#include "core/Sessions/SessionArchive.h"

#include "core/Foundation/Defaults.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Sessions/EngineSessionDiscovery.h"
#include "core/Sessions/EngineSessionHomes.h"
#include "core/Sessions/SessionJSONLines.h"
#include "core/Trajectory/ClaudeSessionIndex.h"

#include <QDir>
#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace mirovanti {

// Carries one refresh from its scan to its end. refresh reloads the index, fills in missing
// account homes, takes a snapshot of the records and runs scanHomes on a pool thread. applyFrom
// then merges the found sessions on the archive's thread, pausing whenever a transcript has to be
// read. The run is shared by the continuations and keeps its place through those pauses. Each
// refresh raises m_revision, and a run that no longer matches it stops.
struct SessionArchive::RefreshRun {
    int revision = 0;
    std::vector<SessionRecord> found;
    // The records as the scan saw them, kept so applyFrom can tell when a record's home has
    // changed since.
    std::vector<SessionRecord> known;
    // Finished when a run is overtaken as well as at its normal end, so a waiter on m_refreshTask
    // is released in both cases.
    QPromise<void> done;
};

namespace {

// The engine is part of the key, so one folder used by two engines counts as two homes, while
// different spellings that standardize to one path count as one.
QString refreshHomeKey(const EngineSessionHome& home)
{
    return toString(home.provider) + QLatin1Char(':') + EngineSessionHomes::standardizedPath(home.path);
}

// The title of a Claude session: its first user message that gives one.
std::optional<QString> firstUserTitle(const QString& transcript)
{
    std::optional<QString> title;
    SessionJSONLines::read(transcript, [&](const Json& line) {
        const auto type = line.find("type");
        const auto message = line.find("message");
        if (type == line.end() || *type != "user" || message == line.end() || !message->is_object())
            return true;
        const auto content = message->find("content");
        title = SessionJSONLines::title(SessionJSONLines::messageText(content == message->end() ? nullptr : &*content));
        // Returning false stops the reading. A user message that gives no title lets the search go
        // on to the next.
        return !title;
    });
    return title;
}

// Orders the preferred session first, for use with min_element: later change, then larger size,
// then the path that sorts first. With equal times, 900 bytes beats 400. The path settles the
// remaining ties the same way on each run.
bool isNewerDiscovery(const DiscoveredSession& a, const DiscoveredSession& b)
{
    if (a.modified != b.modified)
        return a.modified > b.modified;
    if (a.byteSize != b.byteSize)
        return a.byteSize > b.byteSize;
    return a.transcript < b.transcript;
}

// The pointer leads into the given vector and is no longer valid once that vector grows or is
// replaced.
const SessionRecord* firstWith(const std::vector<SessionRecord>& records, HarnessProvider engine, const QString& cliID)
{
    const auto it = std::find_if(records.begin(), records.end(),
                                 [&](const SessionRecord& r) { return r.engine == engine && r.cliID == cliID; });
    return it == records.end() ? nullptr : &*it;
}

// A missing record and a record without provenance look alike here, so a session unknown both
// before and after the scan compares as unchanged.
std::optional<SessionProvenance> provenanceOf(const SessionRecord* record)
{
    return record ? record->provenance : std::nullopt;
}

// Off the main thread, on copies: one record per session of the project
// found in the homes.
std::vector<SessionRecord> scanHomes(const QString& path, const std::vector<EngineSessionHome>& homes,
                                     const QSet<QString>& owned, const QSet<QString>& threads,
                                     const QSet<QString>& keptElsewhere, const std::vector<SessionRecord>& known)
{
    QSet<QString> knownGemini;
    for (const SessionRecord& r : known)
        if (r.engine == HarnessProvider::gemini && r.cliID)
            knownGemini.insert(*r.cliID);

    // The first home with a key wins, so the homes passed in take precedence over those remembered
    // in records.
    QMap<QString, EngineSessionHome> byKey;
    for (const EngineSessionHome& home : homes)
        if (!byKey.contains(refreshHomeKey(home)))
            byKey.insert(refreshHomeKey(home), home);
    // Homes that recorded sessions were made in are scanned even when no
    // account owns them any more.
    QHash<QString, EngineSessionHome> recorded;
    for (const SessionRecord& r : known) {
        // Records that name a host are left out, along with those that have no engine session id
        // or no home.
        if (!r.cliID || !r.provenance || r.provenance->hostID || !r.provenance->home)
            continue;
        const EngineSessionHome home {.provider = r.engine, .path = *r.provenance->home,
                                      .profileID = r.provenance->profileID, .profileName = r.provenance->profileName};
        if (!recorded.contains(r.identity()))
            recorded.insert(r.identity(), home);
        if (!byKey.contains(refreshHomeKey(home)))
            byKey.insert(refreshHomeKey(home), home);
    }

    // The outer key is built as engine, colon, session id. It has to match
    // SessionRecord::identity(), because it is looked up in recorded further down.
    QHash<QString, QMap<QString, DiscoveredSession>> candidates; // identity → home key → session
    // Homes are scanned one by one so each session can be filed under the home it came from. The
    // ids in keptElsewhere are expected in lower case.
    for (auto it = byKey.cbegin(); it != byKey.cend(); ++it)
        for (DiscoveredSession& session : EngineSessionDiscovery::sessions(path, {it.value()}, knownGemini))
            if (!keptElsewhere.contains(session.cliID.toLower()))
                candidates[toString(session.provider) + QLatin1Char(':') + session.cliID].insert(it.key(), std::move(session));

    std::vector<SessionRecord> found;
    for (auto it = candidates.cbegin(); it != candidates.cend(); ++it) {
        const QMap<QString, DiscoveredSession>& options = it.value();
        const DiscoveredSession& any = options.first();
        if (options.size() > 1) {
            // When several homes hold the session and its closed record names no home, nothing
            // tells which one is meant, so the session is left out.
            const bool closedWithoutHome = std::any_of(known.begin(), known.end(), [&](const SessionRecord& r) {
                return r.engine == any.provider && r.cliID == any.cliID && r.isClosed
                    && (!r.provenance || !r.provenance->home);
            });
            if (closedWithoutHome)
                continue;
        }
        // The home named in the record wins even when another home has a newer transcript, and its
        // recorded profile id and name are kept. Only without such a match does the newest one
        // decide.
        std::optional<DiscoveredSession> chosen;
        if (const auto home = recorded.constFind(it.key()); home != recorded.constEnd())
            if (const auto at = options.constFind(refreshHomeKey(*home)); at != options.constEnd()) {
                chosen = *at;
                chosen->home = *home;
            }
        if (!chosen)
            chosen = *std::min_element(options.begin(), options.end(), isNewerDiscovery);
        DiscoveredSession& s = *chosen;
        // Done after the choice, so transcripts that were not chosen are not opened for a title.
        if (s.provider == HarnessProvider::claude && !s.title)
            s.title = firstUserTitle(s.transcript);
        // The first match wins: a thread run in a terminal is still a thread, and an owned session
        // counts as a pane only if it is neither.
        SessionRecord::Origin origin = SessionRecord::Origin::app;
        if (s.isThread || threads.contains(s.cliID))
            origin = SessionRecord::Origin::thread;
        else if (s.isTerminal())
            origin = SessionRecord::Origin::terminal;
        else if (owned.contains(s.cliID))
            origin = SessionRecord::Origin::pane;
        // The engine's id serves as the record id for a session that is new to the archive. When
        // applyFrom merges into an existing record, that record keeps its own id, origin and
        // creation time.
        found.push_back({.id = s.cliID,
                         .engine = s.provider,
                         .cliID = s.cliID,
                         .title = s.title,
                         .model = s.model,
                         .account = s.home.profileName,
                         .origin = origin,
                         .created = s.created,
                         .lastActivity = s.modified,
                         .turns = 0,
                         .isClosed = false,
                         .transcriptPath = QFileInfo(s.transcript).filePath(),
                         .hasCopy = false,
                         .provenance = SessionProvenance {.profileID = s.home.profileID,
                                                          .profileName = s.home.profileName,
                                                          .home = s.home.path}});
    }
    return found;
}

QSet<QString> storedIDs(Defaults& defaults, const QString& key)
{
    const QStringList ids = defaults.value(key).toStringList();
    return QSet<QString>(ids.begin(), ids.end());
}

} // namespace

std::vector<EngineSessionHome> SessionArchive::refreshHomes() const
{
    std::vector<EngineSessionHome> homes = m_homesProvider();
    const std::pair<HarnessProvider, const std::optional<QStringList>*> overrides[] = {
        {HarnessProvider::claude, &m_roots.claude},
        {HarnessProvider::codex, &m_roots.codex},
        {HarnessProvider::gemini, &m_roots.gemini},
    };
    for (const auto& [engine, roots] : overrides) {
        // An unset override keeps the provided homes. A set but empty one removes the engine's
        // homes and adds none.
        if (!*roots)
            continue;
        std::erase_if(homes, [engine](const EngineSessionHome& home) { return home.provider == engine; });
        for (const QString& root : **roots) {
            // Claude's overrides name projects folders; the home is above.
            const QString path = engine == HarnessProvider::claude ? QFileInfo(root).path() : root;
            homes.push_back({.provider = engine, .path = path});
        }
    }
    return homes;
}

void SessionArchive::refresh()
{
    conversations().flushPersistence(m_projectID);
    // Unsaved changes are written before the index is read again; otherwise older records from the
    // file could replace newer ones in memory.
    if (m_writeTimer.isActive() || m_inFlight)
        flush();

    // A file left as it is stays so for the run; without a list read the one in memory stays.
    if (!m_index.isReadOnly() && !m_storageError)
        if (std::optional<std::vector<SessionRecord>> decoded = readIndex(); decoded && *decoded != m_records) {
            m_records = std::move(*decoded);
            publish();
        }

    // From here on, an earlier run still waiting for its scan or a transcript finds a different
    // revision and stops.
    const int revision = ++m_revision;
    const std::vector<EngineSessionHome> homes = refreshHomes();
    // With overridden Claude roots the session index keeps the homes it has.
    if (!m_roots.claude)
        ClaudeSessionIndex::updateHomes(homes);

    // Gives records without provenance a home: first from where their transcript lies, then from a
    // profile of the same engine whose name equals the record's account. A record that matches
    // neither stays as it is and is tried again on the next refresh.
    bool attributed = false;
    for (SessionRecord& r : m_records) {
        if (r.provenance)
            continue;
        if (const auto resolved = EngineSessionHomes::resolve(std::nullopt, r.engine, r.transcriptPath, homes)) {
            r.provenance = SessionProvenance {.profileID = resolved->profileID, .profileName = resolved->name,
                                              .home = resolved->home};
            attributed = true;
            continue;
        }
        if (!r.account)
            continue;
        const auto home = std::find_if(homes.begin(), homes.end(), [&](const EngineSessionHome& h) {
            return h.provider == r.engine && h.profileID && h.profileName == r.account;
        });
        if (home != homes.end()) {
            r.provenance = SessionProvenance {.profileID = home->profileID, .profileName = home->profileName,
                                              .home = home->path};
            attributed = true;
        }
    }
    if (attributed) {
        publish();
        scheduleWrite();
    }

    const QString key = uuidText(m_projectID);
    const QSet<QString> owned = storedIDs(m_defaults, QStringLiteral("harnessOwnedSessionIDs.") + key);
    const QSet<QString> threads = storedIDs(m_defaults, QStringLiteral("harnessThreadSessionIDs.") + key);

    auto run = std::make_shared<RefreshRun>();
    run->revision = revision;
    // Taken after the homes were filled in. An earlier snapshot would make those records look
    // changed in applyFrom, and they would be skipped.
    run->known = m_records;
    run->done.start();
    m_refreshTask = run->done.future();
    receivedBy(this, QtConcurrent::run(QThreadPool::globalInstance(), scanHomes, m_projectPath, homes, owned, threads,
                      conversations().keptElsewhere(), run->known))
        .then(this, [this, run](std::vector<SessionRecord> found) {
            run->found = std::move(found);
            applyFrom(run, 0);
        });
}

// A loop that can be resumed. If the session at index 2 needs its transcript, the function returns
// and the continuation calls it again with 3, so a run reads one transcript at a time.
void SessionArchive::applyFrom(const std::shared_ptr<RefreshRun>& run, std::size_t index)
{
    for (; index < run->found.size(); ++index) {
        // An overtaken run leaves without sorting or scheduling a write; what it has merged so far
        // stays in memory.
        if (m_revision != run->revision) {
            run->done.finish();
            return;
        }
        const SessionRecord& d = run->found[index];
        // The engine may still have the files of a session deleted here, and merging it would
        // bring it back.
        if (m_deleted.contains(d.identity()))
            continue;
        const SessionRecord* current = firstWith(m_records, d.engine, *d.cliID);
        // The record's account home changed while the scan ran.
        if (provenanceOf(current) != provenanceOf(firstWith(run->known, d.engine, *d.cliID)))
            continue;
        // A copy, because the merge changes the record in place and adding one can move them all.
        // The check below needs the old activity time: after the max, the found time could not be
        // later than the record's.
        const std::optional<SessionRecord> before = current ? std::optional<SessionRecord>(*current) : std::nullopt;
        if (SessionRecord* e = engineRecord(d.engine, *d.cliID)) {
            e->transcriptPath = d.transcriptPath;
            e->provenance = d.provenance;
            e->account = d.account;
            // Title and model are filled in only when missing, so those the record already has
            // survive.
            if (!e->title)
                e->title = d.title;
            if (!e->model)
                e->model = d.model;
            e->lastActivity = std::max(e->lastActivity, d.lastActivity);
        } else {
            m_records.push_back(d);
        }
        publish();

        // An existing copy is read again only for later activity: a record at 10:00 and a
        // transcript changed at 10:05 lead to a new read.
        if (before && before->hasCopy && d.lastActivity <= before->lastActivity)
            continue;
        const SessionRecord c = *engineRecord(d.engine, *d.cliID);
        // With archived rows the copy is only one part of the transcript, and saving the engine's
        // reading would replace that part.
        if (archivedRowCount(c.id) != 0)
            continue;
        receivedBy(this, readTranscript(c)).then(this, [this, run, index, c](std::vector<HarnessItem> rows) {
            if (m_revision != run->revision) {
                run->done.finish();
                return;
            }
            // Everything is checked again after the wait. If the record was deleted, moved to
            // another home or gained archived rows meanwhile, the rows are dropped and the run
            // goes on with the next session.
            const SessionRecord* now = record(c.id);
            if (provenanceOf(now) == c.provenance && archivedRowCount(c.id) == 0)
                saveCopy(c.id, rows);
            applyFrom(run, index + 1);
        });
        // The continuation carries on from here, so the promise stays open.
        return;
    }
    // Sorting waits until the sessions are merged, and the promise is finished last, so a waiter
    // finds the list in its final order.
    if (sortRecords())
        publish();
    if (!run->found.empty())
        scheduleWrite();
    run->done.finish();
}

} // namespace mirovanti
