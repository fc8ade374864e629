#pragma once

// The steps and texts that settle the end of a turn, shared by every owner of
// a conversation (the application's conversation and the headless session),
// so each rule and each note exists once.

#include "core/Harness/EngineTurnQueue.h"
#include "core/Harness/EngineTurnRecord.h"
#include "core/Harness/EngineWorkerReport.h"
#include "core/Harness/HarnessItem.h"
#include "core/Harness/HarnessProvider.h"
#include "core/Harness/ThreadOptions.h"
#include "core/Session/SessionOutcomes.h"

namespace mirovanti::TurnEndSteps {

// A cancelled turn that had already produced reply text gets this note.
QString interruptedNote();
// An interrupt that timed out cut the process off.
QString stopNote();
// The one note of a turn the person stopped in the app's conversation.
QString stoppedNote();
// The note of a turn that a quit ended.
QString cutOffNote();
// A stopped tool call's result: what it had printed, then that it stopped.
QString stoppedToolResult(const QString& printed);
// A tool call the person's stop ended: done, its result's last line "Stopped".
bool isStoppedTool(const HarnessItem& row);
// Settles the tool calls still pending in rows read back from disk: nothing
// runs them any more (a quit or a crash cut their turn off), so each ends as a
// failed call that reads "Interrupted" after what it had printed.
void settleCutOffTools(std::vector<HarnessItem>& rows);
// A resumed turn whose engine could not be reached.
QString unreachableNote(HarnessProvider provider);
// The engine session to resume was gone.
QString historyLostNote(HarnessProvider provider);
// The id of a question read from the end of a turn's reply.
QString textQuestionID(const QUuid& turnID);

// A message from another thread, in the block that names its sender; the
// sender's name is escaped and the body cannot end the block early. The body
// is taken as given.
// A name, when given, is what the person's card shows for the sender.
QString threadMessage(const QString& from, const QUuid& thread, const QString& body, const QString& name = {});
// How many messages of other threads a conversation of this kind takes
// since the person last spoke.
int peerLimit(const std::optional<ThreadKind>& kind);

// The closed question at the end of the last reply of the rows: its last
// non-blank line when it ends in "?" and is longer than 12 characters,
// without bold markers and backticks.
std::optional<QString> question(const std::vector<HarnessItem>& rows);
// Why a turn failed: "Reason: " and the last three distinct error notes, else
// the startup error; "No error output was captured." without either.
QString failureReason(const std::vector<HarnessItem>& rows, const std::optional<QString>& startupError);
// The wording of a failure note, remembering its kind (a generic failure
// does not replace an earlier kind).
QString failureNote(const QString& message, std::optional<qint64> code,
                    std::optional<SessionFailureKind::Kind>& kind);

// The report's status for a turn's outcome.
EngineWorkerReport::Status reportStatus(EngineTurn::State outcome, bool unresolvedQuestion);
// The recorded changed files and the paths of the rows' edit tool calls.
QStringList changedFiles(const EngineTurnRecord& record, const std::vector<HarnessItem>& rows);
// The recorded checks, else one per finished "Bash" row.
std::vector<EngineWorkerReport::Check> checks(const EngineTurnRecord& record, const std::vector<HarnessItem>& rows);
// Sorted, each once.
QStringList sortedUnique(QStringList files);

} // namespace mirovanti::TurnEndSteps
