/*
 * Places the session's files in its storage folder and writes its state to two of them. record()
 * gathers configuration, members and engine counters into one value, and saveSnapshot() writes it
 * to record.json after the rows have gone to items.json. persistSession() wraps this for callers
 * in the middle of a turn, as it reports a failed save instead of throwing.
 */
#include "core/Session/HeadlessSession.h"

#include "core/Foundation/SupportFiles.h"
#include "core/Session/HeadlessSessionRecord.h"
#include "core/Session/SessionCore.h"

#include <QDir>

namespace mirovanti {

namespace {

// The folder and its files hold whole transcripts: the owner alone reads them.
constexpr int headlessFileMode = 0600;

} // namespace

QString HeadlessSession::recordPath() const
{
    return QDir(m_config.storage).filePath(QStringLiteral("record.json"));
}

QString HeadlessSession::itemsPath() const
{
    return QDir(m_config.storage).filePath(QStringLiteral("items.json"));
}

QString HeadlessSession::turnsPath() const
{
    return QDir(m_config.storage).filePath(QStringLiteral("turns.json"));
}

QString HeadlessSession::archivePath() const
{
    return QDir(m_config.storage).filePath(QStringLiteral("archived.jsonl"));
}

// The counters are 0 while no SessionCore exists. The client turn IDs come out of a set, so their
// order means nothing, and restoring puts them into a set again.
HeadlessRecord HeadlessSession::record() const
{
    HeadlessRecord record {
        .id = m_config.id,
        .projectID = m_config.projectID,
        .designID = m_config.designID,
        .parent = m_config.parentID,
        .kind = m_config.kind ? std::optional(toString(*m_config.kind)) : std::nullopt,
        .profile = m_config.profile,
        .profileHome = m_config.profileHome,
        .provider = toString(m_config.provider),
        .model = m_config.model,
        .effort = m_config.effort,
        .permission = m_config.permission,
        .title = title(),
        .name = m_config.name,
        .titleAttempted = m_titleAttempted,
        .automaticTitle = m_automaticTitle,
        .createdAt = m_createdAt,
        .claudeSessionID = m_claudeSessionID,
        .codexThreadID = m_codexThreadID,
        .geminiThreadID = m_geminiThreadID,
        .clientTurnIDs = std::vector<QUuid>(m_seenClientTurns.begin(), m_seenClientTurns.end()),
        .report = m_latestWorkerReport,
        .closed = m_isClosed,
        .counter = m_core ? m_core->counter : 0,
        .codexTurn = m_core ? m_core->codexTurn : 0,
        .geminiTurn = m_core ? m_core->geminiTurn : 0,
        .pendingHandoffSummary = m_pendingHandoffSummary,
        .handoffRetry = m_handoffRetry,
        .archivedRows = m_archivedRows,
        .archivedLastID = m_archivedLastID,
        .compaction = m_compaction,
    };
    // Only questions answered as a turn are stored, so the others are gone after a restore.
    for (const UserQuestionRequest& question : m_userQuestions)
        if (question.answersAsTurn)
            record.questions.emplace_back(question);
    return record;
}

void HeadlessSession::saveSnapshot()
{
    if (!makePrivateFolder(m_config.storage))
        throw Error(QStringLiteral("Could not create the session folder %1.").arg(m_config.storage));
    Json rows = Json::array();
    for (const HarnessItem& item : m_items)
        rows.push_back(HeadlessStoredItem::toJson(item));
    // The two writes are separate, so items.json can be newer than record.json when the second one
    // fails. restore() copes by taking the larger counter: with 7 in the record and 9 demanded by
    // the rows, it goes on from 9.
    writeSupportFile(itemsPath(), dumpJson(rows), headlessFileMode);
    writeSupportFile(recordPath(), dumpJson(record().toJson()), headlessFileMode);
}

void HeadlessSession::persistSession()
{
    try {
        saveSnapshot();
    } catch (const std::exception& error) {
        // The exception stops here, so callers carry on even though the files were not brought up
        // to date.
        engineFailure(error);
    }
}

} // namespace mirovanti
