/*
 * Shapes task plans into JSON for the phone and works out which transcript rows a page request
 * covers. The payload functions nest: tasksPayload walks the phases and calls taskPayload for each
 * task, which turns the task's string lists into arrays. pageWindow copies no rows; it gives
 * half-open index bounds that hold only for the vector passed in. The route set is the one thing
 * kept between calls.
 */
#include "core/Phone/PhoneWire.h"

#include "core/Harness/HarnessItem.h"
#include "core/Phone/PhoneRequest.h"
#include "core/Tasks/TaskModel.h"

namespace mirovanti::PhoneWire {

namespace {

constexpr qint64 defaultPageRows = 40;

std::optional<qsizetype> rowPosition(const std::vector<HarnessItem>& rows, const QString& id)
{
    // A plain scan from index 0; with a repeated id the lowest index wins.
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].id() == id)
            return qsizetype(i);
    return std::nullopt;
}

Json texts(const QStringList& list)
{
    Json array = Json::array();
    for (const QString& text : list)
        array.push_back(text.toStdString());
    return array;
}

} // namespace

const QSet<QString>& macOnlyPaths()
{
    // Built on the first call and shared afterwards, so the returned reference stays valid while
    // the program runs.
    static const QSet<QString> paths {
        "system",
        "system/builds",
        "sessions",
        "session/open",
        "session/resume",
        "session/send",
        "session/screen",
        "session/stop",
        "session/watch",
        "transcripts",
        "harnesses",
        "harness/open",
        "agents",
        "agents/library",
        "agent/open",
        "agent/messages",
        "agent/send",
        "agent/stop",
        "chats",
        "chat/new",
        "chat/messages",
        "chat/send",
        "chat/cancel",
        "chat/delete",
        "push/test",
        "live/token",
        "call/brief",
        "call/settings",
        "call/now",
        "knowledge",
        "status/daily",
        "pair",
    };
    return paths;
}

std::optional<std::pair<qsizetype, qsizetype>> pageWindow(const std::vector<HarnessItem>& rows,
    const std::optional<QString>& limit, const std::optional<QString>& before, const std::optional<QString>& after)
{
    qint64 n = limit ? phoneDecimal(*limit).value_or(defaultPageRows) : defaultPageRows;
    if (n < 2)
        n = 1;
    qsizetype end = qsizetype(rows.size());
    if (before) {
        const auto position = rowPosition(rows, *before);
        if (!position)
            return std::nullopt;
        end = *position;
    }
    if (after) {
        const auto position = rowPosition(rows, *after);
        if (!position)
            return std::nullopt;
        // Assistant and thinking rows are included again because their text can still change under
        // the same id: with "after" at index 6 the page starts at 6 for them and at 7 for other
        // kinds.
        const HarnessItem::Kind kind = rows[size_t(*position)].kind();
        const qsizetype start
            = kind == HarnessItem::Kind::assistant || kind == HarnessItem::Kind::thinking ? *position : *position + 1;
        // Both bounds may be given. An end before the start gives none, while an end equal to it
        // gives an empty page.
        if (end < start)
            return std::nullopt;
        // Reading forward takes the rows nearest the "after" row: start 7, end 60 and n 40 give
        // [7, 47).
        return std::pair { start, start + qsizetype(std::min<qint64>(n, end - start)) };
    }
    // Reading backward counts from the end: 100 rows and n 40 give [60, 100), and a "before" at
    // index 25 gives [0, 25).
    return std::pair { qsizetype(std::max<qint64>(0, end - n)), end };
}

Json taskPayload(const ProjectTask& task)
{
    Json subtasks = Json::array();
    for (const Subtask& step : task.subtasks)
        subtasks.push_back(
            { { "id", step.id.toStdString() }, { "title", step.title.toStdString() }, { "done", step.done } });
    return {
        { "id", task.id.toStdString() },
        { "title", task.title.toStdString() },
        { "detail", task.detail.toStdString() },
        { "status", toString(task.status).toStdString() },
        { "priority", toString(task.priority).toStdString() },
        { "estimate", task.estimate.toStdString() },
        { "files", texts(task.files) },
        { "acceptance", texts(task.acceptance) },
        { "dependsOn", texts(task.dependsOn) },
        { "subtasks", std::move(subtasks) },
    };
}

Json tasksPayload(const TaskPlan& plan)
{
    Json phases = Json::array();
    for (const TaskPhase& phase : plan.phases) {
        Json tasks = Json::array();
        for (const ProjectTask& task : phase.tasks)
            tasks.push_back(taskPayload(task));
        phases.push_back({ { "id", phase.id.toStdString() }, { "title", phase.title.toStdString() },
            { "summary", phase.summary.toStdString() }, { "tasks", std::move(tasks) } });
    }
    return { { "goal", plan.goal.toStdString() }, { "total", plan.totalCount() }, { "done", plan.doneCount() },
        { "phases", std::move(phases) } };
}

} // namespace mirovanti::PhoneWire
