/*
 * Rebuilds a headless session from the files in its storage folder and gets its queue running
 * again. restore() decodes the record, the rows and the turns first, then lets lazyRestore() move
 * older rows into the archive, and only then installs the results in the session's members.
 * apply() copies the stored record over the configuration and state, after which the row counter
 * is raised to what the rows demand. A file that cannot be read or decoded ends the restore with
 * an error naming it, while trouble with the archive just leaves more rows live.
 */
#include "core/Session/HeadlessSession.h"

#include "core/Brisenta/BrisentaError.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Harness/CompactionPolicy.h"
#include "core/Session/HeadlessSessionRecord.h"
#include "core/Session/SessionCore.h"

#include <QFile>
#include <algorithm>

namespace mirovanti {

namespace {

QString headlessArchiveRowID(const TranscriptArchiveRow& row)
{
    return row.id;
}

// The decoded file, or none when it does not exist. A file that exists but
// cannot be read or decoded throws and is left as it is.
std::optional<Json> headlessStoredJson(const QString& path)
{
    if (!QFile::exists(path))
        return std::nullopt;
    const StoredRead read = readStoredFile(path, largeSupportFileLimit);
    if (!read.bytes)
        throw Error(QStringLiteral("%1 could not be read: %2").arg(path, read.why));
    try {
        return parseJson(*read.bytes);
    } catch (const DecodeError& error) {
        throw Error(QStringLiteral("%1 could not be read: %2").arg(path, error.description()));
    }
}

Error headlessReadError(const QString& path, const DecodeError& error)
{
    const QString at = error.codingPath().isEmpty() ? QString() : QStringLiteral(" (at %1)").arg(error.pathText());
    return Error(QStringLiteral("%1 could not be read: %2%3").arg(path, error.description(), at));
}

template <typename Decode>
auto headlessDecoded(const QString& path, const Json& json, Decode decode)
{
    // Turns a DecodeError into an Error that names the file; other exceptions pass through
    // unchanged.
    try {
        return decode(JsonDecoder(json));
    } catch (const DecodeError& error) {
        throw headlessReadError(path, error);
    }
}

} // namespace

void HeadlessSession::restore()
{
    if (m_processID || m_isBusy)
        throw BrisentaError(QStringLiteral("Cannot restore a running session."));

    // Everything is read and checked before anything in the folder changes, so
    // a folder that does not decode is left exactly as it was.
    std::optional<HeadlessRecord> record;
    if (const std::optional<Json> json = headlessStoredJson(recordPath()))
        record = headlessDecoded(recordPath(), *json, [](const JsonDecoder& d) { return HeadlessRecord::fromJson(d); });
    // A missing record passes, so a new folder starts from the configuration alone; a record of
    // another session, project, provider or design stops the restore.
    if (record
        && (record->id != m_config.id || record->projectID != m_config.projectID
            || record->provider != toString(m_config.provider) || record->designID != m_config.designID))
        throw BrisentaError(QStringLiteral("Stored session identity or provider does not match its configuration."));

    std::vector<HarnessItem> rows;
    if (const std::optional<Json> json = headlessStoredJson(itemsPath()))
        rows = headlessDecoded(itemsPath(), *json, [](const JsonDecoder& d) {
            if (!d.json().is_array())
                d.typeMismatch("Array");
            std::vector<HarnessItem> items;
            items.reserve(d.json().size());
            for (std::size_t i = 0; i < d.json().size(); ++i)
                items.push_back(HeadlessStoredItem::item(d.element(i)));
            return items;
        });

    std::vector<EngineTurn> storedTurns;
    if (const std::optional<Json> json = headlessStoredJson(turnsPath()))
        storedTurns = headlessDecoded(turnsPath(), *json,
                                      [](const JsonDecoder& d) { return d.decode<std::vector<EngineTurn>>(); });

    std::vector<UserQuestionRequest> questions;
    // request() can throw DecodeError too, so the questions are converted now, before the archive
    // or the journal is touched.
    if (record)
        try {
            for (const HeadlessStoredQuestion& stored : record->questions)
                questions.push_back(stored.request());
        } catch (const DecodeError& error) {
            throw headlessReadError(recordPath(), error);
        }

    LazyRestore kept = lazyRestore(std::move(rows), archivePath(), record ? record->archivedRows : 0,
                                   record ? record->archivedLastID : std::nullopt);

    auto journal = std::make_unique<EngineTurnQueue>(turnsPath());
    // A turn being prepared when the program stopped may have reached the engine.
    for (const EngineTurn& turn : storedTurns)
        if (turn.state == EngineTurn::State::preparing)
            journal->transition(turn.id, EngineTurn::State::uncertain);

    setItems(std::move(kept.items));
    // These come from lazyRestore(), not from the record, since the archive may have been
    // recounted or extended; apply() leaves them alone.
    m_archivedRows = kept.archivedRows;
    m_archivedLastID = kept.lastID;
    m_journal = std::move(journal);

    if (record)
        apply(*record, std::move(questions));
    SessionCore& sessionCore = core();
    // Must follow apply(), which overwrites the counter with the stored one. With a stored counter
    // of 12, a floor of 9 from the moved rows and 15 from the live rows, it becomes 15.
    sessionCore.counter = std::max({sessionCore.counter, kept.counterFloor, RowIDFloor::of(m_items).counter});

    setEnginePhase(m_journal->uncertain().empty() ? SessionEnginePhase::idle : SessionEnginePhase::failed);
    // The queue takes no turn while one is uncertain: the owner resolves it first.
    scheduleDrain();
}

void HeadlessSession::apply(const HeadlessRecord& record, std::vector<UserQuestionRequest> questions)
{
    m_config.model = record.model;
    m_config.effort = record.effort;
    // A record without a name keeps the name given by the configuration.
    if (record.name)
        m_config.name = record.name;
    m_titleAttempted = record.titleAttempted;
    m_automaticTitle = record.automaticTitle;
    m_createdAt = record.createdAt;
    m_storedTitle = record.title;
    setClaudeSessionID(record.claudeSessionID);
    setCodexThreadID(record.codexThreadID);
    setGeminiThreadID(record.geminiThreadID);
    m_pendingHandoffSummary = record.pendingHandoffSummary;
    m_handoffRetry = record.handoffRetry;
    m_seenClientTurns = QSet<QUuid>(record.clientTurnIDs.begin(), record.clientTurnIDs.end());
    setLatestWorkerReport(record.report);
    m_isClosed = record.closed;
    SessionCore& sessionCore = core();
    sessionCore.counter = record.counter;
    sessionCore.codexTurn = record.codexTurn;
    sessionCore.geminiTurn = record.geminiTurn;
    setUserQuestions(std::move(questions));
    m_compaction = record.compaction;
}

// Squares the rows with the archive, then moves the oldest ones out of memory. The result is
// returned rather than installed; when the archive cannot be read or extended, the rows concerned
// stay in the live list.
HeadlessSession::LazyRestore HeadlessSession::lazyRestore(std::vector<HarnessItem> items, const QString& archive,
                                                          qint64 archivedRows,
                                                          const std::optional<QString>& archivedLastID)
{
    LazyRestore kept {.archivedRows = archivedRows, .lastID = archivedLastID};
    try {
        const std::optional<QString> newest =
            TranscriptArchiveFile::lastID<TranscriptArchiveRow>(archive, headlessArchiveRowID);
        if (newest) {
            // The stored count is used only when the record and the archive agree on the last row;
            // otherwise the rows are counted again.
            if (!archivedLastID || *archivedLastID != *newest || archivedRows == 0)
                kept.archivedRows = TranscriptArchiveFile::count(archive);
            kept.lastID = newest;
            // Rows already archived (a compaction whose items.json was not saved) leave.
            const auto archived = std::find_if(items.begin(), items.end(),
                                               [&](const HarnessItem& row) { return row.id() == *newest; });
            // With rows a, b, c, d and an archive ending in b, only c and d stay live.
            if (archived != items.end())
                items.erase(items.begin(), archived + 1);
        } else if (archivedLastID) {
            kept.archivedRows = TranscriptArchiveFile::count(archive);
            kept.lastID.reset();
        }
    } catch (const std::exception&) {
        // Drops whatever was changed halfway and goes back to the recorded values, with no attempt
        // to append to an archive that could not be read.
        kept = {.archivedRows = archivedRows, .lastID = archivedLastID};
        kept.items = std::move(items);
        return kept;
    }

    const std::optional<std::size_t> boundary = CompactionPolicy::restoreBoundary(items, restoreRootRows, restoreBytes);
    // A boundary of 0 moves nothing; above 0, the moved list below has at least one row, so back()
    // is valid.
    if (boundary && *boundary > 0) {
        const auto cut = items.begin() + qsizetype(*boundary);
        std::vector<TranscriptArchiveRow> moving;
        moving.reserve(*boundary);
        for (auto row = items.begin(); row != cut; ++row)
            moving.emplace_back(*row);
        try {
            const int written = TranscriptArchiveFile::append(moving, archive, headlessArchiveRowID);
            const std::vector<HarnessItem> moved(items.begin(), cut);
            kept.archivedRows += written;
            kept.lastID = moved.back().id();
            // The moved rows will not be in m_items, so their counter floor has to be carried back
            // to restore() separately.
            kept.counterFloor = RowIDFloor::of(moved).counter;
            // The rows leave memory only after the append has succeeded. items.json still holds
            // them until the next save, and if that never comes, the next restore drops them by
            // the archive's last ID.
            items.erase(items.begin(), cut);
        } catch (const std::exception&) {
            // The rows stay live; the archive was cut back to its former length.
        }
    }
    kept.items = std::move(items);
    return kept;
}

} // namespace mirovanti
