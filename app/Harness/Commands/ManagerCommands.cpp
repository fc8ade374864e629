/*
 * Turns a command name and a JSON body into a future of one JSON reply. perform first moves the
 * call to the application's thread if it comes from another, and dispatch then compares the name
 * with its routes. Routes that need a project resolve it before their handler runs, and handlers
 * that answer at once are wrapped in a finished future so that callers see a single shape. The
 * functions after perform are shared helpers that look up threads and projects and read or shorten
 * values.
 */
#include "app/Harness/Commands/ManagerCommands.h"

#include "app/Agent/BrowserBridge.h"
#include "app/Harness/Commands/HandoffStart.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Models/AgentLibrary.h"
#include "app/Store/ProjectStore.h"
#include "core/Agent/AgentPolicy.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Workspace/WorktreeFailure.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QPromise>
#include <QThread>

namespace mirovanti::ManagerCommands {

namespace {

Json managerError(const QString& sentence)
{
    return Json { { "error", sentence } };
}

QFuture<Json> ready(Json reply)
{
    return QtFuture::makeReadyFuture(std::move(reply));
}

// Returns the string untrimmed and possibly blank, because resolve does the trimming. A value that
// is not a string counts as absent, which resolve answers with "which project?".
std::optional<QString> projectQuery(const Json& body)
{
    const auto it = body.find("project");
    if (it == body.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

Json handoff(const Json& body, const ProjectStore& store)
{
    const QString refusal = QStringLiteral("a hand-off needs a thread and recipient");
    HarnessSession* thread = namedThread(body);
    if (!thread)
        return managerError(refusal);
    const auto& projects = store.projects();
    // The project comes from the thread's own projectID, not from the request, so the two cannot
    // disagree. A thread whose project has left the store gets the same refusal as a missing
    // recipient.
    const auto project = std::find_if(projects.begin(), projects.end(),
                                      [&](const Project& project) { return project.id == thread->projectID; });
    const std::optional<QString> to = text(body, "to");
    if (project == projects.end() || !to)
        return managerError(refusal);
    // The installed start reports a refusal by throwing, also when nothing is installed yet; it is
    // turned into an error reply here.
    try {
        HandoffStart::start(*thread, *to, *project);
    } catch (const std::exception& error) {
        return managerError(QString::fromUtf8(error.what()));
    }
    return Json { { "started", uuidText(thread->id) },
                  { "note", "Review the summary and choose Send in the hand-off dialog. Transcript sharing starts "
                            "unchecked." } };
}

const char* const integrationNext =
    "Inspect both versions and resolve the conflict or failed precondition yourself. Preserve unrelated and unsaved "
    "edits. Validate the target; no manual Apply button is required.";

QFuture<Json> integrate(const Json& body)
{
    HarnessSession* thread = namedThread(body);
    if (!thread)
        return ready(managerError(QStringLiteral("no such thread")));
    // Integration ends after this function has returned, so the thread is held weakly and its id
    // is copied now.
    QPointer<HarnessSession> guarded(thread);
    const QString id = uuidText(thread->id);
    // Adds the two paths to success and failure replies alike, so the agent knows which checkouts
    // to inspect. A checkout the thread has left takes precedence over its working path, and
    // without an isolated workspace the target is the project path.
    const auto places = [guarded](Json reply) {
        if (!guarded)
            return reply;
        reply["workspace"] = guarded->leftCheckout().value_or(guarded->workingPath());
        reply["target"] = guarded->isolatedWorkspace() ? guarded->isolatedWorkspace()->repository
                                                       : guarded->projectPath;
        return reply;
    };
    auto promise = std::make_shared<QPromise<Json>>();
    promise->start();
    // The continuation takes the future itself rather than a value, so it also runs when
    // integration has failed.
    receivedBy(thread, thread->integrateWorkspace()).then(thread, [=](QFuture<void> done) {
        Json reply;
        try {
            // The future is already finished, so this does not block; it rethrows a stored
            // exception into the handlers below.
            done.waitForFinished();
            if (guarded && guarded->workspaceMode() == HarnessSession::WorkerWorkspaceMode::shared) {
                reply = Json { { "integrated", id }, { "workspace", "shared" },
                               { "note", "shared checkout: nothing to integrate" } };
            } else {
                reply = places(Json { { "integrated", id } });
                reply["next"] = "Run the relevant checks in the target checkout before reporting completion.";
            }
        } catch (const WorktreeFailure& failure) {
            // This handler comes before the general one because only it can read the git operation
            // involved, which selects a more specific next step.
            reply = places(managerError(failure.message()));
            reply["next"] = failure.operation ? gitOperationNext(*failure.operation) : integrationNext;
        } catch (const std::exception& error) {
            reply = places(managerError(QString::fromUtf8(error.what())));
            reply["next"] = integrationNext;
        }
        promise->addResult(reply);
        promise->finish();
    });
    return promise->future();
}

QFuture<Json> dispatch(const QString& command, const Json& body)
{
    // The store is read without a lock, so dispatch must run on the application's thread, which
    // perform arranges.
    ProjectStore* store = ProjectStore::current();
    if (!store)
        return ready(managerError(QStringLiteral("the app isn't ready yet")));
    // The routes that work on the project the request names, answering later or at once.
    const auto laterOnProject = [&](const std::function<QFuture<Json>(const Project&)>& handler) {
        // A failed resolution answers here and the handler is never called. The lambdas capture by
        // reference, which holds because they are called before dispatch returns.
        Resolved found = resolve(projectQuery(body), *store);
        if (const auto* failed = std::get_if<Failed>(&found))
            return ready(managerError(failed->error));
        return handler(std::get<Project>(found));
    };
    const auto onProject = [&](const std::function<Json(const Project&)>& handler) {
        return laterOnProject([&](const Project& project) { return ready(handler(project)); });
    };
    if (command == QLatin1String("projects"))
        return ready(projects(*store));
    if (command == QLatin1String("status"))
        return status(body, *store);
    if (command == QLatin1String("activity"))
        return ready(activity(body, *store));
    if (command == QLatin1String("plan"))
        return onProject(&plan);
    if (command == QLatin1String("task/add")) {
        // Required fields are checked before the project, so a request lacking both a title and a
        // valid project is told about the title.
        if (!text(body, "title"))
            return ready(managerError(QStringLiteral("a task needs a title")));
        return onProject([&](const Project& project) { return taskAdd(body, project); });
    }
    if (command == QLatin1String("task/update")) {
        if (!text(body, "task"))
            return ready(managerError(QStringLiteral("which task?")));
        return onProject([&](const Project& project) { return taskUpdate(body, project); });
    }
    if (command == QLatin1String("task/status"))
        return ready(taskStatus(body, *store));
    if (command == QLatin1String("task/next"))
        return onProject(&taskNext);
    if (command == QLatin1String("thread/start"))
        return laterOnProject([&](const Project& project) { return threadStart(body, project); });
    if (command == QLatin1String("thread/context"))
        return onProject([&](const Project& project) { return threadContext(body, project); });
    // The inner lambda copies the project because the definitions arrive after dispatch has
    // returned.
    if (command == QLatin1String("thread/list"))
        return laterOnProject([](const Project& project) {
            // The definitions are read on the host layer's pool; the list is made on the window's thread.
            return AgentLibrary::library(project.path)
                .read()
                .then(qApp,
                      [project](const std::vector<AgentDefinition>& agents) { return threadList(project, agents); });
        });
    if (command == QLatin1String("thread/say"))
        return ready(threadSay(body));
    if (command == QLatin1String("thread/close"))
        return ready(threadClose(body));
    if (command == QLatin1String("thread/read"))
        return ready(threadRead(body));
    if (command == QLatin1String("thread/handoff"))
        return ready(handoff(body, *store));
    if (command == QLatin1String("thread/integrate"))
        return integrate(body);
    // A git/ name outside this list falls through to the unknown-command reply instead of reaching
    // git.
    if (command.startsWith(QLatin1String("git/"))
        && QStringList({ "git/status", "git/log", "git/diff", "git/commit", "git/push", "git/branch" }).contains(command))
        return git(command, body, *store);
    if (command == QLatin1String("sessions"))
        return ready(sessions(*store));
    if (command == QLatin1String("session/start"))
        return onProject([&](const Project& project) { return sessionStart(body, *store, project); });
    if (command == QLatin1String("session/send"))
        return ready(sessionSend(body));
    if (command == QLatin1String("session/output"))
        return ready(sessionOutput(body));
    if (command == QLatin1String("session/stop"))
        return ready(sessionStop(body, *store));
    return ready(managerError(QStringLiteral("unknown command: ") + command));
}

} // namespace

QFuture<Json> perform(const QString& command, const Json& body)
{
    QCoreApplication* application = QCoreApplication::instance();
    // Without an application object there is no thread to move to, so the call runs in place.
    if (!application || QThread::currentThread() == application->thread())
        return dispatch(command, body);
    // The store and the conversations live on the main thread.
    auto promise = std::make_shared<QPromise<Json>>();
    promise->start();
    // From another thread this call is queued, so the command and body are captured by value. The
    // shared promise stays alive in the lambdas until the answer is delivered.
    QMetaObject::invokeMethod(application, [promise, command, body] {
        dispatch(command, body).then([promise](const Json& answer) {
            promise->addResult(answer);
            promise->finish();
        });
    });
    return promise->future();
}

// A missing, malformed or unknown id gives null alike, so callers must test the result before use.
HarnessSession* namedThread(const Json& body)
{
    const std::optional<QString> id = text(body, "thread");
    const std::optional<QUuid> uuid = id ? parseUuid(*id) : std::nullopt;
    return uuid ? HarnessSession::thread(*uuid) : nullptr;
}

// Tries the strictest match first, so an exact name wins over partial ones. With projects "app"
// and "app-server", "@App" finds the first, "serv" finds the second, and "ap" fails with both
// names listed.
Resolved resolve(const std::optional<QString>& query, const ProjectStore& store)
{
    QString wanted = query.value_or(QString()).trimmed();
    // Only one leading @ is removed; a lone "@" becomes empty and is answered with "which
    // project?".
    if (wanted.startsWith(QLatin1Char('@')))
        wanted.remove(0, 1);
    if (wanted.isEmpty())
        return Failed { QStringLiteral("which project?") };
    // A well-formed id that the store does not know is not an error yet: the text still goes
    // through the name and path matches.
    if (const std::optional<QUuid> id = parseUuid(wanted))
        if (std::optional<Project> found = store.project(*id))
            return *found;

    const QString lower = wanted.toLower();
    const auto& projects = store.projects();
    // If several projects share a name, the first in store order is returned.
    for (const Project& project : projects)
        if (project.name.toLower() == lower)
            return project;
    // A relative path is taken from the process's current directory. Cleaning turns "/src/app/"
    // into "/src/app", and the comparison with the stored path is exact, including case.
    const QString path = QDir::cleanPath(QDir::current().absoluteFilePath(wanted));
    for (const Project& project : projects)
        if (project.path == path)
            return project;

    std::vector<const Project*> partial;
    for (const Project& project : projects)
        if (project.name.toLower().contains(lower) || project.path.toLower().contains(lower))
            partial.push_back(&project);
    if (partial.size() == 1)
        return *partial.front();
    if (partial.empty())
        return Failed { QStringLiteral("no project called \"%1\"").arg(wanted) };
    QStringList names;
    for (const Project* project : partial)
        names << project->name;
    return Failed { QStringLiteral("\"%1\" matches %2").arg(wanted, names.join(QStringLiteral(", "))) };
}

std::optional<QString> text(const Json& body, const char* key)
{
    const auto it = body.find(key);
    if (it == body.end() || !it->is_string())
        return std::nullopt;
    const QString value = QString::fromStdString(it->get<std::string>()).trimmed();
    return value.isEmpty() ? std::nullopt : std::optional(value);
}

std::optional<qint64> number(const Json& body, const char* key)
{
    const auto it = body.find(key);
    if (it == body.end())
        return std::nullopt;
    // A JSON number with a fraction part, even 3.0, is neither an integer nor a string, so it
    // yields none.
    if (it->is_number_integer())
        return it->get<qint64>();
    if (!it->is_string())
        return std::nullopt;
    const QString value = QString::fromStdString(it->get<std::string>());
    // This is the index of the first digit: 1 after a sign, otherwise 0. The size test below then
    // rejects both an empty string and a lone sign.
    const qsizetype digits = value.startsWith(QLatin1Char('+')) || value.startsWith(QLatin1Char('-')) ? 1 : 0;
    if (value.size() == digits
        || !std::all_of(value.begin() + digits, value.end(), [](QChar c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    bool ok = false;
    // Skips a plus but keeps a minus, so "+42" is parsed as "42" and "-42" as it stands. A value
    // beyond 64 bits clears ok and yields none.
    const qint64 parsed = value.mid(digits == 1 && value.front() == QLatin1Char('+') ? 1 : 0).toLongLong(&ok);
    return ok ? std::optional(parsed) : std::nullopt;
}

qint64 interval(const std::optional<QString>& text)
{
    constexpr qint64 day = 86400;
    if (!text || text->isEmpty())
        return day;
    bool ok = false;
    // Everything before the last character is the amount, and fractions are allowed: "1.5h" gives
    // 1.5 * 3600 = 5400. In "90" the 0 is taken as the unit, so the result is a day.
    const double amount = text->chopped(1).toDouble(&ok);
    if (!ok)
        return day;
    switch (text->back().unicode()) {
    case 'm':
        return qint64(amount * 60);
    case 'h':
        return qint64(amount * 3600);
    case 'd':
        return qint64(amount * day);
    default:
        return day;
    }
}

QString clipped(const QString& text, qsizetype bytes)
{
    const QByteArray utf8 = text.toUtf8();
    if (utf8.size() <= bytes)
        return text;
    // A negative limit counts as zero. The loop below re-encodes the head to detect a split
    // character: "né" cut to 2 bytes ends in half of the é, loses that byte and becomes "n…".
    QByteArray head = utf8.left(std::max<qsizetype>(bytes, 0));
    // Drop the bytes of a character cut in half.
    while (!head.isEmpty() && QString::fromUtf8(head).toUtf8() != head)
        head.chop(1);
    // The ellipsis adds three UTF-8 bytes beyond the limit. When not even one character fits, the
    // result is empty, without an ellipsis.
    return head.isEmpty() ? QString() : QString::fromUtf8(head) + QChar(0x2026);
}

std::optional<QString> cliID(const HarnessSession& thread)
{
    return thread.cliID(thread.provider());
}

QFuture<AgentPolicy::Answer> requestApproval(const ApprovalTexts& texts)
{
    return AgentPolicy::shared().askApproval(texts.summary, texts.detail, std::chrono::seconds(180));
}

void install()
{
    // The route is perform rather than dispatch, so a request arriving on another thread is still
    // moved to the application's.
    BrowserBridge::setRoute(BrowserBridge::RouteOwner::manager, &perform);
}

} // namespace mirovanti::ManagerCommands
