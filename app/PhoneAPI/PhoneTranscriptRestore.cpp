/*
 * Transcript rows are found again for a conversation from two sources: the engine's own log where
 * it is local, and the project's session archive. A short tail is read directly, while a full load
 * is asynchronous and goes back to the archive when the log gives nothing. A restore starts such a
 * load for an empty, idle conversation, marks it as restoring meanwhile, and puts the rows in only
 * if nothing relevant changed. Lookups go by the engine's session id, so a conversation without
 * one yields no rows.
 */
#include "app/PhoneAPI/PhoneTranscriptRestore.h"

#include "app/Harness/Phone/HarnessBridge.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Threads/ThreadTranscriptFill.h"
#include "app/Models/Project.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Phone/PhoneTranscriptTail.h"
#include "core/Sessions/SessionArchive.h"
#include "core/Trajectory/ClaudeSessionIndex.h"
#include "core/Trajectory/TrajectoryParser.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>

namespace mirovanti::PhoneAPI {

namespace {

// The engine session a restore was last started for: at most one per
// conversation and session for the run.
QHash<QUuid, QString>& itemRestoreTried()
{
    static QHash<QUuid, QString> tried;
    return tried;
}

QFuture<std::vector<HarnessItem>> fromArchive(HarnessSession& conversation, const Project& project, const QString& id,
    bool waited)
{
    SessionArchive& archive = SessionArchive::store(project.id, project.path);
    const std::optional<SessionRecord> record = archivedRecord(conversation, id, archive);
    if (!record) {
        const QFuture<void> refresh = archive.refreshTask();
        // An archive still refreshing may be about to gain the record, so it is waited for once.
        // The second pass comes in with the waited flag set and ends here, which bounds the
        // recursion.
        if (waited || !refresh.isValid() || refresh.isFinished())
            return QtFuture::makeReadyFuture(std::vector<HarnessItem>());
        const QUuid conversationID = conversation.id;
        return receivedBy(qApp, QFuture<void>(refresh))
            .then(qApp, [conversationID, project, id] {
                // The conversation is looked up again by id after the wait, since the reference
                // from before it may no longer be valid.
                HarnessSession* again = HarnessSession::thread(conversationID, project.id);
                return again ? fromArchive(*again, project, id, true)
                             : QtFuture::makeReadyFuture(std::vector<HarnessItem>());
            })
            .unwrap();
    }
    // The saved copy, else the engine's transcript, kept as the copy.
    return archive.transcript(*record);
}

} // namespace

std::optional<QString> cliID(const HarnessSession& conversation)
{
    switch (conversation.provider()) {
    case HarnessProvider::claude:
        return conversation.claudeSessionID();
    case HarnessProvider::codex:
        return conversation.codexThreadID();
    case HarnessProvider::gemini:
        return conversation.geminiThreadID();
    }
    return std::nullopt;
}

std::optional<SessionRecord> archivedRecord(const HarnessSession& conversation, const QString& cliID,
    const SessionArchive& archive)
{
    // Records with neither a copy nor a transcript path are skipped, so an empty one cannot hide a
    // usable one later in the list.
    const auto hasTranscript = [](const SessionRecord& record) { return record.hasCopy || record.transcriptPath; };
    for (const SessionRecord& record : archive.records())
        if (record.engine == conversation.provider() && record.cliID == cliID && hasTranscript(record))
            return record;
    // The second pass drops the engine test and matches the record kept under the conversation's
    // own id, still for the same engine session.
    const QString ownID = uuidText(conversation.id);
    for (const SessionRecord& record : archive.records())
        if (record.id == ownID && record.cliID == cliID && hasTranscript(record))
            return record;
    return std::nullopt;
}

std::vector<HarnessItem> tailItems(const HarnessSession& conversation, const Project& project, int limit)
{
    const std::optional<QString> id = cliID(conversation);
    if (!id)
        return {};
    // A server project's logs are on the host: a file here at its path is another one.
    if (conversation.provider() == HarnessProvider::claude && !project.hostID)
        if (const auto log = PhoneTranscriptTail::claudeLog(project.path, *id)) {
            // An empty tail is not final: the archive below is tried next.
            std::vector<HarnessItem> rows = PhoneTranscriptTail::claude(log->path, limit);
            if (!rows.empty())
                return rows;
        }
    SessionArchive& archive = SessionArchive::store(project.id, project.path);
    const std::optional<SessionRecord> record = archivedRecord(conversation, *id, archive);
    if (!record)
        return {};
    return archive.tailTranscript(record->id, limit);
}

std::optional<HomeTranscript> loadHomeTranscript(const QString& folder, const std::optional<QString>& wanted)
{
    const std::vector<ClaudeSessionLog> logs = ClaudeSessionIndex::sessions(folder);
    const ClaudeSessionLog* chosen = nullptr;
    for (const ClaudeSessionLog& log : logs) {
        // With an id wanted, only that log will do, and there is no fallback to another. Without
        // one the newest wins, and the strict comparison keeps the earlier of two equals: times
        // 10, 30, 30 choose the second log.
        if (wanted ? log.id == *wanted : (!chosen || log.modified > chosen->modified))
            chosen = &log;
        if (wanted && chosen)
            break;
    }
    if (!chosen)
        return std::nullopt;
    return HomeTranscript { chosen->id, TrajectoryParser::parse(chosen->url, {}).events };
}

// True means a restore is under way, whether started by this call or an earlier one; false means
// none was needed or possible.
bool restoreItemsIfNeeded(HarnessSession& conversation, const Project& project, const TranscriptLoader& load)
{
    HarnessBridge& bridge = HarnessBridge::shared();
    if (bridge.restoring(conversation.id))
        return true;
    if (!conversation.items().empty() || conversation.isBusy() || conversation.isRunning())
        return false;
    const std::optional<QString> id = cliID(conversation);
    if (!id || itemRestoreTried().value(conversation.id) == *id)
        return false;
    // Noted before the load starts, so a load that brings nothing is not repeated at the next
    // call. A changed session id gets its own attempt.
    itemRestoreTried().insert(conversation.id, *id);
    const HarnessProvider engine = conversation.provider();
    const QUuid conversationID = conversation.id;
    const QPointer<HarnessSession> restoring = &conversation;
    bridge.setRestoring(conversationID, true);
    receivedBy(qApp, load(conversation, project)).then(qApp, [restoring, conversationID, project, id = *id, engine](
                                               std::vector<HarnessItem> rows) {
        // Cleared ahead of the early return, so a conversation destroyed during the load does not
        // stay marked as restoring.
        HarnessBridge::shared().setRestoring(conversationID, false);
        if (!restoring)
            return;
        // Only this very conversation, still empty, idle and on the same session, takes them.
        if (HarnessSession::thread(conversationID, project.id) == restoring && !rows.empty()
            && restoring->items().empty() && !restoring->isBusy() && cliID(*restoring) == id
            && restoring->provider() == engine) {
            restoring->restoreTranscript(rows);
            // The copy is saved under the conversation's own id, the one the second pass of the
            // record lookup compares.
            SessionArchive::store(project.id, project.path).saveCopy(uuidText(conversationID), rows);
        }
        // The phone learns the new count, or that the load ended.
        HarnessBridge::shared().publish(*restoring, project);
    });
    return true;
}

QFuture<std::vector<HarnessItem>> loadTranscript(HarnessSession& conversation, const Project& project)
{
    const std::optional<QString> id = cliID(conversation);
    if (!id)
        return QtFuture::makeReadyFuture(std::vector<HarnessItem>());
    // Other engines, and projects on a host, skip the local log and go straight to the archive.
    if (conversation.provider() != HarnessProvider::claude || project.hostID)
        return fromArchive(conversation, project, *id, false);
    const QUuid conversationID = conversation.id;
    return receivedBy(qApp, ThreadTranscriptFill::read(*id, project.path))
        .then(qApp, [conversationID, project, id = *id](std::vector<HarnessItem> rows) {
            HarnessSession* again = HarnessSession::thread(conversationID, project.id);
            // Rows that were read are final, and a conversation that is gone ends with whatever
            // was read. Only an empty read for a conversation still there goes on to the archive,
            // which may yet wait for its refresh.
            if (!rows.empty() || !again)
                return QtFuture::makeReadyFuture(std::move(rows));
            return fromArchive(*again, project, id, false);
        })
        .unwrap();
}

} // namespace mirovanti::PhoneAPI
