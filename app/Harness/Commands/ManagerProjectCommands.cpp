// What agents learn of the projects: every project with its tasks and live
// terminals, one project's git state, plan, sessions and open files, and the
// Claude Code sessions that ran lately.

#include "app/Harness/Commands/ManagerCommands.h"

#include "app/Harness/Commands/ManagerGit.h"
#include "app/Store/ProjectStore.h"
#include "app/Terminal/TerminalController.h"
#include "app/Terminal/TerminalRegistry.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/LocalHost.h"
#include "core/Tasks/TaskFile.h"
#include "core/Trajectory/ClaudeSessionIndex.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>

namespace mirovanti::ManagerCommands {

namespace {

// A task with id "t3" and title "Write docs" becomes "t3 Write docs".
QString taskLine(const ProjectTask& task)
{
    return task.id + QLatin1Char(' ') + task.title;
}

Json taskLines(const std::vector<ProjectTask>& tasks)
{
    Json lines = Json::array();
    for (const ProjectTask& task : tasks)
        lines.push_back(taskLine(task));
    return lines;
}

} // namespace

// None stands for a remote project as much as for a failed read. projects() and status() then
// leave the plan's keys out, while the plan commands answer with an error.
std::optional<TaskPlan> board(const Project& project)
{
    // A server's board is reached through its host, never at its path here.
    if (project.isRemote())
        return std::nullopt;
    try {
        return TaskFile(project.path).read();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Answers directly from the store, the terminals and the boards on disk, with no git run. Keys
// such as area, tasks and missing appear only when they have something to say.
Json projects(const ProjectStore& store)
{
    Json entries = Json::array();
    for (const Project& project : store.projects()) {
        Json entry { { "name", project.name },
                     { "path", project.displayPath() },
                     { "sessions", project.sessions.size() },
                     { "live", TerminalRegistry::shared().liveCount(project) } };
        if (const std::optional<Area> area = store.area(project.areaID))
            entry["area"] = area->name;
        if (const std::optional<TaskPlan> plan = board(project); plan && !plan->isEmpty()) {
            // Three done of eight reads "3/8"; an empty plan gives no tasks key at all, not "0/0".
            entry["tasks"] = QStringLiteral("%1/%2").arg(plan->doneCount()).arg(plan->totalCount());
            if (const std::optional<ProjectTask> next = plan->nextTask())
                entry["next"] = taskLine(*next);
        }
        if (!project.isRemote()) {
            // A path that exists but is a file counts as missing too. Remote paths aren't looked
            // up, since this computer's disk says nothing about them.
            const HostExistence found = LocalHost::shared().existence(project.path);
            if (found.kind != HostExistence::Kind::Exists || !found.isDirectory)
                entry["missing"] = true;
        }
        entries.push_back(std::move(entry));
    }
    // Read before the array is moved into the reply, since a moved-from Json no longer holds the
    // entries.
    const auto count = entries.size();
    return Json { { "projects", std::move(entries) }, { "count", count } };
}

// Runs two git queries in turn, then fills in the rest from the board, the terminals and the
// project copy once both are back. A failed query just leaves its keys out, so a folder without a
// repository still gets an answer.
QFuture<Json> status(const Json& body, const ProjectStore& store)
{
    Resolved found = resolve(text(body, "project"), store);
    if (const auto* failed = std::get_if<Failed>(&found))
        return QtFuture::makeReadyFuture(Json { { "error", failed->error } });
    const Project project = std::get<Project>(found);
    const std::shared_ptr<ProjectHost> host = ProjectStore::host(project);
    QObject* context = QCoreApplication::instance();
    // Shared by the steps of the chain: the first adds the branch, the last copies it out and
    // completes the copy.
    auto reply = std::make_shared<Json>(Json { { "name", project.name }, { "path", project.path } });
    return receivedBy(context,
        ManagerGit::run({ QStringLiteral("rev-parse"), QStringLiteral("--abbrev-ref"), QStringLiteral("HEAD") },
                           project.path, host))
        .then(context,
              [=](const ManagerGit::Result& branch) {
                  if (!branch.failed)
                      (*reply)["branch"] = branch.output;
                  // Untrimmed, so an unstaged first change keeps its leading blank.
                  return receivedBy(context,
                      ManagerGit::run({ QStringLiteral("status"), QStringLiteral("--porcelain") }, project.path,
                                         host, false));
              })
        .unwrap()
        .then(context, [=](const ManagerGit::Result& changes) {
            Json out = *reply;
            if (!changes.failed) {
                const QStringList lines = changes.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                // dirty counts every line while changes holds the first 20 at most, so 35 changed
                // paths give 35 and 20 lines; a clean tree gives 0 and no changes key.
                out["dirty"] = lines.size();
                if (!lines.isEmpty()) {
                    Json shown = Json::array();
                    for (const QString& line : lines.mid(0, 20))
                        shown.push_back(line);
                    out["changes"] = std::move(shown);
                }
            }
            // Read after both git runs, so the answer holds the board as it stands when they are
            // done.
            if (const std::optional<TaskPlan> plan = board(project); plan && !plan->isEmpty())
                out["plan"] = Json { { "goal", plan->goal },
                                     { "done", plan->doneCount() },
                                     { "total", plan->totalCount() },
                                     { "doing", taskLines(plan->tasks(TaskStatus::doing)) },
                                     { "blocked", taskLines(plan->tasks(TaskStatus::blocked)) } };
            Json sessions = Json::array();
            for (const SessionSpec& spec : project.sessions) {
                // A session without a controller is still listed, with running as false.
                const TerminalController* controller = TerminalRegistry::shared().existingController(spec.id);
                sessions.push_back(Json { { "id", uuidText(spec.id) },
                                          { "title", spec.title },
                                          { "running", controller && controller->isRunning() } });
            }
            out["sessions"] = std::move(sessions);
            if (!project.editorFiles.isEmpty()) {
                Json files = Json::array();
                for (const QString& file : project.editorFiles)
                    files.push_back(QFileInfo(file).fileName());
                out["openFiles"] = std::move(files);
            }
            return out;
        });
}

Json activity(const Json& body, const ProjectStore& store)
{
    const auto limitValue = body.find("limit");
    // Without an integer limit it is 20; a given one is clamped, so 500 becomes 60 and 0 becomes
    // 1.
    const qint64 limit = std::clamp<qint64>(
        limitValue != body.end() && limitValue->is_number_integer() ? limitValue->get<qint64>() : 20, 1, 60);
    const auto sinceValue = body.find("since");
    const std::optional<QString> since = sinceValue != body.end() && sinceValue->is_string()
        ? std::optional(QString::fromStdString(sinceValue->get<std::string>()))
        : std::nullopt;
    // interval() is handed the optional as it is, so an absent since is its case to settle. A log
    // modified exactly at the cutoff is kept.
    const QDateTime cutoff = QDateTime::currentDateTimeUtc().addSecs(-interval(since));

    struct Entry {
        QDateTime modified;
        Json json;
    };
    std::vector<Entry> entries;
    for (const Project& project : store.projects())
        for (const ClaudeSessionLog& log : ClaudeSessionIndex::sessions(project.path)) {
            if (log.modified < cutoff)
                continue;
            // A log with no title, or an empty one, shows the first eight characters of its id;
            // the full id still goes out as session.
            const QString title = log.title && !log.title->isEmpty() ? *log.title : log.id.left(8);
            entries.push_back({ log.modified,
                                Json { { "project", project.name },
                                       { "title", title },
                                       { "by", log.entrypoint == QLatin1String("cli") ? "you" : "agent" },
                                       { "at", QLocale().toString(log.modified.toLocalTime(), QStringLiteral("MMM d HH:mm")) },
                                       { "session", log.id } } });
        }
    // Newest first; the sort is stable, so logs with the same time keep the order in which they
    // were gathered. Sorting comes before the cut to the limit, so the newest ones survive it.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.modified > b.modified; });
    Json shown = Json::array();
    for (std::size_t i = 0; i < entries.size() && qint64(i) < limit; ++i)
        shown.push_back(entries[i].json);
    // With 45 entries since the cutoff and a limit of 20, shown is 20 and total 45, which tells
    // the agent that more exist.
    const auto count = shown.size();
    return Json { { "activity", std::move(shown) }, { "shown", count }, { "total", entries.size() } };
}

} // namespace mirovanti::ManagerCommands
