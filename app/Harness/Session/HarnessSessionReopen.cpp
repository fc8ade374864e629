// Taking over a session that already exists: a past session of the project's
// archive (moved into the project's account when it lives in another home),
// a Claude Code session named by its id, or rows read back from disk or from
// a host.

#include "app/Harness/Session/HarnessSession.h"

#include "core/Foundation/ReceivedFuture.h"
#include "app/Sessions/EngineProfileHomes.h"
#include "core/Sessions/EngineSessionDiscovery.h"
#include "core/Sessions/EngineSessionTransfer.h"
#include "core/Sessions/SessionArchive.h"
#include "core/Session/TurnEndSteps.h"
#include "core/Session/SessionCore.h"
#include "app/Harness/Session/RemoteSessionLink.h"

#include <QCoreApplication>
#include <QtConcurrent>

namespace mirovanti {

namespace {

// Points a conversation at a session that already exists. prepareArchivedSession works out which
// home holds the engine session, searching disk on a pool thread, and yields a record that can be
// resumed or one stripped of its cliID with a note. adopt takes over a record with its rows,
// resume takes a bare Claude session id, resumeQuietly changes the id and keeps the rows, and
// restoreTranscript fills in rows only. resume and adopt stop the running session first, then
// reset the engine state, set the new ids, migrate the profile pins and persist, in that order.
const QString unavailableSessionNote = QStringLiteral(
    "The original session is unavailable on a registered account. Opened the saved history without resuming the CLI "
    "session.");

// Without cliID there is nothing to resume, but the title, model and other fields stay, so the
// history can still be opened.
HarnessSession::PreparedSession withoutEngineSession(SessionRecord record)
{
    record.cliID.reset();
    return {std::move(record), unavailableSessionNote};
}

QFuture<HarnessSession::PreparedSession> readyPrepared(HarnessSession::PreparedSession prepared)
{
    return QtFuture::makeReadyFuture(std::move(prepared));
}

// From a home that holds the session: continued there when the home is a
// registered account's, else moved into the project's account first.
QFuture<HarnessSession::PreparedSession> prepareFromHome(SessionRecord record, const Project& project,
                                                         const std::optional<EngineSessionHomes::Resolved>& resolved)
{
    const HarnessProvider engine = record.engine;
    // A resolved home wins. The home written in the record's provenance is the second choice and
    // is not treated as registered, so a session found there has to be moved before it can
    // continue.
    std::optional<EngineSessionHome> source;
    if (resolved)
        source = EngineSessionHome {engine, resolved->home, resolved->profileID, resolved->name};
    else if (record.provenance && record.provenance->home)
        source = EngineSessionHome {engine, *record.provenance->home, record.provenance->profileID, std::nullopt};
    if (!source)
        return readyPrepared(withoutEngineSession(std::move(record)));
    // Relies on the caller: prepareArchivedSession returns early for a record without cliID, so
    // the value is present here.
    const QString cliID = *record.cliID;
    const EngineSessionHome target = EngineSessionHomes::home(engine, project.profileID(engine));
    const bool registered = resolved && resolved->isRegistered;
    // The pool task captures copies only, because it runs after this function and its reference
    // parameters may be gone. The continuation goes back to the application's thread.
    return receivedBy(QCoreApplication::instance(),
        QtConcurrent::run([engine, cliID, source = *source, target, registered]()
                                 -> std::pair<std::optional<DiscoveredSession>, bool> {
               // The result pairs the session found with whether it now lies in the target home. A
               // registered home is used where it is, so nothing is moved and the second value
               // stays false.
               const auto found = EngineSessionDiscovery::locate(engine, cliID, source, std::nullopt);
               if (!found || registered)
                   return {found, false};
               try {
                   EngineSessionTransfer::transfer({engine, cliID, source.path, target.path, found->cwd, true});
               } catch (const EngineSessionTransfer::Failure& failure) {
                   // Source and destination the same home: nothing had to move.
                   if (failure.kind() != EngineSessionTransfer::Failure::Kind::sameHome)
                       return {found, false};
               } catch (const std::exception&) {
                   // Found but not moved; the continuation turns this into history without a
                   // session.
                   return {found, false};
               }
               // A same-home failure also ends up here and so counts as moved.
               return {found, true};
           }))
        .then(QCoreApplication::instance(),
              [record, resolved, target, registered](const std::pair<std::optional<DiscoveredSession>, bool>& outcome) mutable {
                  const auto& [found, moved] = outcome;
                  // A registered home only needs the session found; any other also needs the move.
                  // Found with a failed transfer gives (found, false), and the record loses its
                  // cliID.
                  if (!found || (!registered && !moved))
                      return withoutEngineSession(std::move(record));
                  if (registered) {
                      // The provenance now names the home that was actually matched, so the
                      // takeover can pin the right account from it.
                      record.provenance = SessionProvenance {resolved->profileID, resolved->name, resolved->home, std::nullopt};
                      record.transcriptPath = found->transcript;
                      return HarnessSession::PreparedSession {std::move(record), std::nullopt};
                  }
                  record.provenance = SessionProvenance {target.profileID, target.profileName, target.path, std::nullopt};
                  // found still holds the path in the old home, so the transcript is located again
                  // in the target. If that fails only the path is dropped; the cliID stays and the
                  // session can still be resumed.
                  const auto again = EngineSessionDiscovery::locate(record.engine, *record.cliID, target, found->cwd);
                  record.transcriptPath = again ? std::optional(again->transcript) : std::nullopt;
                  return HarnessSession::PreparedSession {std::move(record), std::nullopt};
              });
}

} // namespace

QFuture<HarnessSession::PreparedSession> HarnessSession::prepareArchivedSession(SessionRecord record,
                                                                                const Project& project)
{
    if (!record.cliID) {
        // Nothing was ever unavailable of a conversation that never ran.
        const std::optional<QString> note = record.hasRun() ? std::optional(unavailableSessionNote) : std::nullopt;
        return readyPrepared({std::move(record), note});
    }
    const HarnessProvider engine = record.engine;
    const std::vector<EngineSessionHome> homes = EngineSessionHomes::current(engine);
    const std::optional<EngineSessionHomes::Resolved> resolved
        = EngineSessionHomes::resolve(record.provenance, engine, record.transcriptPath, homes);
    // A recorded home is enough even when it matches none of the current ones, since the session
    // may be moved out of it.
    if (resolved || (record.provenance && record.provenance->home))
        return prepareFromHome(std::move(record), project, resolved);
    // No home is known: the session counts where exactly one home holds it.
    const QString cliID = *record.cliID;
    const QString projectPath = project.path;
    // Each home means a look on disk, so the search runs on the pool with copies of all it needs.
    return receivedBy(QCoreApplication::instance(), QtConcurrent::run([engine, cliID, homes, projectPath] {
               std::vector<EngineSessionHome> holding;
               for (const EngineSessionHome& home : homes)
                   if (EngineSessionDiscovery::locate(engine, cliID, home, projectPath))
                       holding.push_back(home);
               return holding;
           }))
        .then(QCoreApplication::instance(),
              [record, project, engine, homes](const std::vector<EngineSessionHome>& holding) {
                  std::optional<EngineSessionHomes::Resolved> found;
                  // Exactly one holder identifies the account. With none or with two, found stays
                  // empty, and as the record names no home either, prepareFromHome opens the
                  // history only.
                  if (holding.size() == 1)
                      found = EngineSessionHomes::resolve(
                          SessionProvenance {holding.front().profileID, std::nullopt, holding.front().path, std::nullopt},
                          engine, std::nullopt, homes);
                  // This returns a future of its own; the unwrap below flattens the two, so the
                  // caller waits on one.
                  return prepareFromHome(record, project, found);
              })
        .unwrap();
}

// Clears what the previous session left in launch and profile state, so it belongs after stop()
// and before the new ids are set, as in resume and adopt.
void HarnessSession::takeOverSession(HarnessProvider engine, const std::optional<SessionProvenance>& provenance,
                                     const std::optional<QString>& transcriptPath)
{
    launchSelection.reset();
    profileState = SessionProfileSwitch::State {};
    launchingProfiles.clear();
    const QString key = toString(engine);
    if (transcriptPath)
        profileState.transcriptPaths = QMap<QString, QString> {{key, *transcriptPath}};
    // A session that lives in a registered account runs on that account.
    const auto home = EngineSessionHomes::resolve(provenance, engine, transcriptPath, EngineSessionHomes::current(engine));
    // An unregistered home pins nothing, and a registered one without a profile id leaves the
    // engine unpinned.
    if (home && home->isRegistered) {
        if (home->profileID)
            profileState.profiles.insert(key, *home->profileID);
        else
            profileState.profiles.remove(key);
    }
    clearEngineState();
}

// Just one of the two is written: the main role where this conversation may choose it, otherwise
// an override of its own.
void HarnessSession::takeRole(const ThreadRole& role)
{
    if (canChooseMainModel())
        setMainRole(role);
    else
        roleOverride = role;
}

void HarnessSession::resume(const QString& sessionID, const std::optional<SessionProvenance>& provenance,
                            const std::optional<QString>& transcriptPath)
{
    stop(true);
    takeOverSession(HarnessProvider::claude, provenance, transcriptPath);
    // A bare id brings no rows, so the old ones are removed rather than shown above a different
    // session.
    setItems({});
    // Raised while the ids and the role change and lowered before the pins are migrated; new id
    // changes belong between the two.
    restoringProfileState = true;
    setCodexThreadID(std::nullopt);
    setGeminiThreadID(std::nullopt);
    m_geminiResuming.reset();
    takeRole({HarnessProvider::claude, toString(m_model), {}});
    setClaudeSessionID(sessionID);
    restoringProfileState = false;
    migrateProfilePins(std::nullopt, std::nullopt);
    absorbTwins();
    persistSession();
    // Called after persisting, so a listener that reads the stored state finds the new session.
    if (m_onSessionChanged)
        m_onSessionChanged(sessionID);
}

void HarnessSession::adopt(const SessionRecord& record, std::vector<HarnessItem> transcript)
{
    // Archives the outgoing conversation while its rows are still in place; setItems below
    // replaces them.
    archiveSession(true);
    stop(true);
    takeOverSession(record.engine, record.provenance, record.transcriptPath);
    setItems(std::move(transcript));
    storedTitle = record.title;
    // All three ids are cleared before one is set, so no engine keeps an id from the earlier
    // session. A record without cliID leaves all three empty, which is the history-only case.
    setClaudeSessionID(std::nullopt);
    setCodexThreadID(std::nullopt);
    setGeminiThreadID(std::nullopt);
    takeRole({record.engine, record.model.value_or(QString()), {}});
    restoringProfileState = true;
    switch (record.engine) {
    case HarnessProvider::claude:
        setClaudeSessionID(record.cliID);
        break;
    case HarnessProvider::codex:
        setCodexThreadID(record.cliID);
        break;
    case HarnessProvider::gemini:
        setGeminiThreadID(record.cliID);
        break;
    }
    restoringProfileState = false;
    migrateProfilePins(std::nullopt, std::nullopt);
    setName(record.title);
    absorbTwins();
    archiveSession(false);
    // The adopted rows go through archiveSession first; only then are they exchanged for the form
    // the archive store hands back.
    setItems(SessionArchive::store(projectID, projectPath).lazyArchive(uuidText(id), m_items));
    m_archive.compaction = record.compaction;
    dropEarlier(0);
    persistSession();
    archiveSession(true);
    if (record.engine == HarnessProvider::claude && record.cliID && m_onSessionChanged)
        m_onSessionChanged(*record.cliID);
}

// Swaps the Claude session under the rows already shown. It does nothing during a turn, without an
// id or for the id already held, and leaves persisting to the caller.
void HarnessSession::resumeQuietly(const std::optional<QString>& sessionID)
{
    if (isRunning() || !sessionID || sessionID == m_claudeSessionID)
        return;
    restoringProfileState = true;
    setClaudeSessionID(sessionID);
    restoringProfileState = false;
    // The pinned profile and transcript path belonged to the previous id. Only Claude's entries
    // go; those of other engines stay.
    profileState.profiles.remove(QStringLiteral("claude"));
    if (profileState.transcriptPaths)
        profileState.transcriptPaths->remove(QStringLiteral("claude"));
    profileState.pendingSummary.reset();
    profileState.nativeRetry.reset();
    migrateProfilePins(std::nullopt, std::nullopt);
    absorbTwins();
}

void HarnessSession::restoreTranscript(std::vector<HarnessItem> rows)
{
    if (remoteLink) {
        // Rows the host confirmed are no longer pending; the rest follow its rows.
        std::vector<HarnessItem>& pending = remoteLink->pendingItems;
        // With p1 and p2 pending and host rows r1 and p1, p1 is dropped from pending and the
        // conversation shows r1, p1, p2.
        std::erase_if(pending, [&](const HarnessItem& waiting) {
            return std::any_of(rows.begin(), rows.end(), [&](const HarnessItem& row) { return row.id() == waiting.id(); });
        });
        // Copied, not moved, because unconfirmed rows must still be pending when the host's next
        // rows arrive.
        rows.insert(rows.end(), pending.begin(), pending.end());
        if (!sameRemoteRows(rows, m_items))
            setItems(std::move(rows));
        return;
    }
    // Stored rows go only into an idle, empty conversation, so a read that finishes late cannot
    // overwrite rows that came in meanwhile.
    if (isRunning() || !m_items.empty() || rows.empty())
        return;
    archiveSession(false);
    SessionArchive& archive = SessionArchive::store(projectID, projectPath);
    const QString key = uuidText(id);
    const auto assistant = std::find_if(rows.rbegin(), rows.rend(),
                                        [](const HarnessItem& row) { return row.kind() == HarnessItem::Kind::assistant; });
    // Judges by the last assistant row, even when other rows follow it. Without one the flag keeps
    // its value.
    if (assistant != rows.rend())
        m_isWedged = assistant->text().trimmed() == SessionCore::wedgedReply;
    if (const auto compaction = archive.compaction(key))
        m_archive.compaction = compaction;
    // With 120 archived rows and none loaded as earlier items there is more to fetch; once all 120
    // are loaded there is not.
    m_archive.hasMoreEarlier = qint64(m_archive.earlierItems.size()) < archive.archivedRowCount(key);
    // Must run before the rows are moved into the archive form on the next line.
    TurnEndSteps::settleCutOffTools(rows);
    setItems(archive.lazyArchive(key, std::move(rows)));
}

} // namespace mirovanti
