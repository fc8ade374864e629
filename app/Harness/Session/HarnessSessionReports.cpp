// A worker thread's end-of-turn report on its way to the thread that opened
// it: saved in full as a file, announced in the opener's queue once per
// turn, with a warning when the worker keeps failing for the same reason.

#include "app/Harness/Session/HarnessSession.h"

#include "core/Agent/BuildJob.h"
#include "core/Session/TurnEndSteps.h"

namespace mirovanti {

namespace {

// Brings a worker's latest turn result to the thread that owns it. deliverToOpener saves the
// report as a file, picks the wording by who opened the thread and how its workspace is set up,
// and puts one message in the owner's queue. A turn id is recorded only once the queue has
// accepted the message, so an attempt that fails can be repeated by a later call. The failure
// count and the told flag live on the worker between turns and shape later messages.
const QString reportIntegrationRules = QStringLiteral(
    "\nIf integration conflicts, inspect both versions and reconcile the intended change in your target checkout,\n"
    "preserving unrelated edits; alternatively have the worker revise its change. Run the relevant tests again.\n"
    "After a manual reconciliation, do not reapply the same patch. Do not report completion until the target\n"
    "contains the validated result. There is no user Apply button: handle integration and routine repairs yourself.\n"
    "Never discard unsaved editor changes or force-overwrite a conflict. Escalate only a genuine missing decision\n"
    "or unavailable access, not a request for the person to click Apply.");

} // namespace

void HarnessSession::deliverToOpener()
{
    HarnessSession* opener = integrationOwner();
    if (!opener || !m_latestWorkerReport || isClosed)
        return;
    // Works on a copy, so the report stays the same even if one of the calls below replaces the
    // latest one.
    const EngineWorkerReport report = *m_latestWorkerReport;
    // A turn already integrated or announced is not sent again. A cancelled turn is not announced
    // either and leaves the failure count as it was.
    if (integratedWorkerTurn == report.turnID || deliveredWorkerTurns.contains(report.turnID)
        || report.status == EngineWorkerReport::Status::cancelled)
        return;

    // Counted before the save, so a report whose save fails still counts.
    if (report.status == EngineWorkerReport::Status::failed) {
        // Only the same summary in a row adds up: failures A, A, B count 1, 2, 1. Any other status
        // that gets this far ends the run.
        if (repeatedFailure && repeatedFailure->reason == report.summary)
            ++repeatedFailure->count;
        else
            repeatedFailure = RepeatedFailure {report.summary, 1};
    } else {
        repeatedFailure.reset();
    }

    QString path;
    try {
        path = engineContext().artifact(QString::fromUtf8(dumpJson(report.toJson())), QStringLiteral("json"));
    } catch (const std::exception& error) {
        // The owner learns of the failure through its context, and the turn stays unrecorded.
        opener->pendingContext << QStringLiteral("Could not save worker report: ") + QString::fromUtf8(error.what());
        return;
    }

    const QString status = toString(report.status);
    const QString identifier = uuidText(id);
    // The card shows the result; what only the engine is to act on goes in a
    // block the card leaves out, which the worker's own words cannot open.
    QString summary = report.summary;
    // Has to happen before the headline is built from the summary. The match ignores case, so a
    // differently capitalised opening is replaced too.
    summary.replace(QStringLiteral("<worker-guidance"), QStringLiteral("&lt;worker-guidance"), Qt::CaseInsensitive);
    // Blank text gives an empty string, so a worker without workspace notes adds no empty block.
    const auto forEngine = [](const QString& text) {
        return text.trimmed().isEmpty()
            ? QString()
            : QStringLiteral("\n<worker-guidance>\n") + text.trimmed() + QStringLiteral("\n</worker-guidance>");
    };
    QString headline = QStringLiteral("Worker result: ") + status + QStringLiteral(". ") + summary
        + QStringLiteral("\nFull structured report: ") + path;
    // The first failure passes without a warning; the second with the same reason adds it.
    if (repeatedFailure && repeatedFailure->count >= 2)
        headline += forEngine(QStringLiteral("This worker has now failed ") + QString::number(repeatedFailure->count)
            + QStringLiteral(" times in a row for the same reason. Do not send it the same request again — it will "
                             "fail the same way. Tell the person the reason above, or start the work as a new thread "
                             "on a different engine."));

    BuildJobs& jobs = BuildJobs::shared();
    // Reloaded first, so that the activity used for the interim message reflects the current jobs.
    jobs.reload();
    const std::optional<QString> interim = report.interimMessage(threadActivity(jobs.jobs()), path);
    QString body;
    // The first match wins. Once an opener has been told, later turns get this short form, even
    // when an interim message exists. A thread the person opened has no openedBy, so it never
    // takes this branch.
    if (toldOpener && openedBy) {
        body = QStringLiteral("Worker result: ") + status + QStringLiteral(".\nFull structured report: ") + path
            + forEngine(workerWorkspaceResult());
    } else if (interim) {
        body = *interim;
    } else if (!openedBy) {
        body = headline
            + forEngine(QStringLiteral("The person opened this thread themselves, not you. Mention what it found if it "
                                       "bears on your work, but do not close it, and do not integrate its changes "
                                       "unless the person asks you to."));
    } else if (m_workspaceMode == WorkerWorkspaceMode::shared) {
        body = headline
            + forEngine(QStringLiteral("You own this worker's result. Inspect `agent read ") + identifier
                        + QStringLiteral("` and its checks.\nResolve failed checks and outstanding questions or send a "
                                         "precise follow-up.\n")
                        + workerWorkspaceResult());
    } else {
        // The one branch that adds the integration rules; a worker in shared mode gets only its
        // workspace notes.
        body = headline
            + forEngine(QStringLiteral("You own this worker's result. Inspect `agent read ") + identifier
                        + QStringLiteral("` and the report.\nResolve failed checks and outstanding questions yourself, "
                                         "or send the worker a precise follow-up.\n")
                        + workerWorkspaceResult() + reportIntegrationRules);
    }

    // If the queue refuses the message, nothing below runs and the turn still counts as
    // undelivered.
    if (!opener->enqueueTurn(
            TurnEndSteps::threadMessage(QStringLiteral("worker-completion"), id, body.trimmed(), title()), true,
            std::nullopt, std::nullopt, false))
        return;
    deliveredWorkerTurns.insert(report.turnID);
    // Switches this worker's later reports to the short form above.
    toldOpener = true;
}

} // namespace mirovanti
