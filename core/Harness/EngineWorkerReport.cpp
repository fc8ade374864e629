/*
 * Converts a worker's report to and from JSON and words the note its opener gets when a turn ends
 * early. toJson and fromJson must agree on the key names, and the two optional fields are simply
 * left out when empty.
 */
#include "core/Harness/EngineWorkerReport.h"

namespace mirovanti {

Json EngineWorkerReport::Check::toJson() const
{
    return {{"command", command.toStdString()}, {"succeeded", succeeded}};
}

EngineWorkerReport::Check EngineWorkerReport::Check::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return {keyed.decode<QString>("command"), keyed.decode<bool>("succeeded")};
}

Json EngineWorkerReport::toJson() const
{
    Json json = Json::object();
    json["turnID"] = turnID;
    json["threadID"] = threadID;
    json["status"] = status;
    json["summary"] = summary;
    json["fullResponse"] = fullResponse;
    json["changedFiles"] = changedFiles;
    json["checks"] = checks;
    putIfPresent(json, "unresolvedQuestion", unresolvedQuestion);
    putIfPresent(json, "workspace", workspace);
    return json;
}

// A missing required key or an unknown status fails the whole report rather than leaving a default
// in place.
EngineWorkerReport EngineWorkerReport::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    EngineWorkerReport report;
    report.turnID = keyed.decode<QUuid>("turnID");
    report.threadID = keyed.decode<QUuid>("threadID");
    report.status = keyed.decode<Status>("status");
    report.summary = keyed.decode<QString>("summary");
    report.fullResponse = keyed.decode<QString>("fullResponse");
    for (const QString& file : keyed.decode<std::vector<QString>>("changedFiles"))
        report.changedFiles << file;
    report.checks = keyed.decode<std::vector<Check>>("checks");
    report.unresolvedQuestion = keyed.decodeIfPresent<QString>("unresolvedQuestion");
    report.workspace = keyed.decodeIfPresent<QString>("workspace");
    return report;
}

std::optional<QString> EngineWorkerReport::interimMessage(const ThreadActivity& activity,
                                                          const QString& artifact) const
{
    if (!activity.isInterim())
        return std::nullopt;
    const QString thread = uuidText(threadID);
    // The report's location sits on a line of its own starting "Full structured report: ".
    // HarnessItem::makeThreadMessage removes lines by that exact prefix for messages from
    // "worker-completion", so the two wordings have to change together.
    QString message = QStringLiteral("Worker turn ended: ") + activity.waitingDescription() + QStringLiteral(". ")
                      + summary + QStringLiteral("\nFull structured report: ") + artifact
                      + QStringLiteral("\nThis is an interim turn, not a finished result. Check `agent list` and "
                                       "`agent read ")
                      + thread + QStringLiteral("` for progress.");
    // The question is added to the interim note, not sent instead of it, so the opener still gets
    // the summary and the report's location.
    if (activity.state == ThreadActivity::State::waitingOnYou)
        message += QStringLiteral("\nIt stopped on a question: answer it with `agent say ") + thread
                   + QStringLiteral("` if it is yours to answer, otherwise take it to the person.");
    return message;
}

} // namespace mirovanti
