#include "app/PhoneAPI/PhoneStatusSummary.h"

#include "app/Harness/Session/HarnessSession.h"
#include "app/Models/Project.h"
#include "app/Store/ProjectStore.h"

namespace mirovanti::PhoneStatus {

namespace {

Entry entry(const HarnessSession& conversation)
{
    Entry made;
    made.conversation = uuidText(conversation.id);
    made.title = conversation.title();
    if (conversation.kind)
        made.kind = toString(*conversation.kind);
    made.engine = toString(conversation.provider());
    made.busy = conversation.isBusy();
    made.activity = conversation.activity();
    made.turns = conversation.turnCount();
    if (const std::optional<EngineWorkerReport>& report = conversation.latestWorkerReport()) {
        made.reportStatus = toString(report->status);
        made.reportSummary = report->status == EngineWorkerReport::Status::blocked && report->unresolvedQuestion
            ? *report->unresolvedQuestion
            : report->summary;
    }
    made.question = conversation.question();
    const std::vector<UserQuestionRequest>& asked = conversation.userQuestions();
    if (!asked.empty() && !asked.front().questions.empty())
        made.pendingQuestion = asked.front().questions.front().question;
    made.lastUserMessageAt = conversation.lastUserMessageAt;
    made.lastTurnEndedAt = conversation.lastTurnEndedAt;
    return made;
}

} // namespace

std::vector<Entry> entries(const Project& project)
{
    std::vector<Entry> made;
    for (const HarnessSession* conversation : HarnessSession::conversations(project.id))
        made.push_back(entry(*conversation));
    return made;
}

Json summary(const std::optional<QString>& filter)
{
    Json projects = Json::array();
    if (const ProjectStore* store = ProjectStore::current())
        for (const Project& project : store->projects()) {
            if (filter && project.name != *filter && uuidText(project.id) != *filter)
                continue;
            const std::vector<Entry> found = entries(project);
            const Classified classified = classify(found);
            const std::optional<QDateTime> last = lastActivity(found);
            if (classified.isEmpty() && !last)
                continue;
            projects.push_back({ { "id", uuidText(project.id).toStdString() }, { "name", project.name.toStdString() },
                { "lastActivity", last ? Json(unixSeconds(*last)) : Json(nullptr) },
                { "working", Json(classified.working) }, { "finished", Json(classified.finished) },
                { "questions", Json(classified.questions) } });
        }
    return { { "generated", QDateTime::currentSecsSinceEpoch() }, { "projects", std::move(projects) } };
}

} // namespace mirovanti::PhoneStatus
